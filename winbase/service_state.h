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
};

extern ServiceState serviceState;

} // namespace korvane
