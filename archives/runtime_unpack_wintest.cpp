// Readying a carried runtime on the real file system under Wine: unpacking once, finding it in
// place, repairing damage, removing what gone starts left and runtimes unused for long, and refusing
// links. Run by tests/e2e/archives/test_runtime_unpack.py, which also lends it what a Windows program
// cannot make under Wine (links to folders, see LentLinks; a folder nobody may write:
// KORVANE_TEST_UNWRITABLE); the rows that need them skip without.
#include "archives/runtime_unpack_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "archives/runtime_folders.h"
#include "archives/runtime_image.h"
#include "tests/support/test_support_win.h"
#include "winbase/safe_files_win.h"

using namespace korvane;
using namespace korvane::wintest;

namespace {

constexpr char noLinks[] = "no links lent (KORVANE_TEST_LINKS)";
constexpr char noUnwritable[] = "no folder that nobody may write lent (KORVANE_TEST_UNWRITABLE)";
constexpr std::uint64_t day = 24ull * 60 * 60 * 10'000'000;
constexpr std::uint64_t sourceTime = 133'500'000'000'000'000ull; // in 2024

// A small runtime's files: `variant` changes the release file, and so the digest.
RuntimeImageSource sampleSource(int variant) {
    RuntimeImageSource source;
    source.machine = 0x8664;
    source.javaVersion = "21.0." + std::to_string(variant);
    source.vendor = "Test";
    source.modules = "java.base";
    const auto add = [&](const char* path, std::vector<std::uint8_t> bytes, std::uint64_t offset) {
        source.files.push_back({path, sourceTime + offset, std::move(bytes)});
    };
    const std::string release = "JAVA_VERSION=\"" + source.javaVersion + "\"\n";
    add("release", {release.begin(), release.end()}, 1);
    add("bin\\server\\jvm.dll", std::vector<std::uint8_t>(70000, 0x90), 2);
    add("bin\\java.exe", std::vector<std::uint8_t>(3000, 0x4d), 3);
    // Larger than the unpacker's buffer, and not all alike, so that it takes several reads.
    std::vector<std::uint8_t> modules(2'500'000);
    std::uint32_t state = 12345 + static_cast<std::uint32_t>(variant);
    for (std::uint8_t& byte : modules) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24 & 0x0f);
    }
    add("lib\\modules", std::move(modules), 4);
    add("lib\\security\\default.policy", std::vector<std::uint8_t>(500, 'p'), 5);
    add("lib\\empty", {}, 6);
    add("legal\\java.base\\LICENSE", std::vector<std::uint8_t>(800, 'l'), 7);
    return source;
}

std::vector<std::uint8_t> buildImage(const RuntimeImageSource& source) {
    std::vector<std::uint8_t> image;
    std::string error;
    EXPECT_TRUE(buildRuntimeImage(source, 3, image, &error)) << error;
    return image;
}

std::uint64_t lastWriteTime(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FILETIME time{};
    if (file != INVALID_HANDLE_VALUE) {
        GetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
    }
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

void setLastWriteTime(const std::string& path, std::uint64_t value) {
    HANDLE file =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << path;
    CloseHandle(file);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names in a folder, but "." and "..".
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string runtimeName(const std::vector<std::uint8_t>& image) {
    RuntimeImageReader reader(image.data(), image.size());
    return std::string(reader.info().digest.substr(0, runtimeFolderDigits));
}

// Checks, by reading every file back, that `home` holds the source's files with their bytes and times.
void expectRuntime(const std::string& home, const RuntimeImageSource& source) {
    for (const RuntimeImageSourceFile& file : source.files) {
        SCOPED_TRACE(file.path);
        const std::string path = home + "\\" + file.path;
        const std::string bytes = readFile(path);
        EXPECT_EQ(bytes.size(), file.bytes.size());
        EXPECT_TRUE(bytes == std::string(file.bytes.begin(), file.bytes.end()));
        EXPECT_EQ(lastWriteTime(path), file.time);
    }
}

// Another process that runs now: a start that is not gone.
std::uint32_t otherRunningProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::uint32_t found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0) continue;
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) found = entry.th32ProcessID;
        if (process) CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// One launch's view: a base folder of its own, in which runtimes are readied.
class RuntimeUnpack : public ::testing::Test {
public:
    RuntimeUnpack() : scratch_("kvunpack"), base_(scratch_.full("base")) {}

