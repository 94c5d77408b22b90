#include "jvm/jvm_hooks_win.h"

#include <cstdlib>

#include "archives/cleanup_win.h"
#include "archives/extract_win.h"
#include "base/settings.h"
#include "base/trace.h"
#include "jvm/class_data_sharing_win.h"
#include "jvm/invocation.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"
#include "winbase/service_state.h"

namespace korvane {

namespace {

// What both hooks do before the process ends.
void endLaunch() {
    // A builder of the class archive needs the jars until it is done, and deletes them itself.
    const bool deleteJars = extractedArchives.count > 0 && settings.removeTemporaryArchives;
    if (!startClassArchiveBuild(deleteJars) && deleteJars) startArchiveCleanup();
    if (launchState.instanceMutex) CloseHandle(launchState.instanceMutex);
    if (runFlags.runningAsService && serviceState.runOk) {
        // The service's final status must be reported before the process goes.
        SetEvent(serviceState.stopEvent);
        if (serviceState.finalStatusEvent) WaitForSingleObject(serviceState.finalStatusEvent, INFINITE);
    }
}

} // namespace

void JNICALL jvmExitHook(jint code) {
    trace("end", "exit hook: the application ends with exit code %ld", static_cast<long>(code));
    serviceState.javaExitCode = static_cast<int>(code);
    serviceState.javaExited = true;
    endLaunch();
    std::exit(static_cast<int>(code));
}

void JNICALL jvmAbortHook() {
    trace("end", "abort hook: the JVM aborted");
    reportWithCapturedOutput("JVM has aborted due to an internal error.", nullptr);
    serviceState.jvmAborted = true;
    endLaunch();
    std::abort();
}

} // namespace korvane
