// The end of a launch: the single instance it holds, the helper processes it leaves behind, a
// service's final status. The entry point registers launchEnded with registerLaunchEnd.
#pragma once

#include "jvm/jvm_hooks_win.h"

namespace korvane {

// Refuses a second instance of the application. False when another one runs (reported).
bool holdInstanceMutex();
// Lets the next instance start (nothing when none is held).
void releaseInstanceMutex();

// Starts the class archive's builder when this start recorded its classes, or, when the process
// ends after System.exit or an abort and removeTemporaryArchives is set, the clean-up of the
// extracted jars; releases the single-instance mutex; tells a service how its application ended.
// On System.exit with restartExitCode (not as a service) starts the launcher again and gives the
// restarted launch's exit code, or, after maxRestartsInARow restarts, shows restartLimitMessage.
int launchEnded(LaunchEnding ending, int exitCode);

} // namespace korvane
