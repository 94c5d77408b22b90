// Writes a configured launcher from a launcher template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/config.h"
#include "pack/pe_image.h"

namespace korvane::pack {

struct PackageOptions {
    bool dropSignature = false;
};

// Builds the launcher bytes; reads the jars, bitmap and icon the config names.
std::optional<pe::Bytes> packageLauncher(const Config& config, const pe::Bytes& templateFile,
                                         const PackageOptions& options, std::string* error);

} // namespace korvane::pack
