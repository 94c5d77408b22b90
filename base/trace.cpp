#include "base/trace.h"

#include "base/text.h"
#include "base/text_format.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace korvane {

namespace traceDetail {
const TraceSink* activeSink = nullptr;
}

namespace {

std::uint64_t startMicroseconds = 0;
std::uint64_t lastStepMicroseconds = 0;

constexpr std::size_t lineSize = 2048;
constexpr std::size_t sectionWidth = 10;

std::uint64_t sinceStart() {
    const TraceSink* sink = traceDetail::activeSink;
    const std::uint64_t now = sink->microseconds(sink->context);
    return now > startMicroseconds ? now - startMicroseconds : 0;
}

void emit(const char* text, std::size_t length) {
    const TraceSink* sink = traceDetail::activeSink;
    sink->write(sink->context, text, length);
}

void emitLine(const char* section, const char* text) {
    char line[lineSize];
    emit(line, formatTraceLine(line, sizeof line, sinceStart(), section, text));
}

// Escaped length of value, or writes the escaped value to out when out is not null.
std::size_t escape(const char* value, char* out) {
    static const char hex[] = "0123456789ABCDEF";
    std::size_t length = 0;
    for (const char* p = value; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char shown[4];
        std::size_t width = 2;
        shown[0] = '\\';
        if (c == '\r') {
            shown[1] = 'r';
        } else if (c == '\n') {
            shown[1] = 'n';
        } else if (c == '\t') {
            shown[1] = 't';
        } else if (c < 0x20 || c == 0x7F) {
            shown[1] = 'x';
            shown[2] = hex[c >> 4];
            shown[3] = hex[c & 15];
            width = 4;
        } else {
            shown[0] = static_cast<char>(c);
            width = 1;
        }
        if (out) std::memcpy(out + length, shown, width);
        length += width;
    }
    return length;
}

} // namespace

void startTraceOn(const TraceSink* sink) {
    traceDetail::activeSink = sink;
    if (!sink) return;
    startMicroseconds = sink->microseconds(sink->context);
    lastStepMicroseconds = 0;
}

std::size_t formatMilliseconds(char* out, std::size_t size, std::uint64_t microseconds) {
    const std::uint64_t tenths = (microseconds + 50) / 100;
    return formatText(out, size, "%llu.%u", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned>(tenths % 10));
}

std::size_t formatTraceLine(char* out, std::size_t size, std::uint64_t microseconds, const char* section,
                            const char* text) {
    if (size < 3) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    std::size_t length =
        formatText(out, size - 2, "%6llu ms  %-*s  %s", static_cast<unsigned long long>(microseconds / 1000),
                   static_cast<int>(sectionWidth), section, text);
    out[length++] = '\r';
    out[length++] = '\n';
    out[length] = '\0';
    return length;
}

void trace(const char* section, const char* format, ...) {
    if (!tracing()) return;
    char text[lineSize];
    std::va_list arguments;
    va_start(arguments, format);
    formatTextV(text, sizeof text, format, arguments);
    va_end(arguments);
    emitLine(section, text);
}

void traceValue(const char* section, const char* label, const char* value) {
    if (!tracing()) return;
    if (!value) value = "";
    char prefix[lineSize];
    const std::size_t prefixLength = formatTraceLine(prefix, sizeof prefix, sinceStart(), section, label) - 2;
    const std::size_t valueLength = escape(value, nullptr);
    const HeapText line(static_cast<char*>(std::malloc(prefixLength + 2 + valueLength + 3)));
    if (!line) return;
    std::memcpy(line.get(), prefix, prefixLength);
    std::memcpy(line.get() + prefixLength, ": ", 2);
    escape(value, line.get() + prefixLength + 2);
    std::size_t length = prefixLength + 2 + valueLength;
    line[length++] = '\r';
    line[length++] = '\n';
    emit(line.get(), length);
}

void traceStep(const char* name) {
    if (!tracing()) return;
    const std::uint64_t now = sinceStart();
    const std::uint64_t duration = now > lastStepMicroseconds ? now - lastStepMicroseconds : 0;
    lastStepMicroseconds = now;
    char milliseconds[32];
    formatMilliseconds(milliseconds, sizeof milliseconds, duration);
    char text[lineSize];
    formatText(text, sizeof text, "%s: %s ms", name, milliseconds);
    char line[lineSize];
    emit(line, formatTraceLine(line, sizeof line, now, "step", text));
}

void traceSettings(const LauncherSettings& loaded) {
    if (!tracing()) return;
    char number[32];
#define KORVANE_TRACE_Text(field) traceValue("settings", #field, loaded.field);
#define KORVANE_TRACE_Message(field) KORVANE_TRACE_Text(field)
#define KORVANE_TRACE_MessageArg(field) KORVANE_TRACE_Text(field)
#define KORVANE_TRACE_Hex(field) KORVANE_TRACE_Text(field)
#define KORVANE_TRACE_Scrambled(field) KORVANE_TRACE_Text(field)
#define KORVANE_TRACE_Flag(field) traceValue("settings", #field, loaded.field ? "1" : "0");
#define KORVANE_TRACE_Integer(field)                                                                                   \
    formatText(number, sizeof number, "%ld", static_cast<long>(loaded.field));                                         \
    traceValue("settings", #field, number);
#define KORVANE_TRACE_SETTING(id, field, type, ...) KORVANE_TRACE_##type(field)
    KORVANE_SETTINGS(KORVANE_TRACE_SETTING)
#undef KORVANE_TRACE_SETTING
}

} // namespace korvane
