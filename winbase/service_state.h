// What the rest of the launcher needs to know about a running service; written by service/ only.
#pragma once

#include <windows.h>

#include <atomic>

namespace korvane {

struct ServiceState {
    HANDLE stopEvent = nullptr;            // signalled to end the service
    HANDLE finalStatusEvent = nullptr;     // signalled once the service has reported its final status
    std::atomic<bool> runOk{false};        // the application runs under the service
    HANDLE eventSource = nullptr;          // the event-log source while the service main runs
    std::atomic<bool> stopRequested{false}; // a stop, shutdown or preshutdown control arrived
    std::atomic<bool> startFailed{false};  // the JVM, the stop event or the worker could not be created
    std::atomic<bool> mainFailed{false};   // main could not be called or threw
    // Written by the JVM's exit and abort hooks (jvm/), the only writers outside service/.
    std::atomic<bool> javaExited{false};
    std::atomic<int> javaExitCode{0};
    std::atomic<bool> jvmAborted{false};
};

extern ServiceState serviceState;

} // namespace korvane
