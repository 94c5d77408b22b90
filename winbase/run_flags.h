// Process-wide flags that portable code reads as well.
#pragma once

#include <atomic>

namespace korvane {

struct RunFlags {
    std::atomic<bool> runningAsService{false}; // every message becomes an event-log entry
    bool runningOnWin9x = false;            // no console of its own for a windowed process
};

extern RunFlags runFlags;

} // namespace korvane
