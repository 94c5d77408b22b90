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

// The first archive is the main jar, the one `java -jar` would be given. Its manifest fills the
// settings the config leaves out (mainClass, addOpens, addExports, enableNativeAccess); warnings
// receives one line for each attribute the launcher cannot honour.
bool applyMainJarManifest(Config& config, std::vector<std::string>& warnings, std::string* error);

// Builds the launcher bytes; reads the jars, bitmap and icon the config names.
std::optional<pe::Bytes> packageLauncher(const Config& config, const pe::Bytes& templateFile,
                                         const PackageOptions& options, std::string* error);

} // namespace korvane::pack
