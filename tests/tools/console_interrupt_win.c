/* Starts a console program in a console of its own, waits for a file that says the program is
 * ready, sends the console's Ctrl+C (or Ctrl+Break) to it, and prints its exit code (exit code 2
 * when it cannot).
 *   console_interrupt PROGRAM "ARGUMENTS" READY_FILE TIMEOUT_MS [c|break] */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The event goes to every process of the console; this one must live on to report. */
static BOOL WINAPI stayAlive(DWORD event) {
    (void)event;
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && (strcmp(argv[5], "c") == 0 || strcmp(argv[5], "break") == 0))) {
        fputs("usage: console_interrupt PROGRAM \"ARGUMENTS\" READY_FILE TIMEOUT_MS [c|break]\n", stderr);
        return 2;
    }
    const DWORD event = argc == 6 && strcmp(argv[5], "break") == 0 ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
    const char* readyFile = argv[3];
    const DWORD timeout = (DWORD)strtoul(argv[4], NULL, 10);
    FreeConsole();
    if (!AllocConsole()) {
        fprintf(stderr, "console_interrupt: no console: error %lu\n", GetLastError());
        return 2;
    }
    /* A handler, not SetConsoleCtrlHandler(NULL, TRUE): that flag is inherited, and a child started
     * with it ignores Ctrl+C without calling any handler of its own. */
    SetConsoleCtrlHandler(stayAlive, TRUE);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    char commandLine[32768];
    snprintf(commandLine, sizeof commandLine, "\"%s\" %s", argv[1], argv[2]);
    if (!CreateProcessA(argv[1], commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "console_interrupt: cannot start %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    DWORD waited = 0;
    while (GetFileAttributesA(readyFile) == INVALID_FILE_ATTRIBUTES) {
        if (waited >= timeout || WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            fputs("console_interrupt: the program never became ready\n", stderr);
            TerminateProcess(process.hProcess, 2);
            return 2;
        }
        waited += 100;
    }
    if (!GenerateConsoleCtrlEvent(event, 0)) {
        fprintf(stderr, "console_interrupt: GenerateConsoleCtrlEvent failed: error %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 2);
        return 2;
    }
    if (WaitForSingleObject(process.hProcess, timeout) != WAIT_OBJECT_0) {
        fputs("console_interrupt: the program did not end after the event\n", stderr);
        TerminateProcess(process.hProcess, 2);
        return 2;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit %lu\n", code);
    return 0;
}
