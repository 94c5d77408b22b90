// The folder that holds the carried runtimes (<base>\runtimes): what each name in it is, and when
// a runtime there has gone unused long enough to be removed. Every start reads these names, and
// any start may remove what another left, so they are written and read in this one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archives/runtime_image.h"

namespace korvane {

inline constexpr char runtimesFolderName[] = "runtimes";
// The library a carried runtime is loaded through, in its folder.
inline constexpr char carriedRuntimeLibrary[] = "bin\\server\\jvm.dll";
// Inside a folder being unpacked: its writer holds it open, unshared, while it works.
inline constexpr char unpackMarkerName[] = "korvane.unpacking";
// A runtime whose use file nobody holds and nobody has written for longer is removed.
inline constexpr std::uint32_t runtimeUnusedDays = 30;

// In the runtimes folder: `runtime` is a runtime's folder (the first runtimeFolderDigits lowercase
// hex digits of its digest), "<runtime>.use" the file each start using it holds, and
// "<runtime>.partial-<writer>" / "<runtime>.damaged-<writer>" the folder a start unpacks into and
// the damaged runtime it moved aside (`writer`: that start's process id).
enum class RuntimeEntryKind { other, runtime, use, partial, damaged };

struct RuntimeEntry {
    RuntimeEntryKind kind = RuntimeEntryKind::other;
    std::string_view runtime; // the runtime's folder name, within the name read
    std::uint32_t writer = 0;
};

// The runtime folder's name for `digest`: false unless it begins with runtimeFolderDigits lowercase
// hex digits.
bool runtimeFolderName(std::string_view digest, char (&name)[runtimeFolderDigits + 1]);

// The name of an entry of `kind` (not other) for the runtime named `runtime`; the length written
// (out stays NUL-terminated, cut to fit size).
std::size_t formatRuntimeEntry(char* out, std::size_t size, const char* runtime, RuntimeEntryKind kind,
                               std::uint32_t writer = 0);

// What a name found in the runtimes folder is; other for anything this program never writes.
RuntimeEntry readRuntimeEntry(std::string_view name);

// True when a runtime whose use file was last written at `useTime` has gone unused at `now` (both
// FILETIME: 100 ns since 1601) for more than runtimeUnusedDays. A time ahead of `now` (a clock set
// back) is recent.
bool runtimeUnusedTooLong(std::uint64_t useTime, std::uint64_t now);

} // namespace korvane
