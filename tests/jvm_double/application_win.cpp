#include "jvm_double_win.h"

#include <cstdlib>

namespace korvane::jvmdouble {

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return words;
}

DWORD number(const std::string& s) { return static_cast<DWORD>(strtoul(s.c_str(), nullptr, 10)); }

// As HotSpot handles the console's events: Ctrl+C ends the VM as SIGINT does (exit code 130, after
// the shutdown), closing the console or shutting down as SIGTERM does (143), Ctrl+Break prints a
// thread dump and the VM runs on. Log-off is left to the next handler.
BOOL WINAPI consoleControl(DWORD event) {
    static const char* const names[] = {"CTRL_C_EVENT", "CTRL_BREAK_EVENT", "CTRL_CLOSE_EVENT", "3", "4",
                                        "CTRL_LOGOFF_EVENT", "CTRL_SHUTDOWN_EVENT"};
    logLine(std::string("console-control ") + (event < 7 ? names[event] : std::to_string(event).c_str()));
    switch (event) {
    case CTRL_C_EVENT: systemExit(130);
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT: systemExit(143);
    case CTRL_BREAK_EVENT:
        println(false, L"Full thread dump (test double)");
        return TRUE;
    default:
        return FALSE;
    }
}

// Looked up at run time: Windows 10 1607 added both.
void logDpiAwareness() {
    using ThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleA("USER32.DLL");
    const auto threadContext = reinterpret_cast<ThreadContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (!threadContext || !awareness) {
        logLine("dpi-awareness missing");
        return;
    }
    logLine("dpi-awareness " + std::to_string(static_cast<int>(awareness(threadContext()))) +
            " process-aware=" + (IsProcessDPIAware() ? "yes" : "no"));
}

// Returns false when main ends with a pending exception.
bool runAction(ThreadState* ts, const std::string& line) {
    size_t blank = line.find(' ');
    std::string action = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    std::vector<std::string> words = split(rest);
    auto arg = [&](size_t i) { return i < words.size() ? number(words[i]) : 0; };
    if (action == "out" || action == "err") {
        println(action == "err", widen(CP_UTF8, rest));
    } else if (action == "out-repeat" || action == "err-repeat") {
        for (DWORD i = 0; i < arg(0); ++i) {
            char digits[16];
            snprintf(digits, sizeof digits, "%06lu", static_cast<unsigned long>(i));
            std::string text = digits;
            text.resize(arg(1), '.');
            println(action == "err-repeat", widen(CP_UTF8, text));
        }
    } else if (action == "jvm-message") {
        jvmPrint("%s\n", rest.c_str());
    } else if (action == "print-property") {
        std::wstring key = widen(CP_UTF8, rest), value = L"null";
        {
            Lock lock;
            auto it = theVm.properties.find(key);
            if (it != theVm.properties.end()) value = it->second;
        }
        println(false, key + L"=" + value);
    } else if (action == "throw") {
        throwNew(ts, "java.lang.RuntimeException", rest);
        return false;
    } else if (action == "exit") {
        systemExit(static_cast<jint>(strtol(rest.c_str(), nullptr, 10)));
    } else if (action == "exit-once") {
        // "exit-once CODE FILE": System.exit(CODE) unless FILE exists, which it makes; a restarted
        // process with the same scenario then runs on.
        const size_t fileAt = rest.find(' ');
        const std::wstring marker = widen(CP_UTF8, fileAt == std::string::npos ? "" : rest.substr(fileAt + 1));
        HANDLE made =
            CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            CloseHandle(made);
            systemExit(static_cast<jint>(arg(0)));
        }
        logLine("exit-once: " + rest.substr(fileAt + 1) + " exists");
    } else if (action == "abort") {
        vmAbort();
    } else if (action == "sleep") {
        Sleep(arg(0));
    } else if (action == "thread") {
        size_t textAt = rest.find(' ');
        startJavaThread(arg(0), textAt == std::string::npos ? L"" : widen(CP_UTF8, rest.substr(textAt + 1)), false);
    } else if (action == "window") {
        size_t titleAt = rest.find(' ');
        startJavaThread(arg(0), titleAt == std::string::npos ? L"" : widen(CP_UTF8, rest.substr(titleAt + 1)), true);
    } else if (action == "wait-main") {
        Lock lock;
        theVm.waitArgs.clear();
        for (const auto& w : words) theVm.waitArgs.push_back(widen(CP_UTF8, w));
        theVm.waitingMain = true;
        logLine("waiting for main [" + rest + "]");
        while (theVm.waitingMain) SleepConditionVariableSRW(&changed, &vmLock, INFINITE, 0);
    } else if (action == "dpi-awareness") {
        logDpiAwareness();
    } else if (action == "ready") {
        CloseHandle(CreateFileW(widen(CP_UTF8, rest).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    } else if (action == "working-set") {
        logWorkingSet();
    } else {
        fault("scenario: unknown action " + quoted(line));
    }
    return true;
}

} // namespace

void addConsoleHandler() { SetConsoleCtrlHandler(consoleControl, TRUE); }

[[noreturn]] void systemExit(jint code) {
    logLine("System.exit " + std::to_string(code));
    logLine("shutdown");
    if (theVm.exitHook) {
        logLine("exit-hook " + std::to_string(code));
        theVm.exitHook(code);
    }
    logLine("ExitProcess " + std::to_string(code));
    ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void vmAbort() {
    logLine("abort");
    if (theVm.abortHook) {
        logLine("abort-hook");
        theVm.abortHook();
    }
    std::abort();
}

void runMain(ThreadState* ts, Obj* args) {
    std::vector<std::wstring> values;
    std::string shown;
    if (args && args->kind == Kind::Array) {
        for (Obj* item : args->items) {
            values.push_back(item && item->kind == Kind::String ? item->text : L"");
            shown += (shown.empty() ? "" : ", ") + (item ? quoted(utf8(item->text)) : std::string("null"));
        }
    }
    logLine("main thread=" + quoted(ts->name) + " args=[" + shown + "]");
    {
        Lock lock;
        if (theVm.waitingMain && values == theVm.waitArgs) {
            theVm.waitingMain = false;
            WakeAllConditionVariable(&changed);
            logLine("main matched wait-main");
            return;
        }
    }
    for (const std::string& line : theVm.scenario) {
        logLine("action " + line);
        if (!runAction(ts, line)) return;
    }
    logLine("main returned");
}

} // namespace korvane::jvmdouble
