#include "pack/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/settings_table.h"
#include "base/supported_windows.h"
#include "pack/render_testing.h"

using namespace korvane;
using namespace korvane::pack;

namespace {

struct Row {
    const char* label;
    std::string input;
    std::string text; // as inspect shows it
    std::string json; // as inspect --json writes it
};

const Row rows[] = {
    {"plain", "com.example.Main", "com.example.Main", "\"com.example.Main\""},
    {"empty", "", "", "\"\""},
    {"backslashes of a path stay", "%APPDATA%\\app", "%APPDATA%\\app", "\"%APPDATA%\\\\app\""},
    {"quotes", "say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"UTF-8 letters", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
     "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\""},
    {"screen cleared", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\"\\u001b[2J\\u001b[H\""},
    {"window title set", "\x1b]0;root\x07", "\\x1b]0;root\\x07", "\"\\u001b]0;root\\u0007\""},
    {"a line forged", "x\nSettings:\n", "x\\nSettings:\\n", "\"x\\nSettings:\\n\""},
    {"a line overwritten", "good\rbad", "good\\rbad", "\"good\\rbad\""},
    {"tab", "a\tb", "a\\tb", "\"a\\tb\""},
    {"NUL", std::string("a\0b", 3), "a\\x00b", "\"a\\u0000b\""},
    {"backspace and DEL", "ab\x08\x7f", "ab\\x08\\x7f", "\"ab\\u0008\\u007f\""},
    {"C1 CSI as UTF-8", "\xc2\x9b" "31m", "\\u009b31m", "\"\\u009b31m\""},
    {"C1 CSI as a lone byte", "\x9b" "2J", "\\x9b2J", "\"\\ufffd2J\""},
    {"Latin-1, not UTF-8", "caf\xe9", "caf\\xe9", "\"caf\\ufffd\""},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\ufffd\\ufffd\""},
    {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    {"sequence cut short", "a\xe2\x82", "a\\xe2\\x82", "\"a\\ufffd\\ufffd\""},
    {"right-to-left override", "abc\xe2\x80\xaegpj.exe", "abc\\u202egpj.exe", "\"abc\\u202egpj.exe\""},
    {"Unicode line separator", "a\xe2\x80\xa8" "b", "a\\u2028b", "\"a\\u2028b\""},
};

} // namespace

TEST(Render, TextsReadFromAFileAreEscapedForTheTerminalAndForJson) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(shownText(row.input), row.text);
        EXPECT_EQ(jsonString(row.input), row.json);
        std::string problem;
        EXPECT_TRUE(isTerminalSafe(shownText(row.input), &problem)) << problem;
        EXPECT_TRUE(isStrictJson(jsonString(row.input), &problem)) << problem;
    }
}

TEST(Render, AManifestKeepsItsLinesButNoOtherControl) {
    const struct {
        const char* label;
        std::string input, shown;
    } manifestRows[] = {
        {"lines and tabs", "<a>\n\t<b/>\r\n</a>\n", "<a>\n\t<b/>\r\n</a>\n"},
        {"a lone carriage return", "<a/>\r<forged/>", "<a/>\\r<forged/>"},
        {"an escape sequence", "<a>\x1b[1A\x1b[2K</a>", "<a>\\x1b[1A\\x1b[2K</a>"},
        {"not UTF-8", "<a>\xff</a>", "<a>\\xff</a>"},
    };
    for (const auto& row : manifestRows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(shownText(row.input, true), row.shown);
    }
}

// Every text inspect takes from a launcher, hostile at once: the text form keeps its lines and
// shows nothing a terminal acts on; the JSON form stays strict JSON.
TEST(Render, NoFieldOfALauncherReachesTheOutputUnescaped) {
    const std::string hostile = "\x1b[2J\nArchives: none\r\xc2\x9b\x9b\xff\xe2\x80\xae\"\\";
    const auto contentsWith = [](const std::string& text) {
        LauncherContents c;
        c.machine = text; // ours today, but the renderer trusts no field of the record
        for (const SettingInfo& info : settingTable) c.settings.emplace_back(info.id, text);
        c.archives.push_back({text, 10, 0});
        c.archiveProblem = text;
        c.mainJar = text;
        c.fromManifest.push_back({text, text, text, false});
        c.version.emplace_back(text, text);
        c.manifest = ManifestFacts{text, text, text, text};
        c.runtime = RuntimeContents{text, text, text, text + " " + text, 3, 1000, 5000, text, ""};
        return c;
    };
    const LauncherContents plain = contentsWith("plain");
    const LauncherContents crafted = contentsWith(hostile);
    const std::string text = renderText(crafted);
    std::string problem;
    EXPECT_TRUE(isTerminalSafe(text, &problem)) << problem;
    const std::string plainText = renderText(plain);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(plainText.begin(), plainText.end(), '\n'));
    EXPECT_NE(text.find(shownText(hostile)), std::string::npos);
    const std::string json = renderJson(crafted);
    EXPECT_TRUE(isStrictJson(json, &problem)) << problem << "\n" << json;
    EXPECT_NE(json.find(jsonString(hostile)), std::string::npos);
}

