// The option texts the launcher reads or writes besides the configuration: JDK_JAVA_OPTIONS, which
// comes from the user's environment, and the command line that builds the class archive, whose
// words (paths from the user's folders, options from the config) must come back unchanged when
// java.exe's C runtime splits it again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classarchive/class_data_sharing.h"
#include "options/java_launcher_options.h"

namespace {

using namespace korvane;

void checkEnvironmentOptions(const char* text) {
    ArgumentList words;
    HeapText refused;
    const EnvironmentOptionsStatus status = appendEnvironmentOptions(text, words, &refused);
    if (status == EnvironmentOptionsStatus::Ok) {
        if (refused) std::abort();
        // Every word is a JVM option: java refuses anything else in the variable.
        for (int i = 0; i < words.count; ++i) {
            if (!words.slots[i] || words.slots[i][0] != '-') std::abort();
        }
    } else {
        // A refusal changes nothing and names the word, except for a quote left open.
        if (words.count != 0) std::abort();
        if (!refused != (status == EnvironmentOptionsStatus::UnmatchedQuote)) std::abort();
    }
}

// How the Microsoft C runtime (2008 and later) splits a command line after the program name.
std::vector<std::string> splitLikeTheCRuntime(const char* line) {
    std::vector<std::string> words;
    const char* c = line;
    for (;;) {
        while (*c == ' ' || *c == '\t') ++c;
        if (!*c) return words;
        std::string word;
        bool quoted = false;
        for (; *c && (quoted || (*c != ' ' && *c != '\t'));) {
            std::size_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            if (*c == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    word += '"';
                } else if (quoted && c[1] == '"') {
                    word += '"';
                    ++c;
                } else {
                    quoted = !quoted;
                }
                ++c;
            } else {
                word.append(backslashes, '\\');
                if (*c && (quoted || (*c != ' ' && *c != '\t'))) word += *c++;
            }
        }
        words.push_back(word);
    }
}

void checkCommandLineWords(const std::string& text) {
    // Each line one word (a word holds no line break: the launcher's words come from split texts).
    std::vector<std::string> expected;
    TextBuffer command;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        expected.push_back(text.substr(start, end - start));
        appendCommandLineWord(&command, expected.back().c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (splitLikeTheCRuntime(command.text) != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    checkEnvironmentOptions(text.c_str());
    checkCommandLineWords(text);
    return 0;
}
