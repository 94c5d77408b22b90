#include "runtime/runtime_discovery_win.h"

#include "base/pe_format.h"
#include "base/settings.h"
#include "runtime/runtime_system_win.h"

namespace korvane {

static_assert(runtimePathSize == MAX_PATH, "discovery's paths are Windows paths");

char foundJavaHome[MAX_PATH];

RuntimeRequest settingsRuntimeRequest() {
    RuntimeRequest request;
    request.order = settings.jreSearchOrder;
    request.pathList = settings.jvmPathList;
    request.minimum = settings.minJavaVersionNumber;
    request.maximum = settings.maxJavaVersionNumber;
#ifdef _WIN64
    request.machine = pe::machineAmd64;
#else
    request.machine = pe::machineI386;
#endif
    return request;
}

bool findRuntimeLibrary(char (&result)[MAX_PATH]) {
    FoundRuntime found{result, foundJavaHome};
    return discoverRuntime(Win32RuntimeSystem(), settingsRuntimeRequest(), found);
}

} // namespace korvane
