/* Looks at the top-level windows of the session from outside, as small desktop tools do.
 *
 *   window_census texts
 *       reads the caption of every top-level window (EnumWindows + GetWindowTextA, which for a
 *       window of another process reads the caption without sending a message, on Windows and
 *       under Wine alike), then prints "read N windows at TICK" (GetTickCount when done).
 *   window_census send
 *       the same with SendMessageA(WM_GETTEXT), which waits for the thread that owns each window:
 *       a process with a window on a thread that never pumps holds it up until that thread ends.
 *   window_census owned EXE
 *       prints one JSON line per top-level window of the processes whose image is named EXE (class,
 *       owning thread, whether that is its process's first thread, visible), sending no message.
 *   window_census hold CALL MS
 *       makes CALL on its main thread (none; load: loads shell32; shfolder: SHGetFolderPathA;
 *       special: SHGetSpecialFolderPathA; coinit: CoInitialize; window: makes a hidden window;
 *       destroyed: makes one and destroys it), prints its own windows as `owned` does,
 *       then "holding", sleeps MS ms without pumping messages, and prints "ended at TICK".
 *
 * A windowed program: its stdout still reaches the terminal under Wine. */
#include <windows.h>

#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>

static BOOL CALLBACK readText(HWND window, LPARAM count) {
    char text[256];
    GetWindowTextA(window, text, sizeof text);
    ++*(int*)count;
    return TRUE;
}

static BOOL CALLBACK sendGetText(HWND window, LPARAM count) {
    char text[256];
    SendMessageA(window, WM_GETTEXT, sizeof text, (LPARAM)text);
    ++*(int*)count;
    return TRUE;
}

/* Toolhelp lists a process's threads in creation order, so its first is the main thread. */
static DWORD firstThread(DWORD pid) {
    THREADENTRY32 entry;
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more && !found; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == pid) found = entry.th32ThreadID;
    }
    CloseHandle(snapshot);
    return found;
}

static int imageNamed(DWORD pid, const char* exe) {
    char path[MAX_PATH] = "";
    DWORD size = sizeof path;
    const char* slash;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return 0;
    QueryFullProcessImageNameA(process, 0, path, &size);
    CloseHandle(process);
    slash = strrchr(path, '\\');
    return _stricmp(slash ? slash + 1 : path, exe) == 0;
}

static BOOL CALLBACK printOwned(HWND window, LPARAM exe) {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &pid);
    char name[256] = "";
    if (!imageNamed(pid, (const char*)exe)) return TRUE;
    GetClassNameA(window, name, sizeof name);
    printf("{\"class\": \"%s\", \"pid\": %lu, \"thread\": %lu, \"first_thread\": %s, \"visible\": %s}\n", name,
           (unsigned long)pid, (unsigned long)thread, thread == firstThread(pid) ? "true" : "false",
           IsWindowVisible(window) ? "true" : "false");
    return TRUE;
}

static void listOwned(const char* exe) {
    EnumWindows(printOwned, (LPARAM)exe);
    fflush(stdout);
}

/* shell32 and ole32 are loaded only by the call that needs them: loading one may be what leaves a window. */
typedef void (*Function)(void);

static Function function(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    return module ? (Function)GetProcAddress(module, name) : NULL;
}

static int makeCall(const char* call) {
    typedef HRESULT(WINAPI * GetFolderPath)(HWND, int, HANDLE, DWORD, LPSTR);
    typedef BOOL(WINAPI * GetSpecialFolderPath)(HWND, LPSTR, int, BOOL);
    typedef HRESULT(WINAPI * Initialize)(LPVOID);
    char folder[MAX_PATH];
    Function found;
    if (strcmp(call, "none") == 0) return 1;
    if (strcmp(call, "load") == 0) return LoadLibraryA("shell32.dll") != NULL;
    if (strcmp(call, "shfolder") == 0) {
        found = function("shell32.dll", "SHGetFolderPathA");
        return found && ((GetFolderPath)found)(NULL, CSIDL_LOCAL_APPDATA, NULL, 0, folder) == S_OK;
    }
    if (strcmp(call, "special") == 0) {
        found = function("shell32.dll", "SHGetSpecialFolderPathA");
        return found && ((GetSpecialFolderPath)found)(NULL, folder, CSIDL_APPDATA, FALSE);
    }
    if (strcmp(call, "window") == 0) {
        return CreateWindowExA(0, "STATIC", "held", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL) != NULL;
    }
    if (strcmp(call, "destroyed") == 0) {
        return DestroyWindow(CreateWindowExA(0, "STATIC", "gone", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL));
    }
    if (strcmp(call, "coinit") == 0) {
        found = function("ole32.dll", "CoInitialize");
        return found && SUCCEEDED(((Initialize)found)(NULL));
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    if (__argc == 2 && (strcmp(__argv[1], "texts") == 0 || strcmp(__argv[1], "send") == 0)) {
        int count = 0;
        EnumWindows(strcmp(__argv[1], "texts") == 0 ? readText : sendGetText, (LPARAM)&count);
        printf("read %d windows at %lu\n", count, GetTickCount());
        return 0;
    }
    if (__argc == 3 && strcmp(__argv[1], "owned") == 0) {
        listOwned(__argv[2]);
        return 0;
    }
    if (__argc == 4 && strcmp(__argv[1], "hold") == 0) {
        if (!makeCall(__argv[2])) {
            printf("call %s failed\n", __argv[2]);
            return 1;
        }
        char self[MAX_PATH] = "";
        const char* slash;
        GetModuleFileNameA(NULL, self, sizeof self);
        slash = strrchr(self, '\\');
        listOwned(slash ? slash + 1 : self);
        printf("holding\n");
        fflush(stdout);
        Sleep(strtoul(__argv[3], NULL, 10));
        printf("ended at %lu\n", GetTickCount());
        return 0;
    }
    fprintf(
        stderr,
        "usage: window_census texts | send | owned EXE | hold none|load|shfolder|special|coinit|window|destroyed MS\n");
    return 2;
}
