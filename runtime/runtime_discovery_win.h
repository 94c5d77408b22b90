// Runtime discovery for this launch: the searches of jreSearchOrder (runtime_discovery.h) on the
// real machine, with the settings' limits and this process's machine type.
#pragma once

#include <windows.h>

#include "runtime/runtime_discovery.h"

namespace korvane {

// The settings' search order, path list and limits, and this process's machine type.
RuntimeRequest settingsRuntimeRequest();

// The home of the runtime found (see FoundRuntime::home); the jvm reads it for %JAVA_HOME%.
extern char foundJavaHome[MAX_PATH];

// Puts the path of the library found in result, and its home in foundJavaHome. Reports nothing:
// the caller knows what to tell the user.
bool findRuntimeLibrary(char (&result)[MAX_PATH]);

} // namespace korvane
