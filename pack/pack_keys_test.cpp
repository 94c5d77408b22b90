// korvane-pack's own keys: the README's table of them and the Maven plugin's list of every config
// key are made from the tables, and each key takes the kind of value that list gives it.
// KORVANE_UPDATE_README=1 writes both texts first.
#include "pack/pack_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/settings_table.h"
#include "pack/config.h"
#include "tests/support/generated_text.h"

using namespace korvane;
using namespace korvane::pack;

namespace {

const std::string keyListPath =
    std::string(KORVANE_SOURCE_DIR) + "/maven-plugin/src/test/resources/io/korvane/maven/config-keys.txt";
constexpr char beginMarker[] = "<!-- korvane-pack keys: made from pack/pack_keys.h, checked by pack_test -->\n";
constexpr char endMarker[] = "<!-- end of korvane-pack keys -->\n";

// As the key list names them; ConfigKeysTest maps each to a Java type.
const char* kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Integer: return "integer";
    case ValueKind::String: return "string";
    case ValueKind::Strings: return "strings";
    case ValueKind::Integers: return "integers";
    case ValueKind::Path: return "path";
    case ValueKind::Paths: return "paths";
    }
    return "?";
}

const char* typeText(PackKeyType type) {
    switch (type) {
    case PackKeyType::JarList: return "array of jar paths";
    case PackKeyType::File: return "file path";
    case PackKeyType::Flag: return "boolean";
    case PackKeyType::Text: return "string";
    case PackKeyType::ExecutionLevel: return "execution level";
    case PackKeyType::Runtime: return "runtime folder or .zip";
    case PackKeyType::ModuleList: return "array of module names";
    }
    return "?";
}

std::string renderReadmeTable() {
    std::ostringstream out;
    out << beginMarker << "| key | type | typical value | meaning |\n|---|---|---|---|\n";
    for (const PackKeyInfo& key : packKeyTable) {
        out << "| " << key.name << " | " << typeText(key.type) << " | " << key.defaultText << " | " << key.meaning
            << " |\n";
    }
    out << endMarker;
    return out.str();
}

std::string renderKeyList() {
    std::ostringstream out;
    out << "# Every key of a korvane-pack config and the value it takes: the launcher's settings\n"
           "# (base/settings_table.h), then korvane-pack's own keys (pack/pack_keys.h). Made by pack_test, which\n"
           "# fails while this file differs (KORVANE_UPDATE_README=1 build/host/pack/pack_test writes it);\n"
           "# ConfigKeysTest checks the plugin's parameters against it.\n";
    for (const SettingInfo& info : settingTable) out << info.field << ' ' << kindName(valueKind(info)) << '\n';
    for (const PackKeyInfo& key : packKeyTable) out << key.name << ' ' << kindName(valueKind(key)) << '\n';
    return out.str();
}

std::string tomlString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A value of the kind a key takes, one its reader accepts.
std::string sampleValue(ValueKind kind, const char* defaultText, bool classNameOrVersion, bool executionLevel,
                        bool moduleNames = false) {
    if (moduleNames) return "[\"java.sql\", \"jdk.crypto.ec\"]";
    switch (kind) {
    case ValueKind::Boolean: return "true";
    case ValueKind::Integer: return defaultText[0] ? defaultText : "1"; // empty: off until a number is given
    case ValueKind::Integers: return "[60, 300]";
    case ValueKind::Strings: return "[\"java.base/java.lang\", \"java.base/java.io\"]";
    case ValueKind::Path: return "\"art/file.bin\"";
    case ValueKind::Paths: return "[\"app.jar\", \"lib/util.jar\"]";
    case ValueKind::String: break;
    }
    if (executionLevel) return "\"highestAvailable\"";
    if (classNameOrVersion) return "\"17\"";
    return tomlString(defaultText[0] ? defaultText : "1.2.3.4");
}

