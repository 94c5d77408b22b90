// `korvane-pack modules`: which jdeps runs, with which words, how its answer becomes the list jlink
// takes, and the command line korvane-pack.exe starts it with.
#include "pack/module_deps.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "pack/platform.h"
#include "pack/windows_command_line.h"

using namespace korvane;
using namespace korvane::pack;
namespace fs = std::filesystem;

namespace {

class Jdeps : public ::testing::Test {
protected:
    fs::path scratch = fs::temp_directory_path() / ("korvane-jdeps-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(scratch); }
    void TearDown() override { fs::remove_all(scratch); }

    fs::path jdepsIn(const std::string& folder) {
        const fs::path file = scratch / folder / "jdeps";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n";
        return file;
    }
};

} // namespace

TEST_F(Jdeps, FoundInJavaHomeFirstThenOnPath) {
    const fs::path home = jdepsIn("jdk/bin"), onPath = jdepsIn("tools");
    fs::create_directories(scratch / "jre" / "bin");
    const std::string path = "relative:" + (scratch / "empty").string() + "::" + (scratch / "tools").string();
    const std::string jdk = (scratch / "jdk").string(), jre = (scratch / "jre").string(),
                      empty = (scratch / "empty").string();
    struct Row {
        const char* label;
        const char* javaHome;
        const char* pathList;
        std::optional<fs::path> found;
    } rows[] = {
        {"JAVA_HOME's", jdk.c_str(), path.c_str(), home},
        {"a JAVA_HOME without jdeps: PATH's", jre.c_str(), path.c_str(), onPath},
        {"no JAVA_HOME: PATH's", nullptr, path.c_str(), onPath},
        {"an empty JAVA_HOME: PATH's", "", path.c_str(), onPath},
        {"nowhere", jre.c_str(), empty.c_str(), std::nullopt},
        {"no PATH either", nullptr, nullptr, std::nullopt},
        {"not from a relative PATH entry", nullptr, "tools", std::nullopt},
    };
    const fs::path before = fs::current_path();
    fs::current_path(scratch); // "tools" would name the folder jdeps is in, were relative entries taken
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(findJdeps(row.javaHome, row.pathList), row.found);
    }
    fs::current_path(before);
}

TEST(JdepsArguments, ReadTheJarsAsTheOldestAcceptedReleaseRunsThem) {
    struct Row {
        const char* minimum;
        const char* release;
    } rows[] = {{"0x00010005", "9"}, {"1.8", "9"}, {"9", "9"}, {"17", "17"}, {"0x00010015", "21"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minimum);
        Config config = defaultConfig();
        std::string error;
        ASSERT_TRUE(setSettingText(config, "minJavaVersion", row.minimum, &error)) << error;
        config.archives = {"/app/app.jar", "/app/lib/util.jar"};
        EXPECT_EQ(jdepsArguments(config), (std::vector<std::string>{"--print-module-deps", "--ignore-missing-deps",
                                                                    "--multi-release", row.release, "/app/app.jar",
                                                                    "/app/lib/util.jar"}));
    }
}

TEST(ModuleList, JdepsAnswerAndTheConfigsModulesSortedOnce) {
    struct Row {
        const char* label;
        std::string output;
        std::vector<std::string> added;
        std::optional<std::string> line;
    } rows[] = {
        {"one module", "java.base\n", {}, "java.base"},
        {"several, with additions", "java.sql,java.base,java.logging\n", {"jdk.crypto.ec", "java.sql"},
         "java.base,java.logging,java.sql,jdk.crypto.ec"},
        {"the last line counts", "Warning: split package\r\njava.desktop,java.base\r\n\r\n", {}, "java.base,java.desktop"},
        {"nothing printed: java.base, which every module needs", "", {"java.naming"}, "java.base,java.naming"},
        {"not a list of modules", "Error: app.jar is not a jar\n", {}, std::nullopt},
        {"an empty item", "java.base,,java.sql\n", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string error;
        EXPECT_EQ(moduleList(row.output, row.added, &error), row.line);
        if (!row.line) EXPECT_NE(error.find("jdeps printed \""), std::string::npos) << error;
    }
}

TEST(RunProgram, GivesTheOutputAndTheExitCode) {
    std::string output, error;
    int exitCode = -1;
    ASSERT_TRUE(runProgram("/bin/sh", {"-c", "printf 'java.base\\n'; printf 'to stderr\\n' >&2; exit 3"}, &output,
                           &exitCode, &error))
        << error;
    EXPECT_EQ(output, "java.base\n");
    EXPECT_EQ(exitCode, 3);
    output.clear();
    EXPECT_FALSE(runProgram("/nonexistent/jdeps", {}, &output, &exitCode, &error));
    EXPECT_NE(error.find("cannot run \"/nonexistent/jdeps\""), std::string::npos) << error;
}

// What a Microsoft C runtime's argument splitting would give back for each line.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTheirBackslashes) {
    struct Row {
        std::vector<std::string> words;
        std::string line;
    } rows[] = {
        {{"C:\\jdk\\bin\\jdeps.exe", "--multi-release", "17"}, "C:\\jdk\\bin\\jdeps.exe --multi-release 17"},
        {{"C:\\Program Files\\jdk\\bin\\jdeps.exe"}, "\"C:\\Program Files\\jdk\\bin\\jdeps.exe\""},
        {{"a", ""}, "a \"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"C:\\my jars\\"}, "\"C:\\my jars\\\\\""},
        {{"a\\\\\"b c"}, "\"a\\\\\\\\\\\"b c\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"C:\\a\\b.jar"}, "C:\\a\\b.jar"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(windowsCommandLine(row.words), row.line);
    }
}
