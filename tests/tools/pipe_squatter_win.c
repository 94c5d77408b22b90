/* Plays a process of another account that was there first: starts a program suspended, creates
 * the named pipe \\.\pipe\<its process id> (the launcher's capture pipe once had that name) with a
 * DACL that lets everyone in, as a first instance that leaves room for the launcher's own beside
 * it, resumes the program and keeps whatever a client writes to it until the program ends.
 * Prints "squatting NAME", then the program's exit code, "received N" and the bytes.
 *   pipe_squatter PROGRAM */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: pipe_squatter PROGRAM\n", stderr);
        return 2;
    }
    char commandLine[MAX_PATH + 3];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", argv[1]);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(argv[1], commandLine, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "pipe_squatter: cannot start %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "\\\\.\\pipe\\%lu", (unsigned long)process.dwProcessId);
    /* A null DACL: every account may open the pipe and add instances to it. */
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, NULL, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 255, 65536, 65536, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "pipe_squatter: cannot create %s: error %lu\n", name, GetLastError());
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    printf("squatting %s\n", name);
    fflush(stdout);
    OVERLAPPED overlapped;
    ZeroMemory(&overlapped, sizeof overlapped);
    overlapped.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ResumeThread(process.hThread);

    static char received[1 << 20];
    DWORD total = 0;
    BOOL connected = ConnectNamedPipe(pipe, &overlapped);
    DWORD error = connected ? ERROR_PIPE_CONNECTED : GetLastError();
    HANDLE waits[2] = {overlapped.hEvent, process.hProcess};
    if (error == ERROR_IO_PENDING) {
        error = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 ? ERROR_PIPE_CONNECTED : 0;
    }
    while (error == ERROR_PIPE_CONNECTED && total < sizeof received) {
        DWORD read = 0;
        ResetEvent(overlapped.hEvent);
        if (!ReadFile(pipe, received + total, sizeof received - total, NULL, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) break;
            /* The program's end does not end the read while another process holds the client end. */
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(pipe, &overlapped);
            }
        }
        if (!GetOverlappedResult(pipe, &overlapped, &read, TRUE) || read == 0) break;
        total += read;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit code %lu\nreceived %lu\n", (unsigned long)code, (unsigned long)total);
    fwrite(received, 1, total, stdout);
    return 0;
}
