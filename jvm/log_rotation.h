// The earlier logs of a log file of stdoutMode or stderrMode 1, kept beside it (logFilesKept):
// NAME.1 holds the previous start's log, NAME.2 the one before, up to NAME.<kept>. Generation 0
// is the log itself. The launcher moves them aside before the JVM's streams open the log
// (jvm/log_rotation_win.cpp); what to move, and in which order, is decided here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings_table.h"

namespace korvane {

inline constexpr int mostLogFilesKept = settingInfo(id_logFilesKept).highest;

struct LogRotationStep {
    enum class Kind : std::uint8_t { remove, rename };
    Kind kind;
    int from; // the generation removed, or renamed
    int to;   // the generation it becomes (rename only)
};

struct LogRotationPlan {
    int count = 0;
    LogRotationStep steps[mostLogFilesKept + 1];
};

// present(context, g): something stands at generation g (for 0: a log with content). Generations are
// asked from 0 up to the first missing one, no further. Each generation up to the first missing one
// moves one up, the log last, so a failing step leaves the log where it is; when none is missing up
// to `kept`, the oldest kept is removed first. Generations above the first gap stay as they are, so
// a gap left by an earlier failure keeps every older log. Empty for kept 0 or no log with content.
LogRotationPlan planLogRotation(int kept, bool (*present)(void* context, int generation), void* context);

// "log.<generation>" (the log itself for generation 0) into out; false when it does not fit.
bool logGenerationName(const char* log, int generation, char* out, std::size_t size);

// Whether two full paths name one log: compared as the file system does, letters in either case
// (ASCII letters only: a pair that differs beyond ASCII is rotated twice, and the second rotation
// finds the log already moved).
bool sameLogPath(const char* first, const char* second);

} // namespace korvane
