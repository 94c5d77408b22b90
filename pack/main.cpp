// korvane-pack: makes a launcher for a Java application, and shows what a launcher carries.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archives/archive_names.h"
#include "base/settings_table.h"
#include "pack/config.h"
#include "pack/module_deps.h"
#include "pack/packager.h"
#include "pack/render.h"
#include "pack/platform.h"

namespace fs = std::filesystem;
using namespace korvane::pack;

namespace {

const char usage[] =
    "usage:\n"
    "  korvane-pack build CONFIG.toml -o OUT.exe [--arch x64|x86] [--template FILE] [--drop-signature]\n"
    "                     [--runtime FOLDER|ZIP]\n"
    "  korvane-pack build [--main-class NAME] --jar FILE [--jar FILE ...] -o OUT.exe [--arch x64|x86]\n"
    "  korvane-pack inspect EXE [--json]\n"
    "  korvane-pack inspect --manifest EXE\n"
    "  korvane-pack modules CONFIG.toml\n";

int fail(const std::string& message) {
    std::cerr << "korvane-pack: " << message << "\n";
    return 1;
}

bool readWhole(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A console launcher comes from a template of its own: the subsystem is fixed when it is linked.
std::string templateName(const Config& config, const std::string& arch) {
    const bool wantsConsole = isConsoleProgram(config);
    return "launcher-" + arch + (wantsConsole ? "-console" : "") + ".exe";
}

int build(const std::vector<std::string>& args) {
    std::string configFile, output, arch = "x64", templateFile, mainClass, runtime, error;
    std::vector<std::string> jars;
    PackageOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string jar;
        if (arg == "-o" || arg == "--output") {
            if (!value(output)) return fail(arg + " needs a file name");
        } else if (arg == "--arch") {
            if (!value(arch) || (arch != "x64" && arch != "x86")) return fail("--arch takes x64 or x86");
        } else if (arg == "--template") {
            if (!value(templateFile)) return fail("--template needs a file name");
        } else if (arg == "--main-class") {
            if (!value(mainClass)) return fail("--main-class needs a class name");
        } else if (arg == "--jar") {
            if (!value(jar)) return fail("--jar needs a file name");
            const std::string fileName = fs::u8path(jar).filename().u8string();
            if (const char* problem = korvane::archiveNameProblem(fileName)) {
                return fail("--jar \"" + shownText(jar) + "\": the file name \"" + shownText(fileName) + "\" " + problem);
            }
            jars.push_back(jar);
        } else if (arg == "--runtime") {
            if (!value(runtime) || runtime.empty()) return fail("--runtime needs a runtime's folder or .zip file");
        } else if (arg == "--drop-signature") {
            options.dropSignature = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg + "\n" + usage);
        } else if (configFile.empty()) {
            configFile = arg;
        } else {
            return fail("more than one config file given\n" + std::string(usage));
        }
    }
    if (output.empty()) return fail("no output file given (-o OUT.exe)");
    if (configFile.empty() && mainClass.empty() && jars.empty()) return fail("give a config file, or --jar (and --main-class)\n" + std::string(usage));

    Config config;
    if (!configFile.empty()) {
        auto read = readConfigFile(fs::u8path(configFile), &error);
        if (!read) return fail(error);
        config = std::move(*read);
    } else {
        config = defaultConfig();
    }
    if (!mainClass.empty() && !setSettingText(config, "mainClass", mainClass, &error)) return fail(error);
    for (const std::string& jar : jars) config.archives.push_back(fs::u8path(jar));
    if (!runtime.empty()) {
        config.runtime = fs::u8path(runtime);
        config.runtimeOrigin = "--runtime";
    }
    std::vector<std::string> warnings;
    if (!applyMainJarManifest(config, warnings, &error)) return fail(error);
    if (config.settings[korvane::id_mainClass].empty()) {
        return fail("no main class given (mainClass in the config, --main-class, or Main-Class in the main jar's manifest)");
    }

    const fs::path templatePath =
        templateFile.empty() ? ownFolder() / "templates" / templateName(config, arch) : fs::u8path(templateFile);
    std::vector<std::uint8_t> templateBytes;
    if (!readWhole(templatePath, templateBytes)) return fail("cannot read the launcher template \"" + templatePath.u8string() + "\"");

    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        const std::string text = epoch;
        if (text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(text) > 0xFFFFFFFFull) {
            return fail("SOURCE_DATE_EPOCH must be a number of seconds from 0 to 4294967295, not \"" + text + "\"");
        }
        options.timeDateStamp = static_cast<std::uint32_t>(std::stoull(text));
    }
    auto launcher = packageLauncher(config, templateBytes, options, &error);
    if (!launcher) return fail(error);
    if (!writeFileReplacing(fs::u8path(output), *launcher, &error)) return fail(error);
    for (const std::string& warning : warnings) std::cerr << "korvane-pack: warning: " << warning << "\n";
    return 0;
}

int inspect(const std::vector<std::string>& args) {
    std::string file;
    bool json = false, manifest = false;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--manifest") {
            manifest = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg + "\n" + usage);
        } else if (file.empty()) {
            file = arg;
        } else {
            return fail("inspect takes one file");
        }
    }
    if (file.empty()) return fail("inspect needs a launcher file\n" + std::string(usage));
    std::vector<std::uint8_t> bytes;
    if (!readWhole(fs::u8path(file), bytes)) return fail("cannot read \"" + file + "\"");
    std::string error;
    if (manifest) {
        const auto text = applicationManifest(bytes, &error);
        if (!text) return fail("\"" + file + "\" is " + error);
        const std::string shown = shownText(*text, true);
        std::cout << shown << (shown.empty() || shown.back() != '\n' ? "\n" : "");
        return 0;
    }
    auto contents = inspectLauncher(bytes, &error);
    if (!contents) return fail("\"" + file + "\" is " + error);
    std::cout << (json ? renderJson(*contents) : renderText(*contents));
    return 0;
}

int modules(const std::vector<std::string>& args) {
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) return fail("modules takes one config file\n" + std::string(usage));
    std::string error;
    const auto config = readConfigFile(fs::u8path(args[0]), &error);
    if (!config) return fail(error);
    if (config->archives.empty()) return fail("modules: the config names no archives; jdeps reads the jars it lists");
    const auto jdeps = findJdeps(std::getenv("JAVA_HOME"), std::getenv("PATH"));
    if (!jdeps) {
        return fail("modules: no jdeps in JAVA_HOME or on PATH; install a JDK (9 or later) on this machine, or set "
                    "JAVA_HOME to one");
    }
    std::string output;
    int exitCode = 0;
    if (!runProgram(*jdeps, jdepsArguments(*config), &output, &exitCode, &error)) return fail("modules: " + error);
    if (exitCode != 0) {
        return fail("modules: \"" + jdeps->u8string() + "\" failed with exit code " + std::to_string(exitCode) +
                    " (its messages are above)");
    }
    const auto line = moduleList(output, config->runtimeAddModules, &error);
    if (!line) return fail("modules: " + error);
    std::cout << *line << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << usage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "build") return build(args);
    if (command == "inspect") return inspect(args);
    if (command == "modules") return modules(args);
    return fail("unknown command \"" + command + "\"\n" + usage);
}
