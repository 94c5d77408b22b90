/* A library to plant where a less trusted account can write (the current folder, a folder on
 * PATH) under the name of one the Java runtime loads. Loaded, it leaves FILE.loaded beside itself
 * naming the program that loaded it. It exports nothing. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char marker[MAX_PATH + 8];
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(instance, marker, MAX_PATH);
    const DWORD programLength = GetModuleFileNameA(NULL, program, sizeof program);
    if (length == 0 || length >= MAX_PATH || programLength == 0 || programLength >= sizeof program) return TRUE;
    lstrcatA(marker, ".loaded");
    HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, program, programLength, &written, NULL);
        WriteFile(file, "\r\n", 2, &written, NULL);
        CloseHandle(file);
    }
    return TRUE;
}