struct KeyRow {
    std::string name;
    ValueKind kind;
    std::string sample;
};

std::vector<KeyRow> everyKey() {
    std::vector<KeyRow> rows;
    for (const SettingInfo& info : settingTable) {
        const ValueKind kind = valueKind(info);
        std::string sample = sampleValue(kind, info.defaultText, info.type == SettingType::Hex, false);
        if (info.type == SettingType::Scrambled) sample = "\"com.example.Main\"";
        rows.push_back({info.field, kind, sample});
    }
    for (const PackKeyInfo& key : packKeyTable) {
        const ValueKind kind = valueKind(key);
        rows.push_back(
            {key.name, kind,
             sampleValue(kind, key.defaultText, false, key.type == PackKeyType::ExecutionLevel,
                         key.type == PackKeyType::ModuleList)});
    }
    return rows;
}

} // namespace

TEST(PackKeys, ReadmeShowsEveryRowAsTheTableHasIt) {
    expectReadmeSection(beginMarker, endMarker, renderReadmeTable(), "build/host/pack/pack_test");
}

TEST(PackKeys, MavenPluginKeyListNamesEveryKeyWithItsKindOfValue) {
    const std::string expected = renderKeyList();
    if (updatingGeneratedText()) std::ofstream(keyListPath, std::ios::binary) << expected;
    EXPECT_EQ(readWholeFile(keyListPath), expected)
        << "run KORVANE_UPDATE_README=1 build/host/pack/pack_test to write " << keyListPath
        << ", then give the Maven plugin's LauncherSettings a parameter for each new key";
}

TEST(PackKeys, RowsAreWellFormed) {
    std::set<std::string> names;
    for (const SettingInfo& info : settingTable) names.insert(info.field);
    for (const PackKeyInfo& key : packKeyTable) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(names.insert(key.name).second) << "a key of its own, no setting's name";
        EXPECT_GT(std::string(key.meaning).size(), 0u);
        if (key.type == PackKeyType::Flag) {
            EXPECT_TRUE(std::string(key.defaultText) == "true" || std::string(key.defaultText) == "false");
        } else {
            EXPECT_EQ(std::string(key.defaultText), "") << "left out, the key changes nothing";
        }
    }
}

// The list tells the plugin which Java type each parameter has: every key must take a value of the
// kind listed for it and refuse a value of another kind.
TEST(PackKeys, EveryKeyTakesTheKindOfValueTheListGivesIt) {
    for (const KeyRow& row : everyKey()) {
        SCOPED_TRACE(row.name + " (" + kindName(row.kind) + ")");
        std::string error;
        EXPECT_TRUE(readConfigText(row.name + " = " + row.sample + "\n", "app.toml", &error))
            << row.sample << ": " << error;
        const std::string other = row.kind == ValueKind::Boolean ? "\"yes\"" : "true";
        EXPECT_FALSE(readConfigText(row.name + " = " + other + "\n", "app.toml", &error)) << other;
        EXPECT_NE(error.find(row.name + " (line 1): "), std::string::npos) << error;
    }
}

// Each key left out keeps its typical value: nothing carried, nothing changed in the template.
TEST(PackKeys, LeftOutTheyKeepTheirTypicalValues) {
    std::string error;
    const auto config = readConfigText("mainClass = \"com.example.Main\"\n", "app.toml", &error);
    ASSERT_TRUE(config) << error;
    EXPECT_TRUE(config->archives.empty());
    EXPECT_FALSE(config->splashBitmap);
    EXPECT_FALSE(config->icon);
    EXPECT_EQ(config->allowRawArchives,
              std::string(packKeyTable[static_cast<int>(PackKey::allowRawArchives)].defaultText) == "true");
    EXPECT_EQ(config->executionLevel, "");
    EXPECT_FALSE(config->version.any());
    EXPECT_FALSE(config->runtime);
    EXPECT_TRUE(config->runtimeAddModules.empty());
}