// The oldest Windows is a fact of every launcher, whatever it carries: the text form says it on
// the line after the header, the JSON form as one object.
TEST(Render, BothFormsNameTheOldestWindows) {
    const std::string line =
        std::string("Runs on ") + oldestWindowsClient + " or " + oldestWindowsServer + " and later";
    const std::string object = std::string("\"minimumWindows\": {\"version\": \"") + oldestWindowsVersionText +
                               "\", \"client\": \"" + oldestWindowsClient + "\", \"server\": \"" +
                               oldestWindowsServer + "\"}";
    EXPECT_EQ(std::to_string(oldestWindowsVersion >> 8) + "." + std::to_string(oldestWindowsVersion & 0xFF),
              oldestWindowsVersionText);
    const struct {
        const char* label;
        bool console, signature;
    } kinds[] = {{"windowed", false, false}, {"console", true, false}, {"signed", false, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.label);
        LauncherContents c;
        c.machine = "x64";
        c.consoleProgram = kind.console;
        c.signature = kind.signature;
        const std::string text = renderText(c);
        const std::size_t firstEnd = text.find('\n');
        ASSERT_NE(firstEnd, std::string::npos);
        EXPECT_EQ(text.substr(firstEnd + 1, line.size() + 1), line + "\n");
        const std::string json = renderJson(c);
        std::string problem;
        EXPECT_TRUE(isStrictJson(json, &problem)) << problem;
        EXPECT_NE(json.find(object), std::string::npos) << json;
    }
}

// A carried runtime as inspect shows it: what its release file said, its size packed and unpacked,
// the digest its folder is named by; a damaged one only says so.
TEST(Render, ARuntimeShowsItsReleaseFactsSizesAndDigest) {
    const std::string digest(64, 'a');
    const struct {
        const char* label;
        std::optional<RuntimeContents> runtime;
        std::vector<std::string> textParts, jsonParts;
    } runtimeRows[] = {
        {"none", std::nullopt, {"\nRuntime: none (the launcher searches for one)\n"}, {"\"runtime\": null,"}},
        {"a runtime",
         RuntimeContents{"x64", "21.0.8", "Eclipse Adoptium", "java.base java.logging", 512, 31000000, 92000000, digest, ""},
         {"\nRuntime: Java 21.0.8 for x64\n", "  vendor: Eclipse Adoptium\n", "  modules: java.base java.logging\n",
          "  files: 512\n", "  packed: 31000000 bytes (31.0 MB)\n", "  unpacked: 92000000 bytes (92.0 MB)\n",
          "  digest: " + digest + "\n"},
         {"\"runtime\": {\"javaVersion\": \"21.0.8\", \"vendor\": \"Eclipse Adoptium\", \"machine\": \"x64\", "
          "\"modules\": [\"java.base\", \"java.logging\"], \"files\": 512, \"packedSize\": 31000000, "
          "\"unpackedSize\": 92000000, \"digest\": \"" + digest + "\"},"}},
        {"no vendor or modules named", RuntimeContents{"x86", "17", "", "", 1, 10, 20, digest, ""},
         {"  vendor: (not named)\n", "  modules: (not named)\n", "  packed: 10 bytes\n", "  unpacked: 20 bytes\n"},
         {"\"vendor\": \"\"", "\"modules\": []"}},
        {"damaged", RuntimeContents{"", "", "", "", 0, 77, 0, "", "it is not a runtime image"},
         {"\nRuntime: damaged\n  warning: it is not a runtime image\n"},
         {"\"runtime\": {\"problem\": \"it is not a runtime image\", \"packedSize\": 77},"}},
    };
    for (const auto& row : runtimeRows) {
        SCOPED_TRACE(row.label);
        LauncherContents c;
        c.machine = "x64";
        c.runtime = row.runtime;
        const std::string text = renderText(c), json = renderJson(c);
        for (const std::string& part : row.textParts) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : row.jsonParts) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
        std::string problem;
        EXPECT_TRUE(isStrictJson(json, &problem)) << problem;
    }
}

TEST(Render, TheJsonCheckerRefusesWhatIsNotStrictJson) {
    const struct {
        const char* label;
        std::string json;
        bool valid;
    } checks[] = {
        {"object", "{\"a\": [1, -2.5e3, true, false, null, \"\\u00e9\\ud83d\\ude00\"]}\n", true},
        {"raw control", "\"a\x01\"", false},
        {"raw line feed", "\"a\nb\"", false},
        {"not UTF-8", "\"\xff\"", false},
        {"lone surrogate", "\"\\ud800\"", false},
        {"unknown escape", "\"\\x41\"", false},
        {"trailing comma", "[1,]", false},
        {"leading zero", "01", false},
        {"two values", "1 2", false},
        {"unfinished", "{\"a\": ", false},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.label);
        std::string problem;
        EXPECT_EQ(isStrictJson(check.json, &problem), check.valid) << problem;
    }
}
