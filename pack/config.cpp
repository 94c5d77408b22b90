#include "pack/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "pack/toml.h"

#include "archives/archive_names.h"
#include "base/java_version.h"
#include "base/message_rule.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "pack/jar_manifest.h"
#include "pack/manifest.h"

namespace korvane::pack {

namespace fs = std::filesystem;

namespace {

const SettingInfo* findSetting(const std::string& field) {
    for (const SettingInfo& info : settingTable) {
        if (field == info.field) return &info;
    }
    return nullptr;
}

const PackKeyInfo* findPackKey(const std::string& name) {
    for (const PackKeyInfo& key : packKeyTable) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

std::string typeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
    }
}

std::string where(const toml::node& node) {
    return "line " + std::to_string(node.source().begin.line);
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool storeSetting(Config& config, const SettingInfo& info, const std::string& value, std::string* error) {
    switch (info.type) {
    case SettingType::Scrambled:
        if (!isJavaClassName(value)) {
            *error = std::string(info.field) + ": \"" + value +
                     "\" is not a Java class name (for example com.example.Main; ASCII letters, digits, _ and $)";
            return false;
        }
        config.settings[info.id] = scrambleText(value);
        config.given.insert(info.id);
        return true;
    case SettingType::Hex: {
        if (value.empty() && !info.defaultText[0]) break; // an optional version: empty means none
        const auto stored = javaVersionToStored(value);
        if (!stored) {
            *error = std::string(info.field) + ": \"" + value + "\" is not a Java version (write 1.8, 11, 17 or 0x00010008)";
            return false;
        }
        config.settings[info.id] = *stored;
        config.given.insert(info.id);
        return true;
    }
    case SettingType::Message:
    case SettingType::MessageArg: {
        std::string problem;
        if (!isSafeMessage(value, info.type == SettingType::MessageArg, &problem)) {
            *error = std::string(info.field) + ": " + problem;
            return false;
        }
        break;
    }
    default:
        if (info.id == id_classDataSharing && value != "auto" && value != "off") {
            *error = std::string(info.field) + ": expected \"auto\" or \"off\", found \"" + value + "\"";
            return false;
        }
        if (info.id == id_addOpens || info.id == id_addExports) {
            std::vector<std::string> items;
            for (std::size_t at = 0; at <= value.size() && !value.empty();) {
                const std::size_t end = std::min(value.find(';', at), value.size());
                items.push_back(value.substr(at, end - at));
                at = end + 1;
            }
            std::string bad;
            if (!isModulePackageList(items, &bad)) {
                *error = std::string(info.field) + ": \"" + bad + "\" is not of the form module/package (such as java.base/java.lang)";
                return false;
            }
        }
        break;
    }
    config.settings[info.id] = value;
    config.given.insert(info.id);
    return true;
}

bool readSetting(Config& config, const SettingInfo& info, const toml::node& node, std::string* error) {
    const std::string prefix = std::string(info.field) + " (" + where(node) + "): ";
    std::string text;
    switch (valueKind(info)) {
    case ValueKind::Boolean:
        if (!node.is_boolean()) {
            *error = prefix + "expected true or false, found " + typeName(node);
            return false;
        }
        config.settings[info.id] = *node.value<bool>() ? "1" : "0";
        config.given.insert(info.id);
        return true;
    case ValueKind::Integer: {
        if (!node.is_integer()) {
            *error = prefix + "expected an integer, found " + typeName(node);
            return false;
        }
        const long long value = *node.value<long long>();
        if (!info.inRange(value)) {
            *error = prefix + std::to_string(value) + " is out of range (" + std::to_string(info.lowest) + " to " +
                     std::to_string(info.highest) + ")";
            return false;
        }
        config.settings[info.id] = std::to_string(value);
        config.given.insert(info.id);
        return true;
    }
    case ValueKind::Integers: {
        // The restart delays: seconds, each a whole number the service manager can take as milliseconds.
        constexpr long long maxDelaySeconds = 4294967;
        const toml::array* items = node.as_array();
        if (!items) {
            *error = prefix + "expected an array of seconds, found " + typeName(node);
            return false;
        }
        for (const toml::node& item : *items) {
            if (!item.is_integer() || *item.value<long long>() < 0 || *item.value<long long>() > maxDelaySeconds) {
                *error = prefix + "each delay must be a whole number of seconds from 0 to " +
                         std::to_string(maxDelaySeconds);
                return false;
            }
            if (!text.empty()) text += ';';
            text += std::to_string(*item.value<long long>());
        }
        config.settings[info.id] = text;
        config.given.insert(info.id);
        return true;
    }
    case ValueKind::String:
    case ValueKind::Strings:
    case ValueKind::Path:
    case ValueKind::Paths: break;
    }
    if (info.type == SettingType::Hex && node.is_integer()) {
        return storeSetting(config, info, std::to_string(*node.value<long long>()), error);
    }
    if (node.is_array() && info.isList()) {
        for (const toml::node& item : *node.as_array()) {
            if (!item.is_string()) {
                *error = prefix + "list items must be strings, found " + typeName(item);
                return false;
            }
            if (!text.empty()) text += ';';
            text += *item.value<std::string>();
        }
    } else if (node.is_string()) {
        text = *node.value<std::string>();
    } else {
        *error = prefix + "expected a string" + (info.isList() ? " or an array of strings" : "") +
                 ", found " + typeName(node);
        return false;
    }
    if (!storeSetting(config, info, text, error)) {
        *error = prefix + error->substr(std::string(info.field).size() + 2);
        return false;
    }
    return true;
}

std::optional<fs::path> readPath(const toml::node& node, const fs::path& base, const std::string& key,
                                 std::string* error) {
    if (!node.is_string() || node.value<std::string>()->empty()) {
        *error = key + " (" + where(node) + "): expected a file path, found " + typeName(node);
        return std::nullopt;
    }
    const fs::path path = (base / fs::u8path(*node.value<std::string>())).lexically_normal();
    // "dir/", "." or "lib/.." name a folder: there is no file to carry, and no name to give it.
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        *error = key + " (" + where(node) + "): \"" + *node.value<std::string>() + "\" names a folder, not a file";
        return std::nullopt;
    }
    return path;
}

// A korvane-pack key's value, of the field its type fills.
struct PackValue {
    bool flag = false;
    std::string text;
    std::vector<std::string> texts;
    std::vector<fs::path> paths;
};

void storePackKey(Config& config, PackKey key, PackValue&& value) {
    VersionFields& v = config.version;
    switch (key) {
    case PackKey::archives: config.archives = std::move(value.paths); return;
    case PackKey::splashBitmap: config.splashBitmap = value.paths.front(); return;
    case PackKey::icon: config.icon = value.paths.front(); return;
    case PackKey::allowRawArchives: config.allowRawArchives = value.flag; return;
    case PackKey::executionLevel: config.executionLevel = std::move(value.text); return;
    case PackKey::runtime: config.runtime = value.paths.front(); return;
    case PackKey::runtimeAddModules: config.runtimeAddModules = std::move(value.texts); return;
    case PackKey::fileVersion: v.fileVersion = std::move(value.text); return;
    case PackKey::productVersion: v.productVersion = std::move(value.text); return;
    case PackKey::productName: v.productName = std::move(value.text); return;
    case PackKey::fileDescription: v.fileDescription = std::move(value.text); return;
    case PackKey::companyName: v.companyName = std::move(value.text); return;
    case PackKey::copyright: v.copyright = std::move(value.text); return;
    }
}

bool readPackKey(Config& config, const PackKeyInfo& key, const toml::node& node, const fs::path& base,
                 std::string* error) {
    const std::string prefix = std::string(key.name) + " (" + where(node) + "): ";
    PackValue value;
    switch (key.type) {
    case PackKeyType::JarList: {
        const toml::array* list = node.as_array();
        if (!list) {
            *error = prefix + "expected an array of jar paths, found " + typeName(node);
            return false;
        }
        for (const toml::node& item : *list) {
            auto path = readPath(item, base, key.name, error);
            if (!path) return false;
            const std::string fileName = path->filename().u8string();
            if (const char* problem = archiveNameProblem(fileName)) {
                *error =
                    std::string(key.name) + " (" + where(item) + "): the file name \"" + fileName + "\" " + problem;
                return false;
            }
            value.paths.push_back(*path);
        }
        break;
    }
    case PackKeyType::File: {
        auto path = readPath(node, base, key.name, error);
        if (!path) return false;
        value.paths.push_back(*path);
        break;
    }
    case PackKeyType::Runtime: {
        // A folder may be written with a trailing slash; "." names the config's own folder.
        if (!node.is_string() || node.value<std::string>()->empty()) {
            *error = prefix + "expected the path of a runtime folder or .zip file, found " + typeName(node);
            return false;
        }
        value.paths.push_back((base / fs::u8path(*node.value<std::string>())).lexically_normal());
        break;
    }
    case PackKeyType::ModuleList: {
        const toml::array* list = node.as_array();
        if (!list) {
            *error = prefix + "expected an array of module names, found " + typeName(node);
            return false;
        }
        for (const toml::node& item : *list) {
            if (!item.is_string() || !isModuleName(*item.value<std::string>())) {
                *error = std::string(key.name) + " (" + where(item) + "): " +
                         (item.is_string() ? "\"" + *item.value<std::string>() + "\"" : typeName(item)) +
                         " is not a module name (such as java.sql or jdk.crypto.ec)";
                return false;
            }
            value.texts.push_back(*item.value<std::string>());
        }
        break;
    }
    case PackKeyType::Flag:
        if (!node.is_boolean()) {
            *error = prefix + "expected true or false, found " + typeName(node);
            return false;
        }
        value.flag = *node.value<bool>();
        break;
    case PackKeyType::Text:
        if (!node.is_string()) {
            *error = prefix + "expected a string, found " + typeName(node);
            return false;
        }
        value.text = *node.value<std::string>();
        break;
    case PackKeyType::ExecutionLevel:
        if (!node.is_string() || !isExecutionLevel(*node.value<std::string>())) {
            const std::size_t count = std::size(executionLevels);
            std::string levels;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) levels += i + 1 < count ? ", " : " or ";
                levels += std::string("\"") + executionLevels[i] + "\"";
            }
            *error = prefix + "expected " + levels + ", found " +
                     (node.is_string() ? "\"" + *node.value<std::string>() + "\"" : typeName(node));
            return false;
        }
        value.text = *node.value<std::string>();
        break;
    }
    storePackKey(config, key.key, std::move(value));
    return true;
}

} // namespace

