// Discovery against a machine in memory: every vendor layout the searches know, the rules of each
// search, and the verdict on each runtime looked at.
#include "runtime/runtime_discovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/pe_format.h"
#include "base/text.h"
#include "base/trace.h"
#include "runtime/runtime_system_fake.h"
#include "runtime/runtime_verdicts.h"

using namespace korvane;
using korvane::testing::FakeRuntimeSystem;

namespace {

constexpr std::uint16_t x64 = pe::machineAmd64, x86 = pe::machineI386;
constexpr RegistryRoot LM = RegistryRoot::LocalMachine, CU = RegistryRoot::CurrentUser;
constexpr const char* none = "<none>";

// The first bytes of a PE image of the machine type; 0: a file that is no PE image.
std::string peImage(std::uint16_t machine) {
    std::string bytes(512, '\0');
    if (machine == 0) return bytes;
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = static_cast<char>(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x84] = static_cast<char>(machine & 0xff);
    bytes[0x85] = static_cast<char>(machine >> 8);
    return bytes;
}

std::string releaseFile(const std::string& version) {
    return "IMPLEMENTOR=\"Test\"\r\nJAVA_VERSION=\"" + version + "\"\r\n";
}

std::uint16_t otherThan(std::uint16_t machine) { return machine == x64 ? x86 : x64; }

// One discovery on a fresh machine; the launcher is x64 unless a test says otherwise.
class RuntimeDiscovery : public ::testing::Test {
protected:
    RuntimeDiscovery() { system.setVariable("ProgramFiles", "C:\\Program Files"); }

    // The library found, or "<none>"; home() then tells the home.
    std::string find(const std::string& order) {
        RuntimeRequest request;
        request.order = order.c_str();
        request.pathList = pathList.c_str();
        request.minimum = minimum;
        request.maximum = maximum;
        request.machine = machine;
        std::strcpy(found.library, "left over");
        std::strcpy(found.home, "left over");
        const bool ok = discoverRuntime(system, request, found);
        EXPECT_EQ(ok, found.library[0] != '\0') << "the library is named exactly when discovery succeeds";
        return ok ? found.library : none;
    }
    std::string home() const { return found.home; }

    void library(const std::string& path, std::uint16_t type) { system.putFile(path, peImage(type)); }
    void library(const std::string& path) { library(path, machine); }
    void release(const std::string& home, const std::string& version) {
        system.putFile(home + "\\release", releaseFile(version));
    }

    // Each runtime looked at: "<where>: <verdict>".
    static std::vector<std::string> verdicts() {
        std::vector<std::string> out;
        for (int i = 0; i < runtimeCandidates.count; ++i) {
            char words[512];
            describeVerdict(runtimeCandidates.entries[i], runtimeCandidates.limits, false, words, sizeof words);
            out.push_back(std::string(runtimeCandidates.entries[i].where) + ": " + words);
        }
        return out;
    }

