// printf-style formatting for the launcher's own format texts, small enough for the launcher: the
// C runtime's printf family brings MinGW's whole formatting library into the executable.
// Conversions: %s %d %u %x %X %c %%, with the flag '-' or '0', a width (digits or '*') and the length
// modifiers l and ll. Never for a configured text as format (ui/message_format.h is for those).
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define KORVANE_PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define KORVANE_PRINTF_LIKE(formatIndex, firstArgument)
#endif

namespace korvane {

// Like vsnprintf: writes at most size - 1 characters and a NUL (size > 0); returns the length
// written, not the length the whole result would have had.
std::size_t formatTextV(char* out, std::size_t size, const char* format, std::va_list arguments);
std::size_t formatText(char* out, std::size_t size, const char* format, ...) KORVANE_PRINTF_LIKE(3, 4);

} // namespace korvane
