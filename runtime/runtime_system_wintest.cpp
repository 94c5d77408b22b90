// Win32RuntimeSystem against the real registry, files and environment. The registry cases work in
// a sandbox of their own: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are redirected, for this process
// only, to scratch keys below HKCU\Software\Korvane\RuntimeWinTest (RegOverridePredefKey), so no
// case reads or writes what the machine really holds. Run under Wine by tests/e2e/runtime/test_discovery.py;
// the search logic itself is tested natively against a machine in memory (runtime_discovery_test.cpp).
#include "runtime/runtime_system_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support_win.h"

using namespace korvane;

namespace {

constexpr const char* sandboxKey = "Software\\Korvane\\RuntimeWinTest";

class ScratchFolder : public wintest::ScratchFolder {
public:
    ScratchFolder() : wintest::ScratchFolder("kvruntime") {}
};

using Names = std::vector<std::pair<std::string, bool>>;

// Every name a listing gives, with its folder flag; stops after `limit` names.
struct Listing {
    Names names;
    std::size_t limit = 1000;
    static bool visit(void* context, const char* name, bool folder) {
        auto* listing = static_cast<Listing*>(context);
        listing->names.emplace_back(name, folder);
        return listing->names.size() >= listing->limit;
    }
};

class RegistrySandbox : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, sandboxKey);
        for (auto& [name, key] : {std::pair<const char*, HKEY*>{"machine", &machine_}, {"user", &user_}}) {
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(sandboxKey) + "\\" + name).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, key, nullptr),
                      ERROR_SUCCESS);
        }
        const LONG machine = RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_);
        const LONG user = RegOverridePredefKey(HKEY_CURRENT_USER, user_);
        overridden_ = true;
        if (machine != ERROR_SUCCESS || user != ERROR_SUCCESS) {
            GTEST_SKIP() << "RegOverridePredefKey fails (" << machine << ", " << user
                         << "): no registry sandbox, and no case may touch the real keys";
        }
        // The redirection must hold before anything is written through it.
        HKEY probe;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Probe", 0, nullptr, 0, KEY_READ, nullptr, &probe, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(probe);
        ASSERT_EQ(RegOpenKeyExA(machine_, "Probe", 0, KEY_READ, &probe), ERROR_SUCCESS)
            << "HKEY_LOCAL_MACHINE is not redirected to the sandbox";
        RegCloseKey(probe);
        RegDeleteKeyA(machine_, "Probe");
    }

    void TearDown() override {
        if (overridden_) {
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        }
        if (machine_) RegCloseKey(machine_);
        if (user_) RegCloseKey(user_);
        RegDeleteTreeA(HKEY_CURRENT_USER, sandboxKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Korvane"); // only when nothing else is in it
    }

    // Through the redirected root: lands in the sandbox.
    static void write(HKEY root, const std::string& key, const char* name, const void* data, DWORD size, DWORD type) {
        HKEY created;
        ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr),
                  ERROR_SUCCESS)
            << key;
        if (name) RegSetValueExA(created, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(created);
    }
    static void writeText(HKEY root, const std::string& key, const char* name, const std::string& text,
                          DWORD type = REG_SZ) {
        write(root, key, name, text.c_str(), static_cast<DWORD>(text.size() + 1), type);
    }

    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
    bool overridden_ = false;
    const Win32RuntimeSystem system{};
};

