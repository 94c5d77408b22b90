#include "pack/runtime_source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

#include "archives/archive_names.h"
#include "base/java_version.h"
#include "base/pe_format.h"
#include "pack/config.h"
#include "pack/pe_image.h"
#include "pack/platform.h"
#include "pack/render.h"
#include "pack/zip_reader.h"

namespace korvane::pack {

namespace fs = std::filesystem;

namespace {

constexpr char jvmPath[] = "bin\\server\\jvm.dll";
constexpr char releasePath[] = "release";
// The largest single file read from a .zip; a runtime's largest (lib\modules) is far smaller.
constexpr std::size_t zipEntryLimit = std::size_t{1} << 30;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Why isSafeRuntimePath refuses a path, naming the part.
std::string unsafePart(const std::string& path) {
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(path.find('\\', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (const char* problem = fileNameProblem(part)) return "has a part \"" + shownText(part) + "\" that " + problem;
        if (end == path.size()) return "is not a plain relative path";
        at = end + 1;
    }
}

// Collects the files, refusing a path that could leave the runtime's folder when unpacked.
class Collector {
public:
    Collector(RuntimeImageSource& source, std::string prefix) : source_(source), prefix_(std::move(prefix)) {}

    bool add(std::string path, std::uint64_t time, std::vector<std::uint8_t>&& bytes, std::string* error) {
        if (!isSafeRuntimePath(path)) {
            *error = prefix_ + "\"" + shownText(path) + "\" " + unsafePart(path) + "; the launcher could not unpack it as it is";
            return false;
        }
        source_.files.push_back({std::move(path), time, std::move(bytes)});
        return true;
    }

private:
    RuntimeImageSource& source_;
    std::string prefix_;
};

bool readBytes(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<std::uint64_t>(end) > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())) {
        return false;
    }
    const auto size = static_cast<std::streamsize>(end);
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    return in.gcount() == size && in.peek() == std::char_traits<char>::eof();
}

// Walks the folder without following a link: a link could name anything outside the runtime, and
// the launcher would unpack a copy of it as if it belonged there.
bool collectFolder(const fs::path& folder, const std::string& relative, Collector& files, const std::string& prefix,
                   std::string* error) {
    std::error_code code;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) entries.push_back(it->path());
    if (code) {
        *error = prefix + "cannot list \"" + folder.u8string() + "\": " + code.message();
        return false;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().u8string();
        const std::string path = relative.empty() ? name : relative + "\\" + name;
        if (isLink(entry)) {
            *error = prefix + "\"" + shownText(path) +
                     "\" is a symbolic link; korvane-pack does not follow links out of a runtime (copy what it names in)";
            return false;
        }
        const fs::file_status status = fs::status(entry, code);
        if (fs::is_directory(status)) {
            if (!collectFolder(entry, path, files, prefix, error)) return false;
        } else if (fs::is_regular_file(status)) {
            std::vector<std::uint8_t> bytes;
            std::uint64_t time = 0;
            if (!readBytes(entry, bytes) || !lastWriteFileTime(entry, &time)) {
                *error = prefix + "cannot read \"" + entry.u8string() + "\"";
                return false;
            }
            if (!files.add(path, time, std::move(bytes), error)) return false;
        } else {
            *error = prefix + "\"" + shownText(path) + "\" is neither a file nor a folder";
            return false;
        }
    }
    return true;
}

// Every entry lies below one top folder, the runtime's home; its name is not carried.
bool collectZip(const fs::path& zip, Collector& files, const std::string& prefix, std::string* error) {
    std::vector<std::uint8_t> data;
    if (!readBytes(zip, data)) {
        *error = prefix + "cannot read the file";
        return false;
    }
    std::string problem;
    const auto entries = readZipDirectory(data.data(), data.size(), &problem);
    if (!entries) {
        *error = prefix + "not a readable zip file: " + problem;
        return false;
    }
    std::string top;
    for (const ZipEntry& entry : *entries) {
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        const std::size_t slash = name.find('\\');
        const std::string first = name.substr(0, slash);
        if (top.empty()) top = first;
        const std::string oneTop = "a runtime's .zip holds one top folder, the runtime's home; this one holds ";
        if (slash == std::string::npos) {
            *error = prefix + oneTop + "the file \"" + shownText(first) + "\" beside it";
            return false;
        }
        if (first != top) {
            *error = prefix + oneTop + "\"" + shownText(top) + "\" and \"" + shownText(first) + "\"";
            return false;
        }
        const std::string path = name.substr(slash + 1);
        if (path.empty() || path.back() == '\\') continue; // a folder's own entry
        if (isZipLink(entry)) {
            *error = prefix + "\"" + shownText(path) + "\" is a symbolic link; korvane-pack does not follow links out of a runtime";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!readZipEntry(data.data(), data.size(), entry, zipEntryLimit, bytes, &problem)) {
            *error = prefix + shownText(problem);
            return false;
        }
        if (!files.add(path, zipEntryTime(entry), std::move(bytes), error)) return false;
    }
    return true;
}

