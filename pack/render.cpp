#include "pack/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "base/supported_windows.h"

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

// The code point at text[at] and the length of its UTF-8 sequence; 0 for a byte that begins no
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF are not well formed).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t* code) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        *code = first;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0, lowest = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, value = first & 0x1Fu, lowest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, value = first & 0x0Fu, lowest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, value = first & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3Fu);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

// Characters a terminal acts on instead of showing, and those that reorder or break the text
// around them.
bool isHiddenCharacter(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// \xNN (kind 'x') or \uNNNN (kind 'u'), in lowercase hex.
std::string hexEscape(char kind, unsigned value) {
    static const char digits[] = "0123456789abcdef";
    std::string out = {'\\', kind};
    for (int shift = kind == 'x' ? 4 : 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xFu];
    return out;
}

const SettingInfo* settingById(unsigned id) {
    for (const SettingInfo& info : settingTable) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

// The exact count, and from a megabyte on the size for people beside it.
std::string sizeText(std::uint64_t bytes) {
    char text[64];
    if (bytes < 1000000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%llu bytes (%.1f MB)", static_cast<unsigned long long>(bytes),
                      static_cast<double>(bytes) / 1e6);
    }
    return text;
}

std::string runtimeText(const RuntimeContents& r) {
    if (!r.problem.empty()) return "damaged\n  warning: " + shownText(r.problem) + "\n";
    return "Java " + shownText(r.javaVersion) + " for " + shownText(r.machine) + "\n" +
           "  vendor: " + (r.vendor.empty() ? std::string("(not named)") : shownText(r.vendor)) + "\n" +
           "  modules: " + (r.modules.empty() ? std::string("(not named)") : shownText(r.modules)) + "\n" +
           "  files: " + std::to_string(r.fileCount) + "\n" +
           "  packed: " + sizeText(r.packedSize) + "\n" +
           "  unpacked: " + sizeText(r.unpackedSize) + "\n" +
           "  digest: " + shownText(r.digest) + "\n";
}

// The release file's MODULES, one name per item.
std::string moduleArray(const std::string& modules) {
    std::string out = "[";
    for (std::size_t at = 0; at < modules.size();) {
        const std::size_t start = modules.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(modules.find(' ', start), modules.size());
        out += (out.size() > 1 ? ", " : "") + jsonString(std::string_view(modules).substr(start, end - start));
        at = end;
    }
    return out + "]";
}

std::string runtimeJson(const RuntimeContents& r) {
    if (!r.problem.empty()) return "{\"problem\": " + jsonString(r.problem) + ", \"packedSize\": " + std::to_string(r.packedSize) + "}";
    return "{\"javaVersion\": " + jsonString(r.javaVersion) + ", \"vendor\": " + jsonString(r.vendor) +
           ", \"machine\": " + jsonString(r.machine) + ", \"modules\": " + moduleArray(r.modules) +
           ", \"files\": " + std::to_string(r.fileCount) + ", \"packedSize\": " + std::to_string(r.packedSize) +
           ", \"unpackedSize\": " + std::to_string(r.unpackedSize) + ", \"digest\": " + jsonString(r.digest) + "}";
}

} // namespace

std::string shownText(std::string_view text, bool lineBreaks) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, at, &code);
        if (length == 0) {
            out += hexEscape('x', static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        const bool lineBreak = code == '\n' || code == '\t' || (code == '\r' && text.substr(at + 1, 1) == "\n");
        if (!isHiddenCharacter(code) || (lineBreaks && lineBreak)) {
            out.append(text, at, length);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else {
            out += hexEscape(code < 0x80 ? 'x' : 'u', static_cast<unsigned>(code));
        }
        at += length;
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, at, &code);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (isHiddenCharacter(code)) {
            out += hexEscape('u', static_cast<unsigned>(code));
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string renderText(const LauncherContents& contents) {
    std::string out = "Launcher for " + shownText(contents.machine) +
                      (contents.consoleProgram ? ", console program" : ", windowed program") +
                      (contents.signature ? ", code-signed" : "") + "\nRuns on " + oldestWindowsClient + " or " +
                      oldestWindowsServer + " and later\n\nSettings:\n";
    for (const auto& [id, value] : contents.settings) {
        char line[96];
        std::snprintf(line, sizeof line, "  %4u  %-31s ", id, settingById(id)->field);
        out += line + (value.empty() ? std::string("(empty)") : "\"" + shownText(value) + "\"") + "\n";
    }
    out += "\nArchives: " + (contents.archives.empty() ? std::string("none") : std::to_string(contents.archives.size())) + "\n";
    for (const ArchiveInfo& archive : contents.archives) {
        char line[64];
        std::snprintf(line, sizeof line, "%12u bytes  ", archive.size);
        out += "  " + shownText(archive.name) + "  " + line + formatFileTime(archive.time) + "\n";
    }
    if (!contents.archiveProblem.empty()) out += "  warning: " + shownText(contents.archiveProblem) + "\n";
    if (!contents.mainJar.empty()) {
        out += "\nFrom the main jar's manifest (" + shownText(contents.mainJar) + "): " +
               (contents.fromManifest.empty() ? std::string("nothing") : std::to_string(contents.fromManifest.size())) + "\n";
        for (const ManifestUse& use : contents.fromManifest) {
            out += "  " + shownText(use.attribute) + " -> " + shownText(use.setting) + " \"" + shownText(use.value) + "\"" +
                   (use.used ? "" : " (not used: the config gives another value)") + "\n";
        }
    }
    out += "\nRuntime: " + (contents.runtime ? runtimeText(*contents.runtime) : std::string("none (the launcher searches for one)\n"));
    out += "\nSplash bitmap: " + (contents.splashSize ? std::to_string(contents.splashSize->first) + " x " +
                                                            std::to_string(contents.splashSize->second)
                                                      : std::string("none")) + "\n";
    out += std::string("Icon: ") + (contents.icon ? "yes" : "none") + "\n";
    out += "Version block: " + std::string(contents.version.empty() ? "none" : "yes") + "\n";
    for (const auto& [key, value] : contents.version) {
        if (!key.empty()) out += "  " + shownText(key) + ": " + shownText(value) + "\n";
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
            out += std::string("  ") + key + ": " + (value->empty() ? std::string("(not declared)") : shownText(*value)) + "\n";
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
    out += "  \"runtime\": " + (contents.runtime ? runtimeJson(*contents.runtime) : std::string("null")) + ",\n";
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
           ",\n  \"minimumWindows\": {\"version\": " + jsonString(oldestWindowsVersionText) +
           ", \"client\": " + jsonString(oldestWindowsClient) +
           ", \"server\": " + jsonString(oldestWindowsServer) + "}" +
           ",\n  \"signed\": " + (contents.signature ? "true" : "false") + "\n}\n";
    return out;
}

} // namespace korvane::pack