TEST_F(RegistrySandbox, ReadRegistryTextHasThreeResults) {
    const std::string key = "Software\\JavaSoft\\JDK\\17";
    writeText(HKEY_LOCAL_MACHINE, key, "Text", "C:\\jdk");
    writeText(HKEY_LOCAL_MACHINE, key, "Expand", "%SystemRoot%\\java", REG_EXPAND_SZ);
    writeText(HKEY_LOCAL_MACHINE, key, "Multi", "a", REG_MULTI_SZ);
    writeText(HKEY_LOCAL_MACHINE, key, "Seven", "1234567");
    writeText(HKEY_LOCAL_MACHINE, key, "Eight", "12345678");
    const DWORD number = 17;
    write(HKEY_LOCAL_MACHINE, key, "Number", &number, sizeof number, REG_DWORD);
    // Stored without their NUL, which Windows then does not add (Wine does).
    write(HKEY_LOCAL_MACHINE, key, "EightBare", "12345678", 8, REG_SZ);
    write(HKEY_LOCAL_MACHINE, key, "SevenBare", "1234567", 7, REG_SZ);
    struct Row {
        const char* key;
        const char* value;
        std::size_t size;
        RegistryRead result;
        const char* text;
    } rows[] = {
        {"Software\\JavaSoft\\JDK\\17", "Text", 256, RegistryRead::Text, "C:\\jdk"},
        {"Software\\JavaSoft\\JDK\\17", "Expand", 256, RegistryRead::Text, "%SystemRoot%\\java"},
        {"Software\\JavaSoft\\JDK\\17", "Seven", 8, RegistryRead::Text, "1234567"},
        {"Software\\JavaSoft\\JDK\\17", "Eight", 8, RegistryRead::NoText, ""},
        {"Software\\JavaSoft\\JDK\\17", "SevenBare", 8, RegistryRead::Text, "1234567"},
        {"Software\\JavaSoft\\JDK\\17", "EightBare", 8, RegistryRead::NoText, ""},
        {"Software\\JavaSoft\\JDK\\17", "Number", 256, RegistryRead::NoText, ""},
        {"Software\\JavaSoft\\JDK\\17", "Multi", 256, RegistryRead::NoText, ""},
        {"Software\\JavaSoft\\JDK\\17", "Missing", 256, RegistryRead::NoText, ""},
        {"Software\\JavaSoft\\JDK\\17\\Missing", "Text", 256, RegistryRead::NoKey, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.value);
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(system.readRegistryText(RegistryRoot::LocalMachine, row.key, row.value, buffer, row.size),
                  row.result);
        EXPECT_STREQ(buffer, row.text);
    }
}

TEST_F(RegistrySandbox, EachRootReadsItsOwnKeys) {
    writeText(HKEY_LOCAL_MACHINE, "Software\\Eclipse Adoptium\\JDK\\17\\hotspot\\MSI", "Path", "C:\\machine");
    writeText(HKEY_CURRENT_USER, "Software\\Eclipse Adoptium\\JDK\\17\\hotspot\\MSI", "Path", "C:\\user");
    writeText(HKEY_CURRENT_USER, "Software\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", "C:\\zulu");
    struct Row {
        RegistryRoot root;
        const char* key;
        const char* value;
        RegistryRead result;
        const char* text;
    } rows[] = {
        {RegistryRoot::LocalMachine, "Software\\Eclipse Adoptium\\JDK\\17\\hotspot\\MSI", "Path", RegistryRead::Text,
         "C:\\machine"},
        {RegistryRoot::CurrentUser, "Software\\Eclipse Adoptium\\JDK\\17\\hotspot\\MSI", "Path", RegistryRead::Text,
         "C:\\user"},
        {RegistryRoot::CurrentUser, "Software\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", RegistryRead::Text,
         "C:\\zulu"},
        {RegistryRoot::LocalMachine, "Software\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", RegistryRead::NoKey,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + row.key);
        char buffer[MAX_PATH];
        EXPECT_EQ(system.readRegistryText(row.root, row.key, row.value, buffer, sizeof buffer), row.result);
        EXPECT_STREQ(buffer, row.text);
    }
    // Both landed in the sandbox.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(user_, "Software\\Azul Systems\\Zulu\\zulu-21", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(machine_, "Software\\Eclipse Adoptium\\JDK\\17", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistrySandbox, ListSubkeysGivesEveryNameUntilTold) {
    const std::string key = "Software\\JavaSoft\\Java Runtime Environment";
    for (const char* version : {"9", "1.8", "11", "1.8.0_392", "Abc", "abd"}) {
        write(HKEY_LOCAL_MACHINE, key + "\\" + version, nullptr, nullptr, 0, REG_SZ);
    }
    writeText(HKEY_LOCAL_MACHINE, key, "CurrentVersion", "1.8"); // a value, not a sub-key
    Listing all;
    system.listSubkeys(RegistryRoot::LocalMachine, key.c_str(), Listing::visit, &all);
    // Sorted without regard to case, as NT's hives and Wine keep sub-keys; discovery's fake lists so too.
    EXPECT_EQ(all.names,
              (Names{{"1.8", true}, {"1.8.0_392", true}, {"11", true}, {"9", true}, {"Abc", true}, {"abd", true}}));
    Listing two;
    two.limit = 2;
    system.listSubkeys(RegistryRoot::LocalMachine, key.c_str(), Listing::visit, &two);
    EXPECT_EQ(two.names.size(), 2u) << "the listing ends when the visitor says so";
    Listing missing;
    system.listSubkeys(RegistryRoot::LocalMachine, (key + "\\Missing").c_str(), Listing::visit, &missing);
    system.listSubkeys(RegistryRoot::CurrentUser, key.c_str(), Listing::visit, &missing);
    EXPECT_EQ(missing.names, Names{});
}

