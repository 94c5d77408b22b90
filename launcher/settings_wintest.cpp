// Reads a launcher written by korvane-pack back through the Windows API, and loads its settings
// with the launcher's own code. The end-to-end suite prepares the folder given as the first
// argument: launcher.exe, expected.txt (one "ID<tab>text" line per setting, plus "splash<tab>W<tab>H"),
// archives.txt (the archive file names, in order) with the files themselves in archives/.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archives/archive_format.h"
#include "base/settings_table.h"
#include "tests/support/test_support_win.h"
#include "winbase/settings_win.h"

using namespace korvane;

namespace {

std::string folder;

std::vector<std::string> lines(const std::string& file) {
    std::ifstream in(folder + "\\" + file, std::ios::binary);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

using wintest::readFile;

class PackagedLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExA((folder + "\\launcher.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "cannot load launcher.exe, error " << GetLastError();
        for (const std::string& line : lines("expected.txt")) {
            const auto tab = line.find('\t');
            expected[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    void TearDown() override { FreeLibrary(module); }

    HMODULE module = nullptr;
    std::map<std::string, std::string> expected;
};

} // namespace

TEST_F(PackagedLauncher, LoadStringReadsEverySettingWhole) {
    std::size_t checked = 0;
    for (const SettingInfo& info : settingTable) {
        const auto found = expected.find(std::to_string(info.id));
        if (found == expected.end()) continue; // a text the ANSI code page may not hold
        SCOPED_TRACE(info.field);
        std::vector<char> buffer(70000);
        const int length = LoadStringA(module, info.id, buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)), found->second);
        ++checked;
    }
    EXPECT_GE(checked, std::size(settingTable) - 3);
}

TEST_F(PackagedLauncher, IdsBetweenSettingsAreEmpty) {
    char buffer[16] = "untouched";
    for (UINT id : {1025u, 1039u, 1201u, 1871u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadStringA(module, id, buffer, sizeof buffer), 0);
    }
}

TEST_F(PackagedLauncher, ArchiveResourceHoldsTheJarsInOrder) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(archiveResourceId), MAKEINTRESOURCEA(10));
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const void* data = LockResource(LoadResource(module, found));
    ASSERT_NE(data, nullptr);
    ArchiveReader reader(data, size);
    const std::vector<std::string> names = lines("archives.txt");
    EXPECT_EQ(reader.count(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ArchiveEntry entry;
        ASSERT_EQ(reader.next(entry), ArchiveStatus::Entry);
        EXPECT_EQ(std::string(entry.name), "\\" + name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.size),
                  readFile(folder + "\\archives\\" + name));
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        ASSERT_TRUE(GetFileAttributesExA((folder + "\\archives\\" + name).c_str(), GetFileExInfoStandard, &attributes));
        EXPECT_EQ(entry.time, (static_cast<std::uint64_t>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
                                  attributes.ftLastWriteTime.dwLowDateTime);
    }
    ArchiveEntry entry;
    EXPECT_EQ(reader.next(entry), ArchiveStatus::End);
}

TEST_F(PackagedLauncher, SplashBitmapLoads) {
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(splashBitmapId));
    ASSERT_NE(bitmap, nullptr) << "error " << GetLastError();
    BITMAP info{};
    ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
    std::istringstream size(expected["splash"]);
    int width = 0, height = 0;
    size >> width >> height;
    EXPECT_EQ(info.bmWidth, width);
    EXPECT_EQ(info.bmHeight, height);
    DeleteObject(bitmap);
}

TEST_F(PackagedLauncher, KeepsTheTemplatesDialogMessageTableAndManifest) {
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5)), nullptr);
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)), nullptr);
    // Each event id of the message table formats its one insertion string and a line break.
    for (DWORD id : {0x40000001ul, 0xC0000002ul}) {
        SCOPED_TRACE(id);
        DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>("a 100% literal %s text")};
        char text[128] = "";
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id, 0,
                                            text, sizeof text, reinterpret_cast<va_list*>(inserts));
        EXPECT_EQ(std::string(text, length), "a 100% literal %s text\r\n");
    }
}

TEST_F(PackagedLauncher, LoadSettingsDecodesAndAppliesTheIniFile) {
    struct Row {
        const char* label;
        const char* ini; // nullptr: no file
        const char* jvmOptions;
        const char* appOptions;
    } rows[] = {
        {"both keys", "[Application Configuration]\r\nJvmOptions=-Xmx512m\r\nAppOptions=from ini\r\n", "-Xmx512m", "from ini"},
        {"JvmOptions only", "[Application Configuration]\r\nJvmOptions=-Xmx512m\r\n", "-Xmx512m", nullptr},
        {"empty value changes nothing", "[Application Configuration]\r\nJvmOptions=\r\nAppOptions=\r\n", nullptr, nullptr},
        {"other section", "[Other]\r\nJvmOptions=-Xmx1g\r\n", nullptr, nullptr},
        {"no file", nullptr, nullptr, nullptr},
    };
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    const std::string iniPath = folder + "\\" + expected["1232"];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DeleteFileA(iniPath.c_str());
        if (row.ini) std::ofstream(iniPath, std::ios::binary) << row.ini;
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        loadSettings(module);
        EXPECT_STREQ(settings.jvmOptions, row.jvmOptions ? row.jvmOptions : expected["1056"].c_str());
        EXPECT_STREQ(settings.appOptions, row.appOptions ? row.appOptions : expected["1216"].c_str());
    }
    DeleteFileA(iniPath.c_str());

    EXPECT_STREQ(settings.mainClass, "org/example/app/Main$Inner");
    EXPECT_EQ(std::string(settings.mainClassStored), expected["1200"]);
    EXPECT_EQ(settings.minJavaVersionNumber, 0x00010008u);
    EXPECT_EQ(std::string(settings.classPath).size(), 3000u);
    EXPECT_FALSE(settings.removeTemporaryArchives);
    EXPECT_TRUE(settings.allowMultipleInstances);
    EXPECT_FALSE(settings.useStartDirectory);
    EXPECT_TRUE(settings.workingDirectoryFirst);
    EXPECT_EQ(settings.extractionMode, ExtractionMode::launcherSubFolder);
    EXPECT_EQ(settings.stderrMode, StreamMode::captured);
    EXPECT_EQ(settings.priorityIndex, ProcessPriority::belowNormal);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_STREQ(settings.alreadyRunningMessage, "Already running (100%% sure).");
    EXPECT_STREQ(settings.serviceStopTimeoutMessage, expected["1856"].c_str());
}

