// Text the JVM prints to a stream of its own (a -Xlog file output), written with its own C runtime.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "jvm/jvm_c_runtime.h"

namespace korvane {

// Takes the C runtime's functions from the runtime library's import table; after loading it,
// before the JVM is created.
void findJvmCRuntime(HMODULE jvmLibrary);
JvmTextTarget jvmTextTargetOf(FILE* stream);
// For JvmTextTarget::stream only: writes as the JVM would have without the hook.
int printToJvmStream(FILE* stream, const char* format, va_list arguments);

} // namespace korvane
