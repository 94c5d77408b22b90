#include "archives/archive_names.h"

#include <gtest/gtest.h>

#include <string>

#include "archives/archive_format.h"

using namespace korvane;

TEST(ArchiveNames, WindowsDevicesLauncherFilesAndNamesWindowsChangesAreRefused) {
    struct Row {
        std::string name;
        const char* problem; // a word of the reason, or nullptr: accepted
    } rows[] = {
        {"app.jar", nullptr},
        {"app-1.0 final.jar", nullptr},
        {"gr\xc3\xbc\xc3\x9f.jar", nullptr},
        {".hidden.jar", nullptr},
        {"...jar", nullptr},
        {"console.jar", nullptr},
        {"nullable.jar", nullptr},
        {"com10.jar", nullptr},
        {"lpt.jar", nullptr},
        {"auxiliary", nullptr},
        {"com\xc2\xb4.jar", nullptr},  // ´ is not a superscript digit
        {"korvane.lock.jar", nullptr},
        {"cds.jar", nullptr},
        {"deadbeef.jar", nullptr},
        {"deadbee", nullptr},
        {"deadbeefa", nullptr},
        {"deadbeeg", nullptr},
        {"CON", "device"},
        {"nul.jar", "device"},
        {"Com1.tar.gz", "device"},
        {"LPT9.jar", "device"},
        {"com0.jar", "device"},
        {"lpt0", "device"},
        {"aux.", "device"},
        {"prn ", "device"},
        {"con .jar", "device"},
        {"nul  ..jar", "device"},
        {"COM\xc2\xb9.jar", "device"},
        {"lpt\xc2\xb2", "device"},
        {"lpt\xc2\xb3.zip", "device"},
        {"CONIN$", "device"},
        {"conout$.jar", "device"},
        {"korvane.lock", "lock file"},
        {"KORVANE.LOCK", "lock file"},
        {"korvane.lock. .", "lock file"},
        {"korvane.record", "record of the extracted jars"},
        {"Korvane.Record.new", "record of the extracted jars"},
        {"cds", "class archive folder"},
        {"CDS ", "class archive folder"},
        {"0123abcd", "hex digits"},
        {"DEADBEEF", "hex digits"},
        {"deadbeef.", "hex digits"},
        {"app.jar.", "dot or a space"},
        {"app.jar ", "dot or a space"},
        {"app. .", "dot or a space"},
        {"", "not a file name"},
        {".", "not a file name"},
        {"..", "not a file name"},
        {"a:b.jar", "character"},
        {"a?.jar", "character"},
        {"a*.jar", "character"},
        {"a|b.jar", "character"},
        {"a\"b.jar", "character"},
        {"a<b>.jar", "character"},
        {"a/b.jar", "character"},
        {"a\\b.jar", "character"},
        {"tab\t.jar", "character"},
        {"esc\x1b[2J.jar", "character"},
        {std::string("nul\0.jar", 8), "character"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.name + "\"");
        const char* problem = archiveNameProblem(row.name);
        if (!row.problem) {
            EXPECT_EQ(problem, nullptr) << problem;
        } else {
            ASSERT_NE(problem, nullptr);
            EXPECT_NE(std::string(problem).find(row.problem), std::string::npos) << problem;
        }
    }
}

TEST(ArchiveNames, TheResourceBuilderRefusesWhatTheRuleRefuses) {
    for (const char* name : {"nul.jar", "korvane.lock", "0badf00d", "app.jar."}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(buildArchiveResource({{"app.jar", 0, {1}}, {name, 0, {2}}}, out, &error));
        EXPECT_NE(error.find(std::string("\"") + name + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(archiveNameProblem(name)), std::string::npos) << error;
    }
}
