// A launcher's configuration as the packaging tool reads it: every setting as the text the
// launcher will load, plus the files to embed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_table.h"
#include "pack/pack_keys.h"

namespace korvane::pack {

struct VersionFields {
    std::string fileVersion, productVersion, productName, fileDescription, companyName, copyright;
    bool any() const {
        return !(fileVersion.empty() && productVersion.empty() && productName.empty() && fileDescription.empty() &&
                 companyName.empty() && copyright.empty());
    }
};

struct Config {
    std::map<unsigned, std::string> settings; // string ID → stored text (UTF-8), every setting present
    std::set<unsigned> given;                 // the settings the config or the command line set
    std::vector<std::filesystem::path> archives;
    std::optional<std::filesystem::path> splashBitmap;
    std::optional<std::filesystem::path> icon;
    VersionFields version;
    bool allowRawArchives = false; // carry archives that are not zip files as they are
    std::string executionLevel; // empty: the template's manifest stays as it is
    std::optional<std::filesystem::path> runtime; // a runtime's folder or .zip; nothing: none carried
    std::string runtimeOrigin = "runtime";        // what named it in messages: the key or --runtime
    std::vector<std::string> runtimeAddModules;
};

// Reads a TOML config file; relative paths are resolved against its folder. On failure
// returns nothing and sets *error to one line naming the problem.
std::optional<Config> readConfigFile(const std::filesystem::path& file, std::string* error);
// The same for a config's text; `file` names it in messages and anchors relative paths.
std::optional<Config> readConfigText(std::string_view text, const std::filesystem::path& file, std::string* error);

// console = true: the launcher is made from a console template.
bool isConsoleProgram(const Config& config);

// Starts from the typical values of every setting.
Config defaultConfig();

// Validates and stores one setting given as text (used for command-line flags too).
bool setSettingText(Config& config, const std::string& field, const std::string& value, std::string* error);

// "1.8", "11", "17" or the stored hexadecimal form → the stored form, or nothing.
std::optional<std::string> javaVersionToStored(const std::string& text);
// The stored form → a name for people: 0x00010008 → "1.8", 0x00110000 → "17".
std::string storedToJavaVersionName(const std::string& stored);

bool isJavaClassName(const std::string& name);
// Checks a message text: only "%%", and at most one "%s" where the message takes an argument.
bool isSafeMessage(const std::string& text, bool takesArgument, std::string* problem);

// The known config key closest to an unknown one, for "did you mean".
std::string nearestKey(const std::string& unknown);

// The TOML value a config key takes. The Maven plugin has a parameter of the matching Java type
// for every key (its ConfigKeysTest reads the key list pack/pack_keys_test.cpp writes).
enum class ValueKind : std::uint8_t {
    Boolean,
    Integer,
    String,
    Strings,  // a string, or an array of strings joined with ";"
    Integers, // an array of integers
    Path,
    Paths,    // an array of paths
};
ValueKind valueKind(const SettingInfo& info);
ValueKind valueKind(const PackKeyInfo& key);

} // namespace korvane::pack