    RuntimeReady ready(std::vector<std::uint8_t>& image, ReadyRuntime& result, std::uint32_t writer = 0) {
        RuntimeImageReader reader(image.data(), image.size());
        const RuntimePlace place{base_.c_str(), false, writer ? writer : GetCurrentProcessId()};
        return readyRuntime(reader, place, &result);
    }
    std::string runtimes() const { return base_ + "\\runtimes"; }
    std::string folderOf(const std::vector<std::uint8_t>& image) const {
        return runtimes() + "\\" + runtimeName(image);
    }

protected:
    ScratchFolder scratch_;

public:
    std::string base_;
};

// Links to folders, which a Windows program cannot make under Wine, made by the test's caller on
// request: KORVANE_TEST_LINKS names a folder of its; a case asks for a link at a path below it by
// printing "[ LINK     ] <relative path>" and waits for it. The n-th link of a run leads to a new
// folder targets\<n> beside that folder, holding a file "kept". Folders that get links are made
// below that folder, never in a scratch folder, whose removal would go through them.
class LentLinks {
public:
    LentLinks() {
        char folder[MAX_PATH];
        const DWORD length = GetEnvironmentVariableA("KORVANE_TEST_LINKS", folder, sizeof folder);
        if (length > 0 && length < sizeof folder) folder_ = folder;
    }
    bool available() const { return !folder_.empty(); }
    std::string below(const std::string& relative) const { return folder_ + "\\" + relative; }
    // The link's number once it stands at below(relative), 0 when none came.
    int request(const std::string& relative) {
        std::printf("[ LINK     ] %s\n", relative.c_str());
        std::fflush(stdout);
        ++count_;
        for (int wait = 0; wait < 600; ++wait) {
            const DWORD attributes = GetFileAttributesA(below(relative).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return count_;
            Sleep(50);
        }
        return 0;
    }
    std::string keptFile(int n) const { return folder_ + "\\..\\targets\\" + std::to_string(n) + "\\kept"; }

private:
    std::string folder_;
    int count_ = 0;
};

} // namespace

TEST_F(RuntimeUnpack, UnpacksOnceAndLaterStartsFindItInPlace) {
    const RuntimeImageSource source = sampleSource(1);
    std::vector<std::uint8_t> image = buildImage(source);
    ReadyRuntime first;
    ASSERT_EQ(ready(image, first), RuntimeReady::unpacked) << first.failedPath.text;
    EXPECT_STREQ(first.home.text, folderOf(image).c_str());
    expectRuntime(first.home.text, source);
    const std::string name = runtimeName(image);
    std::vector<std::string> entries = namesIn(runtimes());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{name, name + ".use"}));
    EXPECT_EQ(namesIn(first.home.text).size(), 4u) << "release, bin, lib, legal and nothing else";

    // A file of nobody's in the folder shows whether the second start unpacked again.
    writeFile(folderOf(image) + "\\extra", "x");
    first.use.reset();
    ReadyRuntime second;
    EXPECT_EQ(ready(image, second), RuntimeReady::found);
    EXPECT_STREQ(second.home.text, first.home.text);
    EXPECT_TRUE(exists(folderOf(image) + "\\extra"));
    expectRuntime(second.home.text, source);
}

