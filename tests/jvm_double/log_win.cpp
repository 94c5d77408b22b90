#include "jvm_double_win.h"

namespace korvane::jvmdouble {

namespace {

SRWLOCK logLock = SRWLOCK_INIT;

} // namespace

HANDLE logFile = INVALID_HANDLE_VALUE;

void logLine(const std::string& line) {
    if (logFile == INVALID_HANDLE_VALUE) return;
    std::string s = line + "\n";
    AcquireSRWLockExclusive(&logLock);
    DWORD written;
    WriteFile(logFile, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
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
