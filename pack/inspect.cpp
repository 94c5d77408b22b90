#include "pack/inspect.h"

#include <algorithm>
#include <cstdlib>

#include "archives/archive_format.h"
#include "archives/runtime_image.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "base/utf.h"
#include "pack/bitmap.h"
#include "pack/jar_manifest.h"

namespace korvane::pack {

namespace {

// What the main jar's manifest gives, read again from the jar the launcher carries, beside what
// the launcher holds.
void readMainJarManifest(const ArchiveEntry& jar, LauncherContents& contents) {
    contents.mainJar = jar.name + 1;
    std::string problem;
    const auto attributes = readJarManifest(jar.data, jar.size, &problem);
    const auto taken = attributes ? manifestSettings(*attributes, &problem) : std::nullopt;
    if (!taken) return;
    for (std::size_t i = 0; i < taken->settings.size(); ++i) {
        const auto& [id, text] = taken->settings[i];
        for (const auto& [settingId, value] : contents.settings) {
            if (settingId != id) continue;
            for (const SettingInfo& info : settingTable) {
                if (info.id == id) contents.fromManifest.push_back({taken->attributes[i], info.field, text, value == text});
            }
        }
    }
}

RuntimeContents readRuntimeContents(const pe::Bytes& resource) {
    RuntimeContents runtime;
    runtime.packedSize = resource.size();
    const RuntimeImageReader reader(resource.data(), resource.size());
    if (reader.problem()) {
        runtime.problem = reader.problem();
        return runtime;
    }
    const RuntimeImageInfo& info = reader.info();
    runtime.machine = pe::machineName(info.machine);
    runtime.javaVersion = info.javaVersion;
    runtime.vendor = info.vendor;
    runtime.modules = info.modules;
    runtime.fileCount = info.fileCount;
    runtime.unpackedSize = info.unpackedSize;
    runtime.digest = info.digest;
    return runtime;
}

const pe::Resource* findManifest(const pe::Image& image) {
    return pe::findResource(image.resources, pe::RT_MANIFEST_ID, 1);
}

} // namespace

std::optional<std::string> applicationManifest(const pe::Bytes& file, std::string* error) {
    std::string reason;
    const auto image = pe::parseImage(file, &reason);
    if (!image) {
        *error = "not a Windows executable: " + reason;
        return std::nullopt;
    }
    const pe::Resource* manifest = findManifest(*image);
    if (!manifest) {
        *error = "an executable without an application manifest";
        return std::nullopt;
    }
    return std::string(manifest->data.begin(), manifest->data.end());
}

std::optional<pe::Image> parseLauncher(const pe::Bytes& file, const std::string& notExecutable,
                                       const std::string& notLauncher, std::string* error) {
    std::string reason;
    auto image = pe::parseImage(file, &reason);
    if (!image) {
        *error = notExecutable + reason;
        return std::nullopt;
    }
    if (!pe::findResource(image->resources, pe::RT_DIALOG_ID, 101) ||
        !pe::findResource(image->resources, pe::RT_MESSAGETABLE_ID, 1)) {
        *error = notLauncher;
        return std::nullopt;
    }
    return image;
}

std::optional<LauncherContents> inspectLauncher(const pe::Bytes& file, std::string* error) {
    const auto image = parseLauncher(file, "not a Windows executable: ",
                                     "not a Korvane launcher (it lacks the launcher's error dialog and message table)", error);
    if (!image) return std::nullopt;
    LauncherContents contents;
    contents.machine = pe::machineName(image->rawMachine);
    contents.signature = image->hasSignature;
    contents.consoleProgram = image->subsystem == pe::subsystemConsole;
    for (const SettingInfo& info : settingTable) {
        const auto text = pe::readString(image->resources, static_cast<std::uint16_t>(info.id));
        std::string value = text ? utf16ToUtf8(*text) : std::string();
        if (info.type == SettingType::Scrambled) {
            char plain[unscrambleResultSize];
            unscrambleText(value.c_str(), plain);
            value = plain;
        }
        contents.settings.emplace_back(info.id, value);
    }
    if (const pe::Resource* archive = pe::findResource(image->resources, pe::RT_RCDATA_ID, archiveResourceId)) {
        ArchiveReader reader(archive->data.data(), archive->data.size());
        ArchiveEntry entry;
        ArchiveStatus status;
        while ((status = reader.next(entry)) == ArchiveStatus::Entry) {
            if (contents.archives.empty()) readMainJarManifest(entry, contents);
            contents.archives.push_back({entry.name, entry.size, entry.time});
        }
        if (status == ArchiveStatus::Truncated) contents.archiveProblem = "the archive resource is cut short";
        if (status == ArchiveStatus::UnsafeName) contents.archiveProblem = "the archive resource holds a name that is not a plain file name";
    }
    if (const pe::Resource* runtime = pe::findResource(image->resources, pe::RT_RCDATA_ID, runtimeResourceId)) {
        contents.runtime = readRuntimeContents(runtime->data);
    }
    if (const pe::Resource* bitmap = pe::findResource(image->resources, pe::RT_BITMAP_ID, splashBitmapId)) {
        const auto size = packedBitmapSize(bitmap->data);
        contents.splashSize = size ? std::make_pair(size->width, std::abs(size->height)) : std::make_pair(0, 0);
    }
    contents.icon = std::any_of(image->resources.begin(), image->resources.end(),
                                [](const pe::Resource& r) { return r.type.id == pe::RT_GROUP_ICON_ID && r.type.name.empty(); });
    for (const pe::Resource& r : image->resources) {
        if (r.type.id == pe::RT_VERSION_ID && r.type.name.empty()) {
            for (const auto& [key, value] : pe::readVersionStrings(r.data)) {
                contents.version.emplace_back(utf16ToUtf8(key), utf16ToUtf8(value));
            }
            if (contents.version.empty()) contents.version.emplace_back("", "");
        }
    }
    if (const pe::Resource* manifest = findManifest(*image)) {
        contents.manifest = readManifestFacts(std::string(manifest->data.begin(), manifest->data.end()));
    }
    return contents;
}

} // namespace korvane::pack
