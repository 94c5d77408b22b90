// The hooks the JVM calls when the application ends the process, and what ends a launch.
#pragma once

#include <windows.h>

#include <jni.h>

namespace korvane {

enum class LaunchEnding {
    returned, // main returned and the JVM was destroyed
    exited,   // System.exit: the process ends with the exit code when the launch's end returns
    aborted,  // the JVM aborted: the process ends when the launch's end returns
};

// What ends a launch: registered by the entry point at start, called through endLaunch by the
// JVM's exit and abort hooks and by the run-time whose main returned. It gives the exit code the
// process ends with: exitCode, or a restarted launch's.
using LaunchEnd = int (*)(LaunchEnding ending, int exitCode);
void registerLaunchEnd(LaunchEnd end);
int endLaunch(LaunchEnding ending, int exitCode);

void JNICALL jvmExitHook(jint code);
void JNICALL jvmAbortHook();

} // namespace korvane
