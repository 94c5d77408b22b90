#include "runtime/runtime_home.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane;

namespace {

TEST(RuntimeHome, TrimHomeKeepsADriveRoot) {
    struct Row {
        const char* home;
        const char* trimmed;
    } rows[] = {
        {"C:\\jdk\\", "C:\\jdk"},   {"C:\\jdk\\\\/", "C:\\jdk"}, {"C:\\jdk", "C:\\jdk"},
        {"C:\\", "C:\\"},           {"C:\\\\", "C:\\"},          {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.home);
        std::string home = row.home;
        trimHome(home.data());
        EXPECT_STREQ(home.c_str(), row.trimmed);
    }
}

TEST(RuntimeHome, JavaHomeAsPeopleWriteIt) {
    struct Row {
        const char* label;
        const char* written;
        const char* cleaned;
    } rows[] = {
        {"plain", "C:\\Program Files\\Java\\jdk-17", "C:\\Program Files\\Java\\jdk-17"},
        {"trailing backslash (Corretto's installer)", "C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8\\",
         "C:\\Program Files\\Amazon Corretto\\jdk17.0.9_8"},
        {"quoted", "\"C:\\Program Files\\Java\\jdk-17\"", "C:\\Program Files\\Java\\jdk-17"},
        {"quoted with a trailing backslash inside", "\"C:\\Program Files\\Java\\jdk-17\\\"",
         "C:\\Program Files\\Java\\jdk-17"},
        {"blanks around the quotes", "  \"C:\\jdk\" \t", "C:\\jdk"},
        {"one quote only", "\"C:\\jdk", "C:\\jdk"},
        {"quotes inside", "C:\\\"Program Files\"\\jdk", "C:\\Program Files\\jdk"},
        {"blanks inside stay", "C:\\My Java \\jdk", "C:\\My Java \\jdk"},
        {"a drive root", "\"C:\\\"", "C:\\"},
        {"nothing but quotes and blanks", " \"\" ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string home = row.written;
        cleanJavaHome(home.data());
        EXPECT_STREQ(home.c_str(), row.cleaned);
    }
}

TEST(RuntimeHome, BinFolderParent) {
    struct Row {
        const char* home;
        std::size_t parent;
    } rows[] = {
        {"C:\\jdk-17\\bin", 9},  {"C:\\jdk-17\\BIN", 9}, {"C:\\jdk-17/Bin", 9}, {"C:\\jdk-17\\\\bin", 9},
        {"C:\\bin", 2},          {"C:\\jdk-17", 0},      {"C:\\jdk-17\\sbin", 0}, {"C:\\jdk-17\\bin\\server", 0},
        {"bin", 0},              {"\\bin", 0},           {"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.home);
        EXPECT_EQ(binFolderParent(row.home), row.parent);
    }
}

} // namespace