TEST_F(RuntimeUnpack, EachStartHoldsTheUseFileAndWritesItsTime) {
    std::vector<std::uint8_t> image = buildImage(sampleSource(2));
    ReadyRuntime first;
    ASSERT_EQ(ready(image, first), RuntimeReady::unpacked);
    const std::string use = folderOf(image) + ".use";
    setLastWriteTime(use, sourceTime);
    ReadyRuntime second;
    ASSERT_EQ(ready(image, second), RuntimeReady::found);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t written = lastWriteTime(use);
    EXPECT_GT(written, (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - day);
    // Held shared: another start may open it, nobody may have it alone or delete it.
    HANDLE alone = CreateFileA(use.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(alone, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
    first.use.reset();
    second.use.reset();
    alone = CreateFileA(use.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "let go once no start holds it";
    if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
}

TEST_F(RuntimeUnpack, ADamagedRuntimeIsUnpackedAgainAtTheNextStart) {
    LentLinks links;
    int link = 0;
    struct Row {
        const char* label;
        std::function<void(const std::string& home)> damage;
        bool needsLink;
    } rows[] = {
        {"a file deleted", [](const std::string& home) { DeleteFileA((home + "\\bin\\java.exe").c_str()); }, false},
        {"lib\\modules truncated, its time put back",
         [](const std::string& home) {
             const std::string path = home + "\\lib\\modules";
             const std::uint64_t time = lastWriteTime(path);
             HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             SetFilePointer(file, 1000, nullptr, FILE_BEGIN);
             SetEndOfFile(file);
             CloseHandle(file);
             setLastWriteTime(path, time);
         },
         false},
        {"a file's time changed",
         [](const std::string& home) { setLastWriteTime(home + "\\release", sourceTime + day); }, false},
        {"a folder in a file's place",
         [](const std::string& home) {
             DeleteFileA((home + "\\lib\\empty").c_str());
             CreateDirectoryA((home + "\\lib\\empty").c_str(), nullptr);
         },
         false},
        {"a sub-folder replaced by a link to a folder holding the same files",
         [&](const std::string& home) {
             removeTree(home + "\\legal");
             link = links.request(home.substr(links.below("").size()) + "\\legal");
             // Written through the link on purpose: the link is refused whatever it leads to.
             const std::string license = home + "\\legal\\java.base\\LICENSE";
             writeFile(license, std::string(800, 'l'));
             setLastWriteTime(license, sourceTime + 7);
         },
         true},
    };
    int variant = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.needsLink) {
            if (!links.available()) {
                std::printf("[  SKIPPED ] %s: %s\n", row.label, noLinks);
                continue;
            }
            base_ = links.below("damaged");
        }
        const RuntimeImageSource source = sampleSource(++variant);
        std::vector<std::uint8_t> image = buildImage(source);
        ReadyRuntime first;
        ASSERT_EQ(ready(image, first), RuntimeReady::unpacked);
        first.use.reset();
        row.damage(first.home.text);
        if (row.needsLink) {
            ASSERT_NE(link, 0) << "no link came";
        }
        ReadyRuntime second;
        EXPECT_EQ(ready(image, second), RuntimeReady::unpacked) << second.failedPath.text;
        expectRuntime(second.home.text, source);
        ReadyRuntime third;
        EXPECT_EQ(ready(image, third), RuntimeReady::found);
        for (const std::string& name : namesIn(runtimes())) {
            const RuntimeEntry entry = readRuntimeEntry(name);
            EXPECT_NE(entry.kind, RuntimeEntryKind::partial) << name;
            // Deleted through plain folders only: one holding a link stays, the link in it.
            if (entry.kind == RuntimeEntryKind::damaged) {
                EXPECT_TRUE(row.needsLink) << name;
                EXPECT_EQ(namesIn(runtimes() + "\\" + name), std::vector<std::string>{"legal"});
            }
        }
        if (row.needsLink) {
            EXPECT_TRUE(exists(links.keptFile(link))) << "what the link leads to is untouched";
        }
    }
}

TEST_F(RuntimeUnpack, FoldersLeftByStartsThatAreGoneAreRemovedAndNeverUsed) {
    const RuntimeImageSource source = sampleSource(20);
    std::vector<std::uint8_t> image = buildImage(source);
    const std::string name = runtimeName(image);
    constexpr std::uint32_t gone = 4'000'000'000u; // no process has this id
    const std::uint32_t running = GetCurrentProcessId();
    struct Row {
        const char* label;
        RuntimeEntryKind kind;
        std::uint32_t writer;
        bool marker, markerHeld, removed;
    } rows[] = {
        {"partial, writer gone, marker let go", RuntimeEntryKind::partial, gone, true, false, true},
        {"partial, writer gone, no marker", RuntimeEntryKind::partial, gone, false, false, true},
        {"partial, marker held", RuntimeEntryKind::partial, gone + 1, true, true, false},
        {"partial, writer running, no marker", RuntimeEntryKind::partial, otherRunningProcess(), false, false, false},
        {"damaged, writer gone", RuntimeEntryKind::damaged, gone + 2, false, false, true},
    };
    ASSERT_NE(rows[3].writer, 0u) << "no other process runs";
    std::vector<HANDLE> held;
    for (const Row& row : rows) {
        char entry[96];
        formatRuntimeEntry(entry, sizeof entry, name.c_str(), row.kind, row.writer);
        const std::string folder = runtimes() + "\\" + entry;
        // Whole and correct, as a writer killed just before its move leaves it: never used all the same.
        for (const RuntimeImageSourceFile& file : source.files) {
            writeFile(folder + "\\" + file.path, std::string(file.bytes.begin(), file.bytes.end()));
            setLastWriteTime(folder + "\\" + file.path, file.time);
        }
        if (row.marker) {
            const std::string marker = folder + "\\" + unpackMarkerName;
            writeFile(marker, "");
            if (row.markerHeld) {
                held.push_back(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            }
        }
    }
    // This very process's, under another runtime's name (under its own, it is made anew).
    char ownName[96];
    formatRuntimeEntry(ownName, sizeof ownName, "ffffffffffffffffffffffffffffffff", RuntimeEntryKind::partial, running);
    createFolders(runtimes() + "\\" + ownName);

    ReadyRuntime result;
    ASSERT_EQ(ready(image, result), RuntimeReady::unpacked);
    EXPECT_STREQ(result.home.text, folderOf(image).c_str());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        char entry[96];
        formatRuntimeEntry(entry, sizeof entry, name.c_str(), row.kind, row.writer);
        // Kept whole: a held marker alone would keep the folder, not the files beside it.
        EXPECT_EQ(exists(runtimes() + "\\" + entry + "\\lib\\modules"), !row.removed);
        EXPECT_EQ(exists(runtimes() + "\\" + entry), !row.removed);
    }
    EXPECT_TRUE(exists(runtimes() + "\\" + ownName)) << "a running process's partial folder stays";
    for (HANDLE handle : held) CloseHandle(handle);
}

TEST_F(RuntimeUnpack, RuntimesUnusedForThirtyDaysAreRemovedByAStartThatUnpacks) {
    struct Row {
        const char* label;
        std::uint64_t daysBack;
        bool held, removed;
    } rows[] = {
        {"unused for 31 days", 31, false, true},
        {"unused for 31 days, its use file held by a running start", 31, true, false},
        {"unused for 29 days", 29, false, false},
    };
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t nowTime = static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<ReadyRuntime> readied(std::size(rows));
    int variant = 30;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        images.push_back(buildImage(sampleSource(++variant)));
        ASSERT_EQ(ready(images[i], readied[i]), RuntimeReady::unpacked);
        if (!rows[i].held) readied[i].use.reset();
    }
    // Set back once all are there: each unpack above removes what is old by then.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        setLastWriteTime(folderOf(images[i]) + ".use", nowTime - rows[i].daysBack * day);
    }
    // A start that finds its runtime in place removes nothing.
    ReadyRuntime again;
    ASSERT_EQ(ready(images[2], again), RuntimeReady::found);
    again.use.reset();
    setLastWriteTime(folderOf(images[2]) + ".use", nowTime - 29 * day);
    EXPECT_TRUE(exists(folderOf(images[0])));

    std::vector<std::uint8_t> fresh = buildImage(sampleSource(++variant));
    ReadyRuntime newer;
    ASSERT_EQ(ready(fresh, newer), RuntimeReady::unpacked);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(exists(folderOf(images[i])), !rows[i].removed);
        EXPECT_EQ(exists(folderOf(images[i]) + ".use"), !rows[i].removed);
    }
    // Removed, and unpacked again by the next start that carries it.
    ReadyRuntime back;
    EXPECT_EQ(ready(images[0], back), RuntimeReady::unpacked);
}

