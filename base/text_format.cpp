#include "base/text_format.h"

#include <cstdint>
#include <cstring>

namespace korvane {

namespace {

struct Output {
    char* out;
    std::size_t size;
    std::size_t length = 0;

    void put(char c) {
        if (length + 1 < size) out[length++] = c;
    }
    void pad(int count, char with) {
        for (; count > 0; --count) put(with);
    }
};

// digits of value in base 10 or 16, backwards into buffer; returns how many.
int digitsOf(unsigned long long value, unsigned base, bool lowerCase, char* buffer) {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    const char* digits = lowerCase ? lower : upper;
    int count = 0;
    do {
        buffer[count++] = digits[value % base];
        value /= base;
    } while (value != 0);
    return count;
}

} // namespace

std::size_t formatTextV(char* out, std::size_t size, const char* format, std::va_list arguments) {
    if (size == 0) return 0;
    Output o{out, size};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char padding = ' ';
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                padding = '0';
            else
                break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(arguments, int);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        char digits[24];
        const char* text = digits;
        int length = 0;
        bool negative = false;
        switch (*p) {
        case 's':
            text = va_arg(arguments, const char*);
            if (!text) text = "(null)";
            length = static_cast<int>(std::strlen(text));
            break;
        case 'c':
            digits[0] = static_cast<char>(va_arg(arguments, int));
            length = 1;
            break;
        case 'd': {
            long long value = longs >= 2   ? va_arg(arguments, long long)
                              : longs == 1 ? va_arg(arguments, long)
                                           : va_arg(arguments, int);
            negative = value < 0;
            const unsigned long long magnitude =
                negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
            length = digitsOf(magnitude, 10, false, digits);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const unsigned long long value = longs >= 2   ? va_arg(arguments, unsigned long long)
                                             : longs == 1 ? va_arg(arguments, unsigned long)
                                                          : va_arg(arguments, unsigned);
            length = digitsOf(value, *p == 'u' ? 10 : 16, *p == 'x', digits);
            break;
        }
        case '%': o.put('%'); continue;
        default: // not one of ours: shown as it stands
            o.put('%');
            if (!*p) {
                out[o.length] = '\0';
                return o.length;
            }
            o.put(*p);
            continue;
        }
        const bool number = text == digits && *p != 'c';
        const int shown = length + (negative ? 1 : 0);
        if (!left && padding == ' ') o.pad(width - shown, ' ');
        if (negative) o.put('-');
        if (!left && padding == '0') o.pad(width - shown, '0');
        if (number) {
            for (int i = length - 1; i >= 0; --i) o.put(digits[i]);
        } else {
            for (int i = 0; i < length; ++i) o.put(text[i]);
        }
        if (left) o.pad(width - shown, ' ');
    }
    out[o.length] = '\0';
    return o.length;
}

std::size_t formatText(char* out, std::size_t size, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t length = formatTextV(out, size, format, arguments);
    va_end(arguments);
    return length;
}

} // namespace korvane
