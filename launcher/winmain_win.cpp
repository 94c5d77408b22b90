#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "archives/cleanup_win.h"
#include "archives/extract_win.h"
#include "base/settings_codec.h"
#include "base/text.h"
#include "base/trace.h"
#include "classarchive/class_data_sharing_win.h"
#include "jvm/invocation.h"
#include "jvm/jvm_create_win.h"
#include "jvm/jvm_hooks_win.h"
#include "launcher/helper_modes.h"
#include "launcher/instance_channel_win.h"
#include "launcher/launch_end_win.h"
#include "launcher/restart.h"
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
    const DWORD wide = GetCurrentDirectoryW(MAX_PATH + 1, launchState.startupFolderWide);
    if (wide == 0 || wide > MAX_PATH) launchState.startupFolderWide[0] = L'\0';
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

int runCleanup(const HelperCall& call) {
    launchState.privateFolders = call.mode == HelperMode::privateCleanup;
    removeExtractedArchives(readInteger(call.words[0]));
    return 0;
}

int runClassArchiveBuild(const HelperCall& call) {
    // Detached, with no window and no console: a report would reach nobody.
    launchState.outputMode = OutputMode::Console;
    if (!recordStartupFolder()) return 0;
    enterLauncherFolder();
    loadSettings(launchState.instanceHandle);
    launchState.privateFolders = std::strcmp(call.words[2], "1") == 0;
    buildClassArchive(readInteger(call.words[0]), std::strcmp(call.words[1], "1") == 0, call.words[3]);
    return 0;
}

// The count goes from the environment at once: a program the application starts must not inherit it.
void takeRestartCount() {
    char value[16];
    const DWORD length = GetEnvironmentVariableA(restartCountVariable, value, sizeof value);
    if (length == 0) return;
    SetEnvironmentVariableA(restartCountVariable, nullptr);
    launchState.restartCount = length < sizeof value ? readRestartCount(value) : 0;
}

// The helper processes run nothing else: no trace (they inherit KORVANE_TRACE and would empty the
// trace file of the launch that started them), no launch.
int runHelper(const HelperCall& call) {
    switch (call.mode) {
#define KORVANE_HELPER_MODE_RUN(name, switchWord, wordCount, lastWord, otherWords, run)                                \
    case HelperMode::name: return run(call);
        KORVANE_HELPER_MODES(KORVANE_HELPER_MODE_RUN)
#undef KORVANE_HELPER_MODE_RUN
    }
    return 0;
}

// The JVM, the application's main and the JVM's end; the thread's exit code is the launch's.
DWORD WINAPI runApplication(void* context) {
    const ArgumentList& arguments = *static_cast<const ArgumentList*>(context);
    if (!createJvm()) {
        trace("end", "no JVM; exit code -1");
        return static_cast<DWORD>(-1);
    }
    startInstanceListener();
    if (!runMainClass(arguments.count - 1, arguments.slots + 1, false)) {
        releaseInstanceMutex();
        trace("end", "the launch failed; exit code -1");
        std::exit(-1);
    }
    releaseJvm();
    endLaunch(LaunchEnding::returned, 0);
    trace("end", "exit code 0");
    return 0;
}

} // namespace

int launcherMain(HINSTANCE instance, const char* commandLine) {
    restrictDllSearch();
    launchState.instanceHandle = instance;
#ifdef KORVANE_CONSOLE_PROGRAM
    launchState.outputMode = OutputMode::Console;
#else
    launchState.outputMode = OutputMode::Windows;
    AllowSetForegroundWindow(GetCurrentProcessId());
#endif

    ArgumentList arguments = splitArguments(commandLine, true);
    const HelperCall helper = readHelperCall(arguments);
    if (helper.kind == HelperCallKind::helper) return runHelper(helper);
    if (helper.kind == HelperCallKind::endQuietly) return 0;
    takeRestartCount();
    startTrace(launchState.restartCount > 0);
    if (launchState.restartCount > 0) trace("start", "restart %d in a row", launchState.restartCount);
    registerLaunchEnd(launchEnded);
    launchState.commandTail = commandLine;
    if (arguments.count >= 2) launchState.firstArgument = arguments.slots[1];
    if (!recordStartupFolder()) return 0;
    enterLauncherFolder();
    loadSettings(instance);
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

    // The JVM runs on a thread of its own, as java.exe runs it: HotSpot created on a process's
    // first thread starts markedly slower (about 190 ms of 1.2 s under Wine, bench/realjvm.py).
    // With no thread to be had, it runs here as before.
    KernelHandle thread(CreateThread(nullptr, 0, runApplication, &arguments, 0, nullptr));
    if (!thread) return static_cast<int>(runApplication(&arguments));
    WaitForSingleObject(thread.get(), INFINITE);
    DWORD exitCode = static_cast<DWORD>(-1);
    GetExitCodeThread(thread.get(), &exitCode);
    return static_cast<int>(exitCode);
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
