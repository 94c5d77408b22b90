// What the JNI call sequences need from the operating system. The launcher implements these
// with Win32; the native tests against a real JVM implement them for Linux.
#pragma once

#include <cstddef>

#include <jni.h>

namespace korvane::host {

// Enters the folder the application runs in (see enterWorkingDirectory); false after reporting.
bool enterWorkingDirectory(bool beforeJvm);
// Keeps the process alive through a log-off while it runs as a service.
void addConsoleControlHandler();

// Before the log files of stdoutMode/stderrMode 1 (null: none for that stream) are opened: moves
// their earlier content aside as logFilesKept says. Sets *append for a log whose content must be
// kept in place: this start writes after it instead of emptying it.
void prepareLogFiles(const char* outLog, const char* errLog, bool* appendOut, bool* appendErr);

// The capture channel: a pipe the Java streams write to, and the thread that reads it.
bool openCapturePipe();
const char* capturePipeName();
// Whether the pipe's client is this process (the JVM's stream), not another one.
bool captureClientIsThisProcess();
void closeCapturePipe();
bool startCaptureReader();

bool currentFolder(char* out, std::size_t size);
bool executablePath(char* out, std::size_t size);
// CSIDL_APPDATA (0x1A) or CSIDL_LOCAL_APPDATA (0x1C); false when the system has none.
bool specialFolder(int csidl, char* out, std::size_t size);

// A Java string of a text in the process's ANSI code page (NewString over UTF-16: the JVM
// would read NewStringUTF's bytes as modified UTF-8 and corrupt anything beyond ASCII).
jstring newJavaString(JNIEnv* env, const char* text);

} // namespace korvane::host
