#include "archives/extraction_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace korvane;

namespace {

constexpr std::uint64_t launcher = 0x0123456789abcdefull;
constexpr std::uint64_t otherBuild = 0x0fedcba987654321ull;
const FileIdentity written{1000, 133000000000000000ull, 133000000000000001ull, 7, 42};

FileIdentity with(std::uint64_t FileIdentity::*field, std::uint64_t value) {
    FileIdentity identity = written;
    identity.*field = value;
    return identity;
}

std::string recordText(const ExtractionRecord& record) { return record.text(); }

void read(ExtractionRecord& record, const std::string& text) {
    record.read(text.data(), static_cast<std::uint32_t>(text.size()));
}

} // namespace

TEST(ExtractionRecord, OnlyTheSameFileOfTheSameLauncherIsTrusted) {
    ExtractionRecord record;
    record.put(launcher, ".\\app.jar", written);
    struct Row {
        const char* label;
        std::uint64_t launcher;
        const char* path;
        FileIdentity identity;
        bool trusted;
    } rows[] = {
        {"as written", launcher, ".\\app.jar", written, true},
        {"another size", launcher, ".\\app.jar", with(&FileIdentity::size, 999), false},
        {"another last-write time", launcher, ".\\app.jar", with(&FileIdentity::writeTime, 1), false},
        {"times put back, change time moved", launcher, ".\\app.jar", with(&FileIdentity::changeTime, 5), false},
        {"another file in its place", launcher, ".\\app.jar", with(&FileIdentity::index, 43), false},
        {"another volume", launcher, ".\\app.jar", with(&FileIdentity::volume, 8), false},
        {"another build of the launcher", otherBuild, ".\\app.jar", written, false},
        {"another jar", launcher, ".\\lib.jar", written, false},
        {"a path that only begins alike", launcher, ".\\app", written, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(record.holds(row.launcher, row.path, row.identity), row.trusted);
    }
}

TEST(ExtractionRecord, ReadBackWhatWasWritten) {
    ExtractionRecord first;
    first.put(launcher, ".\\app.jar", written);
    first.put(otherBuild, ".\\app.jar", with(&FileIdentity::size, 5));
    first.put(launcher, ".\\app.jar", with(&FileIdentity::changeTime, 9)); // replaces the first line
    EXPECT_TRUE(first.changed());
    ExtractionRecord second;
    read(second, recordText(first));
    EXPECT_EQ(recordText(second), recordText(first));
    EXPECT_FALSE(second.changed());
    EXPECT_FALSE(second.holds(launcher, ".\\app.jar", written));
    EXPECT_TRUE(second.holds(launcher, ".\\app.jar", with(&FileIdentity::changeTime, 9)));
    EXPECT_TRUE(second.holds(otherBuild, ".\\app.jar", with(&FileIdentity::size, 5)));
    second.put(launcher, ".\\app.jar", with(&FileIdentity::changeTime, 9));
    EXPECT_FALSE(second.changed()) << "the same line again is no change";
}

TEST(ExtractionRecord, DamagedTextsYieldNoLines) {
    ExtractionRecord good;
    good.put(launcher, ".\\app.jar", written);
    const std::string text = recordText(good);
    const std::string header = text.substr(0, text.find('\n') + 1);
    const std::string line = text.substr(header.size());
    struct Row {
        const char* label;
        std::string text;
        bool trusted;
    } rows[] = {
        {"whole", text, true},
        {"empty", "", false},
        {"another format", "korvane extraction record 2\n" + line, false},
        {"cut in the last line", text.substr(0, text.size() - 3), false},
        {"no final line break", text.substr(0, text.size() - 1), false},
        {"a letter in a number", header + line.substr(0, line.size() - 2) + "x\n", false},
        {"an empty number", header + line.substr(0, line.rfind('\t')) + "\t\t\n", false},
        {"a NUL in the path", header + line.substr(0, 20) + std::string(1, '\0') + line.substr(21), false},
        {"a good line after a bad one", header + "garbage\n" + line, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ExtractionRecord record;
        read(record, row.text);
        EXPECT_EQ(record.holds(launcher, ".\\app.jar", written), row.trusted);
    }
}

TEST(ExtractionRecord, KeepsTheNewestLinesWhenItGrows) {
    ExtractionRecord record;
    for (std::uint32_t i = 0; i < ExtractionRecord::lineLimit + 10; ++i) {
        record.put(launcher, (".\\jar" + std::to_string(i) + ".jar").c_str(), written);
    }
    EXPECT_FALSE(record.holds(launcher, ".\\jar0.jar", written));
    EXPECT_TRUE(record.holds(launcher, (".\\jar" + std::to_string(ExtractionRecord::lineLimit + 9) + ".jar").c_str(), written));
    const std::string text = recordText(record);
    EXPECT_EQ(static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')), ExtractionRecord::lineLimit + 1);
}
