#include "base/internal_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace korvane {
namespace {

// Retired rows too: a number users may find in an old report is never given to another failure.
TEST(InternalErrors, EachTextCarriesItsOwnNumberOnce) {
    std::set<unsigned> seen;
    const auto check = [&](const InternalErrorInfo& row) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        const std::string prefix = "Internal error RC";
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
        const std::string digits = text.substr(prefix.size());
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(std::stoul(digits), row.number);
        EXPECT_EQ(digits.size(), row.number <= 15 ? 6u : 7u) << "the width users have seen for this number";
        EXPECT_TRUE(seen.insert(row.number).second) << "number used twice, or a retired one used again";
        EXPECT_GT(std::strlen(row.meaning), 0u);
    };
    for (const InternalErrorInfo& row : internalErrorTable) check(row);
    for (const InternalErrorInfo& row : retiredInternalErrorTable) check(row);
}

TEST(InternalErrors, NamesGiveTheDocumentedTexts) {
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {internalError::folderListingStart, "Internal error RC000001"},
        {internalError::serviceDispatcher, "Internal error RC000003"},
        {internalError::archiveFileSize, "Internal error RC000006"},
        {internalError::captureReader, "Internal error RC000015"},
        {internalError::capturePipeRead, "Internal error RC0000050"},
        {internalError::restartStart, "Internal error RC0000051"},
    };
    for (const auto& row : rows) EXPECT_STREQ(row.name, row.expected);
}

} // namespace
} // namespace korvane
