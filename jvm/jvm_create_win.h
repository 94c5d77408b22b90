// Loading the runtime library and creating the JVM in this process; its end.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/text.h"

namespace korvane {

// The runtime library a launch uses (entering the working directory first when the settings ask),
// and its feature release (0: unknown); false after reporting that none qualifies.
bool findRuntime(char (&libraryPath)[MAX_PATH], std::uint32_t* featureRelease);
// The JVM's option words for the runtime findRuntime found, the class path and what java adds
// included; false after reporting.
bool jvmOptionWords(std::uint32_t featureRelease, ArgumentList* words);

// True when the JVM runs and the calling thread is attached; false after reporting why.
bool createJvm();
// The feature release of the runtime createJvm chose, from its release file; 0 when unknown (and
// before a runtime was chosen).
std::uint32_t chosenRuntimeRelease();
// On the thread that created the JVM: returns when the application's last non-daemon thread ends.
void releaseJvm();

} // namespace korvane