ValueKind valueKind(const SettingInfo& info) {
    switch (info.type) {
    case SettingType::Flag: return ValueKind::Boolean;
    case SettingType::Integer: return ValueKind::Integer;
    default: break;
    }
    if (info.id == id_serviceRestartDelays) return ValueKind::Integers;
    return info.isList() ? ValueKind::Strings : ValueKind::String;
}

ValueKind valueKind(const PackKeyInfo& key) {
    switch (key.type) {
    case PackKeyType::JarList: return ValueKind::Paths;
    case PackKeyType::File:
    case PackKeyType::Runtime: return ValueKind::Path;
    case PackKeyType::ModuleList: return ValueKind::Strings;
    case PackKeyType::Flag: return ValueKind::Boolean;
    case PackKeyType::Text:
    case PackKeyType::ExecutionLevel: break;
    }
    return ValueKind::String;
}

Config defaultConfig() {
    Config config;
    for (const SettingInfo& info : settingTable) config.settings[info.id] = info.defaultText;
    config.settings[id_splashUntilWindow] = "0"; // no splash bitmap yet
    return config;
}

bool setSettingText(Config& config, const std::string& field, const std::string& value, std::string* error) {
    const SettingInfo* info = findSetting(field);
    if (!info) {
        *error = "unknown setting \"" + field + "\"";
        return false;
    }
    return storeSetting(config, *info, value, error);
}