const RuntimeImageSourceFile* findFile(const RuntimeImageSource& source, const char* path) {
    for (const RuntimeImageSourceFile& file : source.files) {
        if (lowerCase(file.path) == path) return &file;
    }
    return nullptr;
}

std::string releaseValue(const std::string& release, const char* key) {
    std::string value(release.size() + 1, '\0');
    if (!readReleaseValue(release.c_str(), key, value.data(), value.size())) return std::string();
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

std::string versionName(std::uint32_t stored) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", stored);
    return storedToJavaVersionName(text);
}

// What the launcher would check before it loads the runtime's jvm.dll, checked here already.
bool checkRuntime(const RuntimeWanted& wanted, RuntimeImageSource& source, const std::string& prefix, std::string* error) {
    const RuntimeImageSourceFile* jvm = findFile(source, jvmPath);
    const RuntimeImageSourceFile* release = findFile(source, releasePath);
    if (!jvm && !release) {
        *error = prefix + "not a Java runtime: it has neither " + jvmPath + " nor a release file";
        return false;
    }
    if (!jvm) {
        const bool otherSystem = findFile(source, "lib\\server\\libjvm.so") || findFile(source, "lib\\server\\libjvm.dylib");
        *error = prefix + "has no " + jvmPath +
                 (otherSystem ? ": it is a Linux or macOS runtime, and the launcher needs a Windows one"
                              : ": the launcher needs a Windows runtime with the server JVM");
        return false;
    }
    const std::uint16_t machine = pe::machineOf(jvm->bytes.data(), jvm->bytes.size());
    if (machine == 0) {
        *error = prefix + jvmPath + " is not a Windows DLL";
        return false;
    }
    if (machine != wanted.machine) {
        const bool otherArch = machine == pe::machineAmd64 || machine == pe::machineI386;
        *error = prefix + jvmPath + " is for " + pe::machineName(machine) + ", but the launcher is for " +
                 pe::machineName(wanted.machine) + " (give a runtime for " + pe::machineName(wanted.machine) +
                 (otherArch ? ", or --arch " + pe::machineName(machine) : std::string()) + ")";
        return false;
    }
    if (!release) {
        *error = prefix + "has no release file, which names the runtime's Java version (JDKs, JREs and jlink images have one)";
        return false;
    }
    const std::string releaseText(release->bytes.begin(), release->bytes.end());
    const std::string version = releaseValue(releaseText, "JAVA_VERSION");
    VersionName parsed;
    if (version.empty() || !readVersionName(version.c_str(), &parsed)) {
        *error = prefix + "its release file names no Java version (a line JAVA_VERSION=\"21.0.8\" or the like)";
        return false;
    }
    if (!versionQualifies(version.c_str(), wanted.minimum)) {
        *error = prefix + "is Java " + shownText(version) + ", older than minJavaVersion " + versionName(wanted.minimum);
        return false;
    }
    if (!versionInRange(version.c_str(), wanted.minimum, wanted.maximum)) {
        *error = prefix + "is Java " + shownText(version) + ", newer than maxJavaVersion " + versionName(wanted.maximum);
        return false;
    }
    source.machine = machine;
    source.javaVersion = version;
    source.vendor = releaseValue(releaseText, "IMPLEMENTOR");
    source.modules = releaseValue(releaseText, "MODULES");
    return true;
}

bool hasZipSuffix(const fs::path& path) { return lowerCase(path.extension().u8string()) == ".zip"; }

} // namespace

bool readRuntime(const fs::path& path, const RuntimeWanted& wanted, RuntimeImageSource& source, std::string* error) {
    const std::string prefix = wanted.origin + " \"" + path.u8string() + "\": ";
    source = RuntimeImageSource();
    Collector files(source, prefix);
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (fs::is_directory(status)) {
        if (!collectFolder(path, "", files, prefix, error)) return false;
    } else if (fs::is_regular_file(status) && hasZipSuffix(path)) {
        if (!collectZip(path, files, prefix, error)) return false;
    } else {
        *error = prefix + (fs::exists(status) ? "neither a folder nor a .zip file" : "no such folder or file");
        return false;
    }
    return checkRuntime(wanted, source, prefix, error);
}

} // namespace korvane::pack