TEST_F(RuntimeUnpack, TwoFirstStartsAtOnceBothRun) {
    // As two processes would, each with its own partial folder; several rounds, for the moves to meet.
    const std::uint32_t writers[2] = {GetCurrentProcessId(), otherRunningProcess()};
    ASSERT_NE(writers[1], 0u) << "no other process runs";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> image = buildImage(sampleSource(40 + round));
        ReadyRuntime results[2];
        RuntimeReady outcomes[2] = {RuntimeReady::failed, RuntimeReady::failed};
        std::atomic<int> waiting{2};
        auto start = [&](int i) {
            --waiting;
            while (waiting.load() > 0) {}
            outcomes[i] = ready(image, results[i], writers[i]);
        };
        std::thread one(start, 0), two(start, 1);
        one.join();
        two.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(outcomes[i], RuntimeReady::failed) << results[i].failedPath.text;
            EXPECT_STREQ(results[i].home.text, folderOf(image).c_str());
        }
        EXPECT_TRUE(outcomes[0] == RuntimeReady::unpacked || outcomes[1] == RuntimeReady::unpacked);
        expectRuntime(folderOf(image), sampleSource(40 + round));
        for (const std::string& name : namesIn(runtimes())) {
            const RuntimeEntryKind kind = readRuntimeEntry(name).kind;
            EXPECT_TRUE(kind == RuntimeEntryKind::runtime || kind == RuntimeEntryKind::use) << name;
        }
    }
}

