#include "pack/platform.h"

#include <windows.h>

namespace korvane::pack {

const char programSuffix[] = ".exe";
const char pathSeparator = ';';

std::filesystem::path ownFolder() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    if (length == 0 || length >= 32768) return std::filesystem::current_path();
    return std::filesystem::path(path).parent_path();
}

bool lastWriteFileTime(const std::filesystem::path& file, std::uint64_t* fileTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
    *fileTime = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool isLink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace korvane::pack
