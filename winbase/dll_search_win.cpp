#include "winbase/dll_search_win.h"

#include <cstdlib>

#include "base/supported_windows.h"
#include "base/text.h"

namespace korvane {

// What is called directly, and what is looked up below, is chosen for the oldest Windows supported.
static_assert(_WIN32_WINNT == oldestWindowsVersion, "the launcher is built for the oldest Windows it supports");

namespace {

// Looked up at run time: Windows 7 has these only with update KB2533623. kernel32 is always
// loaded, so no search is involved.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using AddDllDirectoryFn = void*(WINAPI*)(PCWSTR);

template <typename Fn>
Fn kernel32Function(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), name)));
}

bool searchRestricted = false;

} // namespace

void restrictDllSearch() {
    if (const auto setDefault = kernel32Function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")) {
        searchRestricted = setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
    }
    // An empty folder takes the current one off the search order.
    SetDllDirectoryA("");
}

void addDllSearchFolder(const char* folder) {
    // SetDllDirectoryA as well: it serves loads whose flags bypass the process's default
    // directories (LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH, say), and the systems
    // without AddDllDirectory.
    SetDllDirectoryA(folder);
    const auto addDllDirectory = kernel32Function<AddDllDirectoryFn>("AddDllDirectory");
    if (!searchRestricted || !addDllDirectory) return;
    const int length = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
    if (length <= 0) return;
    const HeapPointer<wchar_t> wide(
        static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(length))));
    if (wide && MultiByteToWideChar(CP_ACP, 0, folder, -1, wide.get(), length) > 0) addDllDirectory(wide.get());
}

HMODULE loadLibraryFromFolder(const char* path) {
    // Both flags want a full path: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR refuses a relative one, and
    // the altered search order would search the usual places for it.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        if (length) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (searchRestricted) {
        return LoadLibraryExA(full, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    }
    return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace korvane
