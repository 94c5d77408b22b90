#include "pack/packager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

#include "archives/archive_format.h"
#include "archives/runtime_image.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "base/utf.h"
#include "pack/bitmap.h"
#include "pack/inspect.h"
#include "pack/jar_manifest.h"
#include "pack/zip_reader.h"
#include "pack/manifest.h"
#include "pack/platform.h"
#include "pack/runtime_source.h"

namespace korvane::pack {

namespace fs = std::filesystem;

namespace {

// Everything added is language neutral, like the template's own resources, so that one
// language-independent lookup finds it.
constexpr std::uint16_t neutralLanguage = 0;
constexpr std::uint16_t launcherIconGroup = 1;
// zstd's level for the runtime: slow to pack (about a minute for a whole JDK), as fast as any to unpack.
constexpr int runtimeCompressionLevel = 19;

bool readFile(const fs::path& path, pe::Bytes& bytes, std::string* error, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + what + " \"" + path.u8string() + "\"";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + what + " \"" + path.u8string() + "\"";
        return false;
    }
    return true;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An archive goes on the class path, so one the JVM cannot open would only fail later, on the
// user's machine; it is refused unless the config asks for raw files.
bool isUsableArchive(const Config& config, const fs::path& path, const pe::Bytes& bytes, std::string* error) {
    std::string problem;
    if (config.allowRawArchives || readZipDirectory(bytes.data(), bytes.size(), &problem)) return true;
    *error = "archive \"" + path.u8string() + "\" is not a readable zip file: " + problem +
             " (allowRawArchives = true carries it as it is)";
    return false;
}

bool readArchive(const fs::path& path, pe::Bytes& bytes, std::string* error) {
    std::error_code code;
    if (!fs::is_regular_file(path, code)) {
        *error = "archive \"" + path.u8string() + "\" is missing or not a file";
        return false;
    }
    return readFile(path, bytes, error, "archive");
}

bool addArchives(const Config& config, std::vector<pe::Resource>& resources, std::string* error) {
    std::vector<ArchiveSource> sources;
    std::set<std::string> names;
    for (const fs::path& path : config.archives) {
        ArchiveSource source;
        source.name = path.filename().u8string();
        if (!names.insert(lowerCase(source.name)).second) {
            *error = "two archives have the file name \"" + source.name + "\"; they would overwrite each other when extracted";
            return false;
        }
        if (!readArchive(path, source.bytes, error) || !isUsableArchive(config, path, source.bytes, error)) return false;
        if (!lastWriteFileTime(path, &source.time)) {
            if (error->empty()) *error = "cannot read the time of archive \"" + path.u8string() + "\"";
            return false;
        }
        sources.push_back(std::move(source));
    }
    if (sources.empty()) return true;
    pe::Resource archive;
    archive.type = pe::ResourceName::number(pe::RT_RCDATA_ID);
    archive.name = pe::ResourceName::number(archiveResourceId);
    archive.language = neutralLanguage;
    if (!buildArchiveResource(sources, archive.data, error)) return false;
    pe::setResource(resources, std::move(archive));
    return true;
}

bool addRuntime(const Config& config, std::uint16_t machine, std::vector<pe::Resource>& resources, std::string* error) {
    if (!config.runtime) return true;
    RuntimeWanted wanted;
    wanted.origin = config.runtimeOrigin;
    wanted.machine = machine;
    wanted.minimum = readHex(config.settings.at(id_minJavaVersion).c_str());
    const std::string& maximum = config.settings.at(id_maxJavaVersion);
    wanted.maximum = maximum.empty() ? 0 : readHex(maximum.c_str());
    RuntimeImageSource source;
    if (!readRuntime(*config.runtime, wanted, source, error)) return false;
    pe::Resource runtime;
    runtime.type = pe::ResourceName::number(pe::RT_RCDATA_ID);
    runtime.name = pe::ResourceName::number(runtimeResourceId);
    runtime.language = neutralLanguage;
    std::string reason;
    if (!buildRuntimeImage(source, runtimeCompressionLevel, runtime.data, &reason)) {
        *error = config.runtimeOrigin + " \"" + config.runtime->u8string() + "\": cannot be carried: " + reason;
        return false;
    }
    pe::setResource(resources, std::move(runtime));
    return true;
}

bool addSplash(const Config& config, std::vector<pe::Resource>& resources, std::string* error) {
    if (!config.splashBitmap) return true;
    pe::Bytes file;
    if (!readFile(*config.splashBitmap, file, error, "splash bitmap")) return false;
    std::string reason;
    auto dib = bitmapResourceFromFile(file, &reason);
    if (!dib) {
        *error = "splash bitmap \"" + config.splashBitmap->u8string() + "\" cannot be used: " + reason;
        return false;
    }
    pe::Resource bitmap;
    bitmap.type = pe::ResourceName::number(pe::RT_BITMAP_ID);
    bitmap.name = pe::ResourceName::number(splashBitmapId);
    bitmap.language = neutralLanguage;
    bitmap.data = std::move(*dib);
    pe::setResource(resources, std::move(bitmap));
    return true;
}

bool addIcon(const Config& config, std::vector<pe::Resource>& resources, std::string* error) {
    if (!config.icon) return true;
    pe::Bytes file;
    if (!readFile(*config.icon, file, error, "icon")) return false;
    std::string reason;
    auto icons = pe::buildIconResources(file, launcherIconGroup, 1, neutralLanguage, &reason);
    if (!icons) {
        *error = "icon \"" + config.icon->u8string() + "\" cannot be used: " + reason;
        return false;
    }
    pe::removeResources(resources, pe::RT_GROUP_ICON_ID);
    pe::removeResources(resources, pe::RT_ICON_ID);
    for (pe::Resource& icon : *icons) resources.push_back(std::move(icon));
    return true;
}

bool parseVersionNumber(const std::string& text, std::uint16_t (&out)[4]) {
    std::uint16_t parts[4] = {0, 0, 0, 0};
    std::size_t count = 0, at = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('.', at), text.size());
        const std::string part = text.substr(at, end - at);
        if (count == 4 || part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(part) > 0xFFFF) {
            return false;
        }
        parts[count++] = static_cast<std::uint16_t>(std::stoul(part));
        if (end == text.size()) break;
        at = end + 1;
    }
    std::copy(parts, parts + 4, out);
    return true;
}

