#include "base/text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

using namespace korvane;

namespace {

std::string formatted(const char* format, ...) {
    char out[128];
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t length = formatTextV(out, sizeof out, format, arguments);
    va_end(arguments);
    EXPECT_EQ(length, std::string(out).size());
    return out;
}

TEST(FormatText, EachConversionAsPrintfWritesIt) {
    struct Row {
        std::string shown;
        const char* expected;
    } rows[] = {
        {formatted("plain"), "plain"},
        {formatted("%s and %s", "a", ""), "a and "},
        {formatted("%d %d %d", 0, -17, INT_MIN), "0 -17 -2147483648"},
        {formatted("%ld %lu", -5L, 4000000000UL), "-5 4000000000"},
        {formatted("%llu %lld", 18446744073709551615ULL, LLONG_MIN), "18446744073709551615 -9223372036854775808"},
        {formatted("0x%04X 0x%X", 0x14cu, 0xAA64u), "0x014C 0xAA64"},
        {formatted("-%08x-%llx", 0xBEEFu, 0x1234ABCDEF01ull), "-0000beef-1234abcdef01"},
        {formatted("[%6u] [%-4s] [%-*s] [%3d]", 42u, "ab", 6, "cd", -7), "[    42] [ab  ] [cd    ] [ -7]"},
        {formatted("%05d %c 100%%", -42, 'x'), "-0042 x 100%"},
        {formatted("%s", static_cast<const char*>(nullptr)), "(null)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.shown, row.expected);
    }
}

TEST(FormatText, AgreesWithPrintfRowByRow) {
    struct Row {
        const char* format;
        long long number;
        const char* text;
    } rows[] = {
        {"%6llu ms  %s", 12345, "x"},
        {"%d items", -3, ""},
        {"%04X", 0x8664, ""},
        {"%-10s|%u", 7, "runtime"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        char ours[64];
        char theirs[64];
        if (std::string(row.format).find("%-10s") != std::string::npos) {
            formatText(ours, sizeof ours, row.format, row.text, static_cast<unsigned>(row.number));
            std::snprintf(theirs, sizeof theirs, row.format, row.text, static_cast<unsigned>(row.number));
        } else if (std::string(row.format).find("llu") != std::string::npos) {
            formatText(ours, sizeof ours, row.format, static_cast<unsigned long long>(row.number), row.text);
            std::snprintf(theirs, sizeof theirs, row.format, static_cast<unsigned long long>(row.number), row.text);
        } else if (std::string(row.format).find('X') != std::string::npos) {
            formatText(ours, sizeof ours, row.format, static_cast<unsigned>(row.number));
            std::snprintf(theirs, sizeof theirs, row.format, static_cast<unsigned>(row.number));
        } else {
            formatText(ours, sizeof ours, row.format, static_cast<int>(row.number));
            std::snprintf(theirs, sizeof theirs, row.format, static_cast<int>(row.number));
        }
        EXPECT_STREQ(ours, theirs);
    }
}

TEST(FormatText, CutsToTheBufferAndAlwaysEndsIt) {
    char out[8];
    EXPECT_EQ(formatText(out, sizeof out, "%s-%d", "abcdef", 12345), 7u);
    EXPECT_STREQ(out, "abcdef-");
    char one[1];
    EXPECT_EQ(formatText(one, sizeof one, "%s", "x"), 0u);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(formatText(out, 0, "x"), 0u);
}

TEST(FormatText, AConversionItDoesNotKnowStaysAsWritten) {
    char out[32];
    formatText(out, sizeof out, "%f and more", 1.0);
    EXPECT_STREQ(out, "%f and more");
}

} // namespace
