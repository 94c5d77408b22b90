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
    std::uint32_t timeDateStamp = 0; // the PE header's link time: SOURCE_DATE_EPOCH, or 0
};

// Builds the launcher bytes; reads the jars, bitmap and icon the config names.
std::optional<pe::Bytes> packageLauncher(const Config& config, const pe::Bytes& templateFile,
                                         const PackageOptions& options, std::string* error);

} // namespace korvane::pack
