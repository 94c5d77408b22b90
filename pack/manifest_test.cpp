#include "pack/manifest.h"

#include <gtest/gtest.h>

using namespace korvane::pack;

namespace {

// The shapes real manifests come in: ours (default namespaces, a comment, self-closing tags) and the
// JDK's (prefixed elements, explicit closing tags, no blanks between elements).
const char ours[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
  <!-- <dpiAware>false</dpiAware> in a comment says nothing -->
  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>
    <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings"> true/PM </dpiAware>
    <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor, system</dpiAwareness>
    <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
  </windowsSettings></application>
</assembly>
)";
const char jdk[] =
    R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">)"
    R"(<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>)"
    R"(<requestedExecutionLevel uiAccess='false' level='highestAvailable'></requestedExecutionLevel>)"
    R"(</requestedPrivileges></security></trustInfo><asmv3:application><asmv3:windowsSettings)"
    R"( xmlns:dpi1="http://schemas.microsoft.com/SMI/2005/WindowsSettings"><dpi1:dpiAware>true</dpi1:dpiAware>)"
    R"(</asmv3:windowsSettings></asmv3:application></assembly>)";
const char bare[] = R"(<assembly manifestVersion="1.0"><requestedExecutionLevelX level="asInvoker"/><dpiAware/></assembly>)";

} // namespace

TEST(Manifest, FactsAreReadWhateverThePrefixQuotingOrLayout) {
    struct Row {
        const char* label;
        const char* xml;
        ManifestFacts expected;
    } rows[] = {
        {"ours", ours, {"asInvoker", "true/PM", "PerMonitorV2, PerMonitor, system", "UTF-8"}},
        {"jdk", jdk, {"highestAvailable", "true", "", ""}},
        {"look-alike names and an empty element", bare, {"", "", "", ""}},
        {"not XML", "asInvoker dpiAware", {"", "", "", ""}},
        {"cut short", "<assembly><requestedExecutionLevel level=\"asInv", {"", "", "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const ManifestFacts facts = readManifestFacts(row.xml);
        EXPECT_EQ(facts.executionLevel, row.expected.executionLevel);
        EXPECT_EQ(facts.dpiAware, row.expected.dpiAware);
        EXPECT_EQ(facts.dpiAwareness, row.expected.dpiAwareness);
        EXPECT_EQ(facts.activeCodePage, row.expected.activeCodePage);
    }
}

TEST(Manifest, SettingTheExecutionLevelChangesOnlyThatAttribute) {
    for (const char* xml : {ours, jdk}) {
        for (const char* level : executionLevels) {
            SCOPED_TRACE(std::string(level) + " in " + xml);
            std::string error;
            const auto changed = withExecutionLevel(xml, level, &error);
            ASSERT_TRUE(changed) << error;
            EXPECT_EQ(readManifestFacts(*changed).executionLevel, level);
            const std::string before = readManifestFacts(xml).executionLevel;
            std::string restored = *changed;
            restored.replace(restored.find(level), std::string(level).size(), before);
            EXPECT_EQ(restored, xml);
        }
    }
}

TEST(Manifest, AManifestWithoutTheLevelIsRefused) {
    for (const char* xml : {bare, "", "<requestedExecutionLevel uiAccess=\"false\"/>"}) {
        SCOPED_TRACE(xml);
        std::string error;
        EXPECT_FALSE(withExecutionLevel(xml, "asInvoker", &error));
        EXPECT_EQ(error, "the template's manifest declares no requestedExecutionLevel level to set");
    }
}

TEST(Manifest, OnlyTheThreeLevelsWindowsKnows) {
    const std::pair<const char*, bool> rows[] = {{"asInvoker", true},      {"highestAvailable", true},
                                                 {"requireAdministrator", true}, {"AsInvoker", false},
                                                 {"", false},              {"asInvoker ", false}};
    for (const auto& [level, known] : rows) {
        SCOPED_TRACE(level);
        EXPECT_EQ(isExecutionLevel(level), known);
    }
}
