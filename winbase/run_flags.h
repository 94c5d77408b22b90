// Process-wide flags that portable code reads as well; written by the service run-time only.
#pragma once

#include <atomic>

namespace korvane {

struct RunFlags {
    std::atomic<bool> runningAsService{false}; // every message becomes an event-log entry
};

extern RunFlags runFlags;

} // namespace korvane
