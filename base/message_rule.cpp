#include "base/message_rule.h"

namespace korvane {

std::size_t findUnsafePercent(const char* text, std::size_t length, bool takesArgument) {
    int arguments = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '%') continue;
        const char next = i + 1 < length ? text[i + 1] : '\0';
        if (next == '%') {
            ++i;
        } else if (next == 's' && takesArgument && arguments == 0) {
            ++arguments;
            ++i;
        } else {
            return i;
        }
    }
    return safeMessageFormat;
}

} // namespace korvane
