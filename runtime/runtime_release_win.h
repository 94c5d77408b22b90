// The feature release of an installed runtime, from its release file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// The first size - 1 bytes of the file at path, NUL-terminated; false when it cannot be read.
bool readSmallFile(const char* path, char* buffer, std::size_t size);

// runtimeFeatureRelease for the library at libraryPath; 0 when unknown.
std::uint32_t installedRuntimeRelease(const char* libraryPath);

} // namespace korvane
