#include "pack/platform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvane::pack {

const char programSuffix[] = "";
const char pathSeparator = ':';

std::filesystem::path ownFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

bool lastWriteFileTime(const std::filesystem::path& file, std::uint64_t* fileTime) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return false;
    return fileTimeFromUnix(static_cast<std::int64_t>(info.st_mtim.tv_sec),
                            static_cast<std::int64_t>(info.st_mtim.tv_nsec), fileTime);
}

bool isLink(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace korvane::pack