// ---------------------------------------------------------------------------------------------
// Files, folders, environment

TEST(Win32RuntimeSystem, ReadFileStartTellsFilesFoldersAndNothing) {
    ScratchFolder scratch;
    const Win32RuntimeSystem system{};
    wintest::writeFile(scratch.full("lib\\jvm.dll"), std::string("MZ") + std::string(2000, 'x'));
    scratch.file("empty.dll");
    scratch.folder("bin\\server\\jvm.dll");
    struct Row {
        std::string path;
        std::size_t size;
        FileKind kind;
        std::size_t read;
    } rows[] = {
        {scratch.full("lib\\jvm.dll"), 1024, FileKind::File, 1024},
        {scratch.full("lib\\jvm.dll"), 4096, FileKind::File, 2002},
        {"lib\\jvm.dll", 16, FileKind::File, 16}, // against the current folder
        {scratch.full("empty.dll"), 1024, FileKind::File, 0},
        {scratch.full("bin\\server\\jvm.dll"), 1024, FileKind::Folder, 0},
        {scratch.full("missing.dll"), 1024, FileKind::Missing, 0},
        {scratch.full("missing\\jvm.dll"), 1024, FileKind::Missing, 0},
        {"C:\\" + std::string(300, 'p'), 1024, FileKind::Missing, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + ", " + std::to_string(row.size));
        std::vector<unsigned char> bytes(row.size, 0);
        std::size_t read = 99;
        EXPECT_EQ(system.readFileStart(row.path.c_str(), bytes.data(), bytes.size(), &read), row.kind);
        EXPECT_EQ(read, row.read);
        if (row.read > 0) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "MZ");
        }
    }
}

TEST(Win32RuntimeSystem, ReadSmallFileCutsToTheBuffer) {
    ScratchFolder scratch;
    const Win32RuntimeSystem system{};
    wintest::writeFile(scratch.full("release"), "JAVA_VERSION=\"17.0.9\"\r\n");
    scratch.folder("folder");
    struct Row {
        const char* name;
        std::size_t size;
        bool read;
        const char* text;
    } rows[] = {
        {"release", 64, true, "JAVA_VERSION=\"17.0.9\"\r\n"},
        {"release", 8, true, "JAVA_VE"},
        {"release", 1, true, ""},
        {"missing", 64, false, nullptr},
        {"folder", 64, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.size));
        char buffer[64];
        EXPECT_EQ(system.readSmallFile(scratch.full(row.name).c_str(), buffer, row.size), row.read);
        if (row.read) {
            EXPECT_STREQ(buffer, row.text);
        }
    }
}

