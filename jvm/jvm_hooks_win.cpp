#include "jvm/jvm_hooks_win.h"

#include <cstdlib>

#include "base/trace.h"
#include "jvm/invocation.h"

namespace korvane {

namespace {

LaunchEnd registeredEnd = nullptr;

} // namespace

void registerLaunchEnd(LaunchEnd end) { registeredEnd = end; }

int endLaunch(LaunchEnding ending, int exitCode) { return registeredEnd ? registeredEnd(ending, exitCode) : exitCode; }

void JNICALL jvmExitHook(jint code) {
    trace("end", "exit hook: the application ends with exit code %ld", static_cast<long>(code));
    std::exit(endLaunch(LaunchEnding::exited, static_cast<int>(code)));
}

void JNICALL jvmAbortHook() {
    trace("end", "abort hook: the JVM aborted");
    reportWithCapturedOutput("JVM has aborted due to an internal error.", nullptr);
    endLaunch(LaunchEnding::aborted, 0);
    std::abort();
}

} // namespace korvane
