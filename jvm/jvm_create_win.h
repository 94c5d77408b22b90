// Loading the runtime library and creating the JVM in this process; its end.
#pragma once

#include <windows.h>

#include <cstdint>

namespace korvane {

// True when the JVM runs and the calling thread is attached; false after reporting why.
bool createJvm();
// The feature release of the runtime createJvm chose, from its release file; 0 when unknown (and
// before a runtime was chosen).
std::uint32_t chosenRuntimeRelease();
// On the thread that created the JVM: returns when the application's last non-daemon thread ends.
void releaseJvm();

} // namespace korvane
