// Process-wide run-time state of a launch, written by the entry point (launcher/) only.
#pragma once

#include <windows.h>

namespace korvane {

// Console: the launcher is a console program; reports go to stderr as plain lines.
enum class OutputMode : int { Windows = 1, EventLog = 2, Console = 3 };

struct LaunchState {
    OutputMode outputMode = OutputMode::Windows;
    HINSTANCE instanceHandle = nullptr;
    const char* firstArgument = nullptr;
    char startupFolder[MAX_PATH + 1] = {};
    // The same in UTF-16, whatever the ANSI code page: what a second start hands the running one.
    wchar_t startupFolderWide[MAX_PATH + 1] = {};
    // The command line after the program's name, exactly as received: a restart passes it on.
    const char* commandTail = "";
    // Restarts in a row before this launch (restartExitCode), from the launcher that started it.
    int restartCount = 0;
    // A service or a service account's launch: what it extracts and builds goes to folders that only
    // the system, the administrators and its own account can change.
    bool privateFolders = false;
};

extern LaunchState launchState;

} // namespace korvane
