#include "archives/runtime_folders.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane;

namespace {

const std::string runtime = "0123456789abcdef0123456789abcdef";
const std::string digest = runtime + "fedcba9876543210fedcba9876543210";

} // namespace

TEST(RuntimeFolders, TheFolderIsNamedByTheDigestsFirstDigits) {
    struct Row {
        std::string digest;
        const char* name; // nullptr: no name
    } rows[] = {
        {digest, "0123456789abcdef0123456789abcdef"},
        {runtime, "0123456789abcdef0123456789abcdef"},
        {runtime.substr(1), nullptr},
        {"0123456789ABCDEF0123456789abcdef" + digest.substr(32), nullptr},
        {"0123456789abcdeg0123456789abcdef", nullptr},
        {"..\\3456789abcdef0123456789abcdef", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digest);
        char name[runtimeFolderDigits + 1] = "unchanged";
        const bool named = runtimeFolderName(row.digest, name);
        EXPECT_EQ(named, row.name != nullptr);
        if (row.name) EXPECT_STREQ(name, row.name);
    }
}

TEST(RuntimeFolders, EachKindOfEntryIsReadBackAsWritten) {
    struct Row {
        RuntimeEntryKind kind;
        std::uint32_t writer;
        std::string name;
    } rows[] = {
        {RuntimeEntryKind::runtime, 0, runtime},
        {RuntimeEntryKind::use, 0, runtime + ".use"},
        {RuntimeEntryKind::partial, 4242, runtime + ".partial-4242"},
        {RuntimeEntryKind::partial, 0, runtime + ".partial-0"},
        {RuntimeEntryKind::damaged, 4294967295u, runtime + ".damaged-4294967295"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char written[80];
        EXPECT_EQ(formatRuntimeEntry(written, sizeof written, runtime.c_str(), row.kind, row.writer), row.name.size());
        EXPECT_EQ(written, row.name);
        const RuntimeEntry read = readRuntimeEntry(row.name);
        EXPECT_EQ(read.kind, row.kind);
        EXPECT_EQ(read.runtime, runtime);
        EXPECT_EQ(read.writer, row.writer);
    }
}

TEST(RuntimeFolders, NamesThisProgramNeverWritesAreOther) {
    const std::string names[] = {
        "",
        "korvane.unpacking",
        runtime.substr(1),
        runtime + "0",
        "0123456789ABCDEF0123456789abcdef",
        "0123456789ABCDEF0123456789abcdef.use",
        runtime + ".USE",
        runtime + ".use ",
        runtime + ".used",
        runtime + ".partial-",
        runtime + ".partial-01",
        runtime + ".partial--1",
        runtime + ".partial-+1",
        runtime + ".partial-12a",
        runtime + ".partial-4294967296",
        runtime + ".partial-99999999999",
        runtime + ".damaged",
        runtime + ".damaged-1.use",
        runtime + ".other-1",
        "x" + runtime,
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RuntimeEntry read = readRuntimeEntry(name);
        EXPECT_EQ(read.kind, RuntimeEntryKind::other);
        EXPECT_TRUE(read.runtime.empty());
        EXPECT_EQ(read.writer, 0u);
    }
}

TEST(RuntimeFolders, ARuntimeIsUnusedTooLongAfterThirtyDays) {
    constexpr std::uint64_t day = 24ull * 60 * 60 * 10'000'000;
    constexpr std::uint64_t now = 133'000'000'000'000'000ull;
    struct Row {
        const char* label;
        std::uint64_t useTime;
        bool unused;
    } rows[] = {
        {"used now", now, false},
        {"a day ago", now - day, false},
        {"exactly 30 days ago", now - 30 * day, false},
        {"30 days and a tick ago", now - 30 * day - 1, true},
        {"31 days ago", now - 31 * day, true},
        {"never (time 0)", 0, true},
        {"a day ahead of the clock", now + day, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(runtimeUnusedTooLong(row.useTime, now), row.unused);
    }
}
