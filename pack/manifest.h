// The application manifest (RT_MANIFEST 1) of a Windows executable: the few facts korvane-pack reads
// from it and the one it writes. A small scanner over the XML text, enough for the manifests linkers
// and SDK tools write: elements are matched by local name, whatever their namespace prefix.
#pragma once

#include <optional>
#include <string>

namespace korvane::pack {

inline constexpr const char* executionLevels[] = {"asInvoker", "highestAvailable", "requireAdministrator"};
bool isExecutionLevel(const std::string& level);

struct ManifestFacts {
    std::string executionLevel; // requestedExecutionLevel's level; empty when not declared
    std::string dpiAware;       // the element texts, trimmed; empty when not declared
    std::string dpiAwareness;
    std::string activeCodePage;
};
ManifestFacts readManifestFacts(const std::string& xml);

// The manifest with requestedExecutionLevel's level attribute set to `level`, every other byte kept;
// nothing (with a reason) when the manifest has no such element to change.
std::optional<std::string> withExecutionLevel(const std::string& xml, const std::string& level, std::string* error);

} // namespace korvane::pack
