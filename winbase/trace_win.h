// Where the diagnostic trace goes: the file KORVANE_TRACE names ("1": beside the launcher).
#pragma once

#include <windows.h>

namespace korvane {

// Reads KORVANE_TRACE once. Unset or empty: the trace stays off and nothing else happens. A file
// that cannot be made (a missing folder, a read-only file) leaves it off too: the trace never
// changes what the launch does. Called first, so a relative name means the starting folder. A
// restarted launch (restartExitCode) appends to the file of the launch that started it.
void startTrace(bool append);

// The file let go while a restarted launch appends to it (it is not shared for writing), and taken
// back, to append after it, once that launch has ended.
void lendTraceFile();
void takeTraceFileBack();

// The file KORVANE_TRACE=1 writes: the launcher's own path with ".trace.log" for ".exe".
bool tracePathBesideLauncher(char (&path)[MAX_PATH]);

} // namespace korvane
