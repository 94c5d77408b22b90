// Handing control to the Java application through JNI: streams, properties, the main call,
// and the two ways of asking a running application to stop.
#pragma once

#include <jni.h>

#include <cstdint>

#include "base/settings.h"

namespace korvane {

struct JvmSession {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr; // of the thread that created the JVM, valid on that thread only
};

extern JvmSession jvmSession;

// The output modes in effect: the configured ones, until setting up the capture channel fails
// and both fall back to untouched. Written by the stream set-up of runMainClass only.
struct OutputModes {
    bool captureFailed = false;
    StreamMode stdoutMode() const { return captureFailed ? StreamMode::untouched : settings.stdoutMode; }
    StreamMode stderrMode() const { return captureFailed ? StreamMode::untouched : settings.stderrMode; }
};

extern OutputModes outputModes;

// With stopCall false: on the thread that created the JVM, with the command-line words (none:
// the words of appOptions). With stopCall true: on a thread the JVM does not know, with the
// stop arguments. True when main returned normally.
bool runMainClass(int count, char** arguments, bool stopCall);
// Asks the application to end through System.exit(0) from an attached thread.
bool callSystemExit();
// On a thread the JVM does not know: calls the static method named by qualifiedName (the class's
// binary name, a dot, the method) as void name(String, String[]) with texts[0] and the count - 1
// texts after it (UTF-16), the class found through the system class loader. A missing class or
// method, or an exception it throws, goes to the trace and is cleared: a forwarded start never
// ends the application. True when the method returned normally.
bool callInstanceMethod(const char* qualifiedName, const jchar* const* texts, const jsize* lengths, jsize count);

bool checkJavaException(JNIEnv* env);
// A target opened with append keeps its content and is written after it; else it is emptied.
bool redirectStandardStreams(JNIEnv* env, const char* outTarget, const char* errTarget, bool appendOut = false,
                             bool appendErr = false);
jobject openPrintStream(JNIEnv* env, const char* target, bool append = false);
bool setSystemStream(JNIEnv* env, jclass system, jobject stream, const char* method);
bool setSystemProperty(JNIEnv* env, const char* key, const char* value);

// Reports a failure met around the main call, with the captured output as details.
void reportWithCapturedOutput(const char* format, const char* argument);

} // namespace korvane
