#include "pack/jar_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/settings_table.h"

namespace korvane::pack {
namespace {

std::string describe(const std::optional<std::vector<ManifestAttribute>>& attributes, const std::string& problem) {
    if (!attributes) return "error: " + problem;
    std::string out;
    for (const ManifestAttribute& a : *attributes) out += "[" + a.name + "=" + a.value + "]";
    return out;
}

TEST(JarManifest, ParsesTheMainSection) {
    const std::string longValue(100, 'x');
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    } cases[] = {
        {"LF", "Manifest-Version: 1.0\nMain-Class: a.B\n", "[Manifest-Version=1.0][Main-Class=a.B]"},
        {"CR LF", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n", "[Manifest-Version=1.0][Main-Class=a.B]"},
        {"CR", "Manifest-Version: 1.0\rMain-Class: a.B\r", "[Manifest-Version=1.0][Main-Class=a.B]"},
        {"a 72-byte line continued",
         "Add-Opens: java.base/java.lang java.base/java.util java.base/java.io jav\r\n a.desktop/sun.awt\r\n",
         "[Add-Opens=java.base/java.lang java.base/java.util java.base/java.io java.desktop/sun.awt]"},
        {"continued twice", "A: " + longValue.substr(0, 69) + "\n " + longValue.substr(69, 20) + "\n " + longValue.substr(89) + "\n",
         "[A=" + longValue + "]"},
        {"a continuation keeps its spaces after the first", "A: one\n  two\n", "[A=one two]"},
        {"only the main section", "A: 1\n\nName: a/B.class\nA: 2\n", "[A=1]"},
        {"a last line without its end is ignored", "A: 1\nMain-Class: a.B", "[A=1]"},
        {"an empty value", "A: \n", "[A=]"},
        {"a byte-order mark", "\xEF\xBB\xBF" "A: 1\n", "[A=1]"},
        {"empty", "", ""},
        {"no space after the colon", "A:1\n", "error: line 1 of META-INF/MANIFEST.MF is not a \"Name: value\" header"},
        {"no colon", "A: 1\nnonsense\n", "error: line 2 of META-INF/MANIFEST.MF is not a \"Name: value\" header"},
        {"a name with a dot", "A.B: 1\n",
         "error: line 1 of META-INF/MANIFEST.MF has a header name with a character other than letters, digits, - and _"},
        {"a continuation first", " A: 1\n", "error: line 1 of META-INF/MANIFEST.MF continues a header, but none comes before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string problem;
        EXPECT_EQ(describe(parseManifest(c.text, &problem), problem), c.expected);
    }
}

TEST(JarManifest, NamesCompareWithoutCaseAndTheLastOfTwoCounts) {
    std::string problem;
    const auto attributes = parseManifest("main-class: a.B\nMAIN-CLASS: c.D\n", &problem);
    ASSERT_TRUE(attributes) << problem;
    const std::string* value = findAttribute(*attributes, "Main-Class");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "c.D");
    EXPECT_EQ(findAttribute(*attributes, "Add-Opens"), nullptr);
}

TEST(JarManifest, ReadsTheManifestOfRealJars) {
    for (const char* name : {"deflated.jar", "stored.jar", "nomanifest.jar"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(KORVANE_PACK_TESTDATA) + "/" + name, std::ios::binary);
        const std::vector<std::uint8_t> jar(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(jar.empty());
        std::string problem;
        const auto attributes = readJarManifest(jar.data(), jar.size(), &problem);
        ASSERT_TRUE(attributes) << problem;
        if (std::string(name) == "nomanifest.jar") {
            EXPECT_TRUE(attributes->empty());
            continue;
        }
        ASSERT_TRUE(findAttribute(*attributes, "Main-Class"));
        EXPECT_EQ(*findAttribute(*attributes, "Main-Class"), "app.Main");
        ASSERT_TRUE(findAttribute(*attributes, "Add-Opens"));
        EXPECT_EQ(*findAttribute(*attributes, "Add-Opens"),
                  "java.base/java.lang java.base/java.util java.base/java.io java.desktop/sun.awt java.base/sun.nio.ch");
    }
}

std::string settingsOf(const std::string& manifest) {
    std::string problem;
    const auto attributes = parseManifest(manifest, &problem);
    if (!attributes) return "error: " + problem;
    const auto taken = manifestSettings(*attributes, &problem);
    if (!taken) return "error: " + problem;
    std::string out;
    for (std::size_t i = 0; i < taken->settings.size(); ++i) {
        out += "[" + taken->attributes[i] + " " + std::to_string(taken->settings[i].first) + "=" + taken->settings[i].second + "]";
    }
    for (const std::string& warning : taken->warnings) out += "{" + warning.substr(0, warning.find(" is not")) + "}";
    return out;
}

TEST(JarManifest, AttributesBecomeSettingsOrWarnings) {
    const std::string opens = std::to_string(id_addOpens), exports = std::to_string(id_addExports),
                      main = std::to_string(id_mainClass), native = std::to_string(id_enableNativeAccess);
    struct Case {
        const char* label;
        const char* manifest;
        std::string expected;
    } cases[] = {
        {"the three of a modern application",
         "Main-Class: app.Main\nAdd-Opens: java.base/java.lang\nEnable-Native-Access: ALL-UNNAMED\n",
         "[Main-Class " + main + "=app.Main][Add-Opens " + opens + "=java.base/java.lang][Enable-Native-Access " + native + "=1]"},
        {"lists split on runs of blanks", "Add-Exports:  java.base/sun.nio.ch   jdk.unsupported/sun.misc \n",
         "[Add-Exports " + exports + "=java.base/sun.nio.ch;jdk.unsupported/sun.misc]"},
        {"an empty list gives nothing", "Add-Opens: \n", ""},
        {"other attributes give nothing", "Manifest-Version: 1.0\nCreated-By: 17\n", ""},
        {"a bad list item", "Add-Opens: java.base\n",
         "error: the main jar's manifest: Add-Opens item \"java.base\" is not of the form module/package"},
        {"a list item with a target", "Add-Opens: java.base/java.lang=ALL-UNNAMED\n",
         "error: the main jar's manifest: Add-Opens item \"java.base/java.lang=ALL-UNNAMED\" is not of the form module/package"},
        {"a bad main class", "Main-Class: app/Main\n", "error: the main jar's manifest: Main-Class \"app/Main\" is not a Java class name"},
        {"native access for a module", "Enable-Native-Access: my.module\n",
         "error: the main jar's manifest: Enable-Native-Access is \"my.module\"; the only value allowed is ALL-UNNAMED"},
        {"the two the launcher cannot honour", "Launcher-Agent-Class: app.Agent\nSplashScreen-Image: splash.png\n",
         "{the main jar's manifest: Launcher-Agent-Class app.Agent}{the main jar's manifest: SplashScreen-Image splash.png}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(settingsOf(c.manifest), c.expected);
    }
}

} // namespace
} // namespace korvane::pack
