#include "launcher/helper_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr char program[] = "C:\\Program Files\\My App\\app.exe";

const char* modeName(HelperMode mode) {
    switch (mode) {
#define KORVANE_HELPER_MODE_TEXT(name, switchWord, wordCount, lastWord, otherWords, run)                               \
    case HelperMode::name: return #name;
        KORVANE_HELPER_MODES(KORVANE_HELPER_MODE_TEXT)
#undef KORVANE_HELPER_MODE_TEXT
    }
    return "?";
}

// The arguments the helper's own start-up reads from the command line it was given.
ArgumentList argumentsOf(const char* commandLine) { return splitArguments(skipProgramName(commandLine), true); }

TEST(HelperCommand, ReadsBackAsTheSameModeAndWords) {
    const struct {
        const char* label;
        HelperMode mode;
        std::vector<const char*> words;
    } cases[] = {
        {"clean-up", HelperMode::cleanup, {"4242"}},
        {"clean-up of the private folder", HelperMode::privateCleanup, {"4242"}},
        {"builder",
         HelperMode::classArchiveBuild,
         {"4242", "1", "0", "C:\\Temp\\app-1a2b3c4d-21-0123456789abcdef.jsa"}},
        {"builder, a path with blanks",
         HelperMode::classArchiveBuild,
         {"7", "0", "1", "C:\\Users\\Ann Lee\\AppData\\Local\\Korvane\\A B\\cds\\app-1-21-0123456789abcdef.jsa"}},
        {"builder, a path ending in a backslash", HelperMode::classArchiveBuild, {"7", "0", "1", "C:\\My Data\\"}},
        {"builder, letters beyond ASCII",
         HelperMode::classArchiveBuild,
         {"7", "0", "0",
          "C:\\Donn\xc3\xa9"
          "es\\\xce\xa9 x.jsa"}},
        {"builder, an empty word", HelperMode::classArchiveBuild, {"7", "", "0", "C:\\a.jsa"}},
        {"builder, a tab in a word", HelperMode::classArchiveBuild, {"7", "0", "0", "C:\\a\tb.jsa"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextBuffer command;
        ASSERT_TRUE(appendHelperCommand(&command, program, c.mode, c.words.data(), static_cast<int>(c.words.size())));
        SCOPED_TRACE(command.text);
        EXPECT_EQ(std::string(command.text, sizeof program + 1), std::string("\"") + program + "\"");
        ArgumentList arguments = argumentsOf(command.text);
        const HelperCall call = readHelperCall(arguments);
        ASSERT_EQ(call.kind, HelperCallKind::helper);
        EXPECT_STREQ(modeName(call.mode), modeName(c.mode));
        for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_STREQ(call.words[i], c.words[i]);
    }
}

TEST(HelperCommand, RefusesWhatCouldNotBeReadBack) {
    const char* const four[] = {"1", "0", "0", "C:\\a.jsa"};
    const char* const quoted[] = {"1", "0", "0", "C:\\a\"b.jsa"};
    const struct {
        const char* label;
        const char* program;
        HelperMode mode;
        const char* const* words;
        int count;
    } cases[] = {
        {"clean-up without its process id", program, HelperMode::cleanup, four, 0},
        {"clean-up with two words", program, HelperMode::cleanup, four, 2},
        {"builder with three words", program, HelperMode::classArchiveBuild, four, 3},
        {"builder with five words", program, HelperMode::classArchiveBuild, four, 5},
        {"a double quote in a word", program, HelperMode::classArchiveBuild, quoted, 4},
        {"a double quote in the program's path", "C:\\a\"b.exe", HelperMode::cleanup, four, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextBuffer command;
        EXPECT_FALSE(appendHelperCommand(&command, c.program, c.mode, c.words, c.count));
        EXPECT_EQ(command.length, 0u);
    }
}

TEST(HelperCall, TheSwitchCountsOnlyWithItsModesWords) {
    const struct {
        const char* commandLine; // after the program's name
        HelperCallKind kind;
        HelperMode mode;
        const char* firstWord;
    } cases[] = {
        {"", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"hello world", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"-kvremovetemporaryjarfiles 1234", HelperCallKind::helper, HelperMode::cleanup, "1234"},
        {"\"-kvremovetemporaryjarfiles\" 1234", HelperCallKind::helper, HelperMode::cleanup, "1234"},
        {"-kvremovetemporaryjarfiles abc", HelperCallKind::helper, HelperMode::cleanup, "abc"},
        {"-kvremovetemporaryjarfiles 1234 private", HelperCallKind::helper, HelperMode::privateCleanup, "1234"},
        {"-KVREMOVETEMPORARYJARFILES 1234", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"-kvremovetemporaryjarfiles", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"-kvremovetemporaryjarfiles 1234 more", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"-kvremovetemporaryjarfiles 1234 private more", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"app -kvremovetemporaryjarfiles 1234", HelperCallKind::launch, HelperMode::cleanup, nullptr},
        {"-kvbuildclassarchive 9 1 0 C:\\a.jsa", HelperCallKind::helper, HelperMode::classArchiveBuild, "9"},
        {"-kvbuildclassarchive 9 1 0 \"C:\\a b.jsa\"", HelperCallKind::helper, HelperMode::classArchiveBuild, "9"},
        {"-kvbuildclassarchive 9 1 0 C:\\a b.jsa", HelperCallKind::endQuietly, HelperMode::cleanup, nullptr},
        {"-kvbuildclassarchive 9 0 C:\\a.jsa", HelperCallKind::endQuietly, HelperMode::cleanup, nullptr},
        {"-kvbuildclassarchive", HelperCallKind::endQuietly, HelperMode::cleanup, nullptr},
        {"-kvbuildclassarchivex 9 1 0 C:\\a.jsa", HelperCallKind::launch, HelperMode::cleanup, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ArgumentList arguments = splitArguments(c.commandLine, true);
        const HelperCall call = readHelperCall(arguments);
        EXPECT_EQ(call.kind, c.kind);
        if (c.kind == HelperCallKind::helper) {
            EXPECT_STREQ(modeName(call.mode), modeName(c.mode));
            EXPECT_STREQ(call.words[0], c.firstWord);
        } else {
            EXPECT_EQ(call.words, nullptr);
        }
    }
}

} // namespace
} // namespace korvane