bool addVersion(const Config& config, std::vector<pe::Resource>& resources, std::string* error) {
    const VersionFields& v = config.version;
    if (!v.any()) return true;
    pe::VersionInfo info;
    const std::string fileVersion = v.fileVersion.empty() ? v.productVersion : v.fileVersion;
    const std::string productVersion = v.productVersion.empty() ? fileVersion : v.productVersion;
    if (!fileVersion.empty() && !parseVersionNumber(fileVersion, info.fileVersion)) {
        *error = "fileVersion: \"" + fileVersion + "\" is not a version number (up to four numbers, such as 1.2.3.4)";
        return false;
    }
    if (!productVersion.empty() && !parseVersionNumber(productVersion, info.productVersion)) {
        *error = "productVersion: \"" + productVersion + "\" is not a version number (up to four numbers, such as 1.2.3.4)";
        return false;
    }
    const std::pair<const char*, std::string> strings[] = {
        {"CompanyName", v.companyName},   {"FileDescription", v.fileDescription}, {"FileVersion", fileVersion},
        {"LegalCopyright", v.copyright},  {"ProductName", v.productName},         {"ProductVersion", productVersion},
    };
    for (const auto& [key, value] : strings) {
        if (!value.empty()) info.strings.emplace_back(utf8ToUtf16(key), utf8ToUtf16(value));
    }
    pe::Resource version;
    version.type = pe::ResourceName::number(pe::RT_VERSION_ID);
    version.name = pe::ResourceName::number(1);
    version.language = neutralLanguage;
    std::string reason;
    auto block = pe::buildVersionResource(info, &reason);
    if (!block) {
        *error = reason + " (shorten productName, fileDescription, companyName or copyright)";
        return false;
    }
    version.data = std::move(*block);
    pe::setResource(resources, std::move(version));
    return true;
}

