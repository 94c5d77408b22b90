// The Java runtime a launcher carries, as korvane-pack reads it from a folder (a JDK, a JRE, a
// jlink image) or a .zip holding one top folder, the runtime's home: every file with its bytes
// and last-write time, and what the runtime's release file says. It is refused, with one line
// naming the key or option that gave it, unless it is a Windows runtime of the launcher's machine
// whose Java version the launcher's own rule accepts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "archives/runtime_image.h"

namespace korvane::pack {

struct RuntimeWanted {
    std::string origin;               // "runtime" or "--runtime", for messages
    std::uint16_t machine = 0;        // the launcher template's PE machine
    std::uint32_t minimum = 0;        // minJavaVersion as stored
    std::uint32_t maximum = 0;        // maxJavaVersion as stored; 0: none
};

bool readRuntime(const std::filesystem::path& path, const RuntimeWanted& wanted, RuntimeImageSource& source,
                 std::string* error);

} // namespace korvane::pack
