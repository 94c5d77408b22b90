#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "archives/cleanup_win.h"
#include "archives/extract_win.h"
#include "base/settings_codec.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/class_data_sharing_win.h"
#include "jvm/invocation.h"
#include "jvm/jvm_create_win.h"
#include "service/service_win.h"
#include "ui/report.h"
#include "ui/splash_win.h"
#include "winbase/dll_search_win.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"
#include "winbase/safe_files_win.h"
#include "winbase/settings_win.h"
#include "winbase/trace_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

#ifndef KORVANE_CONSOLE_PROGRAM
void allowForegroundWindow() {
    // Looked up at run time: older systems lack the function. user32 is loaded already in a
    // windowed program, so no search path is involved.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    using AllowSetForegroundWindowFn = BOOL(WINAPI*)(DWORD);
    auto allow = reinterpret_cast<AllowSetForegroundWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AllowSetForegroundWindow")));
    if (allow) allow(GetCurrentProcessId());
}
#endif

// The settings are not loaded yet when these fail, so the message comes from the string table.
void reportFolderFailure(const char* argument) {
    const HeapText format(loadStringSetting(launchState.instanceHandle, id_fileAccessMessage));
    reportErrorWithReason(format.get(), argument);
}

bool recordStartupFolder() {
    const DWORD length = GetCurrentDirectoryA(sizeof launchState.startupFolder, launchState.startupFolder);
    if (length == 0 || length >= sizeof launchState.startupFolder) {
        launchState.startupFolder[0] = '\0';
        reportFolderFailure("CURRENT_DIR");
        return false;
    }
    return true;
}

bool enterLauncherFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        reportFolderFailure("CURRENT_EXE");
        return false;
    }
    if (char* lastSlash = std::strrchr(path, '\\')) *lastSlash = '\0';
    if (!SetCurrentDirectoryA(path)) {
        reportFolderFailure(path);
        return false;
    }
    return true;
}

// Refuses a second instance of the application. False when another one runs (reported).
bool holdInstanceMutex() {
    if (KernelHandle(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, settings.mainClass))) {
        reportError(settings.alreadyRunningMessage);
        return false;
    }
    KernelHandle mutex(CreateMutexA(nullptr, TRUE, settings.mainClass));
    // Another launch may have created it between the open and the create.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.reset();
        reportError(settings.alreadyRunningMessage);
        return false;
    }
    // Held for the rest of the process's life.
    launchState.instanceMutex = mutex.release();
    return true;
}

} // namespace

int launcherMain(HINSTANCE instance, const char* commandLine) {
    restrictDllSearch();
    launchState.instanceHandle = instance;
#ifdef KORVANE_CONSOLE_PROGRAM
    launchState.outputMode = OutputMode::Console;
#else
    launchState.outputMode = OutputMode::Windows;
    allowForegroundWindow();
#endif

    ArgumentList arguments = splitArguments(commandLine, true);
    const bool privateCleanup = arguments.count == 4 && std::strcmp(arguments.slots[3], "private") == 0;
    if ((arguments.count == 3 || privateCleanup) && std::strcmp(arguments.slots[1], cleanupSwitch) == 0) {
        launchState.privateFolders = privateCleanup;
        removeExtractedArchives(readInteger(arguments.slots[2]));
        return 0;
    }
    const bool builder = arguments.count >= 2 && std::strcmp(arguments.slots[1], classArchiveSwitch) == 0;
    if (builder) {
        // Detached, with no window and no console: a report would reach nobody.
        launchState.outputMode = OutputMode::Console;
    } else {
        // Not in the clean-up or archive-building process: it inherits KORVANE_TRACE and would empty the
        // trace file of the launch that started it.
        startTrace();
    }
    if (arguments.count >= 2) launchState.firstArgument = arguments.slots[1];
    if (!recordStartupFolder()) return 0;
    enterLauncherFolder();
    loadSettings(instance);
    // Whatever follows it: a builder that went on as the application would record and build again.
    if (builder) {
        if (arguments.count == 6) {
            launchState.privateFolders = std::strcmp(arguments.slots[4], "1") == 0;
            buildClassArchive(readInteger(arguments.slots[2]), std::strcmp(arguments.slots[3], "1") == 0,
                              arguments.slots[5]);
        }
        return 0;
    }
    traceSettings(settings);
    traceStep("settings");
    launchState.privateFolders = runsAsServiceAccount() || (*settings.serviceName && launchState.firstArgument &&
                                                            std::strcmp(launchState.firstArgument, settings.serviceModeSwitch) == 0);
    if (launchState.privateFolders) trace("extraction", "a service's launch: its files go to the account's private folder");
    const char* first = launchState.firstArgument;
    if (!first || (std::strcmp(first, settings.installSwitch) != 0 && std::strcmp(first, settings.uninstallSwitch) != 0)) {
        const bool extracted = extractArchives();
        traceStep("extraction");
        if (!extracted) {
            trace("end", "the archives could not be extracted safely; exit code -1");
            return -1;
        }
    }
    if (*settings.serviceName && dispatchServiceSwitch(arguments.count, arguments.slots)) {
        trace("end", "service switch handled; exit code 0");
        return 0;
    }

    if (!settings.allowMultipleInstances && !holdInstanceMutex()) {
        trace("end", "another instance runs; exit code 0");
        return 0;
    }
    if (settings.splashUntilWindow || settings.splashSeconds > 0) { // a negative time is no time
        startSplash();
        waitForSplashWindow();
        traceStep("splash");
    }

    if (!createJvm()) {
        trace("end", "no JVM; exit code -1");
        return -1;
    }
    const bool ran = runMainClass(arguments.count - 1, arguments.slots + 1, false);
    if (ran) releaseJvm();
    if (launchState.instanceMutex) CloseHandle(launchState.instanceMutex);
    if (!ran) {
        trace("end", "the launch failed; exit code -1");
        std::exit(-1);
    }
    trace("end", "exit code 0");
    return 0;
}

} // namespace korvane

// The command line comes from GetCommandLineA, not from WinMain's argument: the C runtime's
// start-up code takes every byte above 0x7F for a blank while it skips the program name, and
// so cut the leading letters off a first argument such as "Ωμέγα" under the UTF-8 code page.
#ifdef KORVANE_CONSOLE_PROGRAM
int main() { return korvane::launcherMain(GetModuleHandleA(nullptr), korvane::skipProgramName(GetCommandLineA())); }
#else
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return korvane::launcherMain(instance, korvane::skipProgramName(GetCommandLineA()));
}
#endif
