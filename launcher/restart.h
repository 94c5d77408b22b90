// Restart on request (restartExitCode): whether an ending application is started again, and the
// command line that starts it. The count of restarts in a row travels to the restarted launcher in
// an environment variable of its own, so that a program that always asks again stops.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace korvane {

inline constexpr char restartCountVariable[] = "KORVANE_RESTARTS";
inline constexpr int maxRestartsInARow = 10;

enum class RestartDecision {
    none,         // the process ends with the exit code
    restart,      // start the launcher again, end with its exit code
    limitReached, // restartLimitMessage, then end with the exit code
};

// restartExitCode 0 (the setting left empty) is off: an exit code of 0 never restarts. A service
// never restarts itself: its recovery settings do.
RestartDecision decideRestart(std::int32_t restartExitCode, int exitCode, bool asService, int restartsSoFar);

// The count in restartCountVariable's value: 0 when there is none or it is not a count.
int readRestartCount(const char* value);

// Appends the launcher's own path in double quotes and, after a blank, the rest of its command line
// exactly as it was received. False when the path holds a double quote.
bool appendRestartCommand(TextBuffer* command, const char* program, const char* commandTail);

} // namespace korvane
