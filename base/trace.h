// The diagnostic trace: plain text, one line per event, each starting with the milliseconds
// since the trace began. Off unless a sink is given (KORVANE_TRACE names a file); every call then
// returns at once, so the launcher's code traces without asking first. Only this program's own
// formats go through the printf-style call: configured texts are passed as values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "base/text_format.h"

namespace korvane {

struct TraceSink {
    // Takes one whole line, its line end included. A failing write is the sink's own affair.
    void (*write)(void* context, const char* text, std::size_t length);
    std::uint64_t (*microseconds)(void* context); // a steady clock
    void* context;
};

namespace traceDetail {
extern const TraceSink* activeSink;
}

// Starts the trace on sink, null for none; the sink's clock reads time 0 now.
void startTraceOn(const TraceSink* sink);
inline bool tracing() { return traceDetail::activeSink != nullptr; }

// One line "<ms> ms  <section>  <text>", the text cut at 2000 characters.
void trace(const char* section, const char* format, ...) KORVANE_PRINTF_LIKE(2, 3);
// "<label>: <value>" of any length; line ends, tabs and other control characters in the value are
// written as \r, \n, \t and \xNN, so each event stays one line.
void traceValue(const char* section, const char* label, const char* value);
// Ends one step of the start-up: "step  <name>: <duration> ms", the time since the previous
// step ended (the first: since the trace began). The durations add up to the time of the last.
void traceStep(const char* name);
// The effective settings, one line each, in the table's order (mainClass in plain text).
void traceSettings(const LauncherSettings& loaded);

// The formatting, apart from any sink. Both return the length written (out stays NUL-terminated).
// "%6u ms  " + section padded to 10 + two blanks + text + "\r\n", cut to fit size.
std::size_t formatTraceLine(char* out, std::size_t size, std::uint64_t microseconds, const char* section,
                            const char* text);
// A duration in microseconds as milliseconds with one decimal ("12.3").
std::size_t formatMilliseconds(char* out, std::size_t size, std::uint64_t microseconds);

} // namespace korvane