namespace {

std::optional<Config> configFromTable(const toml::table& table, const fs::path& file, std::string* error) {
    const fs::path base = file.has_parent_path() ? file.parent_path() : fs::path(".");
    Config config = defaultConfig();
    bool messageGiven = false, splashWatchGiven = false;
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        const std::string prefix = file.u8string() + ": ";
        if (const SettingInfo* info = findSetting(name)) {
            if (!readSetting(config, *info, node, error)) {
                *error = prefix + *error;
                return std::nullopt;
            }
            messageGiven |= info->id == id_runtimeNotFoundMessage;
            splashWatchGiven |= info->id == id_splashUntilWindow;
        } else if (const PackKeyInfo* packKey = findPackKey(name)) {
            if (!readPackKey(config, *packKey, node, base, error)) {
                *error = prefix + *error;
                return std::nullopt;
            }
        } else {
            *error = prefix + "unknown key \"" + name + "\" (" + where(node) + "); did you mean \"" + nearestKey(name) + "\"?";
            return std::nullopt;
        }
    }
    // Watching for the application's window keeps a splash up; with no bitmap there is nothing
    // to keep, and the watch would only slow every start down.
    if (!splashWatchGiven) config.settings[id_splashUntilWindow] = config.splashBitmap ? "1" : "0";
    const std::string& maximum = config.settings[id_maxJavaVersion];
    if (!maximum.empty() && requiredRelease(readHex(maximum.c_str())) < requiredRelease(readHex(config.settings[id_minJavaVersion].c_str()))) {
        *error = file.u8string() + ": maxJavaVersion " + storedToJavaVersionName(maximum) + " is below minJavaVersion " +
                 storedToJavaVersionName(config.settings[id_minJavaVersion]) + "; no runtime could qualify";
        return std::nullopt;
    }
    if (!messageGiven) {
        std::string text = findSetting("runtimeNotFoundMessage")->defaultText;
        const std::string::size_type at = text.find("1.5");
        text.replace(at, 3, storedToJavaVersionName(config.settings[id_minJavaVersion]));
        config.settings[id_runtimeNotFoundMessage] = text;
    }
    return config;
}

