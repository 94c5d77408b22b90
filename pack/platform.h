// The little the packaging tool needs from the operating system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::pack {

// The folder that holds the running korvane-pack executable.
std::filesystem::path ownFolder();

// A file's last-write time as a Windows FILETIME (100 ns intervals since 1601-01-01 UTC);
// false when the file cannot be examined.
bool lastWriteFileTime(const std::filesystem::path& file, std::uint64_t* fileTime);

// True when `path` itself is a symbolic link (on Windows: any reparse point, junctions too);
// false for anything else, or when it cannot be examined.
bool isLink(const std::filesystem::path& path);

// How this system names programs and separates the folders of PATH: ".exe" and ';' on Windows.
extern const char programSuffix[];
extern const char pathSeparator;

// Runs `program` with `arguments` and waits for it: its standard output into *output, its standard
// error left on ours. False, with *error, when it cannot be started.
bool runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string* output,
                int* exitCode, std::string* error);

// Writes `bytes` as `target` all at once: into a new temporary file beside it, created
// exclusively under an unpredictable name (never opened through a link someone planted there),
// then renamed over the target, which replaces a link at the target instead of writing through
// it. On failure the temporary file is removed, the target is left as it was, and *error names
// the problem. On POSIX the file's mode is 0755 less the umask.
bool writeFileReplacing(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error);

// A POSIX file time (seconds and nanoseconds since 1970) as a FILETIME; false before 1601.
inline bool fileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds, std::uint64_t* fileTime) {
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600LL;
    const std::int64_t since1601 = seconds + secondsFrom1601To1970;
    if (since1601 < 0) return false;
    *fileTime = static_cast<std::uint64_t>(since1601) * 10000000u + static_cast<std::uint64_t>(nanoseconds) / 100u;
    return true;
}

} // namespace korvane::pack
