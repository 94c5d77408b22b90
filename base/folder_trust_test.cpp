#include "base/folder_trust.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvane;

namespace {

constexpr std::uint32_t readAndList = 0x001200a9; // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE
constexpr std::uint32_t fullControl = 0x001f01ff;
constexpr std::uint32_t addFile = 0x0002;
constexpr std::uint32_t addSubfolder = 0x0004;
constexpr std::uint32_t writeDac = 0x00040000;
constexpr std::uint32_t genericWrite = 0x40000000;
constexpr std::uint32_t genericAll = 0x10000000;

AccessEntry allow(Principal who, std::uint32_t mask) { return {true, mask, who}; }
AccessEntry deny(Principal who, std::uint32_t mask) { return {false, mask, who}; }

} // namespace

TEST(FolderTrust, Verdicts) {
    const Principal trusted = Principal::trusted;
    const Principal other = Principal::other;
    const Principal creator = Principal::creatorOwner;
    struct Row {
        const char* label;
        Principal owner;
        bool hasList;
        std::vector<AccessEntry> entries;
        FolderTrust expected;
    } rows[] = {
        {"as the launcher makes it", trusted, true, {allow(trusted, fullControl)}, FolderTrust::trusted},
        {"others may only read", trusted, true, {allow(trusted, fullControl), allow(other, readAndList)},
         FolderTrust::trusted},
        {"creator owner full control", trusted, true, {allow(creator, fullControl)}, FolderTrust::trusted},
        {"empty list: nobody at all", trusted, true, {}, FolderTrust::trusted},
        {"made by another user", other, true, {allow(trusted, fullControl)}, FolderTrust::foreignOwner},
        {"owned by the creator owner sid", creator, true, {}, FolderTrust::foreignOwner},
        {"no list: everyone everything", trusted, false, {}, FolderTrust::nullAccessList},
        {"users may add files (the shared temporary folder)", trusted, true,
         {allow(trusted, fullControl), allow(other, readAndList | addFile)}, FolderTrust::othersMayWrite},
        {"users may add folders", trusted, true, {allow(other, addSubfolder)}, FolderTrust::othersMayWrite},
        {"users may change the list", trusted, true, {allow(other, writeDac)}, FolderTrust::othersMayWrite},
        {"generic write", trusted, true, {allow(other, genericWrite)}, FolderTrust::othersMayWrite},
        {"generic all", trusted, true, {allow(other, genericAll)}, FolderTrust::othersMayWrite},
        {"a deny entry first does not excuse a later allow", trusted, true,
         {deny(other, addFile), allow(other, addSubfolder)}, FolderTrust::othersMayWrite},
        {"a deny entry alone", trusted, true, {deny(other, fullControl)}, FolderTrust::trusted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(judgeFolder(row.owner, row.hasList, row.entries.data(), row.entries.size()), row.expected);
    }
}

TEST(FolderTrust, EveryRefusalHasAReason) {
    EXPECT_STREQ(folderTrustReason(FolderTrust::trusted), "");
    for (FolderTrust trust : {FolderTrust::foreignOwner, FolderTrust::nullAccessList, FolderTrust::othersMayWrite}) {
        EXPECT_STRNE(folderTrustReason(trust), "");
    }
}