TEST_F(RuntimeUnpack, FailuresNameTheFolderAndLeaveNoPartialFolder) {
    LentLinks links;
    int link = 0;
    char unwritable[MAX_PATH] = "";
    const DWORD unwritableLength = GetEnvironmentVariableA("KORVANE_TEST_UNWRITABLE", unwritable, sizeof unwritable);
    struct Row {
        const char* label;
        // Prepares the base; returns why it cannot here (the row is skipped), or nullptr.
        std::function<const char*(RuntimeUnpack& test, std::vector<std::uint8_t>& image)> prepare;
        bool namesRuntimeFolder; // else the runtimes folder
        const char* reason;      // a word of the reason of our own, or nullptr: the system's error
        DWORD error;             // the system's error when there is no reason of our own
        bool needsLink;
    } rows[] = {
        {"a file where the runtimes folder belongs",
         [](RuntimeUnpack& test, std::vector<std::uint8_t>&) -> const char* {
             writeFile(test.runtimes(), "not a folder");
             return nullptr;
         },
         false, nullptr, ERROR_ALREADY_EXISTS, false},
        {"a base folder nobody may write",
         [&](RuntimeUnpack& test, std::vector<std::uint8_t>&) -> const char* {
             if (unwritableLength == 0 || unwritableLength >= sizeof unwritable) return noUnwritable;
             test.base_ = unwritable;
             return nullptr;
         },
         false, nullptr, ERROR_ACCESS_DENIED, false},
        {"the compressed data damaged",
         [](RuntimeUnpack&, std::vector<std::uint8_t>& image) -> const char* {
             RuntimeImageReader reader(image.data(), image.size());
             const std::size_t at = static_cast<std::size_t>(reader.info().compressed - image.data()) +
                                    static_cast<std::size_t>(reader.info().compressedSize / 2);
             image[at] ^= 0x5a;
             return nullptr;
         },
         true, "its data", ERROR_INVALID_DATA, false},
        {"the compressed data cut short",
         [](RuntimeUnpack&, std::vector<std::uint8_t>& image) -> const char* {
             image.resize(image.size() - 9);
             return nullptr;
         },
         false, "damaged", ERROR_INVALID_DATA, false},
        {"a link in place of the runtime's folder",
         [&](RuntimeUnpack& test, std::vector<std::uint8_t>& image) -> const char* {
             if (!links.available()) return noLinks;
             test.base_ = links.below("runtime-link");
             createFolders(test.runtimes());
             link = links.request("runtime-link\\runtimes\\" + runtimeName(image));
             return nullptr;
         },
         true, "link", 0, true},
        {"a link in place of the runtimes folder",
         [&](RuntimeUnpack& test, std::vector<std::uint8_t>&) -> const char* {
             if (!links.available()) return noLinks;
             test.base_ = links.below("runtimes-link");
             createFolders(test.base_);
             link = links.request("runtimes-link\\runtimes");
             return nullptr;
         },
         false, "link", 0, true},
    };
    int variant = 50;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        base_ = scratch_.full("base" + std::to_string(++variant));
        std::vector<std::uint8_t> image = buildImage(sampleSource(variant));
        if (const char* skip = row.prepare(*this, image)) {
            std::printf("[  SKIPPED ] %s: %s\n", row.label, skip);
            continue;
        }
        ReadyRuntime result;
        SetLastError(0xdeadbeef);
        EXPECT_EQ(ready(image, result), RuntimeReady::failed);
        EXPECT_EQ(std::string(result.failedPath.text ? result.failedPath.text : ""),
                  row.namesRuntimeFolder ? folderOf(image) : runtimes());
        if (row.reason) {
            EXPECT_NE(std::strstr(result.reason.text ? result.reason.text : "", row.reason), nullptr)
                << result.reason.text;
        } else {
            EXPECT_EQ(result.reason.text, nullptr) << result.reason.text;
            EXPECT_EQ(result.error, row.error);
        }
        if (row.needsLink) {
            EXPECT_NE(link, 0) << "no link came";
            EXPECT_TRUE(exists(links.keptFile(link))) << "what the link leads to is untouched";
        }
        for (const std::string& entry : namesIn(runtimes())) {
            EXPECT_NE(readRuntimeEntry(entry).kind, RuntimeEntryKind::partial) << entry;
        }
        if (row.namesRuntimeFolder && !row.needsLink) {
            EXPECT_FALSE(exists(folderOf(image)));
        }
    }
}
