#include "runtime/runtime_release.h"

#include <cstring>

#include "base/java_version.h"

namespace korvane {

namespace {

constexpr std::size_t pathSize = 1024;

// Cuts the last count components off folder ("a\b\c", 2 -> "a"); false when it has too few.
bool cutComponents(char* folder, int count) {
    for (int i = 0; i < count; ++i) {
        char* slash = std::strrchr(folder, '\\');
        char* other = std::strrchr(folder, '/');
        if (!slash || (other && other > slash)) slash = other;
        if (!slash || slash == folder) return false;
        *slash = '\0';
    }
    return true;
}

std::uint32_t releaseIn(const char* home, ReadSmallFile read, void* context) {
    static const char name[] = "\\release";
    const std::size_t length = std::strlen(home);
    if (length + sizeof name > pathSize) return 0;
    char path[pathSize];
    std::memcpy(path, home, length);
    std::memcpy(path + length, name, sizeof name);
    char text[4096];
    if (!read(path, text, sizeof text, context)) return 0;
    char version[64];
    VersionName parsed;
    if (!readReleaseVersion(text, version, sizeof version) || !readVersionName(version, &parsed)) return 0;
    return featureRelease(parsed);
}

bool endsWithJre(const char* home) {
    const std::size_t length = std::strlen(home);
    if (length < 4) return false;
    const char* tail = home + length - 4;
    return (tail[0] == '\\' || tail[0] == '/') && (tail[1] | 0x20) == 'j' && (tail[2] | 0x20) == 'r' &&
           (tail[3] | 0x20) == 'e';
}

} // namespace

std::uint32_t runtimeFeatureRelease(const char* libraryPath, ReadSmallFile read, void* context) {
    if (std::strlen(libraryPath) >= pathSize) return 0;
    char home[pathSize];
    std::strcpy(home, libraryPath);
    if (!cutComponents(home, 3)) return 0;
    const std::uint32_t release = releaseIn(home, read, context);
    if (release != 0 || !endsWithJre(home) || !cutComponents(home, 1)) return release;
    return releaseIn(home, read, context);
}

} // namespace korvane
