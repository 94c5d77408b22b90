#include "archives/runtime_folders.h"

#include <cstring>

#include "base/text_format.h"

namespace korvane {

namespace {

constexpr std::string_view useSuffix = ".use";
constexpr std::string_view partialInfix = ".partial-";
constexpr std::string_view damagedInfix = ".damaged-";

// The part of `text` from `from` on, `from` at most its size (string_view's substr brings the
// exception machinery into the launcher).
std::string_view tail(std::string_view text, std::size_t from) { return {text.data() + from, text.size() - from}; }

bool startsWith(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && std::string_view(text.data(), start.size()) == start;
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isRuntimeName(std::string_view name) {
    if (name.size() != runtimeFolderDigits) return false;
    for (char c : name) {
        if (!isLowerHex(c)) return false;
    }
    return true;
}

// A process id as formatRuntimeEntry writes it: decimal, no sign, no leading zero.
bool readWriter(std::string_view digits, std::uint32_t* writer) {
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) return false;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    *writer = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

bool runtimeFolderName(std::string_view digest, char (&name)[runtimeFolderDigits + 1]) {
    if (digest.size() < runtimeFolderDigits || !isRuntimeName({digest.data(), runtimeFolderDigits})) return false;
    std::memcpy(name, digest.data(), runtimeFolderDigits);
    name[runtimeFolderDigits] = '\0';
    return true;
}

std::size_t formatRuntimeEntry(char* out, std::size_t size, const char* runtime, RuntimeEntryKind kind,
                               std::uint32_t writer) {
    const unsigned long id = writer;
    switch (kind) {
    case RuntimeEntryKind::use: return formatText(out, size, "%s.use", runtime);
    case RuntimeEntryKind::partial: return formatText(out, size, "%s.partial-%lu", runtime, id);
    case RuntimeEntryKind::damaged: return formatText(out, size, "%s.damaged-%lu", runtime, id);
    case RuntimeEntryKind::runtime:
    case RuntimeEntryKind::other: break;
    }
    return formatText(out, size, "%s", runtime);
}

RuntimeEntry readRuntimeEntry(std::string_view name) {
    RuntimeEntry entry;
    if (name.size() < runtimeFolderDigits || !isRuntimeName({name.data(), runtimeFolderDigits})) return entry;
    const std::string_view runtime(name.data(), runtimeFolderDigits);
    const std::string_view rest = tail(name, runtimeFolderDigits);
    RuntimeEntryKind kind = RuntimeEntryKind::other;
    if (rest.empty()) {
        kind = RuntimeEntryKind::runtime;
    } else if (rest == useSuffix) {
        kind = RuntimeEntryKind::use;
    } else if (startsWith(rest, partialInfix) && readWriter(tail(rest, partialInfix.size()), &entry.writer)) {
        kind = RuntimeEntryKind::partial;
    } else if (startsWith(rest, damagedInfix) && readWriter(tail(rest, damagedInfix.size()), &entry.writer)) {
        kind = RuntimeEntryKind::damaged;
    }
    if (kind == RuntimeEntryKind::other) {
        entry.writer = 0;
        return entry;
    }
    entry.kind = kind;
    entry.runtime = runtime;
    return entry;
}

bool runtimeUnusedTooLong(std::uint64_t useTime, std::uint64_t now) {
    constexpr std::uint64_t ticksPerDay = 24ull * 60 * 60 * 10'000'000;
    return now > useTime && now - useTime > runtimeUnusedDays * ticksPerDay;
}

} // namespace korvane
