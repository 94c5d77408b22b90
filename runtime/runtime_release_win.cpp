#include "runtime/runtime_release_win.h"

#include <windows.h>

#include "runtime/runtime_release.h"
#include "winbase/win_handles.h"

namespace korvane {

bool readSmallFile(const char* path, char* buffer, std::size_t size) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD read = 0;
    if (!file || size == 0 || !ReadFile(file.get(), buffer, static_cast<DWORD>(size - 1), &read, nullptr)) return false;
    buffer[read] = '\0';
    return true;
}

std::uint32_t installedRuntimeRelease(const char* libraryPath) {
    return runtimeFeatureRelease(
        libraryPath,
        [](const char* path, char* buffer, std::size_t size, void*) { return readSmallFile(path, buffer, size); },
        nullptr);
}

} // namespace korvane
