// The README's settings table is made from the settings table: this test renders it and compares
// it with the README. KORVANE_UPDATE_README=1 writes the rendering into the README first.
#include "base/settings_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/generated_text.h"

namespace korvane {
namespace {

constexpr char beginMarker[] = "<!-- settings table: made from base/settings_table.h, checked by base_test -->\n";
constexpr char endMarker[] = "<!-- end of settings table -->\n";

std::string typeText(const SettingInfo& info) {
    switch (info.type) {
    case SettingType::Flag: return "boolean";
    case SettingType::Integer: return "integer";
    case SettingType::Hex: return "Java version";
    case SettingType::Scrambled: return "class name";
    case SettingType::Message: return "message";
    case SettingType::MessageArg: return "message with %s";
    case SettingType::Text: break;
    }
    return info.isList() ? "string or array" : "string";
}

std::string typicalText(const SettingInfo& info) {
    if (info.type == SettingType::Flag) return info.defaultText[0] == '0' ? "false" : "true";
    return info.defaultText;
}

std::string renderTable() {
    std::ostringstream out;
    out << beginMarker << "| ID | key | type | typical value | range | meaning |\n|---|---|---|---|---|---|\n";
    for (const SettingInfo& info : settingTable) {
        out << "| " << info.id << " | " << info.field << " | " << typeText(info) << " | " << typicalText(info) << " | ";
        if (info.hasRange()) out << info.lowest << " to " << info.highest;
        out << " | " << info.meaning << " |\n";
    }
    out << endMarker;
    return out.str();
}

TEST(SettingsTable, ReadmeShowsEveryRowAsTheTableHasIt) {
    expectReadmeSection(beginMarker, endMarker, renderTable(), "build/host/base/base_test");
}

TEST(SettingsTable, RowsAreWellFormed) {
    std::set<unsigned> ids;
    for (const SettingInfo& info : settingTable) {
        SCOPED_TRACE(info.field);
        EXPECT_EQ(info.id % 16, 0u) << "each setting starts a block of 16 string IDs";
        EXPECT_TRUE(ids.insert(info.id).second);
        EXPECT_GT(std::string(info.meaning).size(), 0u);
        EXPECT_TRUE(!info.hasRange() || info.type == SettingType::Integer) << "only integers have a range";
        EXPECT_TRUE(!info.isList() || info.type == SettingType::Text) << "only texts are lists";
        EXPECT_LE(info.lowest, info.highest);
        // An empty default of a ranged integer reads as 0 outside the range: the setting is off.
        if (info.hasRange() && *info.defaultText) {
            EXPECT_TRUE(info.inRange(std::atoi(info.defaultText))) << "the default lies in the range";
        }
    }
}

TEST(SettingsTable, RangesBoundTheirIntegers) {
    const struct {
        SettingId id;
        long long value;
        bool accepted;
    } rows[] = {
        {id_extractionMode, 2, true},  {id_extractionMode, 3, false}, {id_priorityIndex, -1, false},
        {id_priorityIndex, 5, true},   {id_splashSeconds, 3600, true}, {id_splashSeconds, 3601, false},
        {id_stdoutMode, 0, true},      {id_stderrMode, 3, false},     {id_logFilesKept, 0, true},
        {id_logFilesKept, 99, true},   {id_logFilesKept, 100, false}, {id_logFilesKept, -1, false},
        {id_restartExitCode, 0, false}, {id_restartExitCode, -1, false}, {id_restartExitCode, 1, true},
        {id_restartExitCode, 2147483647, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(settingInfo(row.id).field + std::string(" = ") + std::to_string(row.value));
        EXPECT_EQ(settingInfo(row.id).inRange(row.value), row.accepted);
    }
}

} // namespace
} // namespace korvane