// Only a level the config asks for touches the manifest: without one, its bytes stay the template's.
bool setExecutionLevel(const Config& config, std::vector<pe::Resource>& resources, std::string* error) {
    if (config.executionLevel.empty()) return true;
    for (pe::Resource& r : resources) {
        if (!(r.type == pe::ResourceName::number(pe::RT_MANIFEST_ID)) || !(r.name == pe::ResourceName::number(1))) continue;
        const auto xml = withExecutionLevel(std::string(r.data.begin(), r.data.end()), config.executionLevel, error);
        if (!xml) return false;
        r.data.assign(xml->begin(), xml->end());
        return true;
    }
    *error = "executionLevel: the template carries no application manifest";
    return false;
}

} // namespace

bool applyMainJarManifest(Config& config, std::vector<std::string>& warnings, std::string* error) {
    if (config.archives.empty()) return true;
    const fs::path& path = config.archives.front();
    pe::Bytes bytes;
    if (!readArchive(path, bytes, error) || !isUsableArchive(config, path, bytes, error)) return false;
    std::string problem;
    if (!readZipDirectory(bytes.data(), bytes.size(), &problem)) return true; // a raw file, as allowed
    const auto attributes = readJarManifest(bytes.data(), bytes.size(), &problem);
    const auto taken = attributes ? manifestSettings(*attributes, &problem) : std::nullopt;
    if (!taken) {
        *error = "archive \"" + path.u8string() + "\": " + problem;
        return false;
    }
    for (const auto& [id, text] : taken->settings) {
        if (config.given.count(id)) continue; // the config wins
        for (const SettingInfo& info : settingTable) {
            if (info.id == id && !setSettingText(config, info.field, text, error)) return false;
        }
    }
    warnings.insert(warnings.end(), taken->warnings.begin(), taken->warnings.end());
    return true;
}

std::optional<pe::Bytes> packageLauncher(const Config& config, const pe::Bytes& templateFile,
                                         const PackageOptions& options, std::string* error) {
    const auto image = parseLauncher(
        templateFile, "the launcher template is not a valid Windows executable: ",
        "the template is not a Korvane launcher (it lacks the launcher's error dialog and message table)", error);
    if (!image) return std::nullopt;
    if (image->hasSignature && !options.dropSignature) {
        *error = "the template is code-signed; writing into it would break the signature (use --drop-signature to "
                 "remove it, then sign the result again)";
        return std::nullopt;
    }
    const bool wantsConsole = isConsoleProgram(config);
    if (wantsConsole != (image->subsystem == pe::subsystemConsole)) {
        *error = wantsConsole
                     ? "console = true needs a console template (launcher-x64-console.exe or launcher-x86-console.exe)"
                              : "the template is a console program; set console = true or use a windowed template";
        return std::nullopt;
    }
    std::vector<pe::Resource> resources = image->resources;
    std::vector<std::pair<std::uint16_t, std::u16string>> strings;
    for (const auto& [id, text] : config.settings) {
        std::u16string wide = utf8ToUtf16(text);
        if (wide.size() > pe::MAX_STRING_LENGTH) {
            *error = "setting " + std::to_string(id) + " is " + std::to_string(wide.size()) +
                     " characters long; a launcher holds at most " + std::to_string(pe::MAX_STRING_LENGTH);
            return std::nullopt;
        }
        strings.emplace_back(static_cast<std::uint16_t>(id), std::move(wide));
    }
    for (pe::Resource& block : pe::buildStringTable(strings, neutralLanguage)) pe::setResource(resources, std::move(block));

    // The runtime last: packing it takes long, and any other refusal comes first.
    if (!addArchives(config, resources, error) || !addSplash(config, resources, error) ||
        !addIcon(config, resources, error) || !addVersion(config, resources, error) ||
        !setExecutionLevel(config, resources, error) || !addRuntime(config, image->rawMachine, resources, error)) {
        return std::nullopt;
    }
    std::string reason;
    auto written = pe::writeImage(*image, resources, options.dropSignature, &reason);
    if (!written) {
        *error = "cannot write the launcher: " + reason;
        return std::nullopt;
    }
    if (!pe::setTimeDateStamp(*written, options.timeDateStamp, &reason)) {
        *error = "cannot write the launcher: " + reason;
        return std::nullopt;
    }
    return written;
}

} // namespace korvane::pack