    FakeRuntimeSystem system;
    std::string pathList;
    std::uint32_t minimum = 0x00010005;
    std::uint32_t maximum = 0;
    std::uint16_t machine = x64;
    char library_[runtimePathSize];
    char home_[runtimePathSize];
    FoundRuntime found{library_, home_};
};

// ---------------------------------------------------------------------------------------------
// Every layout the searches know, each alone on a machine.

struct RegistryText {
    RegistryRoot root;
    const char* key;
    const char* value;
    const char* text;
};

struct Layout {
    const char* label;
    const char* order; // the search that finds it
    std::vector<RegistryText> registry;
    std::vector<const char*> libraries;                        // jvm.dll files, built for the launcher's machine type
    std::vector<std::pair<const char*, const char*>> releases; // home, JAVA_VERSION
    const char* library;                                       // found
    const char* home;
    const char* javaHome = nullptr; // the JAVA_HOME variable
    const char* pathList = "";
};

const Layout layouts[] = {
    {"JavaSoft JRE 8: RuntimeLib",
     "1",
     {{LM, "Software\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8"},
      {LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", "C:\\Program Files\\Java\\jre1.8.0_391"},
      {LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib",
       "C:\\Program Files\\Java\\jre1.8.0_391\\bin\\server\\jvm.dll"}},
     {"C:\\Program Files\\Java\\jre1.8.0_391\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jre1.8.0_391\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jre1.8.0_391"},
    {"IBM Java2 runtime: RuntimeLib",
     "1",
     {{LM, "Software\\IBM\\Java2 Runtime Environment", "CurrentVersion", "1.8.0"},
      {LM, "Software\\IBM\\Java2 Runtime Environment\\1.8.0", "JavaHome", "C:\\IBM\\Java80\\jre"},
      {LM, "Software\\IBM\\Java2 Runtime Environment\\1.8.0", "RuntimeLib",
       "C:\\IBM\\Java80\\jre\\bin\\j9vm\\jvm.dll"}},
     {"C:\\IBM\\Java80\\jre\\bin\\j9vm\\jvm.dll"},
     {},
     "C:\\IBM\\Java80\\jre\\bin\\j9vm\\jvm.dll",
     "C:\\IBM\\Java80\\jre"},
    {"JRockit runtime: a version sub-key without CurrentVersion",
     "1",
     {{LM, "Software\\JRockit\\Java Runtime Environment\\1.6.0_29", "RuntimeLib",
       "C:\\jrockit\\jre\\bin\\jrockit\\jvm.dll"}},
     {"C:\\jrockit\\jre\\bin\\jrockit\\jvm.dll"},
     {},
     "C:\\jrockit\\jre\\bin\\jrockit\\jvm.dll",
     ""},
    {"JavaSoft JDK 8: client library below JavaHome",
     "2",
     {{LM, "Software\\JavaSoft\\Java Development Kit", "CurrentVersion", "1.8"},
      {LM, "Software\\JavaSoft\\Java Development Kit\\1.8", "JavaHome", "C:\\Program Files\\Java\\jdk1.8.0_391"}},
     {"C:\\Program Files\\Java\\jdk1.8.0_391\\jre\\bin\\client\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jdk1.8.0_391\\jre\\bin\\client\\jvm.dll",
     "C:\\Program Files\\Java\\jdk1.8.0_391"},
    {"JRockit JDK: its own library below JavaHome",
     "2",
     {{LM, "Software\\JRockit\\Java Development Kit\\1.6", "JavaHome", "C:\\jrockit-jdk"}},
     {"C:\\jrockit-jdk\\jre\\bin\\jrockit\\jvm.dll"},
     {},
     "C:\\jrockit-jdk\\jre\\bin\\jrockit\\jvm.dll",
     "C:\\jrockit-jdk"},
    {"JavaSoft JDK 8: server library below JavaHome",
     "3",
     {{LM, "Software\\JavaSoft\\Java Development Kit", "CurrentVersion", "1.8"},
      {LM, "Software\\JavaSoft\\Java Development Kit\\1.8", "JavaHome", "C:\\Program Files\\Java\\jdk1.8.0_391"}},
     {"C:\\Program Files\\Java\\jdk1.8.0_391\\jre\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jdk1.8.0_391\\jre\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jdk1.8.0_391"},
    {"JavaSoft JDK 1.3: classic library below JavaHome",
     "4",
     {{LM, "Software\\JavaSoft\\Java Development Kit\\1.3", "JavaHome", "C:\\jdk1.3.1"}},
     {"C:\\jdk1.3.1\\jre\\bin\\classic\\jvm.dll"},
     {},
     "C:\\jdk1.3.1\\jre\\bin\\classic\\jvm.dll",
     "C:\\jdk1.3.1"},
    {"IBM JDK: classic library below JavaHome",
     "4",
     {{LM, "Software\\IBM\\Java Development Kit\\1.4", "JavaHome", "C:\\IBM\\Java142"}},
     {"C:\\IBM\\Java142\\jre\\bin\\classic\\jvm.dll"},
     {},
     "C:\\IBM\\Java142\\jre\\bin\\classic\\jvm.dll",
     "C:\\IBM\\Java142"},
    {"JavaSoft JRE 9+: RuntimeLib",
     "5",
     {{LM, "Software\\JavaSoft\\JRE\\21", "RuntimeLib", "C:\\Program Files\\Java\\jre-21\\bin\\server\\jvm.dll"},
      {LM, "Software\\JavaSoft\\JRE\\21", "JavaHome", "C:\\Program Files\\Java\\jre-21"}},
     {"C:\\Program Files\\Java\\jre-21\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jre-21\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jre-21"},
    {"JavaSoft JDK 9+: JavaHome",
     "5",
     {{LM, "Software\\JavaSoft\\JDK\\17.0.9", "JavaHome", "C:\\Program Files\\Java\\jdk-17"}},
     {"C:\\Program Files\\Java\\jdk-17\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jdk-17\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jdk-17"},
    {"Amazon Corretto 11: the JavaSoft key its installer writes",
     "5",
     {{LM, "Software\\JavaSoft\\JDK\\11.0.21", "JavaHome", "C:\\Program Files\\Amazon Corretto\\jdk11.0.21_9"}},
     {"C:\\Program Files\\Amazon Corretto\\jdk11.0.21_9\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Amazon Corretto\\jdk11.0.21_9\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Amazon Corretto\\jdk11.0.21_9"},
    {"JavaSoft JDK 9+ client VM",
     "5",
     {{LM, "Software\\JavaSoft\\JDK\\11", "JavaHome", "C:\\jdk-11"}},
     {"C:\\jdk-11\\bin\\client\\jvm.dll"},
     {},
     "C:\\jdk-11\\bin\\client\\jvm.dll",
     "C:\\jdk-11"},
    {"Eclipse Adoptium JDK",
     "6",
     {{LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path",
       "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\"}},
     {"C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot"},
    {"Eclipse Adoptium JRE",
     "6",
     {{LM, "Software\\Eclipse Adoptium\\JRE\\21.0.1.12\\hotspot\\MSI", "Path",
       "C:\\Program Files\\Eclipse Adoptium\\jre-21.0.1.12-hotspot\\"}},
     {"C:\\Program Files\\Eclipse Adoptium\\jre-21.0.1.12-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Eclipse Adoptium\\jre-21.0.1.12-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Eclipse Adoptium\\jre-21.0.1.12-hotspot"},
    {"Eclipse Adoptium JDK installed per user",
     "6",
     {{CU, "Software\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI", "Path",
       "C:\\Users\\me\\AppData\\Local\\Programs\\Eclipse Adoptium\\jdk-21.0.1.12-hotspot\\"}},
     {"C:\\Users\\me\\AppData\\Local\\Programs\\Eclipse Adoptium\\jdk-21.0.1.12-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Users\\me\\AppData\\Local\\Programs\\Eclipse Adoptium\\jdk-21.0.1.12-hotspot\\bin\\server\\jvm.dll",
     "C:\\Users\\me\\AppData\\Local\\Programs\\Eclipse Adoptium\\jdk-21.0.1.12-hotspot"},
    {"AdoptOpenJDK JDK",
     "6",
     {{LM, "Software\\AdoptOpenJDK\\JDK\\11.0.11.9\\hotspot\\MSI", "Path",
       "C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot\\"}},
     {"C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot"},
    {"AdoptOpenJDK JRE with OpenJ9",
     "6",
     {{LM, "Software\\AdoptOpenJDK\\JRE\\11.0.11.9\\openj9\\MSI", "Path",
       "C:\\Program Files\\AdoptOpenJDK\\jre-11.0.11.9-openj9\\"}},
     {"C:\\Program Files\\AdoptOpenJDK\\jre-11.0.11.9-openj9\\bin\\server\\jvm.dll",
      "C:\\Program Files\\AdoptOpenJDK\\jre-11.0.11.9-openj9\\bin\\default\\jvm.dll"},
     {},
     "C:\\Program Files\\AdoptOpenJDK\\jre-11.0.11.9-openj9\\bin\\server\\jvm.dll",
     "C:\\Program Files\\AdoptOpenJDK\\jre-11.0.11.9-openj9"},
    {"Microsoft Build of OpenJDK",
     "6",
     {{LM, "Software\\Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", "Path",
       "C:\\Program Files\\Microsoft\\jdk-17.0.9.8-hotspot\\"}},
     {"C:\\Program Files\\Microsoft\\jdk-17.0.9.8-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Microsoft\\jdk-17.0.9.8-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Microsoft\\jdk-17.0.9.8-hotspot"},
    {"IBM Semeru JDK: the redirector in bin\\server, never the VM in bin\\default",
     "6",
     {{LM, "Software\\Semeru\\JDK\\17.0.9.9\\openj9\\MSI", "Path", "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\"}},
     {"C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\server\\jvm.dll",
      "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\default\\jvm.dll"},
     {},
     "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9"},
    {"IBM Semeru JRE 8: the redirector in bin\\j9vm",
     "6",
     {{LM, "Software\\Semeru\\JRE\\1.8.0_392\\openj9\\MSI", "Path", "C:\\Program Files\\Semeru\\jre-8.0.392.8-openj9"}},
     {"C:\\Program Files\\Semeru\\jre-8.0.392.8-openj9\\bin\\j9vm\\jvm.dll",
      "C:\\Program Files\\Semeru\\jre-8.0.392.8-openj9\\bin\\compressedrefs\\jvm.dll"},
     {},
     "C:\\Program Files\\Semeru\\jre-8.0.392.8-openj9\\bin\\j9vm\\jvm.dll",
     "C:\\Program Files\\Semeru\\jre-8.0.392.8-openj9"},
    {"IBM Semeru JDK 8: the redirector in jre\\bin\\j9vm",
     "6",
     {{LM, "Software\\Semeru\\JDK\\1.8.0_392\\openj9\\MSI", "Path", "C:\\Program Files\\Semeru\\jdk-8.0.392.8-openj9"}},
     {"C:\\Program Files\\Semeru\\jdk-8.0.392.8-openj9\\jre\\bin\\j9vm\\jvm.dll"},
     {},
     "C:\\Program Files\\Semeru\\jdk-8.0.392.8-openj9\\jre\\bin\\j9vm\\jvm.dll",
     "C:\\Program Files\\Semeru\\jdk-8.0.392.8-openj9"},
    {"Azul Zulu: version from the release file",
     "6",
     {{LM, "Software\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", "C:\\Program Files\\Zulu\\zulu-21\\"}},
     {"C:\\Program Files\\Zulu\\zulu-21\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\Zulu\\zulu-21", "21.0.1"}},
     "C:\\Program Files\\Zulu\\zulu-21\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Zulu\\zulu-21"},
    {"Azul Zulu installed per user: version from the key's name",
     "6",
     {{CU, "Software\\Azul Systems\\Zulu\\zulu-17", "InstallationPath", "C:\\Users\\me\\zulu17"}},
     {"C:\\Users\\me\\zulu17\\bin\\server\\jvm.dll"},
     {},
     "C:\\Users\\me\\zulu17\\bin\\server\\jvm.dll",
     "C:\\Users\\me\\zulu17"},
    {"BellSoft Liberica",
     "6",
     {{LM, "Software\\BellSoft\\Liberica\\LibericaJDK-17", "InstallationPath",
       "C:\\Program Files\\BellSoft\\LibericaJDK-17\\"}},
     {"C:\\Program Files\\BellSoft\\LibericaJDK-17\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\BellSoft\\LibericaJDK-17", "17.0.9"}},
     "C:\\Program Files\\BellSoft\\LibericaJDK-17\\bin\\server\\jvm.dll",
     "C:\\Program Files\\BellSoft\\LibericaJDK-17"},
    {"JAVA_HOME",
     "7",
     {},
     {"C:\\jdk-17.0.2\\bin\\server\\jvm.dll"},
     {{"C:\\jdk-17.0.2", "17.0.2"}},
     "C:\\jdk-17.0.2\\bin\\server\\jvm.dll",
     "C:\\jdk-17.0.2",
     "C:\\jdk-17.0.2"},
    {"JAVA_HOME with a final backslash (Corretto 8's preview)",
     "7",
     {},
     {"C:\\jdk-17.0.2\\bin\\server\\jvm.dll"},
     {{"C:\\jdk-17.0.2", "17.0.2"}},
     "C:\\jdk-17.0.2\\bin\\server\\jvm.dll",
     "C:\\jdk-17.0.2",
     "C:\\jdk-17.0.2\\"},
    {"JAVA_HOME quoted, with blanks around",
     "7",
     {},
     {"C:\\Program Files\\jdk 17\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\jdk 17", "17.0.2"}},
     "C:\\Program Files\\jdk 17\\bin\\server\\jvm.dll",
     "C:\\Program Files\\jdk 17",
     " \"C:\\Program Files\\jdk 17\" "},
    {"JAVA_HOME naming the bin folder",
     "7",
     {},
     {"C:\\jdk-17.0.2\\bin\\server\\jvm.dll"},
     {{"C:\\jdk-17.0.2", "17.0.2"}},
     "C:\\jdk-17.0.2\\bin\\server\\jvm.dll",
     "C:\\jdk-17.0.2",
     "C:\\jdk-17.0.2\\BIN\\"},
    {"JAVA_HOME with forward slashes",
     "7",
     {},
     {"C:\\jdk-21\\bin\\server\\jvm.dll"},
     {},
     "C:/jdk-21\\bin\\server\\jvm.dll",
     "C:/jdk-21",
     "C:/jdk-21/"},
    {"JAVA_HOME of a JDK 8: the JRE inside it",
     "7",
     {},
     {"C:\\jdk1.8.0_392\\jre\\bin\\server\\jvm.dll"},
     {{"C:\\jdk1.8.0_392", "1.8.0_392"}},
     "C:\\jdk1.8.0_392\\jre\\bin\\server\\jvm.dll",
     "C:\\jdk1.8.0_392",
     "C:\\jdk1.8.0_392"},
    {"install folder: Eclipse Adoptium",
     "8",
     {},
     {"C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot", "17.0.9"}},
     "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot"},
    {"install folder: AdoptOpenJDK",
     "8",
     {},
     {"C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\AdoptOpenJDK\\jdk-11.0.11.9-hotspot"},
    {"install folder: Azul Zulu",
     "8",
     {},
     {"C:\\Program Files\\Zulu\\zulu-21\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Zulu\\zulu-21\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Zulu\\zulu-21"},
    {"install folder: Amazon Corretto",
     "8",
     {},
     {"C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8", "17.0.9"}},
     "C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8"},
    {"install folder: BellSoft Liberica",
     "8",
     {},
     {"C:\\Program Files\\BellSoft\\LibericaJDK-17\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\BellSoft\\LibericaJDK-17\\bin\\server\\jvm.dll",
     "C:\\Program Files\\BellSoft\\LibericaJDK-17"},
    {"install folder: Microsoft",
     "8",
     {},
     {"C:\\Program Files\\Microsoft\\jdk-21.0.1.12-hotspot\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Microsoft\\jdk-21.0.1.12-hotspot\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Microsoft\\jdk-21.0.1.12-hotspot"},
    {"install folder: IBM Semeru",
     "8",
     {},
     {"C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\server\\jvm.dll",
      "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\default\\jvm.dll"},
     {},
     "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Semeru\\jdk-17.0.9.9-openj9"},
    {"install folder: Oracle JDK 17 of today (jdk-17)",
     "8",
     {},
     {"C:\\Program Files\\Java\\jdk-17\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\Java\\jdk-17", "17.0.9"}},
     "C:\\Program Files\\Java\\jdk-17\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jdk-17"},
    {"install folder: Oracle JRE 8 of today (jre-1.8)",
     "8",
     {},
     {"C:\\Program Files\\Java\\jre-1.8\\bin\\server\\jvm.dll"},
     {{"C:\\Program Files\\Java\\jre-1.8", "1.8.0_391"}},
     "C:\\Program Files\\Java\\jre-1.8\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jre-1.8"},
    {"install folder: Oracle JDK 17.0.5 (version from the folder's name)",
     "8",
     {},
     {"C:\\Program Files\\Java\\jdk-17.0.5\\bin\\server\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jdk-17.0.5\\bin\\server\\jvm.dll",
     "C:\\Program Files\\Java\\jdk-17.0.5"},
    {"install folder: Oracle JRE 8u361 (version from the folder's name)",
     "8",
     {},
     {"C:\\Program Files\\Java\\jre1.8.0_361\\bin\\client\\jvm.dll"},
     {},
     "C:\\Program Files\\Java\\jre1.8.0_361\\bin\\client\\jvm.dll",
     "C:\\Program Files\\Java\\jre1.8.0_361"},
    {"jvmPathList entry beside the launcher",
     "0",
     {},
     {"C:\\App\\jre\\bin\\client\\jvm.dll"},
     {},
     "C:\\App\\jre\\bin\\client\\jvm.dll",
     "",
     nullptr,
     "jre\\bin\\client\\jvm.dll"},
};

class VendorLayouts : public RuntimeDiscovery, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    // The layout alone on a fresh machine, its libraries built for `type`.
    void install(const Layout& layout, std::uint16_t type) {
        system = FakeRuntimeSystem();
        system.setVariable("ProgramFiles", "C:\\Program Files");
        system.setCurrentFolder("C:\\App");
        for (const RegistryText& value : layout.registry)
            system.putText(value.root, value.key, value.value, value.text);
        for (const char* path : layout.libraries) library(path, type);
        for (const auto& [home, version] : layout.releases) release(home, version);
        if (layout.javaHome) system.setVariable("JAVA_HOME", layout.javaHome);
        pathList = layout.pathList;
        minimum = 0x00010001; // the classic VMs of 1.3 and 1.4 among them
    }
};

TEST_P(VendorLayouts, EachIsFoundByItsSearchAndByTheDefaultOrder) {
    machine = GetParam();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        install(layout, machine);
        EXPECT_EQ(find(layout.order), layout.library);
        EXPECT_EQ(home(), layout.home);
        EXPECT_EQ(find("012345678"), layout.library);
        EXPECT_EQ(home(), layout.home);
        const int digit = layout.order[0] - '0';
        if (digit >= 5) {
            EXPECT_EQ(find("01234"), none) << "the digits of earlier versions never reach it";
        }
        if (digit >= 1 && digit <= 6) {
            std::string others;
            for (int other = 1; other <= 6; ++other) {
                if (other != digit) others += static_cast<char>('0' + other);
            }
            EXPECT_EQ(find(others), none) << "the other registry searches pass it by";
        }
    }
}

TEST_P(VendorLayouts, EachBuiltForTheOtherMachineTypeIsPassedOver) {
    machine = GetParam();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        install(layout, otherThan(machine));
        EXPECT_EQ(find("012345678"), none);
        bool told = false;
        for (int i = 0; i < runtimeCandidates.count; ++i) {
            told = told || runtimeCandidates.entries[i].verdict == Verdict::OtherArchitecture;
        }
        EXPECT_TRUE(told) << "a verdict says why";
    }
}

INSTANTIATE_TEST_SUITE_P(Launchers, VendorLayouts, ::testing::Values(x64, x86),
                         [](const ::testing::TestParamInfo<std::uint16_t>& info) {
                             return info.param == x64 ? std::string("x64") : std::string("x86");
                         });

// ---------------------------------------------------------------------------------------------
// The rules of the searches.

TEST_F(RuntimeDiscovery, SearchOrderSelectsSearches) {
    library("C:\\App\\listed\\jvm.dll");
    library("C:\\registered\\jvm.dll");
    system.setCurrentFolder("C:\\App");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", "C:\\registered");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", "C:\\registered\\jvm.dll");
    pathList = "listed\\jvm.dll";
    struct Row {
        const char* order;
        const char* library;
        const char* home;
    } rows[] = {
        {"", none, ""},
        {"9x-", none, ""},
        {" ", none, ""},
        {"10", "C:\\registered\\jvm.dll", "C:\\registered"},
        {"x1y0", "C:\\registered\\jvm.dll", "C:\\registered"},
        {"01", "C:\\App\\listed\\jvm.dll", ""},
        {"50001", "C:\\App\\listed\\jvm.dll", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("order \"") + row.order + "\"");
        EXPECT_EQ(find(row.order), row.library);
        EXPECT_EQ(home(), row.home);
    }
}

TEST_F(RuntimeDiscovery, CurrentVersionFirstThenSubkeysInRegistryOrder) {
    struct Row {
        std::uint32_t minimum;
        const char* current;
        std::vector<const char*> versions; // each with a library of its own
        const char* expected;              // the version whose library is found, or null
    } rows[] = {
        {0x00010005, "1.4", {"1.3.1", "1.4", "1.5.0_06", "abc"}, "1.5.0_06"},
        {0x00110000, "11", {"1.8.0_392", "11", "17.0.2", "9"}, "17.0.2"},
        {0x00010011, "1.8", {"1.8", "16", "21", "jre"}, "21"},
        // A qualifying current version wins over a qualifying sub-key the registry lists first.
        {0x00010008, "21", {"17", "21"}, "21"},
        {0x00010008, "1.7", {"1.6", "1.7", "abc"}, nullptr},
        // Without CurrentVersion the sub-keys are still listed.
        {0x00010008, nullptr, {"1.8.0_392"}, "1.8.0_392"},
        // The registry lists sub-keys sorted, not in the order they were made.
        {0x00010008, nullptr, {"9", "11", "1.8"}, "1.8"},
    };
    const std::string key = "Software\\JavaSoft\\Java Runtime Environment";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("current ") + (row.current ? row.current : "none") + ", minimum " +
                     std::to_string(row.minimum >> 16) + "." + std::to_string(row.minimum & 0xffff));
        system = FakeRuntimeSystem();
        if (row.current) system.putText(LM, key, "CurrentVersion", row.current);
        for (const char* version : row.versions) {
            const std::string path = std::string("C:\\rt\\") + version + "\\jvm.dll";
            library(path);
            system.putText(LM, key + "\\" + version, "RuntimeLib", path);
        }
        minimum = row.minimum;
        EXPECT_EQ(find("1"), row.expected ? std::string("C:\\rt\\") + row.expected + "\\jvm.dll" : none);
    }
}

TEST_F(RuntimeDiscovery, LibraryBelowJavaHomeBySearch) {
    struct Row {
        const char* order;
        const char* key;
        const char* belowHome; // the only library, below JavaHome
        bool found;
    } rows[] = {
        {"3", "Software\\JavaSoft\\Java Development Kit", "jre\\bin\\server\\jvm.dll", true},
        {"2", "Software\\JavaSoft\\Java Development Kit", "jre\\bin\\client\\jvm.dll", true},
        {"2", "Software\\JRockit\\Java Development Kit", "jre\\bin\\jrockit\\jvm.dll", true},
        {"4", "Software\\JavaSoft\\Java Development Kit", "jre\\bin\\classic\\jvm.dll", true},
        {"4", "Software\\IBM\\Java Development Kit", "jre\\bin\\classic\\jvm.dll", true},
        {"3", "Software\\JavaSoft\\Java Development Kit", "jre\\bin\\client\\jvm.dll", false},
        {"2", "Software\\JRockit\\Java Development Kit", "jre\\bin\\client\\jvm.dll", false},
        {"2", "Software\\IBM\\Java Development Kit", "jre\\bin\\client\\jvm.dll", false},
        {"3", "Software\\JavaSoft\\Java Runtime Environment", "jre\\bin\\server\\jvm.dll", false},
        {"1", "Software\\JavaSoft\\Java Runtime Environment", "jre\\bin\\server\\jvm.dll", false},
        {"5", "Software\\JavaSoft\\Java Development Kit", "jre\\bin\\server\\jvm.dll", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("order ") + row.order + ", " + row.key + ", " + row.belowHome);
        system = FakeRuntimeSystem();
        system.putText(LM, row.key, "CurrentVersion", "1.8");
        system.putText(LM, std::string(row.key) + "\\1.8", "JavaHome", "C:\\jdk");
        library(std::string("C:\\jdk\\") + row.belowHome);
        EXPECT_EQ(find(row.order), row.found ? std::string("C:\\jdk\\") + row.belowHome : none);
        if (row.found) {
            EXPECT_EQ(home(), "C:\\jdk");
        }
    }
}

TEST_F(RuntimeDiscovery, RuntimeLibNamingAMissingFileIsRejected) {
    library("C:\\home\\jre\\bin\\server\\jvm.dll");
    library("C:\\home\\jre\\bin\\client\\jvm.dll");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", "C:\\home");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", "C:\\missing\\jvm.dll");
    EXPECT_EQ(find("1"), none);
    EXPECT_EQ(home(), "C:\\home") << "the version qualified, so its home is kept";
    // Once as the current version, once in the listing of the versions.
    EXPECT_EQ(verdicts(),
              (std::vector<std::string>(
                  2, "Software\\JavaSoft\\Java Runtime Environment\\1.8: missing file C:\\missing\\jvm.dll")));
}

TEST_F(RuntimeDiscovery, PathListEntries) {
    struct Row {
        const char* label;
        const char* order;
        const char* pathList;
        std::vector<const char*> files; // below the current folder C:\App
        const char* expected;           // below C:\App, or null
    } rows[] = {
        {"relative entry beside the launcher",
         "0",
         "missing\\jvm.dll;;jre\\bin\\client\\jvm.dll;other.dll",
         {"jre\\bin\\client\\jvm.dll", "other.dll"},
         "jre\\bin\\client\\jvm.dll"},
        {"no entry exists", "0", ";missing\\jvm.dll;", {"home\\missing\\jvm.dll"}, nullptr},
        {"first entry below a registry home",
         "1",
         "jre\\bin\\client\\jvm.dll",
         {"home\\jre\\bin\\client\\jvm.dll"},
         "home\\jre\\bin\\client\\jvm.dll"},
        {"only the first entry below a registry home",
         "1",
         "missing.dll;jre\\bin\\client\\jvm.dll",
         {"home\\jre\\bin\\client\\jvm.dll"},
         nullptr},
        {"first entry before the search's own path",
         "3",
         "jre\\bin\\client\\jvm.dll",
         {"home\\jre\\bin\\client\\jvm.dll", "home\\jre\\bin\\server\\jvm.dll"},
         "home\\jre\\bin\\client\\jvm.dll"},
        {"an absolute entry", "0", "C:\\elsewhere\\jvm.dll", {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system = FakeRuntimeSystem();
        system.setCurrentFolder("C:\\App");
        for (const char* key :
             {"Software\\JavaSoft\\Java Runtime Environment", "Software\\JavaSoft\\Java Development Kit"}) {
            system.putText(LM, key, "CurrentVersion", "1.8");
            system.putText(LM, std::string(key) + "\\1.8", "JavaHome", "C:\\App\\home");
        }
        for (const char* file : row.files) library(std::string("C:\\App\\") + file);
        pathList = row.pathList;
        EXPECT_EQ(find(row.order), row.expected ? std::string("C:\\App\\") + row.expected : none);
    }
    library("C:\\elsewhere\\jvm.dll");
    pathList = "C:\\elsewhere\\jvm.dll";
    EXPECT_EQ(find("0"), "C:\\elsewhere\\jvm.dll");
}

TEST_F(RuntimeDiscovery, AFolderNeverCountsAsALibrary) {
    system.putFolder("C:\\rt\\jre\\bin\\client\\jvm.dll");
    system.putFolder("C:\\rt\\jre\\bin\\server\\jvm.dll");
    system.setCurrentFolder("C:\\rt");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", "C:\\rt");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib",
                   "C:\\rt\\jre\\bin\\client\\jvm.dll");
    system.putText(LM, "Software\\JavaSoft\\Java Development Kit", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Development Kit\\1.8", "JavaHome", "C:\\rt");
    pathList = "jre\\bin\\client\\jvm.dll";
    for (const char* order : {"0", "1", "3"}) {
        SCOPED_TRACE(std::string("order ") + order);
        EXPECT_EQ(find(order), none);
        ASSERT_GT(runtimeCandidates.count, 0);
        EXPECT_EQ(runtimeCandidates.entries[runtimeCandidates.count - 1].verdict, Verdict::Folder);
    }
}

TEST_F(RuntimeDiscovery, OverlongValuesAndCandidatesAreNotTried) {
    const std::string longHome = "C:\\" + std::string(250, 'h'); // fits, but nothing below it does
    system.putText(LM, "Software\\JavaSoft\\Java Development Kit", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Development Kit\\1.8", "JavaHome", longHome);
    system.putText(LM, "Software\\JavaSoft\\Java Development Kit\\1.8", "RuntimeLib", "C:\\" + std::string(300, 'r'));
    system.putText(LM, "Software\\IBM\\Java Development Kit", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\IBM\\Java Development Kit\\1.8", "JavaHome", "C:\\" + std::string(300, 'h'));
    pathList = std::string(300, 'p');
    EXPECT_EQ(find("04"), none);
    EXPECT_EQ(home(), "") << "a home too long to hold is read as no home";
    pathList = std::string(300, 'p') + ";jre\\bin\\client\\jvm.dll";
    EXPECT_EQ(find("03"), none);
    EXPECT_EQ(home(), longHome);
    // Nor are folder names and release files beyond a path's room.
    system.setVariable("ProgramFiles", "C:\\" + std::string(240, 'p'));
    library("C:\\" + std::string(240, 'p') + "\\Java\\jdk-17\\bin\\server\\jvm.dll");
    EXPECT_EQ(find("8"), none);
}

// ---------------------------------------------------------------------------------------------
// Searches 5 to 8: the newest qualifying runtime of the search's places wins.

// Where a test runtime is registered or laid out.
enum class Source {
    JavaSoftJdk,
    JavaSoftJreRuntimeLib,
    Adoptium,
    AdoptiumPerUser,
    Semeru, // an OpenJ9 home: bin\default\jvm.dll beside the library
    Zulu,
    Liberica,
    JavaHomeVariable,
    JavaHomeBin, // JAVA_HOME names the home's bin folder
    ProgramFiles,
    OracleFolder, // %ProgramFiles%\Java\jdk-<version>, jre<version>
};

struct TestRuntime {
    const char* version;
    const char* library;   // below the home
    std::uint16_t machine; // of the library file; 0: not a PE image
};

constexpr std::uint16_t own = x64, other = x86;

class NewestOfASearch : public RuntimeDiscovery {
protected:
    // Lays out the runtime's home and registers it; returns its home.
    std::string install(Source source, const TestRuntime& runtime, int index) {
        const std::string name = std::string(runtime.version) + "-" + std::to_string(index);
        std::string home = "C:\\homes\\" + name;
        if (source == Source::ProgramFiles) home = "C:\\Program Files\\Eclipse Adoptium\\jdk-" + name + "-hotspot";
        if (source == Source::OracleFolder) {
            home = std::string("C:\\Program Files\\Java\\") +
                   (std::strncmp(runtime.version, "1.", 2) == 0 ? "jre" : "jdk-") + name;
        }
        library(home + "\\" + runtime.library, runtime.machine);
        release(home, runtime.version);
        const std::string version = runtime.version;
        switch (source) {
        case Source::JavaSoftJdk: system.putText(LM, "Software\\JavaSoft\\JDK\\" + version, "JavaHome", home); break;
        case Source::JavaSoftJreRuntimeLib:
            system.putText(LM, "Software\\JavaSoft\\JRE\\" + version, "RuntimeLib", home + "\\" + runtime.library);
            system.putText(LM, "Software\\JavaSoft\\JRE\\" + version, "JavaHome", home);
            break;
        case Source::Adoptium:
        case Source::AdoptiumPerUser:
            system.putText(source == Source::Adoptium ? LM : CU,
                           "Software\\Eclipse Adoptium\\JDK\\" + version + "\\hotspot\\MSI", "Path", home + "\\");
            break;
        case Source::Semeru:
            library(home + "\\bin\\default\\jvm.dll", runtime.machine);
            system.putText(LM, "Software\\Semeru\\JDK\\" + version + "\\openj9\\MSI", "Path", home + "\\");
            break;
        case Source::Zulu:
            system.putText(LM, "Software\\Azul Systems\\Zulu\\zulu-" + name, "InstallationPath", home);
            break;
        case Source::Liberica:
            system.putText(LM, "Software\\BellSoft\\Liberica\\LibericaJDK-" + name, "InstallationPath", home + "\\");
            break;
        case Source::JavaHomeVariable: system.setVariable("JAVA_HOME", home); break;
        case Source::JavaHomeBin: system.setVariable("JAVA_HOME", home + "\\bin"); break;
        case Source::ProgramFiles:
        case Source::OracleFolder: break;
        }
        return home;
    }
};

TEST_F(NewestOfASearch, NewestQualifyingRuntimeWins) {
    const char* const server = "bin\\server\\jvm.dll";
    const char* const client = "bin\\client\\jvm.dll";
    struct Row {
        const char* label;
        Source source;
        const char* order;
        std::uint32_t maximum; // 0: none
        std::vector<TestRuntime> runtimes;
        int expected; // index into runtimes, or -1
    } rows[] = {
        {"JavaSoft JDK client VM", Source::JavaSoftJdk, "5", 0, {{"11", client, own}}, 0},
        {"JavaSoft JRE RuntimeLib", Source::JavaSoftJreRuntimeLib, "5", 0, {{"21", "lib\\jvm.dll", own}}, 0},
        {"JavaSoft newest of three",
         Source::JavaSoftJdk,
         "5",
         0,
         {{"11.0.21", server, own}, {"17.0.10", server, own}, {"17.0.9", server, own}},
         1},
        {"JavaSoft below the minimum", Source::JavaSoftJdk, "5", 0, {{"1.7", server, own}}, -1},
        {"maximum 11 of 8, 11, 17",
         Source::JavaSoftJdk,
         "5",
         0x000B0000,
         {{"1.8", server, own}, {"11", server, own}, {"17", server, own}},
         1},
        {"newest is 32-bit, the next one taken",
         Source::JavaSoftJdk,
         "5",
         0,
         {{"21", server, other}, {"17", server, own}},
         1},
        {"a library that is no PE image still counts", Source::JavaSoftJdk, "5", 0, {{"17", server, 0}}, 0},
        {"Adoptium newest", Source::Adoptium, "6", 0, {{"21.0.1.12", server, own}, {"11.0.21.9", server, own}}, 0},
        {"Zulu maximum", Source::Zulu, "6", 0x00110000, {{"21.0.1", server, own}, {"17.0.9", server, own}}, 1},
        {"Liberica newest", Source::Liberica, "6", 0, {{"17.0.9", server, own}, {"21.0.1", server, own}}, 1},
        {"JAVA_HOME of the other machine type", Source::JavaHomeVariable, "7", 0, {{"17", server, other}}, -1},
        {"install folders, newest",
         Source::ProgramFiles,
         "8",
         0,
         {{"11.0.21", server, own}, {"21.0.1", server, own}, {"17.0.9", server, own}},
         1},
        {"install folder without a server VM", Source::ProgramFiles, "8", 0, {{"17.0.9", "bin\\jvm.dll", own}}, -1},
        {"per-user Adoptium newest",
         Source::AdoptiumPerUser,
         "6",
         0,
         {{"11.0.21.9", server, own}, {"17.0.9.9", server, own}},
         1},
        {"OpenJ9 home with only its VM in bin\\default",
         Source::Semeru,
         "6",
         0,
         {{"17.0.9.9", "bin\\default\\jvm.dll", own}},
         -1},
        {"OpenJ9 release 8 JRE: the redirector in bin\\j9vm",
         Source::Semeru,
         "6",
         0,
         {{"1.8.0_392", "bin\\j9vm\\jvm.dll", own}},
         0},
        {"Oracle folders, JRE 8 and JDK 21",
         Source::OracleFolder,
         "8",
         0,
         {{"1.8.0_391", server, own}, {"21.0.1", server, own}},
         1},
        {"Oracle JRE 8 within maximum 1.8",
         Source::OracleFolder,
         "8",
         0x00010008,
         {{"1.8.0_391", server, own}, {"21.0.1", server, own}},
         0},
        {"JAVA_HOME at bin, parent below the minimum", Source::JavaHomeBin, "7", 0, {{"1.7", server, own}}, -1},
        {"JAVA_HOME at bin, parent of the other machine type",
         Source::JavaHomeBin,
         "7",
         0,
         {{"17", server, other}},
         -1},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system = FakeRuntimeSystem();
        system.setVariable("ProgramFiles", "C:\\Program Files");
        std::vector<std::string> homes;
        for (const TestRuntime& runtime : row.runtimes) homes.push_back(install(row.source, runtime, ++count));
        minimum = 0x00010008;
        maximum = row.maximum;
        if (row.expected < 0) {
            EXPECT_EQ(find(row.order), none);
        } else {
            EXPECT_EQ(find(row.order), homes[row.expected] + "\\" + row.runtimes[row.expected].library);
            EXPECT_EQ(home(), homes[row.expected]);
        }
    }
}

TEST_F(NewestOfASearch, PerUserKeysCompeteWithTheMachineWideOnes) {
    const char* const server = "bin\\server\\jvm.dll";
    struct Row {
        const char* label;
        const char* machineWide;
        const char* perUser;
        bool perUserWins;
    } rows[] = {
        {"per-user newer", "17.0.9.9", "21.0.1.12", true},
        {"machine-wide newer", "21.0.1.12", "17.0.9.9", false},
        {"the same version: machine-wide first", "21.0.1.12", "21.0.1.12", false},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system = FakeRuntimeSystem();
        const std::string machineWide = install(Source::Adoptium, {row.machineWide, server, own}, ++count);
        const std::string perUser = install(Source::AdoptiumPerUser, {row.perUser, server, own}, ++count);
        const std::string& expected = row.perUserWins ? perUser : machineWide;
        EXPECT_EQ(find("6"), expected + "\\" + server);
        EXPECT_EQ(home(), expected);
    }
}

TEST_F(RuntimeDiscovery, AJavaHomeThatHoldsARuntimeIsNeverTakenForItsParent) {
    // Its last part is "bin", yet it is a runtime's home: the parent is not looked at.
    library("C:\\rt\\bin\\bin\\server\\jvm.dll");
    release("C:\\rt\\bin", "11.0.2");
    library("C:\\rt\\bin\\server\\jvm.dll");
    release("C:\\rt", "17.0.2");
    system.setVariable("JAVA_HOME", "C:\\rt\\bin");
    EXPECT_EQ(find("7"), "C:\\rt\\bin\\bin\\server\\jvm.dll");
    EXPECT_EQ(verdicts(), (std::vector<std::string>{"C:\\rt\\bin: qualifies (version 11.0.2)",
                                                    "C:\\rt\\bin\\bin\\server\\jvm.dll: chosen"}));
}

TEST_F(RuntimeDiscovery, OtherMachineTypeIsPassedOverAndTheSearchGoesOn) {
    library("C:\\x86\\jvm.dll", x86);
    library("C:\\x64\\jvm.dll", x64);
    pathList = "C:\\x86\\jvm.dll;C:\\x64\\jvm.dll";
    EXPECT_EQ(find("0"), "C:\\x64\\jvm.dll");

    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", "C:\\x86\\jvm.dll");
    system.putText(LM, "Software\\JavaSoft\\Java Runtime Environment\\1.8.0_392", "RuntimeLib", "C:\\x64\\jvm.dll");
    EXPECT_EQ(find("1"), "C:\\x64\\jvm.dll") << "the current version's library is of the other type";
    machine = x86;
    EXPECT_EQ(find("1"), "C:\\x86\\jvm.dll") << "and the x86 launcher takes it";
}

// ---------------------------------------------------------------------------------------------
// What each search reads is what its row of the table names.

TEST_F(RuntimeDiscovery, EachSearchReadsOnlyThePlacesOfItsRow) {
    for (const Layout& layout : layouts) {
        for (const RegistryText& value : layout.registry)
            system.putText(value.root, value.key, value.value, value.text);
        for (const char* path : layout.libraries) library(path);
    }
    system.setVariable("JAVA_HOME", "C:\\jdk-17.0.2");
    library("C:\\jdk-17.0.2\\bin\\server\\jvm.dll");
    pathList = "missing\\jvm.dll";
    for (const RuntimeSearchInfo& search : runtimeSearches) {
        SCOPED_TRACE(search.name);
        const std::size_t before = system.reads().size();
        find(std::string(1, static_cast<char>('0' + searchDigit(search.search))));
        std::vector<std::string> reads(system.reads().begin() + static_cast<std::ptrdiff_t>(before),
                                       system.reads().end());
        ASSERT_FALSE(reads.empty());
        for (const std::string& read : reads) {
            bool named = false;
            if (read.rfind("registry ", 0) == 0 || read.rfind("subkeys ", 0) == 0) {
                const std::string key = read.substr(read.find(' ') + 1);
                for (const RuntimeKey& place : search.keys) {
                    for (const char* root : {"HKLM\\", "HKCU\\"}) {
                        if (std::string(root) == "HKCU\\" && !search.perUser) continue;
                        const std::string path = root + std::string(place.key);
                        named = named || key == path || key.rfind(path + "\\", 0) == 0;
                    }
                }
            } else if (read.rfind("variable ", 0) == 0) {
                named = search.variable && read == std::string("variable ") + search.variable;
            } else if (read.rfind("folder ", 0) == 0) {
                for (const char* folder : search.folders) {
                    named = named || read == std::string("folder C:\\Program Files\\") + folder;
                }
            } else {
                named = read.rfind("file ", 0) == 0; // libraries and release files below what it found
            }
            EXPECT_TRUE(named) << read;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The verdicts, as discovery gives them.

TEST_F(RuntimeDiscovery, EachVerdictArisesWhereItShould) {
    struct Row {
        const char* label;
        const char* order;
        std::vector<RegistryText> registry;
        std::vector<std::pair<const char*, std::uint16_t>> libraries; // path, machine type
        std::vector<std::pair<const char*, const char*>> releases;    // home, JAVA_VERSION
        std::vector<const char*> folders;
        std::vector<std::string> verdicts;
    } rows[] = {
        {"below the minimum, version from the key's name",
         "5",
         {{LM, "Software\\JavaSoft\\JDK\\11.0.2", "JavaHome", "C:\\jdk-11"}},
         {{"C:\\jdk-11\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\jdk-11: version 11.0.2 (from the registry key's name) is below the minimum 17"}},
        {"above the maximum, version from the release file",
         "8",
         {},
         {{"C:\\Program Files\\Java\\jdk-25\\bin\\server\\jvm.dll", x64}},
         {{"C:\\Program Files\\Java\\jdk-25", "25.0.2"}},
         {},
         {"C:\\Program Files\\Java\\jdk-25: version 25.0.2 (from its release file) is above the maximum 21"}},
        {"below the minimum, version from the folder's name",
         "8",
         {},
         {{"C:\\Program Files\\Zulu\\zulu-11\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\Program Files\\Zulu\\zulu-11: version 11 (from the folder's name) is below the minimum 17"}},
        {"no version at all",
         "8",
         {},
         {{"C:\\Program Files\\Java\\latest\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\Program Files\\Java\\latest: no version found (no release file, no digits in its name)"}},
        {"no library below the home: the first place is named",
         "6",
         {{LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17\\"}},
         {},
         {},
         {},
         {"C:\\jdk-17: missing file C:\\jdk-17\\bin\\server\\jvm.dll"}},
        {"another architecture tells more than a missing file",
         "6",
         {{LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17"}},
         {{"C:\\jdk-17\\jre\\bin\\server\\jvm.dll", x86}},
         {},
         {},
         {"C:\\jdk-17: other architecture: C:\\jdk-17\\jre\\bin\\server\\jvm.dll has machine type 0x014C (x86), "
          "this launcher is x64"}},
        {"a folder where the library belongs",
         "6",
         {{LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17"}},
         {},
         {},
         {"C:\\jdk-17\\bin\\client\\jvm.dll"},
         {"C:\\jdk-17: a folder, not a file: C:\\jdk-17\\bin\\client\\jvm.dll"}},
        {"a newer runtime after an older one: both qualify, the newer is chosen",
         "5",
         {{LM, "Software\\JavaSoft\\JDK\\21", "JavaHome", "C:\\jdk-21"},
          {LM, "Software\\JavaSoft\\JDK\\17", "JavaHome", "C:\\jdk-17"}},
         {{"C:\\jdk-17\\bin\\server\\jvm.dll", x64}, {"C:\\jdk-21\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\jdk-17: qualifies (version 17)", "C:\\jdk-21: qualifies (version 21)",
          "C:\\jdk-21\\bin\\server\\jvm.dll: chosen"}},
        {"an older runtime after a newer one",
         "6",
         {{LM, "Software\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI", "Path", "C:\\jdk-21"},
          {CU, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17"}},
         {{"C:\\jdk-17\\bin\\server\\jvm.dll", x64}, {"C:\\jdk-21\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\jdk-21: qualifies (version 21.0.1.12)",
          "C:\\jdk-17: qualifies (version 17.0.9.9), but version 21.0.1.12 is newer",
          "C:\\jdk-21\\bin\\server\\jvm.dll: chosen"}},
        {"the same runtime twice: the second is older",
         "6",
         {{LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17\\"},
          {CU, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17"}},
         {{"C:\\jdk-17\\bin\\server\\jvm.dll", x64}},
         {},
         {},
         {"C:\\jdk-17: qualifies (version 17.0.9.9)",
          "C:\\jdk-17: qualifies (version 17.0.9.9), but version 17.0.9.9 is newer",
          "C:\\jdk-17\\bin\\server\\jvm.dll: chosen"}},
        {"a registry version whose library is missing, named by its key",
         "1",
         {{LM, "Software\\JavaSoft\\Java Runtime Environment\\17", "RuntimeLib", "C:\\jre\\bin\\client\\jvm.dll"}},
         {},
         {},
         {},
         {"Software\\JavaSoft\\Java Runtime Environment\\17: missing file C:\\jre\\bin\\client\\jvm.dll"}},
        {"a jvmPathList entry of the other architecture",
         "0",
         {},
         {{"C:\\App\\jvm.dll", x86}},
         {},
         {},
         {"jvm.dll: other architecture: jvm.dll has machine type 0x014C (x86), this launcher is x64"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system = FakeRuntimeSystem();
        system.setVariable("ProgramFiles", "C:\\Program Files");
        system.setCurrentFolder("C:\\App");
        for (const RegistryText& value : row.registry) system.putText(value.root, value.key, value.value, value.text);
        for (const auto& [path, type] : row.libraries) library(path, type);
        for (const auto& [home, version] : row.releases) release(home, version);
        for (const char* folder : row.folders) system.putFolder(folder);
        pathList = std::string(row.order) == "0" ? "jvm.dll" : "";
        minimum = 0x00110000;
        maximum = 0x00150000;
        find(row.order);
        EXPECT_EQ(verdicts(), row.verdicts);
    }
}

// The trace of a discovery, as a person reads it (times left out).
std::vector<std::string> traced;

void keepLine(void*, const char* text, std::size_t length) {
    std::string line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::size_t at = line.find("runtime");
    traced.push_back(at == std::string::npos ? line : line.substr(at + 12));
}
std::uint64_t noTime(void*) { return 0; }

TEST_F(RuntimeDiscovery, TheTraceNamesEachSearchFileAndVerdict) {
    const TraceSink sink{keepLine, noTime, nullptr};
    system.putText(LM, "Software\\JavaSoft\\JDK\\25.0.2", "JavaHome", "C:\\jdk-25-x86");
    library("C:\\jdk-25-x86\\bin\\server\\jvm.dll", x86);
    system.putText(LM, "Software\\Eclipse Adoptium\\JDK\\11.0.13.8\\hotspot\\MSI", "Path", "C:\\jdk-11\\");
    system.putText(LM, "Software\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "C:\\jdk-17\\");
    library("C:\\jdk-17\\bin\\server\\jvm.dll");
    minimum = 0x00110000;
    traced.clear();
    startTraceOn(&sink);
    const std::string found = find("1056");
    startTraceOn(nullptr);
    EXPECT_EQ(found, "C:\\jdk-17\\bin\\server\\jvm.dll");
    EXPECT_EQ(traced,
              (std::vector<std::string>{
                  "looking for a runtime: minimum 17, maximum none, architecture x64",
                  "search 1: registry: JavaSoft, IBM and JRockit runtime keys",
                  "search 0: jvmPathList entries",
                  "search 5: registry: JavaSoft JRE and JDK keys (Java 9 and later)",
                  "  file C:\\jdk-25-x86\\bin\\server\\jvm.dll: other architecture: machine type 0x014C (x86), "
                  "this launcher is x64",
                  "  file C:\\jdk-25-x86\\bin\\client\\jvm.dll: missing",
                  "  file C:\\jdk-25-x86\\jre\\bin\\server\\jvm.dll: missing",
                  "  file C:\\jdk-25-x86\\jre\\bin\\client\\jvm.dll: missing",
                  "  file C:\\jdk-25-x86\\bin\\j9vm\\jvm.dll: missing",
                  "  file C:\\jdk-25-x86\\jre\\bin\\j9vm\\jvm.dll: missing",
                  "candidate C:\\jdk-25-x86: other architecture: C:\\jdk-25-x86\\bin\\server\\jvm.dll has "
                  "machine type 0x014C (x86), this launcher is x64",
                  "search 6: registry: vendors' installer keys",
                  "candidate C:\\jdk-11: version 11.0.13.8 (from the registry key's name) is below the minimum 17",
                  "  file C:\\jdk-17\\bin\\server\\jvm.dll: a library this launcher can load",
                  "candidate C:\\jdk-17: qualifies (version 17.0.9.9)",
                  "candidate C:\\jdk-17\\bin\\server\\jvm.dll: chosen",
                  "chosen library: C:\\jdk-17\\bin\\server\\jvm.dll",
                  "Java home: C:\\jdk-17",
              }));
}

// ---------------------------------------------------------------------------------------------
// The places named when no runtime was looked at.

TEST_F(RuntimeDiscovery, PlacesSearchedOneLinePerSearch) {
    struct Row {
        const char* label;
        const char* order;
        const char* pathList;
        const char* javaHome; // null: unset
        std::vector<std::string> lines;
    } rows[] = {
        {"every search",
         "012345678",
         "",
         nullptr,
         {"jvmPathList entries: (none)",
          "registry: JavaSoft, IBM and JRockit runtime keys below HKLM\\Software: JavaSoft\\Java Runtime Environment, "
          "IBM\\Java2 Runtime Environment, JRockit\\Java Runtime Environment",
          "registry: development kit keys, client library below HKLM\\Software: JavaSoft\\Java Development Kit, "
          "JRockit\\Java Development Kit",
          "registry: development kit keys, server library below HKLM\\Software: JavaSoft\\Java Development Kit",
          "registry: development kit keys, classic library below HKLM\\Software: JavaSoft\\Java Development Kit, "
          "IBM\\Java Development Kit",
          "registry: JavaSoft JRE and JDK keys (Java 9 and later) below HKLM\\Software: JavaSoft\\JRE, JavaSoft\\JDK",
          "registry: vendors' installer keys below HKLM\\Software, then HKCU\\Software: Eclipse Adoptium\\JDK, "
          "Eclipse Adoptium\\JRE, AdoptOpenJDK\\JDK, AdoptOpenJDK\\JRE, Microsoft\\JDK, Semeru\\JDK, Semeru\\JRE, "
          "Azul Systems\\Zulu, BellSoft\\Liberica",
          "the JAVA_HOME environment variable: (not set)",
          "install folders in %ProgramFiles% C:\\Program Files: Eclipse Adoptium, AdoptOpenJDK, Zulu, Amazon Corretto, "
          "BellSoft, Microsoft, Semeru, Java"}},
        {"each search once, in the order given; other characters passed over",
         "7x0 7",
         "lib\\jvm.dll;jre\\jvm.dll",
         "C:\\jdk",
         {"the JAVA_HOME environment variable: C:\\jdk", "jvmPathList entries: lib\\jvm.dll;jre\\jvm.dll"}},
        {"no search", "", "", nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        system = FakeRuntimeSystem();
        system.setVariable("ProgramFiles", "C:\\Program Files");
        if (row.javaHome) system.setVariable("JAVA_HOME", row.javaHome);
        RuntimeRequest request;
        request.order = row.order;
        request.pathList = row.pathList;
        TextBuffer places;
        appendSearchedPlaces(system, request, &places);
        std::vector<std::string> lines;
        const std::string text = places.text ? places.text : "";
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(lines, row.lines);
    }
}

} // namespace
