// What the rest of the launcher needs to know about a running service.
#pragma once

#include <windows.h>

#include <atomic>

namespace korvane {

struct ServiceState {
    HANDLE stopEvent = nullptr;            // signalled to end the service
    HANDLE finalStatusEvent = nullptr;     // signalled once the service has reported its final status
    std::atomic<bool> runOk{false};        // the application runs under the service
};

extern ServiceState serviceState;

} // namespace korvane
