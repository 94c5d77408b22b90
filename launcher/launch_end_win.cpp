#include "launcher/launch_end_win.h"

#include <windows.h>

#include <iterator>
#include <utility>

#include "archives/extract_win.h"
#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/text_format.h"
#include "base/trace.h"
#include "classarchive/class_data_sharing_win.h"
#include "launcher/helper_modes.h"
#include "launcher/instance_channel_win.h"
#include "launcher/restart.h"
#include "service/service_win.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"
#include "winbase/trace_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

// Held until the launch ends, or the process does; plain, so that nothing runs for it at exit.
HANDLE instanceMutex = nullptr;

// A copy of this executable in mode, with words after its switch; detached, without a window.
bool startHelper(HelperMode mode, const char* const* words, int count) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return false;
    TextBuffer command;
    if (!appendHelperCommand(&command, program, mode, words, count)) return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: a helper holding the ending launch's output pipes would keep whoever
    // reads them waiting for the helper's end.
    if (!CreateProcessA(program, command.text, nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_DEFAULT_ERROR_MODE | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    // Nothing waits for the helper: its handles go at once.
    KernelHandle thread(process.hThread), helper(process.hProcess);
    return true;
}

void formatProcessId(char (&text)[16]) {
    formatText(text, sizeof text, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
}

// With deleteJars the builder deletes the extracted jars once the archive is built, and no clean-up
// must be started beside it. False when no builder was started.
bool startClassArchiveBuilder(bool deleteJars) {
    char archive[MAX_PATH];
    if (!classArchiveToBuild(archive)) return false;
    char self[16];
    formatProcessId(self);
    const char* const words[] = {self, deleteJars ? "1" : "0", launchState.privateFolders ? "1" : "0", archive};
    const bool started = startHelper(HelperMode::classArchiveBuild, words, static_cast<int>(std::size(words)));
    noteClassArchiveBuilder(archive, started);
    return started;
}

void startArchiveCleanup() {
    char self[16];
    formatProcessId(self);
    const char* const words[] = {self};
    startHelper(launchState.privateFolders ? HelperMode::privateCleanup : HelperMode::cleanup, words,
                static_cast<int>(std::size(words)));
}

// A second start: handed to the running instance when the settings ask for it and it takes it.
void secondStart() {
    if (settings.forwardToRunningInstance && forwardToRunningInstance()) return;
    reportError(settings.alreadyRunningMessage);
}

BOOL CALLBACK hideOwnWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Posted, not sent: the windows' threads may be stopped with the rest of the JVM.
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) ShowWindowAsync(window, SW_HIDE);
    return TRUE;
}

// Starts the restarted launch with the standard handles this one was given and no other handle: it
// must not hold this launch's pipes, files or mutex, and where the caller redirected the output to a
// file or a pipe, the restarted launch writes there too. Console handles of Windows 7 are not kernel
// handles and need no inheriting; where the attribute list is missing nothing is inherited.
BOOL startWithStandardHandles(const char* program, char* command, PROCESS_INFORMATION* process) {
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    HANDLE* slots[] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput, &startup.StartupInfo.hStdError};
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE inherited[3];
    DWORD count = 0;
    for (int i = 0; i < 3; ++i) {
        HANDLE handle = GetStdHandle(ids[i]);
        *slots[i] = handle;
        if (!handle || handle == INVALID_HANDLE_VALUE || (reinterpret_cast<ULONG_PTR>(handle) & 3) == 3) continue;
        bool listed = false;
        for (DWORD j = 0; j < count; ++j) listed = listed || inherited[j] == handle;
        if (!listed && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) inherited[count++] = handle;
    }
    alignas(8) unsigned char attributes[128];
    SIZE_T size = sizeof attributes;
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes);
    const bool inherit = count > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                         (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                    count * sizeof(HANDLE), nullptr, nullptr) ||
                          (DeleteProcThreadAttributeList(list), false));
    if (inherit) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.lpAttributeList = list;
    }
    const BOOL started = CreateProcessA(program, command, nullptr, nullptr, inherit ? TRUE : FALSE,
                                        inherit ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                                        *launchState.startupFolder ? launchState.startupFolder : nullptr,
                                        &startup.StartupInfo, process);
    const DWORD error = GetLastError();
    if (inherit) DeleteProcThreadAttributeList(list);
    SetLastError(error);
    return started;
}