TEST(Win32RuntimeSystem, ListFolderGivesEachEntryWithItsKind) {
    ScratchFolder scratch;
    const Win32RuntimeSystem system{};
    scratch.folder("Java\\jdk-17");
    scratch.folder("Java\\jre-1.8");
    scratch.file("Java\\notes.txt");
    Listing all;
    system.listFolder(scratch.full("Java").c_str(), Listing::visit, &all);
    std::sort(all.names.begin(), all.names.end());
    EXPECT_EQ(all.names, (Names{{".", true}, {"..", true}, {"jdk-17", true}, {"jre-1.8", true}, {"notes.txt", false}}));
    Listing one;
    one.limit = 1;
    system.listFolder(scratch.full("Java").c_str(), Listing::visit, &one);
    EXPECT_EQ(one.names.size(), 1u) << "the listing ends when the visitor says so";
    Listing none;
    system.listFolder(scratch.full("Missing").c_str(), Listing::visit, &none);
    system.listFolder(scratch.full("Java\\notes.txt").c_str(), Listing::visit, &none);
    // A folder whose search pattern would not fit MAX_PATH is not listed.
    const std::string deep = scratch.full(std::string(MAX_PATH - 3 - scratch.path().size(), 'd'));
    ASSERT_EQ(deep.size(), static_cast<std::size_t>(MAX_PATH - 2));
    system.listFolder(deep.c_str(), Listing::visit, &none);
    EXPECT_EQ(none.names, Names{});
}

TEST(Win32RuntimeSystem, EnvironmentVariablesThatFit) {
    const Win32RuntimeSystem system{};
    SetEnvironmentVariableA("KVRUNTIME_SET", "C:\\jdk-17");
    SetEnvironmentVariableA("KVRUNTIME_EMPTY", "");
    SetEnvironmentVariableA("KVRUNTIME_UNSET", nullptr);
    struct Row {
        const char* name;
        std::size_t size;
        bool read;
        const char* value;
    } rows[] = {
        {"KVRUNTIME_SET", 64, true, "C:\\jdk-17"}, {"kvruntime_set", 64, true, "C:\\jdk-17"},
        {"KVRUNTIME_SET", 10, true, "C:\\jdk-17"}, {"KVRUNTIME_SET", 9, false, nullptr},
        {"KVRUNTIME_EMPTY", 64, false, nullptr},   {"KVRUNTIME_UNSET", 64, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.size));
        char buffer[64];
        EXPECT_EQ(system.environmentVariable(row.name, buffer, row.size), row.read);
        if (row.read) {
            EXPECT_STREQ(buffer, row.value);
        }
    }
    SetEnvironmentVariableA("KVRUNTIME_SET", nullptr);
    SetEnvironmentVariableA("KVRUNTIME_EMPTY", nullptr);
}

TEST(Win32RuntimeSystem, FullPathAgainstTheCurrentFolder) {
    ScratchFolder scratch; // current while it lives
    const Win32RuntimeSystem system{};
    struct Row {
        std::string path;
        std::size_t size;
        bool made;
        std::string full;
    } rows[] = {
        {"jre\\bin\\client\\jvm.dll", MAX_PATH, true, scratch.full("jre\\bin\\client\\jvm.dll")},
        {".\\jvm.dll", MAX_PATH, true, scratch.full("jvm.dll")},
        {"C:\\jdk\\bin\\server\\jvm.dll", MAX_PATH, true, "C:\\jdk\\bin\\server\\jvm.dll"},
        {"C:\\jdk\\bin\\server\\jvm.dll", 25, false, ""},
        {"C:\\jdk\\bin\\server\\jvm.dll", 26, true, "C:\\jdk\\bin\\server\\jvm.dll"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + ", " + std::to_string(row.size));
        char out[MAX_PATH];
        EXPECT_EQ(system.fullPath(row.path.c_str(), out, row.size), row.made);
        if (row.made) {
            EXPECT_EQ(std::string(out), row.full);
        }
    }
}

} // namespace