// Reasons quote the config (values, the text at a syntax error), which may hold line breaks and
// other control characters; the tool reports in one line, so those are written as escapes.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Parses with `parse` (a file or a text) and reads the table; a syntax error names the line.
template <typename Parse>
std::optional<Config> readConfig(const fs::path& file, Parse parse, std::string* error) {
    std::optional<Config> config;
    try {
        config = configFromTable(parse(), file, error);
    } catch (const toml::parse_error& e) {
        const auto& source = e.source();
        *error = file.u8string() + ":" + std::to_string(source.begin.line) + ": " + std::string(e.description());
    }
    if (!config) *error = oneLine(*error);
    return config;
}

} // namespace

std::optional<Config> readConfigFile(const fs::path& file, std::string* error) {
    return readConfig(file, [&] { return toml::parse_file(file.u8string()); }, error);
}

std::optional<Config> readConfigText(std::string_view text, const fs::path& file, std::string* error) {
    return readConfig(file, [&] { return toml::parse(text, file.u8string()); }, error);
}

std::optional<std::string> javaVersionToStored(const std::string& text) {
    unsigned major = 0, minor = 0;
    char tail = 0;
    char stored[16];
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() > 10 || text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return std::nullopt;
        const unsigned long value = std::strtoul(text.c_str() + 2, nullptr, 16);
        std::snprintf(stored, sizeof stored, "0x%08lX", value);
        return std::string(stored);
    }
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    int fields = std::sscanf(text.c_str(), "%u.%u%c", &major, &minor, &tail);
    if (fields == 3 || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    if (std::count(text.begin(), text.end(), '.') > (fields == 2 ? 1 : 0)) return std::nullopt;
    if (major > 0xFFFF || minor > 0xFFFF || major == 0) return std::nullopt;
    if (fields == 2 && major != 1 && minor != 0) return std::nullopt; // 17.0 means 17; 17.1 means nothing
    const bool oldStyle = fields == 2 && major == 1;
    std::snprintf(stored, sizeof stored, "0x%04X%04X", oldStyle ? 1u : major, oldStyle ? minor : 0u);
    return std::string(stored);
}

std::string storedToJavaVersionName(const std::string& stored) {
    const std::uint32_t value = readHex(stored.c_str());
    const unsigned major = value >> 16, minor = value & 0xFFFF;
    if (major == 1) return "1." + std::to_string(minor);
    return std::to_string(major);
}

bool isJavaClassName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    bool atStart = true;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (atStart) return false;
            atStart = true;
        } else if (std::isalpha(u) || c == '_' || c == '$' || (!atStart && std::isdigit(u))) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

bool isSafeMessage(const std::string& text, bool takesArgument, std::string* problem) {
    const std::size_t i = findUnsafePercent(text.data(), text.size(), takesArgument);
    if (i == safeMessageFormat) return true;
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    *problem = std::string("\"") + text + "\" has a \"%" + (next ? std::string(1, next) : std::string()) +
               "\" at position " + std::to_string(i + 1) + "; write \"%%\" for a percent sign" +
               (takesArgument ? " and use at most one \"%s\"" : " (this message takes no argument)");
    return false;
}

std::string nearestKey(const std::string& unknown) {
    std::string best;
    std::size_t bestDistance = ~std::size_t{0};
    auto consider = [&](const char* key) {
        const std::size_t distance = editDistance(unknown, key);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = key;
        }
    };
    for (const SettingInfo& info : settingTable) consider(info.field);
    for (const PackKeyInfo& key : packKeyTable) consider(key.name);
    return best;
}

bool isConsoleProgram(const Config& config) {
    const auto console = config.settings.find(id_console);
    return console != config.settings.end() && !console->second.empty() && console->second[0] != '0';
}

} // namespace korvane::pack
