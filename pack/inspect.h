// Reads back what a launcher carries: its settings, archives, splash, icon and version block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pack/manifest.h"
#include "pack/pe_image.h"

namespace korvane::pack {

// Parses FILE as one of our launchers, which carry our error dialog and message table. For a file
// that is not a Windows executable, *error is notExecutable followed by the reason; for one without
// those resources, notLauncher.
std::optional<pe::Image> parseLauncher(const pe::Bytes& file, const std::string& notExecutable,
                                       const std::string& notLauncher, std::string* error);

struct ArchiveInfo {
    std::string name;
    std::uint32_t size = 0;
    std::uint64_t time = 0; // FILETIME
};

// The Java runtime a launcher carries, as its resource describes it.
struct RuntimeContents {
    std::string machine; // of its jvm.dll: "x64", "x86" or the number
    std::string javaVersion, vendor, modules; // the release file's JAVA_VERSION, IMPLEMENTOR, MODULES
    std::uint32_t fileCount = 0;
    std::uint64_t packedSize = 0;   // the resource's bytes in the launcher
    std::uint64_t unpackedSize = 0; // the files' bytes
    std::string digest;             // names the folder it unpacks into
    std::string problem;            // set when the resource is damaged; nothing else is then known
};

// A setting korvane-pack takes from the main jar's manifest, as the launcher carries it.
struct ManifestUse {
    std::string attribute, setting, value;
    bool used = false; // false: the config gave the setting another value
};

struct LauncherContents {
    std::string machine; // "x64", "x86" or the number
    bool consoleProgram = false; // the console subsystem, from the PE header
    bool signature = false;
    std::vector<std::pair<unsigned, std::string>> settings; // string ID → text (mainClass unscrambled)
    std::vector<ArchiveInfo> archives;
    std::string archiveProblem; // set when the archive resource is damaged
    std::string mainJar;        // the first archive, whose manifest korvane-pack reads; empty: none
    std::optional<RuntimeContents> runtime; // nothing when the launcher carries none
    std::vector<ManifestUse> fromManifest;
    std::optional<std::pair<int, int>> splashSize;
    bool icon = false;
    std::vector<std::pair<std::string, std::string>> version; // empty when there is no version block
    std::optional<ManifestFacts> manifest; // nothing when there is no application manifest
};

// The application manifest (RT_MANIFEST 1) of any Windows executable, as its bytes; nothing when the
// file is not an executable (with the reason) or carries none.
std::optional<std::string> applicationManifest(const pe::Bytes& file, std::string* error);

// Fails for a file that is not a launcher (no error dialog and message table of ours).
std::optional<LauncherContents> inspectLauncher(const pe::Bytes& file, std::string* error);

} // namespace korvane::pack
