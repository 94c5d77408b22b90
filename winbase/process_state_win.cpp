#include "winbase/launch_state.h"
#include "winbase/run_flags.h"

namespace korvane {

LaunchState launchState;
RunFlags runFlags;

} // namespace korvane
