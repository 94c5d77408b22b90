#include "pack/platform.h"

#include <mach-o/dyld.h>
#include <sys/stat.h>

#include <vector>

namespace korvane::pack {

const char programSuffix[] = "";
const char pathSeparator = ':';

// macOS has no /proc; dyld knows the path the executable was started from.
std::filesystem::path ownFolder() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::filesystem::current_path();
    std::error_code error;
    const auto self = std::filesystem::canonical(buffer.data(), error);
    return error ? std::filesystem::path(buffer.data()).parent_path() : self.parent_path();
}

bool lastWriteFileTime(const std::filesystem::path& file, std::uint64_t* fileTime) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return false;
    return fileTimeFromUnix(static_cast<std::int64_t>(info.st_mtimespec.tv_sec),
                            static_cast<std::int64_t>(info.st_mtimespec.tv_nsec), fileTime);
}

bool isLink(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace korvane::pack
