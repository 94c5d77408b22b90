#include "pack/jar_manifest.h"

#include <algorithm>
#include <cctype>

#include "base/settings_table.h"
#include "pack/config.h"
#include "pack/zip_reader.h"

namespace korvane::pack {

namespace {

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isIdentifierPath(std::string_view text) {
    bool atStart = true;
    for (const char c : text) {
        if (c == '.') {
            if (atStart) return false;
            atStart = true;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                   static_cast<unsigned char>(c) >= 0x80 || (!atStart && std::isdigit(static_cast<unsigned char>(c)))) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

} // namespace

std::optional<std::vector<ManifestAttribute>> parseManifest(std::string_view text, std::string* problem) {
    std::vector<ManifestAttribute> attributes;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t at = 0, lineNumber = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) break; // a last line without its line end does not count
        const std::string_view line = text.substr(at, end - at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;
        if (line.empty()) break; // the main section ends here
        const std::string where = "line " + std::to_string(lineNumber) + " of META-INF/MANIFEST.MF";
        if (line[0] == ' ') {
            if (attributes.empty()) {
                *problem = where + " continues a header, but none comes before it";
                return std::nullopt;
            }
            attributes.back().value.append(line.substr(1));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon > 70 || colon + 1 >= line.size() ||
            line[colon + 1] != ' ') {
            *problem = where + " is not a \"Name: value\" header";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < colon; ++i) {
            if (!isNameCharacter(line[i])) {
                *problem = where + " has a header name with a character other than letters, digits, - and _";
                return std::nullopt;
            }
        }
        attributes.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 2))});
    }
    return attributes;
}

const std::string* findAttribute(const std::vector<ManifestAttribute>& attributes, std::string_view name) {
    const std::string* found = nullptr;
    for (const ManifestAttribute& attribute : attributes) {
        if (sameName(attribute.name, name)) found = &attribute.value;
    }
    return found;
}

std::optional<std::vector<ManifestAttribute>> readJarManifest(const std::uint8_t* data, std::size_t size,
                                                              std::string* problem) {
    const auto entries = readZipDirectory(data, size, problem);
    if (!entries) return std::nullopt;
    const ZipEntry* entry = findZipEntry(*entries, "META-INF/MANIFEST.MF");
    if (!entry) return std::vector<ManifestAttribute>();
    std::vector<std::uint8_t> bytes;
    if (!readZipEntry(data, size, *entry, manifestSizeLimit, bytes, problem)) return std::nullopt;
    return parseManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), problem);
}

bool isModuleName(std::string_view name) { return isIdentifierPath(name); }

bool isModulePackageList(const std::vector<std::string>& items, std::string* bad) {
    for (const std::string& item : items) {
        const std::size_t slash = item.find('/');
        if (slash == std::string::npos || !isIdentifierPath(std::string_view(item).substr(0, slash)) ||
            !isIdentifierPath(std::string_view(item).substr(slash + 1))) {
            *bad = item;
            return false;
        }
    }
    return true;
}

std::optional<ManifestSettings> manifestSettings(const std::vector<ManifestAttribute>& attributes, std::string* problem) {
    ManifestSettings out;
    const std::string prefix = "the main jar's manifest: ";
    auto take = [&](const char* attribute, unsigned id, std::string text) {
        out.settings.emplace_back(id, std::move(text));
        out.attributes.emplace_back(attribute);
    };
    if (const std::string* value = findAttribute(attributes, "Main-Class")) {
        const std::string name = trimmed(*value);
        if (!isJavaClassName(name)) {
            *problem = prefix + "Main-Class \"" + name + "\" is not a Java class name";
            return std::nullopt;
        }
        take("Main-Class", id_mainClass, name);
    }
    const std::pair<const char*, unsigned> lists[] = {{"Add-Opens", id_addOpens}, {"Add-Exports", id_addExports}};
    for (const auto& [attribute, id] : lists) {
        const std::string* value = findAttribute(attributes, attribute);
        if (!value) continue;
        const std::vector<std::string> items = words(*value);
        std::string bad;
        if (!isModulePackageList(items, &bad)) {
            *problem = prefix + attribute + " item \"" + bad + "\" is not of the form module/package";
            return std::nullopt;
        }
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ";") + item;
        if (!text.empty()) take(attribute, id, text);
    }
    if (const std::string* value = findAttribute(attributes, "Enable-Native-Access")) {
        if (trimmed(*value) != "ALL-UNNAMED") {
            *problem = prefix + "Enable-Native-Access is \"" + trimmed(*value) + "\"; the only value allowed is ALL-UNNAMED";
            return std::nullopt;
        }
        take("Enable-Native-Access", id_enableNativeAccess, "1");
    }
    if (const std::string* value = findAttribute(attributes, "Launcher-Agent-Class")) {
        out.warnings.push_back(prefix + "Launcher-Agent-Class " + trimmed(*value) +
                               " is not started by the launcher; start the agent from the main class, or add "
                               "-javaagent:<agent jar> to jvmOptions");
    }
    if (const std::string* value = findAttribute(attributes, "SplashScreen-Image")) {
        out.warnings.push_back(prefix + "SplashScreen-Image " + trimmed(*value) +
                               " is not shown by the launcher; save the image as a BMP file and set splashBitmap");
    }
    return out;
}

} // namespace korvane::pack
