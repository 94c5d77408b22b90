// Class path assembly against real folders. Run under Wine by tests/e2e/options/test_class_path.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/text.h"
#include "options/class_path_win.h"
#include "runtime/runtime_discovery_win.h"
#include "tests/support/test_support_win.h"
#include "winbase/launch_state.h"

using namespace korvane;

namespace {

// Named so that the end-to-end tests can see that none is left behind.
class ScratchFolder : public wintest::ScratchFolder {
public:
    ScratchFolder() : wintest::ScratchFolder("kvjvm") {}
};

void setText(char*& field, const char* value) {
    std::free(field);
    field = value ? copyText(value) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Class path

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

class ClassPathTest : public testing::Test {
protected:
    void TearDown() override {
        for (const auto& name : variables_) SetEnvironmentVariableA(name.c_str(), nullptr);
        variables_.clear();
        foundJavaHome[0] = '\0';
    }

    void setVariable(const std::string& name, const std::string& value) {
        variables_.push_back(name);
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }

    // The finished option text, or "<failed>".
    static std::string assemble(const char* classPath, const char* options) {
        setText(settings.classPath, classPath);
        setText(settings.jvmOptions, options);
        const HeapText text = assembleClassPath(foundJavaHome);
        if (!text) return "<failed>";
        return text.get();
    }

private:
    std::vector<std::string> variables_;
};

TEST_F(ClassPathTest, FolderEntryIsFollowedByTheArchivesBelowIt) {
    ScratchFolder scratch;
    for (const char* file : {"lib\\a.jar", "lib\\b.ZIP", "lib\\notes.txt", "lib\\x\\c.jar", "lib\\x\\d.Jar",
                             "lib\\x\\readme", "lib\\y\\empty.txt", "app.jar"}) {
        scratch.file(file);
    }
    const std::string options = assemble("lib;app.jar", "-Xss1m");
    const std::string head = "-Xss1m \"-Djava.class.path=";
    ASSERT_EQ(options.substr(0, head.size()), head) << options;
    ASSERT_EQ(options.back(), '"') << options;
    std::vector<std::string> entries;
    std::string inner = options.substr(head.size(), options.size() - head.size() - 1);
    for (std::size_t start = 0, end;; start = end + 1) {
        end = inner.find(';', start);
        entries.push_back(inner.substr(start, end - start));
        if (end == std::string::npos) break;
    }
    ASSERT_EQ(entries.size(), 6u) << options;
    EXPECT_EQ(entries.front(), "lib");
    EXPECT_EQ(entries.back(), "app.jar");
    // Listing order is the file system's; the set and the sub-folder's block are not.
    std::vector<std::string> archives(entries.begin() + 1, entries.end() - 1);
    const auto c = std::find(archives.begin(), archives.end(), "lib\\x\\c.jar");
    const auto d = std::find(archives.begin(), archives.end(), "lib\\x\\d.Jar");
    ASSERT_TRUE(c != archives.end() && d != archives.end()) << options;
    EXPECT_EQ(std::abs(c - d), 1) << "the sub-folder's archives stand together: " << options;
    std::sort(archives.begin(), archives.end());
    EXPECT_EQ(archives, (std::vector<std::string>{"lib\\a.jar", "lib\\b.ZIP", "lib\\x\\c.jar", "lib\\x\\d.Jar"}));
}

TEST_F(ClassPathTest, EdgeCases) {
    // "@" in variables and the expected text stands for the scratch folder.
    struct Row {
        const char* label;
        std::vector<const char*> files;
        std::vector<std::pair<const char*, const char*>> variables;
        const char* javaHome;
        const char* classPath;
        const char* options;
        const char* expected;
    } rows[] = {
        {"trailing backslash", {"lib\\a.jar"}, {}, "", "lib\\", "", " \"-Djava.class.path=lib\\;lib\\a.jar\""},
        {"trailing slash", {"lib\\a.jar"}, {}, "", "lib/", "", " \"-Djava.class.path=lib/;lib\\a.jar\""},
        {"current folder", {"a.jar", "notes.txt"}, {}, "", ".", "", " \"-Djava.class.path=.;.\\a.jar\""},
        {"references are expanded, never listed",
         {"lib\\a.jar", "%APPDIR%\\z.jar"},
         {{"APPDIR", "@\\lib"}},
         "",
         "%APPDIR%",
         "",
         " \"-Djava.class.path=@\\lib\""},
        {"folders named like archives are scanned",
         {"tools.jar\\a.jar", "lib\\tools.zip\\b.jar"},
         {},
         "",
         "tools.jar;lib",
         "",
         " \"-Djava.class.path=tools.jar;tools.jar\\a.jar;lib;lib\\tools.zip\\b.jar\""},
        {"wildcard unchanged", {"lib\\a.jar"}, {}, "", "lib\\*.jar", "-Xmx1g", "-Xmx1g \"-Djava.class.path=lib\\*.jar\""},
        {"files and missing entries unchanged",
         {"app.jar"},
         {},
         "",
         "missing;app.jar;;",
         "-Xmx1g",
         "-Xmx1g \"-Djava.class.path=missing;app.jar\""},
        {"blanks in paths stay in one option",
         {"my lib\\a b.jar"},
         {},
         "",
         "my lib",
         "-Da=1",
         "-Da=1 \"-Djava.class.path=my lib;my lib\\a b.jar\""},
        {"empty class path and options", {}, {}, "", "", "", ""},
        {"separators only", {}, {}, "", ";;", "-Xmx1g", "-Xmx1g"},
        {"unset variable", {}, {}, "", "", "-Xmx%KVJVM_HEAP%", "-Xmx"},
        {"quoted variable", {}, {{"KVJVM_DIR", "\"C:\\Program Files\\x\""}}, "", "", "-Dp=%KVJVM_DIR%", "-Dp=C:\\Program Files\\x"},
        {"JAVA_HOME from discovery, not the environment",
         {},
         {{"JAVA_HOME", "C:\\from-environment"}},
         "C:\\jdk",
         "%JAVA_HOME%\\lib\\tools.jar",
         "-Dh=%JAVA_HOME%",
         "-Dh=C:\\jdk \"-Djava.class.path=C:\\jdk\\lib\\tools.jar\""},
        {"JAVA_HOME without a registry runtime", {}, {{"JAVA_HOME", "C:\\from-environment"}}, "", "", "-Dh=%JAVA_HOME%",
         "-Dh="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScratchFolder scratch;
        for (const char* file : row.files) scratch.file(file);
        for (const auto& [name, value] : row.variables) {
            std::string text = value;
            replaceAll(text, "@", scratch.path());
            setVariable(name, text);
        }
        std::strcpy(foundJavaHome, row.javaHome);
        std::string expected = row.expected;
        replaceAll(expected, "@", scratch.path());
        EXPECT_EQ(assemble(row.classPath, row.options), expected);
        TearDown();
    }
}

// A folder tree deeper than MAX_PATH: Wine refuses the ANSI search pattern of the deepest folder
// with an error other than "file not found", as Windows does for paths it cannot list.
TEST_F(ClassPathTest, UnlistableSubFolderFailsTheWholeAssembly) {
    ScratchFolder scratch;
    scratch.file("lib\\a.jar");
    const std::string deep = "lib\\" + std::string(200, 'd') + "\\" + std::string(60, 'e');
    scratch.file(deep + "\\b.jar");
    WIN32_FIND_DATAA found;
    const HANDLE probe = FindFirstFileA((scratch.full(deep) + "\\*.*").c_str(), &found);
    const DWORD error = GetLastError();
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
    std::printf("listing the deep folder fails with error %lu\n", static_cast<unsigned long>(error));
    ASSERT_NE(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_NE(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));

    // In event-log mode a report is an event, which Wine prints on stderr with +eventlog.
    launchState.outputMode = OutputMode::EventLog;
    setText(settings.classPath, "app.jar;lib");
    setText(settings.jvmOptions, "-Xmx1g");
    char* const before = settings.jvmOptions;
    const bool assembled = static_cast<bool>(assembleClassPath(foundJavaHome));
    launchState.outputMode = OutputMode::Windows;
    EXPECT_FALSE(assembled);
    EXPECT_EQ(settings.jvmOptions, before);
    EXPECT_STREQ(settings.jvmOptions, "-Xmx1g");
}

} // namespace