// The launcher again, with this launch's arguments as received, in the folder it was started from;
// this process waits for it and ends with its exit code. Its windows would stay on screen, frozen,
// until then.
int restartLauncher(int exitCode) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    TextBuffer command;
    if (length == 0 || length >= sizeof program || !appendRestartCommand(&command, program, launchState.commandTail)) {
        reportErrorWithReason(internalError::restartStart);
        return exitCode;
    }
    char count[16];
    formatText(count, sizeof count, "%d", launchState.restartCount + 1);
    SetEnvironmentVariableA(restartCountVariable, count);
    EnumWindows(hideOwnWindow, 0);
    trace("end", "restart %s: the restarted launch's trace follows", count);
    lendTraceFile();
    PROCESS_INFORMATION process{};
    const BOOL started = startWithStandardHandles(program, command.text, &process);
    const DWORD startError = GetLastError();
    if (!started) {
        takeTraceFileBack();
        SetLastError(startError);
        reportErrorWithReason(internalError::restartStart);
        return exitCode;
    }
    KernelHandle thread(process.hThread), restarted(process.hProcess);
    WaitForSingleObject(restarted.get(), INFINITE);
    takeTraceFileBack();
    DWORD restartedCode = static_cast<DWORD>(exitCode);
    GetExitCodeProcess(restarted.get(), &restartedCode);
    trace("end", "restart %s: process %lu ended with exit code %ld", count,
          static_cast<unsigned long>(process.dwProcessId), static_cast<long>(restartedCode));
    return static_cast<int>(restartedCode);
}

} // namespace

bool holdInstanceMutex() {
    KernelHandle existing(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, settings.mainClass));
    if (existing) {
        // Closed before the message waits for a click: held by this launch, the mutex would outlive
        // the instance that runs.
        existing.reset();
        secondStart();
        return false;
    }
    KernelHandle mutex(CreateMutexA(nullptr, TRUE, settings.mainClass));
    // Another launch may have created it between the open and the create.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.reset();
        secondStart();
        return false;
    }
    instanceMutex = mutex.release();
    if (settings.forwardToRunningInstance) openInstanceChannel();
    return true;
}

void releaseInstanceMutex() {
    // The channel goes first: the next instance makes its own once it holds the mutex.
    closeInstanceChannel();
    KernelHandle held(std::exchange(instanceMutex, nullptr));
}

int launchEnded(LaunchEnding ending, int exitCode) {
    const bool processEnds = ending != LaunchEnding::returned;
    const RestartDecision restart =
        ending == LaunchEnding::exited
            ? decideRestart(settings.restartExitCode, exitCode, runFlags.runningAsService, launchState.restartCount)
            : RestartDecision::none;
    // A builder of the class archive needs the jars until it is done, and deletes them itself. The
    // restarted launch uses them, and starts the clean-up at its own end.
    const bool deleteJars = processEnds && restart != RestartDecision::restart && extractedArchives.count > 0 &&
                            settings.removeTemporaryArchives;
    if (!startClassArchiveBuilder(deleteJars) && deleteJars) startArchiveCleanup();
    releaseInstanceMutex();
    if (processEnds) serviceApplicationEnded(ending == LaunchEnding::aborted, exitCode);
    if (restart == RestartDecision::limitReached) {
        char count[16];
        formatText(count, sizeof count, "%d", launchState.restartCount);
        trace("end", "restartExitCode after %s restarts in a row: not started again", count);
        reportError(settings.restartLimitMessage, count);
    }
    return restart == RestartDecision::restart ? restartLauncher(exitCode) : exitCode;
}

} // namespace korvane
