#include "jvm_double_win.h"

namespace korvane::jvmdouble {

namespace {

SRWLOCK logLock = SRWLOCK_INIT;

// Several launchers may share one log. Wine's FILE_APPEND_DATA finds the end of the file and writes
// there in two steps, so appends of two processes can land on the same offset and one line is lost:
// a named mutex makes each append whole.
HANDLE appendMutex() {
    static HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\korvane-jvm-double-log");
    return mutex;
}

} // namespace

HANDLE logFile = INVALID_HANDLE_VALUE;

void logLine(const std::string& line) {
    if (logFile == INVALID_HANDLE_VALUE) return;
    std::string s = line + "\n";
    AcquireSRWLockExclusive(&logLock);
    HANDLE mutex = appendMutex();
    if (mutex) WaitForSingleObject(mutex, INFINITE);
    DWORD written;
    WriteFile(logFile, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
    if (mutex) ReleaseMutex(mutex);
    ReleaseSRWLockExclusive(&logLock);
}

void writeHandle(HANDLE h, const std::string& s) {
    DWORD written;
    if (h && h != INVALID_HANDLE_VALUE) WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

void fault(const std::string& what) {
    logLine("FAULT: " + what);
    writeHandle(GetStdHandle(STD_ERROR_HANDLE), "jvm double: FAULT: " + what + "\n");
}

[[noreturn]] void fatalFault(const std::string& what) {
    fault(what);
    TerminateProcess(GetCurrentProcess(), faultExitCode);
    ExitProcess(faultExitCode);
}

} // namespace korvane::jvmdouble
