#include "launcher/forwarded_start.h"

#include <cstring>

#include "base/text_format.h"

namespace korvane {

namespace {

constexpr unsigned char mark[4] = {'K', 'V', 'F', '1'};

void putWord(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t wordAt(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool plainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// A text of the body at *at: its length and bytes, checked; *at moves past it.
bool takeText(const unsigned char** at, const unsigned char* end, ForwardedText* out) {
    if (end - *at < 4) return false;
    const std::uint32_t length = wordAt(*at);
    *at += 4;
    if (static_cast<std::size_t>(end - *at) < length) return false;
    const char* text = reinterpret_cast<const char*>(*at);
    if (std::memchr(text, '\0', length) || !isWellFormedUtf8(text, length)) return false;
    *out = ForwardedText{text, length};
    *at += length;
    return true;
}

} // namespace

bool instanceChannelName(const char* mutexName, unsigned long sessionId, char* out, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::size_t used = formatText(out, size, "\\\\.\\pipe\\korvane-instance-%lu-", sessionId);
    if (used + 1 >= size) return false;
    for (const char* at = mutexName; *at; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        const std::size_t needed = plainNameByte(c) ? 1 : 3;
        if (used + needed + 1 > size) return false;
        if (needed == 1) {
            out[used++] = static_cast<char>(c);
        } else {
            out[used++] = '%';
            out[used++] = digits[c >> 4];
            out[used++] = digits[c & 15];
        }
    }
    out[used] = '\0';
    return true;
}

std::size_t encodeForwardedStart(const char* folder, const char* const* arguments, std::uint32_t count,
                                 unsigned char* out, std::size_t size) {
    if (count > forwardedStartArgumentLimit) return 0;
    std::size_t body = 4 + 4 + std::strlen(folder);
    for (std::uint32_t i = 0; i < count; ++i) body += 4 + std::strlen(arguments[i]);
    if (body > forwardedStartBodyLimit || forwardedStartHeaderSize + body > size) return 0;
    std::memcpy(out, mark, sizeof mark);
    putWord(out + 4, static_cast<std::uint32_t>(body));
    putWord(out + 8, count);
    unsigned char* at = out + 12;
    for (std::uint32_t i = 0; i <= count; ++i) {
        const char* text = i == 0 ? folder : arguments[i - 1];
        const auto length = static_cast<std::uint32_t>(std::strlen(text));
        putWord(at, length);
        std::memcpy(at + 4, text, length);
        at += 4 + length;
    }
    return forwardedStartHeaderSize + body;
}

std::size_t forwardedStartBodyLength(const unsigned char* header, std::size_t length) {
    if (length < forwardedStartHeaderSize || std::memcmp(header, mark, sizeof mark) != 0) return 0;
    const std::uint32_t body = wordAt(header + 4);
    return body <= forwardedStartBodyLimit ? body : 0;
}

bool readForwardedStart(const unsigned char* body, std::size_t length, ForwardedStart* out) {
    const unsigned char* at = body;
    const unsigned char* end = body + length;
    if (length < 4) return false;
    const std::uint32_t count = wordAt(at);
    at += 4;
    if (count > forwardedStartArgumentLimit) return false;
    ForwardedText folder;
    if (!takeText(&at, end, &folder) || folder.length == 0) return false;
    const unsigned char* arguments = at;
    for (std::uint32_t i = 0; i < count; ++i) {
        ForwardedText argument;
        if (!takeText(&at, end, &argument)) return false;
    }
    if (at != end) return false;
    *out = ForwardedStart{folder, count, arguments, end};
    return true;
}

ForwardedText takeForwardedArgument(ForwardedStart* start) {
    ForwardedText argument;
    if (!takeText(&start->next, start->end, &argument)) return {};
    return argument;
}

bool isWellFormedUtf8(const char* text, std::size_t length) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + length;
    while (at < end) {
        const unsigned char c = *at++;
        if (c < 0x80) continue;
        int extra;
        std::uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - at < extra) return false;
        for (int i = 0; i < extra; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            code = code << 6 | (at[i] & 0x3F);
        }
        at += extra;
        const std::uint32_t lowest = extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0x80;
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    return true;
}

} // namespace korvane
