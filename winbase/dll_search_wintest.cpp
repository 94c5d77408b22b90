// Where libraries load from by name once restrictDllSearch has run, under Wine. The library is
// tests/tools' planted.dll, named by KORVANE_PLANTED_DLL (tests/e2e/launcher/test_dll_search.py runs this).
// The restriction lasts for the whole process, so one test shows the search before and after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support_win.h"
#include "winbase/dll_search_win.h"

using namespace korvane;

namespace {

enum class Place { CurrentFolder, PathFolder, AddedFolder };

struct Row {
    const char* label;
    const char* name;
    Place place;
    bool loadsBefore; // by plain name, before restrictDllSearch
    bool loadsAfter;
};

const Row rows[] = {
    {"the current folder", "kvplanted_current.dll", Place::CurrentFolder, true, false},
    {"a folder on PATH", "kvplanted_path.dll", Place::PathFolder, true, false},
    {"a folder added for the runtime", "kvplanted_added.dll", Place::AddedFolder, false, true},
};

HMODULE loadByName(const char* name) { return LoadLibraryA(name); }

} // namespace

TEST(DllSearch, CurrentFolderAndPathSupplyNoLibraryAfterTheRestriction) {
    const char* planted = std::getenv("KORVANE_PLANTED_DLL");
    if (!planted) GTEST_SKIP() << "KORVANE_PLANTED_DLL names no library (tests/e2e/launcher/test_dll_search.py sets it)";
    wintest::ScratchFolder scratch("kvdll"); // also the current folder
    const std::string folders[] = {scratch.path(), scratch.folder("on path"), scratch.folder("runtime bin")};
    for (const Row& row : rows) {
        ASSERT_TRUE(CopyFileA(planted, (folders[static_cast<int>(row.place)] + "\\" + row.name).c_str(), FALSE))
            << GetLastError();
    }
    char oldPath[32768] = {};
    GetEnvironmentVariableA("PATH", oldPath, sizeof oldPath);
    SetEnvironmentVariableA("PATH", (folders[1] + ";" + oldPath).c_str());

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("before, ") + row.label);
        HMODULE module = loadByName(row.name);
        EXPECT_EQ(module != nullptr, row.loadsBefore);
        // The library's own word that it ran, as the end-to-end test reads it.
        const std::string marker = folders[static_cast<int>(row.place)] + "\\" + row.name + ".loaded";
        EXPECT_EQ(GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES, row.loadsBefore);
        if (module) FreeLibrary(module);
    }

    restrictDllSearch();
    addDllSearchFolder(folders[2].c_str());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("after, ") + row.label);
        SetLastError(0xdeadbeef);
        HMODULE module = loadByName(row.name);
        EXPECT_EQ(module != nullptr, row.loadsAfter);
        if (!row.loadsAfter) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        }
        if (module) FreeLibrary(module);
    }
    // By full path, from the current folder itself: what the launcher does with jvm.dll.
    HMODULE byPath = loadLibraryFromFolder((folders[0] + "\\" + rows[0].name).c_str());
    EXPECT_NE(byPath, nullptr) << GetLastError();
    if (byPath) FreeLibrary(byPath);
    SetEnvironmentVariableA("PATH", oldPath);
}
