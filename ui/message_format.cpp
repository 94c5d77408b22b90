#include "ui/message_format.h"

#include <cstring>

#include "base/message_rule.h"
#include "base/text.h"

namespace korvane {

namespace {

// Appends text to out (holding `used` characters), keeping room for the terminating NUL.
void append(char* out, std::size_t size, std::size_t& used, const char* text, std::size_t length) {
    if (used + 1 >= size) return;
    const std::size_t room = size - 1 - used;
    const std::size_t count = length < room ? length : room;
    std::memcpy(out + used, text, count);
    used += count;
    out[used] = '\0';
}

} // namespace

bool formatMessage(const char* format, const char* argument, char* out, std::size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    std::size_t used = 0;
    if (!format) return true;
    if (findUnsafePercent(format, std::strlen(format), argument != nullptr) != safeMessageFormat) {
        append(out, size, used, format, std::strlen(format));
        return false;
    }
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            append(out, size, used, "%", 1);
            ++p;
        } else if (*p == '%' && p[1] == 's') {
            append(out, size, used, argument, std::strlen(argument));
            ++p;
        } else {
            append(out, size, used, p, 1);
        }
    }
    return true;
}

void joinReason(const char* message, const char* reason, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    std::size_t used = 0;
    append(out, size, used, message, std::strlen(message));
    append(out, size, used, "\n\nReason: ", 10);
    append(out, size, used, reason, std::strlen(reason));
}

HeapText joinDetails(const char* message, const char* details) {
    return HeapText(joinedText(message, "\n\nDetails:\n", details));
}

WindowPosition centeredPosition(int screenWidth, int screenHeight, int width, int height) {
    return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

} // namespace korvane
