#include "pack/module_deps.h"

#include <algorithm>
#include <set>

#include "base/java_version.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "pack/jar_manifest.h"
#include "pack/platform.h"
#include "pack/render.h"

namespace korvane::pack {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t firstModularRelease = 9;

bool isProgram(const fs::path& file) {
    std::error_code code;
    return fs::is_regular_file(file, code);
}

} // namespace

std::optional<fs::path> findJdeps(const char* javaHome, const char* pathList) {
    const std::string name = std::string("jdeps") + programSuffix;
    if (javaHome && *javaHome) {
        const fs::path inHome = fs::u8path(javaHome) / "bin" / name;
        if (isProgram(inHome)) return inHome;
    }
    const std::string folders = pathList ? pathList : "";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(pathSeparator, at), folders.size());
        const std::string folder = folders.substr(at, end - at);
        // An empty entry would mean the current folder: never run a program from there by accident.
        if (!folder.empty() && fs::u8path(folder).is_absolute() && isProgram(fs::u8path(folder) / name)) {
            return fs::u8path(folder) / name;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::vector<std::string> jdepsArguments(const Config& config) {
    const std::uint32_t release =
        std::max(firstModularRelease, requiredRelease(readHex(config.settings.at(id_minJavaVersion).c_str())));
    std::vector<std::string> words = {"--print-module-deps", "--ignore-missing-deps", "--multi-release",
                                      std::to_string(release)};
    for (const fs::path& jar : config.archives) words.push_back(jar.u8string());
    return words;
}

std::optional<std::string> moduleList(const std::string& jdepsOutput, const std::vector<std::string>& added,
                                      std::string* error) {
    std::string last;
    for (std::size_t at = 0; at < jdepsOutput.size();) {
        const std::size_t end = std::min(jdepsOutput.find('\n', at), jdepsOutput.size());
        std::string line = jdepsOutput.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) last = line;
        at = end + 1;
    }
    std::set<std::string> modules(added.begin(), added.end());
    modules.insert("java.base");
    for (std::size_t at = 0; at < last.size();) {
        const std::size_t end = std::min(last.find(',', at), last.size());
        const std::string name = last.substr(at, end - at);
        if (!isModuleName(name)) {
            *error = "jdeps printed \"" + shownText(last) + "\", not a list of module names";
            return std::nullopt;
        }
        modules.insert(name);
        at = end + 1;
    }
    std::string line;
    for (const std::string& name : modules) line += (line.empty() ? "" : ",") + name;
    return line;
}

} // namespace korvane::pack
