// The fixed texts of failures that have no message setting of their own, each reported with the
// system's reason. One row per failure: its number, the name the code uses, the text shown, and
// what failed. The texts keep the digits users have seen since they were first documented: six
// for 1 to 15, seven for 22 and up. A new failure takes the next free number with seven digits;
// the number of a failure that can no longer happen is retired, never given to another.
#pragma once

namespace korvane {

// X(number, name, text, what failed)
#define KORVANE_INTERNAL_ERRORS(X)                                                                       \
    X(1, folderListingStart, "Internal error RC000001", "a class path folder cannot be listed")            \
    X(2, folderListingNext, "Internal error RC000002", "a class path folder listing breaks off")           \
    X(3, serviceDispatcher, "Internal error RC000003", "the service control dispatcher cannot start")      \
    X(4, serviceStopEvent, "Internal error RC000004", "the service's stop event cannot be created")        \
    X(5, serviceWorker, "Internal error RC000005", "the service's worker thread cannot be started")        \
    X(6, archiveFileSize, "Internal error RC000006", "an extracted archive's size cannot be read")         \
    X(15, captureReader, "Internal error RC000015", "the output capture thread cannot be started")         \
    X(50, capturePipeRead, "Internal error RC0000050", "reading the capture pipe fails before any output") \
    X(51, restartStart, "Internal error RC0000051", "the launcher cannot start itself again (restartExitCode)")

namespace internalError {
#define KORVANE_INTERNAL_ERROR_TEXT(number, name, text, meaning) inline constexpr char name[] = text;
KORVANE_INTERNAL_ERRORS(KORVANE_INTERNAL_ERROR_TEXT)
#undef KORVANE_INTERNAL_ERROR_TEXT
} // namespace internalError

struct InternalErrorInfo {
    unsigned number;
    const char* text;
    const char* meaning;
};

inline constexpr InternalErrorInfo internalErrorTable[] = {
#define KORVANE_INTERNAL_ERROR_ROW(number, name, text, meaning) {number, text, meaning},
    KORVANE_INTERNAL_ERRORS(KORVANE_INTERNAL_ERROR_ROW)
#undef KORVANE_INTERNAL_ERROR_ROW
};

// Failures that no supported Windows can show, their numbers kept from reuse: the Windows 9x
// console (a windowed process there has none, so the launcher made a hidden one and read its
// screen back for reports) and the version test that chose it.
inline constexpr InternalErrorInfo retiredInternalErrorTable[] = {
    {22, "Internal error RC0000022", "desktop updates cannot be locked (Windows 9x)"},
    {23, "Internal error RC0000023", "the hidden console cannot be read (Windows 9x)"},
    {25, "Internal error RC0000025", "the console title cannot be set (Windows 9x)"},
    {26, "Internal error RC0000026", "the console window is not found (Windows 9x)"},
    {30, "Internal error RC0000030", "the console's text cannot be cleared (Windows 9x)"},
    {31, "Internal error RC0000031", "the console's colours cannot be reset (Windows 9x)"},
    {40, "Internal error RC0000040", "GetVersionExA fails with both structure sizes"},
    {42, "Internal error RC0000042", "the console's screen buffer cannot be read (Windows 9x)"},
};

} // namespace korvane
