#include "options/java_launcher_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvane {
namespace {

std::string joinedWords(const ArgumentList& words) {
    std::string out;
    for (int i = 0; i < words.count; ++i) out += "[" + std::string(words.slots[i]) + "]";
    return out;
}

TEST(ManifestOptions, EachRuntimeGetsOnlyTheOptionsItsReleaseKnows) {
    const ManifestOptions all{"java.base/java.lang;java.desktop/sun.awt", "java.base/sun.nio.ch", true};
    const std::string modules =
        "[--add-opens=java.base/java.lang=ALL-UNNAMED][--add-opens=java.desktop/sun.awt=ALL-UNNAMED]"
        "[--add-exports=java.base/sun.nio.ch=ALL-UNNAMED]";
    const std::string native = "[--enable-native-access=ALL-UNNAMED]";
    struct Case {
        std::uint32_t release;
        ManifestOptions manifest;
        std::string expected;
    } cases[] = {
        {0, all, ""},  // unknown: an old runtime
        {5, all, ""},
        {8, all, ""},  // Java 8 stops at "Unrecognized option: --add-opens=..."
        {9, all, modules},
        {11, all, modules},
        {17, all, modules},
        {21, all, modules},
        {22, all, modules + native},
        {25, all, modules + native},
        {25, {"", "", false}, ""},
        {25, {nullptr, nullptr, false}, ""},
        {17, {";java.base/java.lang;;", "", true}, "[--add-opens=java.base/java.lang=ALL-UNNAMED]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("release " + std::to_string(c.release));
        ArgumentList words;
        appendManifestOptions(c.release, c.manifest, words);
        EXPECT_EQ(joinedWords(words), c.expected);
    }
}

TEST(EnvironmentOptions, SplitsAndRefusesAsTheJavaLauncherDoes) {
    using S = EnvironmentOptionsStatus;
    struct Case {
        const char* text;
        S status;
        std::string expected; // the words, or the refused word
    } cases[] = {
        {"-Dfrom.env=1", S::Ok, "[-Dfrom.env=1]"},
        {"  -Xmx64m\t-Da=1\n-Db=2\r\n", S::Ok, "[-Xmx64m][-Da=1][-Db=2]"},
        {"", S::Ok, ""},
        {" \t ", S::Ok, ""},
        {"-Dx=\"a b\"'c d'", S::Ok, "[-Dx=a bc d]"},
        {"'-Dq=it''s \"x\"'", S::Ok, "[-Dq=its \"x\"]"},
        {"\"\" -Da=1", S::MainClass, ""}, // java too takes an empty word for a main class
        {"--add-opens java.base/java.lang=ALL-UNNAMED -Da=1", S::Ok, "[--add-opens=java.base/java.lang=ALL-UNNAMED][-Da=1]"},
        {"-p mods --add-modules=m", S::Ok, "[--module-path=mods][--add-modules=m]"},
        {"--enable-native-access ALL-UNNAMED", S::Ok, "[--enable-native-access=ALL-UNNAMED]"},
        {"-cp x.jar -Da=1 --class-path y --class-path=z -classpath 'w v'", S::Ok, "[-Da=1]"},
        {"'-Da=b c", S::UnmatchedQuote, ""},
        {"-Da=1 -Db=\"", S::UnmatchedQuote, ""},
        {"--add-opens 'x", S::UnmatchedQuote, ""},
        {"-Da=1 Main", S::MainClass, "Main"},
        {"-jar app.jar", S::NotAllowed, "-jar"},
        {"-version", S::NotAllowed, "-version"},
        {"--module=m/a.B", S::NotAllowed, "--module=m/a.B"},
        {"-m m/a.B", S::NotAllowed, "-m"},
        {"--help", S::NotAllowed, "--help"},
        {"@options.txt", S::ArgumentFile, "@options.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ArgumentList words;
        words.count = 1;
        words.slots = static_cast<char**>(std::calloc(1, sizeof(char*)));
        words.slots[0] = copyText("-Dbefore=1");
        HeapText refused;
        EXPECT_EQ(appendEnvironmentOptions(c.text, words, &refused), c.status);
        if (c.status == S::Ok) {
            EXPECT_EQ(joinedWords(words), "[-Dbefore=1]" + c.expected);
        } else {
            EXPECT_EQ(joinedWords(words), "[-Dbefore=1]"); // nothing half-added
            EXPECT_EQ(refused ? std::string(refused.get()) : std::string(), c.expected);
        }
    }
}

TEST(EnvironmentOptions, TheLauncherOptionsGoBeforeTheConfiguredOnesSoTheConfigWins) {
    ArgumentList words = splitArguments("-Dmode=config -cp app.jar", false);
    ArgumentList front;
    appendManifestOptions(17, {"java.base/java.lang", "", false}, front);
    HeapText refused;
    ASSERT_EQ(appendEnvironmentOptions("-Dmode=env", front, &refused), EnvironmentOptionsStatus::Ok);
    prependArguments(words, front);
    EXPECT_EQ(joinedWords(words), "[--add-opens=java.base/java.lang=ALL-UNNAMED][-Dmode=env][-Dmode=config][-cp][app.jar]");
    EXPECT_EQ(front.count, 0);
}

} // namespace
} // namespace korvane
