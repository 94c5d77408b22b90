// For tests and fuzz targets: whether what inspect prints is strict JSON, and whether its text form
// is safe to write to a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::pack {

// A strict reader of RFC 8259 JSON that keeps nothing: one value, whitespace around it, strings of
// well-formed UTF-8 without raw control characters, escapes that name whole characters.
class JsonChecker {
public:
    explicit JsonChecker(std::string_view text) : text_(text) {}

    // True when the whole text is one JSON value; otherwise *problem says where it went wrong.
    bool valid(std::string* problem) {
        skipSpace();
        if (value(0)) {
            skipSpace();
            if (at_ == text_.size()) return true;
            fail("text after the value");
        }
        *problem = problem_ + " at byte " + std::to_string(at_);
        return false;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string problem_;

    bool fail(const char* what) {
        if (problem_.empty()) problem_ = what;
        return false;
    }
    int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
    bool take(char c) {
        if (peek() != static_cast<unsigned char>(c)) return false;
        ++at_;
        return true;
    }
    void skipSpace() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++at_;
    }
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
        at_ += word.size();
        return true;
    }
    bool digits() {
        const std::size_t start = at_;
        while (peek() >= '0' && peek() <= '9') ++at_;
        return at_ > start || fail("a number without digits");
    }
    bool number() {
        take('-');
        if (take('0')) {
            if (peek() >= '0' && peek() <= '9') return fail("a number with a leading zero");
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool hex4(unsigned* value) {
        *value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = peek();
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return fail("a \\u escape without four hex digits");
            *value = *value << 4 | static_cast<unsigned>(digit);
            ++at_;
        }
        return true;
    }
    bool utf8Character() {
        const int first = peek();
        int length = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3 : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
        if (length == 0 || text_.size() - at_ < static_cast<std::size_t>(length)) return fail("a byte that is not UTF-8");
        unsigned value = static_cast<unsigned>(first) & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text_[at_ + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return fail("a byte that is not UTF-8");
            value = value << 6 | (next & 0x3Fu);
        }
        const unsigned lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return fail("a byte that is not UTF-8");
        at_ += static_cast<std::size_t>(length);
        return true;
    }
    bool string() {
        if (!take('"')) return fail("a missing string");
        for (;;) {
            const int c = peek();
            if (c < 0) return fail("an unfinished string");
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("a raw control character in a string");
            if (c >= 0x80) {
                if (!utf8Character()) return false;
                continue;
            }
            ++at_;
            if (c != '\\') continue;
            const int escape = peek();
            ++at_;
            if (escape == 'u') {
                unsigned unit = 0;
                if (!hex4(&unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low = 0;
                    if (!take('\\') || !take('u') || !hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
                        return fail("a high surrogate without its low one");
                    }
                }
            } else if (escape < 0 || std::string_view("\"\\/bfnrt").find(static_cast<char>(escape)) == std::string_view::npos) {
                return fail("an unknown escape");
            }
        }
    }
    bool value(int depth) {
        if (depth > 200) return fail("nesting too deep");
        const int c = peek();
        if (c == '"') return string();
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        const bool object = c == '{';
        if (!object && c != '[') return fail("a missing value");
        ++at_;
        skipSpace();
        if (take(object ? '}' : ']')) return true;
        for (;;) {
            if (object) {
                if (!string()) return false;
                skipSpace();
                if (!take(':')) return fail("a missing colon");
                skipSpace();
            }
            if (!value(depth + 1)) return false;
            skipSpace();
            if (take(object ? '}' : ']')) return true;
            if (!take(',')) return fail("a missing comma");
            skipSpace();
        }
    }
};

inline bool isStrictJson(std::string_view text, std::string* problem) { return JsonChecker(text).valid(problem); }

// True when a terminal would only show `text`: well-formed UTF-8 whose only control character is
// the line feed, and no C1 control, bidirectional control or Unicode line break.
inline bool isTerminalSafe(std::string_view text, std::string* problem) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        unsigned value = c;
        std::size_t length = 1;
        if (c >= 0x80) {
            length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (length == 0 || text.size() - at < length) {
                *problem = "a byte that is not UTF-8 at " + std::to_string(at);
                return false;
            }
            value = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[at + k]);
                if ((next & 0xC0) != 0x80) {
                    *problem = "a byte that is not UTF-8 at " + std::to_string(at);
                    return false;
                }
                value = value << 6 | (next & 0x3Fu);
            }
            const unsigned lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
                *problem = "a byte that is not UTF-8 at " + std::to_string(at);
                return false;
            }
        }
        if ((value < 0x20 && value != '\n') || (value >= 0x7F && value <= 0x9F) || value == 0x200E || value == 0x200F ||
            (value >= 0x2028 && value <= 0x202E) || (value >= 0x2066 && value <= 0x2069)) {
            *problem = "character U+" + std::to_string(value) + " at " + std::to_string(at);
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace korvane::pack
