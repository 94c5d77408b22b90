#include "pack/render.h"

#include <cstdint>
#include <cstdio>

#include "base/settings_codec.h"
#include "base/settings_table.h"

namespace korvane::pack {

namespace {

std::string formatFileTime(std::uint64_t fileTime) {
    // Days to civil date, after Howard Hinnant's algorithm; no time-zone or C library involved.
    const std::int64_t seconds = static_cast<std::int64_t>(fileTime / 10000000u) - 11644473600LL;
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    return text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const SettingInfo* settingById(unsigned id) {
    for (const SettingInfo& info : settingTable) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

} // namespace

std::string renderText(const LauncherContents& contents) {
    std::string out = "Launcher for " + contents.machine +
                      (contents.consoleProgram ? ", console program" : ", windowed program") +
                      (contents.signature ? ", code-signed" : "") + "\n\nSettings:\n";
    for (const auto& [id, value] : contents.settings) {
        char line[96];
        std::snprintf(line, sizeof line, "  %4u  %-31s ", id, settingById(id)->field);
        out += line + (value.empty() ? std::string("(empty)") : "\"" + value + "\"") + "\n";
    }
    out += "\nArchives: " + (contents.archives.empty() ? std::string("none") : std::to_string(contents.archives.size())) + "\n";
    for (const ArchiveInfo& archive : contents.archives) {
        char line[64];
        std::snprintf(line, sizeof line, "%12u bytes  ", archive.size);
        out += "  " + archive.name + "  " + line + formatFileTime(archive.time) + "\n";
    }
    if (!contents.archiveProblem.empty()) out += "  warning: " + contents.archiveProblem + "\n";
    if (!contents.mainJar.empty()) {
        out += "\nFrom the main jar's manifest (" + contents.mainJar + "): " +
               (contents.fromManifest.empty() ? std::string("nothing") : std::to_string(contents.fromManifest.size())) + "\n";
        for (const ManifestUse& use : contents.fromManifest) {
            out += "  " + use.attribute + " -> " + use.setting + " \"" + use.value + "\"" +
                   (use.used ? "" : " (not used: the config gives another value)") + "\n";
        }
    }
    out += "\nSplash bitmap: " + (contents.splashSize ? std::to_string(contents.splashSize->first) + " x " +
                                                            std::to_string(contents.splashSize->second)
                                                      : std::string("none")) + "\n";
    out += std::string("Icon: ") + (contents.icon ? "yes" : "none") + "\n";
    out += "Version block: " + std::string(contents.version.empty() ? "none" : "yes") + "\n";
    for (const auto& [key, value] : contents.version) {
        if (!key.empty()) out += "  " + key + ": " + value + "\n";
    }
    out += "Manifest: " + std::string(contents.manifest ? "yes" : "none") + "\n";
    if (contents.manifest) {
        const std::pair<const char*, const std::string*> facts[] = {
            {"executionLevel", &contents.manifest->executionLevel},
            {"dpiAware", &contents.manifest->dpiAware},
            {"dpiAwareness", &contents.manifest->dpiAwareness},
            {"activeCodePage", &contents.manifest->activeCodePage},
        };
        for (const auto& [key, value] : facts) {
            out += std::string("  ") + key + ": " + (value->empty() ? std::string("(not declared)") : *value) + "\n";
        }
    }
    return out;
}

std::string renderJson(const LauncherContents& contents) {
    std::string out = "{\n";
    for (const auto& [id, value] : contents.settings) {
        const SettingInfo* info = settingById(id);
        std::string json;
        if (info->type == SettingType::Flag) {
            json = readFlag(value.c_str()) ? "true" : "false";
        } else if (info->type == SettingType::Integer) {
            json = std::to_string(readInteger(value.c_str()));
        } else {
            json = jsonString(value);
        }
        out += "  " + jsonString(info->field) + ": " + json + ",\n";
    }
    out += "  \"archives\": [";
    for (std::size_t i = 0; i < contents.archives.size(); ++i) {
        const ArchiveInfo& a = contents.archives[i];
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonString(a.name) + ", \"size\": " + std::to_string(a.size) +
               ", \"time\": " + std::to_string(a.time) + "}";
    }
    out += "],\n";
    if (!contents.archiveProblem.empty()) out += "  \"archiveProblem\": " + jsonString(contents.archiveProblem) + ",\n";
    out += "  \"mainJar\": " + (contents.mainJar.empty() ? std::string("null") : jsonString(contents.mainJar)) + ",\n";
    out += "  \"fromManifest\": [";
    for (std::size_t i = 0; i < contents.fromManifest.size(); ++i) {
        const ManifestUse& use = contents.fromManifest[i];
        out += std::string(i ? ", " : "") + "{\"attribute\": " + jsonString(use.attribute) + ", \"setting\": " +
               jsonString(use.setting) + ", \"value\": " + jsonString(use.value) +
               ", \"used\": " + (use.used ? "true" : "false") + "}";
    }
    out += "],\n";
    out += "  \"splashBitmap\": " + (contents.splashSize ? "{\"width\": " + std::to_string(contents.splashSize->first) +
                                                               ", \"height\": " + std::to_string(contents.splashSize->second) + "}"
                                                         : std::string("null")) + ",\n";
    out += std::string("  \"icon\": ") + (contents.icon ? "true" : "false") + ",\n";
    out += "  \"version\": ";
    if (contents.version.empty()) {
        out += "null";
    } else {
        out += "{";
        bool first = true;
        for (const auto& [key, value] : contents.version) {
            if (key.empty()) continue;
            out += std::string(first ? "" : ", ") + jsonString(key) + ": " + jsonString(value);
            first = false;
        }
        out += "}";
    }
    const auto fact = [&](const std::string& value) {
        return contents.manifest && !value.empty() ? jsonString(value) : std::string("null");
    };
    out += ",\n  \"executionLevel\": " + fact(contents.manifest ? contents.manifest->executionLevel : "");
    out += ",\n  \"manifest\": ";
    if (contents.manifest) {
        out += "{\"dpiAware\": " + fact(contents.manifest->dpiAware) + ", \"dpiAwareness\": " +
               fact(contents.manifest->dpiAwareness) + ", \"activeCodePage\": " +
               fact(contents.manifest->activeCodePage) + "}";
    } else {
        out += "null";
    }
    out += ",\n  \"machine\": " + jsonString(contents.machine) +
           ",\n  \"subsystem\": " + (contents.consoleProgram ? "\"console\"" : "\"windows\"") +
           ",\n  \"signed\": " + (contents.signature ? "true" : "false") + "\n}\n";
    return out;
}

} // namespace korvane::pack
