// Reads arbitrary runtime "release" files, folder names and version names, checking the results
// against an independent reading: the JAVA_VERSION value of the first line that starts with the
// key, the text from a name's first digit, and an order of version names that is antisymmetric.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/java_version.h"

namespace {

std::string releaseValue(const std::string& text, bool* found) {
    static const std::string key = "JAVA_VERSION=";
    for (std::size_t line = 0; line < text.size();) {
        if (text.compare(line, key.size(), key) == 0) {
            std::size_t at = line + key.size();
            if (at < text.size() && text[at] == '"') ++at;
            const std::size_t end = text.find_first_of("\"\r\n", at);
            *found = true;
            return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        const std::size_t next = text.find('\n', line);
        if (next == std::string::npos) break;
        line = next + 1;
    }
    *found = false;
    return {};
}

int sign(int value) { return (value > 0) - (value < 0); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the output size, the rest is the text (up to its first NUL).
    if (size == 0) return 0;
    const std::size_t outSize = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));

    char out[64 + 1];
    std::memset(out, 'Z', sizeof out);
    out[outSize] = '\x7f'; // must survive: nothing is written past the given size
    bool found = false;
    const std::string value = releaseValue(text, &found);
    if (korvane::readReleaseVersion(text.c_str(), out, outSize) != found) std::abort();
    if (out[outSize] != '\x7f') std::abort();
    if (found && std::string(out) != value.substr(0, outSize - 1)) std::abort();

    const char* digits = korvane::versionInName(text.c_str());
    const std::size_t first = text.find_first_of("0123456789");
    if ((digits == nullptr) != (first == std::string::npos)) std::abort();
    if (digits && digits != text.c_str() + first) std::abort();

    // Two names: the text cut at its middle.
    const std::string a = text.substr(0, text.size() / 2), b = text.substr(text.size() / 2);
    if (korvane::compareVersionNames(a.c_str(), a.c_str()) != 0) std::abort();
    if (sign(korvane::compareVersionNames(a.c_str(), b.c_str())) != -sign(korvane::compareVersionNames(b.c_str(), a.c_str())))
        std::abort();
    return 0;
}
