#include "runtime/runtime_home.h"

#include <cstring>

namespace korvane {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

void trimHome(char* home) {
    std::size_t length = std::strlen(home);
    while (length > 3 && isSeparator(home[length - 1])) home[--length] = '\0';
}

void cleanJavaHome(char* home) {
    char* out = home;
    const char* in = home;
    while (isBlank(*in) || *in == '"') ++in;
    for (; *in; ++in) {
        if (*in != '"') *out++ = *in;
    }
    while (out > home && isBlank(out[-1])) --out;
    *out = '\0';
    trimHome(home);
}

std::size_t binFolderParent(const char* home) {
    const std::size_t length = std::strlen(home);
    if (length < 4 || !isSeparator(home[length - 4])) return 0;
    const char* last = home + length - 3;
    if ((last[0] | 0x20) != 'b' || (last[1] | 0x20) != 'i' || (last[2] | 0x20) != 'n') return 0;
    std::size_t parent = length - 4;
    while (parent > 0 && isSeparator(home[parent - 1])) --parent;
    return parent;
}

} // namespace korvane
