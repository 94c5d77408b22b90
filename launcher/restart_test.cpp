#include "launcher/restart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvane {
namespace {

TEST(Restart, DecidesFromTheSettingTheExitCodeTheModeAndTheCount) {
    const struct {
        const char* label;
        std::int32_t restartExitCode;
        int exitCode;
        bool asService;
        int restartsSoFar;
        RestartDecision expected;
    } rows[] = {
        {"setting empty (0), exit 0", 0, 0, false, 0, RestartDecision::none},
        {"setting empty (0), exit 3", 0, 3, false, 0, RestartDecision::none},
        {"the code, first time", 3, 3, false, 0, RestartDecision::restart},
        {"another code", 3, 4, false, 0, RestartDecision::none},
        {"exit 0 with a code set", 3, 0, false, 0, RestartDecision::none},
        {"a service", 3, 3, true, 0, RestartDecision::none},
        {"the ninth restart in a row", 3, 3, false, maxRestartsInARow - 1, RestartDecision::restart},
        {"after the bound", 3, 3, false, maxRestartsInARow, RestartDecision::limitReached},
        {"far after the bound", 3, 3, false, 1000, RestartDecision::limitReached},
        {"a negative code as written", -2, -2, false, 0, RestartDecision::restart},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(decideRestart(row.restartExitCode, row.exitCode, row.asService, row.restartsSoFar), row.expected);
    }
}

TEST(Restart, ReadsTheCountOfTheEnvironmentVariable) {
    const struct {
        const char* value;
        int expected;
    } rows[] = {
        {nullptr, 0}, {"", 0},    {"0", 0},
        {"1", 1},     {"10", 10}, {"-3", 0},
        {" 4", 0},    {"x", 0},   {"99999999999", 2147483647},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(none)");
        EXPECT_EQ(readRestartCount(row.value), row.expected);
    }
}

// The restarted launcher reads its arguments from what skipProgramName leaves: the same bytes.
TEST(Restart, CommandGivesTheTailBackExactly) {
    constexpr char program[] = "C:\\Program Files\\My App\\app.exe";
    const char* tails[] = {
        "",
        "one",
        "\"with blanks\"  two\tthree",
        "\"a \\\"quoted\\\" word\" C:\\dir\\ \"\"",
        "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 --flag=%PATH%",
    };
    for (const char* tail : tails) {
        SCOPED_TRACE(tail);
        TextBuffer command;
        ASSERT_TRUE(appendRestartCommand(&command, program, tail));
        EXPECT_EQ(std::string(command.text, std::strlen(program) + 2), "\"" + std::string(program) + "\"");
        EXPECT_STREQ(skipProgramName(command.text), tail);
    }
    TextBuffer refused;
    EXPECT_FALSE(appendRestartCommand(&refused, "C:\\odd\"name.exe", "x"));
}

} // namespace
} // namespace korvane
