// The feature release of the runtime a jvm.dll belongs to, read from the runtime's "release" file,
// so that options a release does not know are never handed to it (the JVM refuses to start on an
// unrecognized option). Portable: the file reading is passed in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// Reads the file at path into buffer (NUL-terminated, cut to fit); false when it cannot be read.
using ReadSmallFile = bool (*)(const char* path, char* buffer, std::size_t size, void* context);

// The release files tried for a library at <home>\bin\<kind>\jvm.dll: <home>\release, and for a
// JDK 8's <jdk>\jre\bin\server\jvm.dll also <jdk>\release. 0 when none gives a version: a caller
// treats an unknown runtime as an old one.
std::uint32_t runtimeFeatureRelease(const char* libraryPath, ReadSmallFile read, void* context);

} // namespace korvane
