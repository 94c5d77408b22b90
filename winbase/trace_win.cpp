#include "winbase/trace_win.h"

#include <cstring>

#include "base/trace.h"
#include "winbase/launch_state.h"

namespace korvane {

namespace {

HANDLE traceFile = INVALID_HANDLE_VALUE;
char tracePath[MAX_PATH];
LARGE_INTEGER counterFrequency;

void writeToFile(void*, const char* text, std::size_t length) {
    DWORD written = 0;
    WriteFile(traceFile, text, static_cast<DWORD>(length), &written, nullptr);
}

std::uint64_t counterMicroseconds(void*) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    const auto frequency = static_cast<std::uint64_t>(counterFrequency.QuadPart);
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

const TraceSink fileSink = {writeToFile, counterMicroseconds, nullptr};

void traceLauncher() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) path[0] = '\0';
    traceValue("launcher", "path", path);
#ifdef _WIN64
    const char* architecture = "x64";
#else
    const char* architecture = "x86";
#endif
    const char* subsystem = launchState.outputMode == OutputMode::Console ? "console" : "windowed";
    trace("launcher", "version %s, %s, %s", KORVANE_VERSION, architecture, subsystem);
    FILETIME fileTime;
    GetSystemTimeAsFileTime(&fileTime);
    SYSTEMTIME now;
    FileTimeToSystemTime(&fileTime, &now);
    // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    trace("launcher", "started %04u-%02u-%02u %02u:%02u:%02u.%03u UTC (%llu ms since 1970), process %lu", now.wYear,
          now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
          static_cast<unsigned long long>(ticks / 10000 - 11644473600000ULL),
          static_cast<unsigned long>(GetCurrentProcessId()));
    traceValue("launcher", "command line", GetCommandLineA());
    char folder[MAX_PATH];
    const DWORD folderLength = GetCurrentDirectoryA(sizeof folder, folder);
    traceValue("launcher", "current folder", folderLength > 0 && folderLength < sizeof folder ? folder : "");
}

HANDLE openTraceFile(const char* path, bool append) {
    // Shared for reading, so that the trace can be watched while the application runs.
    return CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool tracePathBesideLauncher(char (&path)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* name = std::strrchr(path, '\\');
    char* dot = std::strrchr(name ? name : path, '.');
    const std::size_t stem = dot ? static_cast<std::size_t>(dot - path) : length;
    static const char extension[] = ".trace.log";
    if (stem + sizeof extension > MAX_PATH) return false;
    std::memcpy(path + stem, extension, sizeof extension);
    return true;
}

void startTrace(bool append) {
    char value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("KORVANE_TRACE", value, sizeof value);
    if (length == 0 || length >= sizeof value) return;
    if (std::strcmp(value, "1") == 0 && !tracePathBesideLauncher(value)) return;
    traceFile = openTraceFile(value, append);
    if (traceFile == INVALID_HANDLE_VALUE) return;
    std::memcpy(tracePath, value, sizeof tracePath);
    QueryPerformanceFrequency(&counterFrequency);
    startTraceOn(&fileSink);
    traceValue("launcher", "trace file", value);
    traceLauncher();
}

void lendTraceFile() {
    if (traceFile == INVALID_HANDLE_VALUE) return;
    CloseHandle(traceFile);
    traceFile = INVALID_HANDLE_VALUE;
}

void takeTraceFileBack() {
    if (tracing() && traceFile == INVALID_HANDLE_VALUE) traceFile = openTraceFile(tracePath, true);
}

} // namespace korvane
