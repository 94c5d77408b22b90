#include "archives/extraction_record.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/text_format.h"

namespace korvane {

namespace {

constexpr char firstLine[] = "korvane extraction record 1\n";

// "<launcher>\t<path>\t": what a line's key is.
void appendKey(TextBuffer* out, std::uint64_t launcher, const char* path) {
    char number[24];
    formatText(number, sizeof number, "%016llx\t", static_cast<unsigned long long>(launcher));
    appendText(out, number);
    appendText(out, path);
    appendText(out, "\t");
}

void appendLine(TextBuffer* out, std::uint64_t launcher, const char* path, const FileIdentity& identity) {
    appendKey(out, launcher, path);
    char numbers[128];
    formatText(numbers, sizeof numbers, "%llu\t%llu\t%llu\t%llu\t%llu\n", static_cast<unsigned long long>(identity.size),
               static_cast<unsigned long long>(identity.writeTime), static_cast<unsigned long long>(identity.changeTime),
               static_cast<unsigned long long>(identity.volume), static_cast<unsigned long long>(identity.index));
    appendText(out, numbers);
}

constexpr std::size_t longestLine = 1024;

// A line the record keeps: a key of 16 hexadecimal digits, a path, five numbers; nothing else.
bool wellFormed(const char* line, std::size_t length) {
    if (length < 18 || length >= longestLine || line[16] != '\t') return false;
    for (int i = 0; i < 16; ++i) {
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    int tabs = 0;
    for (std::size_t i = 17; i < length; ++i) {
        if (line[i] == '\0' || (line[i] == '\t' && line[i - 1] == '\t')) return false;
        if (line[i] == '\t') ++tabs;
        else if (tabs >= 1 && !(line[i] >= '0' && line[i] <= '9')) return false;
    }
    return tabs == 5 && line[length - 1] != '\t';
}

} // namespace

std::uint64_t launcherKey(const char* path, const FileIdentity& identity) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    const auto add = [&hash](const void* data, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
        }
    };
    add(path, std::strlen(path) + 1);
    for (std::uint64_t field : {identity.size, identity.writeTime, identity.volume, identity.index}) add(&field, sizeof field);
    return hash;
}

void ExtractionRecord::read(const char* text, std::uint32_t length) {
    lines_ = TextBuffer();
    changed_ = false;
    appendText(&lines_, firstLine);
    const std::size_t first = sizeof firstLine - 1;
    if (length < first || std::memcmp(text, firstLine, first) != 0) return;
    for (std::size_t at = first; at < length;) {
        const void* found = std::memchr(text + at, '\n', length - at);
        if (!found) break; // a line cut short: the rest of a write that did not finish
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        if (wellFormed(text + at, end - at)) {
            char line[longestLine + 1];
            std::memcpy(line, text + at, end - at + 1);
            line[end - at + 1] = '\0';
            appendText(&lines_, line);
        }
        at = end + 1;
    }
}

bool ExtractionRecord::holds(std::uint64_t launcher, const char* path, const FileIdentity& identity) const {
    if (!lines_.text) return false;
    TextBuffer line;
    appendText(&line, "\n");
    appendLine(&line, launcher, path, identity);
    return std::strstr(lines_.text, line.text) != nullptr;
}

void ExtractionRecord::put(std::uint64_t launcher, const char* path, const FileIdentity& identity) {
    if (holds(launcher, path, identity)) return;
    if (!lines_.text) appendText(&lines_, firstLine);
    TextBuffer key;
    appendText(&key, "\n");
    appendKey(&key, launcher, path);
    // The lines kept: every other key's, newest last, at most lineLimit - 1 of them.
    TextBuffer kept;
    appendText(&kept, firstLine);
    std::uint32_t count = 0;
    for (const char* at = lines_.text + sizeof firstLine - 1; *at; at = std::strchr(at, '\n') + 1) ++count;
    const char* at = lines_.text + sizeof firstLine - 1;
    for (std::uint32_t index = 0; *at; ++index) {
        const char* end = std::strchr(at, '\n') + 1;
        const bool sameKey = std::strncmp(at - 1, key.text, key.length) == 0;
        if (!sameKey && count - index < lineLimit) {
            const char saved = *end;
            *const_cast<char*>(end) = '\0';
            appendText(&kept, at);
            *const_cast<char*>(end) = saved;
        }
        at = end;
    }
    appendLine(&kept, launcher, path, identity);
    lines_ = std::move(kept);
    changed_ = true;
}

} // namespace korvane
