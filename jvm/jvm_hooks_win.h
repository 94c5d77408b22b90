// The hooks the JVM calls when the application ends the process.
#pragma once

#include <windows.h>

#include <jni.h>

namespace korvane {

void JNICALL jvmExitHook(jint code);
void JNICALL jvmAbortHook();

} // namespace korvane
