// Packages a launcher from an arbitrary template with settings put in, as korvane-pack does (no
// files read or written), and reads it back: the launcher shows the settings that went in, keeps
// the template's machine and subsystem, and the same inputs give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/settings_table.h"
#include "pack/config.h"
#include "pack/inspect.h"
#include "pack/packager.h"

using namespace korvane;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

const pack::Config& config(bool console) {
    static const auto make = [](bool consoleProgram) {
        pack::Config c = pack::defaultConfig();
        std::string error;
        const std::pair<const char*, const char*> values[] = {
            {"mainClass", "com.example.app.Main"},
            {"appOptions", "--greeting \"gr\xc3\xbc\xc3\x9f dich\" \xe2\x82\xac"},
            {"jvmOptions", "-Xmx256m;-Dapp.home=%APPDATA%\\app"},
            {"stdoutMode", "2"},
            {"console", consoleProgram ? "1" : "0"},
        };
        for (const auto& [field, value] : values) {
            if (!pack::setSettingText(c, field, value, &error)) crash("a fixed setting is refused", error);
        }
        return c;
    };
    static const pack::Config windowed = make(false), consoleConfig = make(true);
    return console ? consoleConfig : windowed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pe::Bytes templateFile(data, data + size);
    std::string error;
    const auto image = pe::parseImage(templateFile, &error);
    if (!image) return 0;
    const pack::Config& settings = config(image->subsystem == pe::subsystemConsole);
    pack::PackageOptions options;
    options.dropSignature = true;
    options.timeDateStamp = 0x5f5e1000;
    const auto launcher = pack::packageLauncher(settings, templateFile, options, &error);
    if (!launcher) {
        if (error.empty() || error.find('\n') != std::string::npos) crash("a refused template has no one-line reason", error);
        return 0;
    }
    const auto contents = pack::inspectLauncher(*launcher, &error);
    if (!contents) crash("a packaged launcher does not read back", error);
    for (const auto& [id, text] : contents->settings) {
        std::string expected = settings.settings.at(id);
        if (id == id_mainClass) expected = "com.example.app.Main";
        if (text != expected) crash("a setting reads back changed", std::to_string(id) + ": " + text);
    }
    if (contents->consoleProgram != (image->subsystem == pe::subsystemConsole)) crash("the subsystem changed", "");
    if (contents->signature) crash("a dropped signature is still there", "");
    const auto again = pe::parseImage(*launcher, &error);
    if (!again || again->rawMachine != image->rawMachine || again->pe32Plus != image->pe32Plus) crash("the machine changed", error);
    const auto twice = pack::packageLauncher(settings, templateFile, options, &error);
    if (!twice || *twice != *launcher) crash("the same inputs gave another launcher", error);
    return 0;
}