struct CarriedResource {
    WORD type = 0;
    WORD id = 0;      // 0: named
    std::string name; // when named
    WORD language = 0;
    std::string data;
};

// Every resource of a module with a numbered type (all a launcher has).
std::vector<CarriedResource> carriedResources(HMODULE module) {
    struct Walk {
        HMODULE module;
        std::vector<CarriedResource> found;
        WORD type = 0;
    } walk{module, {}};
    EnumResourceTypesA(
        module,
        [](HMODULE m, LPSTR type, LONG_PTR param) -> BOOL {
            auto* w = reinterpret_cast<Walk*>(param);
            if (!IS_INTRESOURCE(type)) return TRUE;
            w->type = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
            EnumResourceNamesA(
                m, type,
                [](HMODULE m2, LPCSTR t, LPSTR name, LONG_PTR p) -> BOOL {
                    EnumResourceLanguagesA(
                        m2, t, name,
                        [](HMODULE m3, LPCSTR t3, LPCSTR n3, WORD language, LONG_PTR p3) -> BOOL {
                            auto* w3 = reinterpret_cast<Walk*>(p3);
                            CarriedResource r;
                            r.type = w3->type;
                            if (IS_INTRESOURCE(n3)) r.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(n3));
                            else r.name = n3;
                            r.language = language;
                            HRSRC found = FindResourceExA(m3, t3, n3, language);
                            const void* bytes = LockResource(LoadResource(m3, found));
                            r.data.assign(static_cast<const char*>(bytes), SizeofResource(m3, found));
                            w3->found.push_back(r);
                            return TRUE;
                        },
                        p);
                    return TRUE;
                },
                param);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&walk));
    return walk.found;
}

// A launcher made by an older or another tool carries only the settings 1024 to 1856: every later
// one must read as its documented default, not as an empty text (a stop timeout of 0 would end a
// service at once, an empty flag would turn delayed start or native access on).
TEST_F(PackagedLauncher, SettingsTheStringTableLacksReadAsTheirDefaults) {
    const std::string older = folder + "\\older-tool.exe";
    ASSERT_TRUE(CopyFileA((folder + "\\launcher.exe").c_str(), older.c_str(), FALSE));
    // Wine's UpdateResourceA does not delete, so the copy gets every resource again but those blocks.
    HMODULE source = LoadLibraryExA(older.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(source, nullptr);
    std::vector<CarriedResource> kept = carriedResources(source);
    FreeLibrary(source);
    HANDLE update = BeginUpdateResourceA(older.c_str(), TRUE);
    ASSERT_NE(update, nullptr);
    for (CarriedResource& r : kept) {
        const unsigned firstId = (r.id - 1u) * 16u;
        if (r.type == 6 && r.id != 0 && (firstId < 1024 || firstId > 1856)) continue;
        EXPECT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(r.type), r.id ? MAKEINTRESOURCEA(r.id) : r.name.c_str(),
                                    r.language, r.data.data(), static_cast<DWORD>(r.data.size())));
    }
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    HMODULE olderModule = LoadLibraryExA(older.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(olderModule, nullptr);
    for (const SettingInfo& info : settingTable) {
        SCOPED_TRACE(info.field);
        char* text = loadStringSetting(olderModule, info.id);
        const bool carried = info.id >= 1024 && info.id <= 1856;
        const auto written = expected.find(std::to_string(info.id));
        if (!carried) {
            EXPECT_STREQ(text, info.defaultText);
        } else if (written != expected.end()) {
            EXPECT_EQ(std::string(text), written->second);
        }
        std::free(text);
    }
    loadSettings(olderModule);
    EXPECT_EQ(settings.serviceStopTimeout, 30);
    EXPECT_FALSE(settings.serviceDelayedStart);
    EXPECT_FALSE(settings.enableNativeAccess);
    EXPECT_TRUE(settings.useJdkJavaOptions);
    EXPECT_TRUE(settings.serviceRestartOnExitCode);
    EXPECT_EQ(settings.serviceResetPeriod, 86400);
    FreeLibrary(olderModule);
    DeleteFileA(older.c_str());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_wintest FOLDER\n");
        return 2;
    }
    folder = argv[1];
    return RUN_ALL_TESTS();
}
