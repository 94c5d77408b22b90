/* Starts a program, waits until it creates a marker file, prints the program's memory counters and
 * deletes the marker (the program ends once it sees the marker gone), then passes on its exit code.
 *   peak_memory MARKER PROGRAM "COMMAND LINE"
 * Reading the counters from outside gives the same figure for any kind of program: a launcher that
 * hosts the JVM and the JDK's own java.exe alike. An exited process has no counters left to read,
 * hence the marker. */
#include <windows.h>
#include <psapi.h>

#include <stdio.h>

enum { MARKER_WAIT_MS = 120000, POLL_MS = 5 };

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: peak_memory MARKER PROGRAM \"COMMAND LINE\"\n", stderr);
        return 2;
    }
    const char* marker = argv[1];
    char commandLine[32768];
    snprintf(commandLine, sizeof commandLine, "\"%s\" %s", argv[2], argv[3]);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(argv[2], commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "peak_memory: cannot start %s: error %lu\n", argv[2], GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    DWORD waited = 0;
    while (GetFileAttributesA(marker) == INVALID_FILE_ATTRIBUTES) {
        if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0 || (waited += POLL_MS) > MARKER_WAIT_MS) {
            fprintf(stderr, "peak_memory: %s ended or timed out before writing %s\n", argv[2], marker);
            TerminateProcess(process.hProcess, 2);
            CloseHandle(process.hProcess);
            return 2;
        }
    }
    PROCESS_MEMORY_COUNTERS counters;
    ZeroMemory(&counters, sizeof counters);
    counters.cb = sizeof counters;
    BOOL read = GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters);
    DWORD readError = GetLastError();
    // The program may still hold the marker open (it has only just created it): delete it once it can.
    while (!DeleteFileA(marker) && WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_TIMEOUT) {
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!read) {
        fprintf(stderr, "peak_memory: GetProcessMemoryInfo failed: error %lu\n", readError);
        return 2;
    }
    printf("peak-working-set %llu\nworking-set %llu\npeak-pagefile %llu\n",
           (unsigned long long)counters.PeakWorkingSetSize, (unsigned long long)counters.WorkingSetSize,
           (unsigned long long)counters.PeakPagefileUsage);
    return (int)code;
}
