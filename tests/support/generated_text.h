// Texts in the tree that are made from a table in the code (README sections, the Maven plugin's key
// list): the native tests check them, and rewrite them when KORVANE_UPDATE_README=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane {

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool updatingGeneratedText() {
    const char* update = std::getenv("KORVANE_UPDATE_README");
    return update && std::string(update) == "1";
}

inline std::string readmePath() { return std::string(KORVANE_SOURCE_DIR) + "/README.md"; }

// README.md holds, from the line BEGIN to the line END, exactly EXPECTED (which starts with BEGIN
// and ends with END). REWRITE names the command that writes it.
inline void expectReadmeSection(const char* begin, const char* end, const std::string& expected, const char* rewrite) {
    const std::string path = readmePath();
    std::string readme = readWholeFile(path);
    ASSERT_FALSE(readme.empty()) << path;
    const std::size_t from = readme.find(begin);
    const std::size_t to = readme.find(end);
    ASSERT_NE(from, std::string::npos) << "README.md lacks the line " << begin;
    ASSERT_NE(to, std::string::npos) << "README.md lacks the line " << end;
    ASSERT_LT(from, to);
    const std::size_t after = to + std::strlen(end);
    if (updatingGeneratedText()) {
        readme.replace(from, after - from, expected);
        std::ofstream(path, std::ios::binary) << readme;
    }
    EXPECT_EQ(readme.substr(from, after - from), expected)
        << "run KORVANE_UPDATE_README=1 " << rewrite << " to write the table into README.md";
}

} // namespace korvane
