#include "runtime/runtime_searches.h"

#include <cstring>

#include "base/text.h"
#include "runtime/runtime_discovery.h"
#include "runtime/runtime_system.h"

namespace korvane {

namespace {

constexpr const char* javaSoftJre = "Software\\JavaSoft\\Java Runtime Environment";
constexpr const char* javaSoftJdk = "Software\\JavaSoft\\Java Development Kit";

constexpr RuntimeKey runtimeKeys[] = {
    {javaSoftJre, KeyLayout::CurrentVersion, "JavaHome", nullptr},
    {"Software\\IBM\\Java2 Runtime Environment", KeyLayout::CurrentVersion, "JavaHome", nullptr},
    {"Software\\JRockit\\Java Runtime Environment", KeyLayout::CurrentVersion, "JavaHome", nullptr},
};
constexpr RuntimeKey kitClientKeys[] = {
    {javaSoftJdk, KeyLayout::CurrentVersion, "JavaHome", "jre\\bin\\client\\jvm.dll"},
    {"Software\\JRockit\\Java Development Kit", KeyLayout::CurrentVersion, "JavaHome", "jre\\bin\\jrockit\\jvm.dll"},
};
constexpr RuntimeKey kitServerKeys[] = {
    {javaSoftJdk, KeyLayout::CurrentVersion, "JavaHome", "jre\\bin\\server\\jvm.dll"},
};
constexpr RuntimeKey kitClassicKeys[] = {
    {javaSoftJdk, KeyLayout::CurrentVersion, "JavaHome", "jre\\bin\\classic\\jvm.dll"},
    {"Software\\IBM\\Java Development Kit", KeyLayout::CurrentVersion, "JavaHome", "jre\\bin\\classic\\jvm.dll"},
};
constexpr RuntimeKey javaSoftKeys[] = {
    {"Software\\JavaSoft\\JRE", KeyLayout::Version, "JavaHome", nullptr},
    {"Software\\JavaSoft\\JDK", KeyLayout::Version, "JavaHome", nullptr},
};
constexpr RuntimeKey vendorKeys[] = {
    {"Software\\Eclipse Adoptium\\JDK", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\Eclipse Adoptium\\JRE", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\AdoptOpenJDK\\JDK", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\AdoptOpenJDK\\JRE", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\Microsoft\\JDK", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\Semeru\\JDK", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\Semeru\\JRE", KeyLayout::VersionJvmMsi, "Path", nullptr},
    {"Software\\Azul Systems\\Zulu", KeyLayout::NamedInstall, "InstallationPath", nullptr},
    {"Software\\BellSoft\\Liberica", KeyLayout::NamedInstall, "InstallationPath", nullptr},
};
// Below %ProgramFiles%, one runtime home per sub-folder ("Java": Oracle's jdk-17, jre1.8.0_391, ...).
constexpr const char* vendorFolders[] = {
    "Eclipse Adoptium", "AdoptOpenJDK", "Zulu", "Amazon Corretto", "BellSoft", "Microsoft", "Semeru", "Java",
};

constexpr ListOf<RuntimeKey> noKeys{};
constexpr ListOf<const char*> noFolders{};

constexpr char software[] = "Software\\";

// Registry keys are named without their first part: "JavaSoft\JDK, ...".
const char* withoutSoftware(const char* key) {
    return std::strncmp(key, software, sizeof software - 1) == 0 ? key + sizeof software - 1 : key;
}

} // namespace

const RuntimeSearchInfo runtimeSearches[runtimeSearchCount] = {
    {RuntimeSearch::PathList, "jvmPathList entries", SearchPlaces::PathList, noKeys, false, nullptr, noFolders,
     searchPathList},
    {RuntimeSearch::RuntimeKeys, "registry: JavaSoft, IBM and JRockit runtime keys", SearchPlaces::Registry,
     listOf(runtimeKeys), false, nullptr, noFolders, searchFirstVersion},
    {RuntimeSearch::KitClientKeys, "registry: development kit keys, client library", SearchPlaces::Registry,
     listOf(kitClientKeys), false, nullptr, noFolders, searchFirstVersion},
    {RuntimeSearch::KitServerKeys, "registry: development kit keys, server library", SearchPlaces::Registry,
     listOf(kitServerKeys), false, nullptr, noFolders, searchFirstVersion},
    {RuntimeSearch::KitClassicKeys, "registry: development kit keys, classic library", SearchPlaces::Registry,
     listOf(kitClassicKeys), false, nullptr, noFolders, searchFirstVersion},
    {RuntimeSearch::JavaSoftKeys, "registry: JavaSoft JRE and JDK keys (Java 9 and later)", SearchPlaces::Registry,
     listOf(javaSoftKeys), false, nullptr, noFolders, searchNewestInKeys},
    {RuntimeSearch::VendorKeys, "registry: vendors' installer keys", SearchPlaces::Registry, listOf(vendorKeys), true,
     nullptr, noFolders, searchNewestInKeys},
    {RuntimeSearch::JavaHomeVariable, "the JAVA_HOME environment variable", SearchPlaces::HomeVariable, noKeys, false,
     "JAVA_HOME", noFolders, searchHomeVariable},
    {RuntimeSearch::InstallFolders, "install folders in %ProgramFiles%", SearchPlaces::FoldersBelowVariable, noKeys,
     false, "ProgramFiles", listOf(vendorFolders), searchNewestInFolders},
};

const char* const libraryBelowHome[libraryBelowHomeCount] = {
    "bin\\server\\jvm.dll",      "bin\\client\\jvm.dll", "jre\\bin\\server\\jvm.dll",
    "jre\\bin\\client\\jvm.dll", "bin\\j9vm\\jvm.dll",   "jre\\bin\\j9vm\\jvm.dll",
};

const RuntimeSearchInfo* runtimeSearchOf(char digit) {
    if (digit < '0' || digit >= '0' + runtimeSearchCount) return nullptr;
    return &runtimeSearches[digit - '0'];
}

const char* searchName(RuntimeSearch search) {
    const int digit = searchDigit(search);
    return digit >= 0 && digit < runtimeSearchCount ? runtimeSearches[digit].name : "unknown search";
}

void appendSearchedPlaces(const RuntimeSystem& system, const RuntimeRequest& request, TextBuffer* places) {
    bool seen[runtimeSearchCount] = {};
    for (const char* p = request.order ? request.order : ""; *p; ++p) {
        const RuntimeSearchInfo* search = runtimeSearchOf(*p);
        if (!search || seen[searchDigit(search->search)]) continue;
        seen[searchDigit(search->search)] = true;
        appendText(places, search->name);
        switch (search->places) {
        case SearchPlaces::PathList:
            appendText(places, request.pathList && *request.pathList ? ": " : ": (none)");
            appendText(places, request.pathList ? request.pathList : "");
            break;
        case SearchPlaces::Registry: {
            const char* separator =
                search->perUser ? " below HKLM\\Software, then HKCU\\Software: " : " below HKLM\\Software: ";
            for (const RuntimeKey& key : search->keys) {
                appendText(places, separator);
                appendText(places, withoutSoftware(key.key));
                separator = ", ";
            }
            break;
        }
        case SearchPlaces::HomeVariable:
        case SearchPlaces::FoldersBelowVariable: {
            char value[runtimePathSize];
            if (!system.environmentVariable(search->variable, value, sizeof value)) {
                appendText(places, ": (not set)");
                break;
            }
            appendText(places, search->places == SearchPlaces::HomeVariable ? ": " : " ");
            appendText(places, value);
            const char* separator = ": ";
            for (const char* folder : search->folders) {
                appendText(places, separator);
                appendText(places, folder);
                separator = ", ";
            }
            break;
        }
        }
        appendText(places, "\n");
    }
}

} // namespace korvane
