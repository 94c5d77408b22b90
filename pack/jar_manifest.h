// A jar's META-INF/MANIFEST.MF: the main section's attributes, and what korvane-pack makes of
// them for the launcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::pack {

struct ManifestAttribute {
    std::string name, value;
};

// The main section (up to the first empty line): "Name: value" lines, each continued by lines
// that begin with one space; lines end with CR LF, LF or CR. A last line without its line end
// is ignored, as the JDK ignores it. Nothing, with *problem, for a line that is not a header.
std::optional<std::vector<ManifestAttribute>> parseManifest(std::string_view text, std::string* problem);

// The value of an attribute; names compare without regard to case. Of two, the last counts.
const std::string* findAttribute(const std::vector<ManifestAttribute>& attributes, std::string_view name);

// The main section of the manifest of a jar held in memory. An empty list when the jar has no
// manifest; nothing, with *problem, when the jar or its manifest cannot be read.
std::optional<std::vector<ManifestAttribute>> readJarManifest(const std::uint8_t* data, std::size_t size,
                                                              std::string* problem);

inline constexpr std::size_t manifestSizeLimit = 16u << 20;

// What the launcher takes from the main jar's manifest: setting ID → the setting's text, in
// attribute order. Attributes with a wrong value give *problem, naming the attribute.
struct ManifestSettings {
    std::vector<std::pair<unsigned, std::string>> settings;
    std::vector<std::string> attributes; // the attribute each setting came from, same order
    std::vector<std::string> warnings;   // attributes the launcher cannot honour
};
std::optional<ManifestSettings> manifestSettings(const std::vector<ManifestAttribute>& attributes, std::string* problem);

// A Java module or package name: dotted identifiers (java.base, com.example.app).
bool isModuleName(std::string_view name);

// Checks a list of "module/package" items (Add-Opens, Add-Exports, the addOpens setting).
bool isModulePackageList(const std::vector<std::string>& items, std::string* bad);

} // namespace korvane::pack
