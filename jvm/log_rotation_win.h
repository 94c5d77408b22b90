// Moving earlier logs aside before the JVM's streams open the log files (logFilesKept).
#pragma once

namespace korvane {

// Rotates the log of each stream given (null: that stream has no log file), the same file once.
// Paths are taken as the JVM will open them: relative ones below the current folder. Sets *append
// for a log whose earlier content could not be moved aside: it is kept whole, the trace says why,
// and this start writes after it.
void rotateLogFiles(const char* outLog, const char* errLog, int kept, bool* appendOut, bool* appendErr);

} // namespace korvane
