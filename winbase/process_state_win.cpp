#include "winbase/launch_state.h"
#include "winbase/run_flags.h"
#include "winbase/service_state.h"

namespace korvane {

LaunchState launchState;
RunFlags runFlags;
ServiceState serviceState;

} // namespace korvane
