// The fixed texts of failures that have no message setting of their own, each reported with the
// system's reason. One row per failure: its number, the name the code uses, the text shown, and
// what failed. The texts keep the digits users have seen since they were first documented: six
// for 1 to 15, seven for 22 and up. A new failure takes the next free number with seven digits.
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
    X(22, consoleLock, "Internal error RC0000022", "desktop updates cannot be locked (Windows 9x)")        \
    X(23, consoleRead, "Internal error RC0000023", "the hidden console cannot be read (Windows 9x)")        \
    X(25, consoleTitle, "Internal error RC0000025", "the console title cannot be set (Windows 9x)")        \
    X(26, consoleWindow, "Internal error RC0000026", "the console window is not found (Windows 9x)")       \
    X(30, consoleClearText, "Internal error RC0000030", "the console's text cannot be cleared (Windows 9x)") \
    X(31, consoleClearColour, "Internal error RC0000031", "the console's colours cannot be reset (Windows 9x)") \
    X(40, systemVersion, "Internal error RC0000040", "GetVersionExA fails with both structure sizes")      \
    X(42, consoleBuffer, "Internal error RC0000042", "the console's screen buffer cannot be read (Windows 9x)") \
    X(50, capturePipeRead, "Internal error RC0000050", "reading the capture pipe fails before any output")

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

} // namespace korvane
