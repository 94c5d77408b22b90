#include "pack/windows_command_line.h"

namespace korvane::pack {

namespace {

// Backslashes are literal unless a quote follows them: then each pair stands for one, and an odd
// one escapes the quote. So the runs before an inner quote and before the closing quote double.
void appendWord(std::string& line, const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += word;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

} // namespace

std::string windowsCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        appendWord(line, word);
    }
    return line;
}

} // namespace korvane::pack
