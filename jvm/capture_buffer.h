// The most recent output of the JVM and the application, kept for the report that ends a launch.
// Portable: the caller holds the lock.
#pragma once

#include <cstddef>

namespace korvane {

struct CaptureBuffer {
    static constexpr std::size_t capacity = 8192; // 8,191 characters and the NUL
    // The text is a window of `storage`: dropping the oldest lines moves its start, and it goes
    // back to the front only when it reaches the end, so a flood is not shifted line by line.
    // An offset rather than a pointer, so that the record stays all zero at start and costs the
    // executable nothing (a pointer into itself would place all of it in initialized data).
    char storage[2 * capacity] = {};
    std::size_t start = 0;
    std::size_t length = 0;

    char* text() { return storage + start; }
    const char* text() const { return storage + start; }

    CaptureBuffer() = default;
    CaptureBuffer(const CaptureBuffer&) = delete;
    CaptureBuffer& operator=(const CaptureBuffer&) = delete;
};

// Appends `length` (at most 8,190) characters; when they do not fit, the oldest whole lines are
// dropped, or everything when no line feed lies in reach.
void appendCapturedText(CaptureBuffer& buffer, const char* text, std::size_t length);
void clearCapturedText(CaptureBuffer& buffer);

// Copies a JVM message with a carriage return before every line feed; returns the new length.
// `out` holds at least twice `length` plus one bytes.
std::size_t expandLineFeeds(const char* text, std::size_t length, char* out);

// Splits pipe input into whole lines. Holds up to 1,024 bytes between reads.
struct LineAssembler {
    static constexpr std::size_t size = 1024;
    char bytes[size];
    std::size_t count = 0;
};

// Takes `length` new bytes (at most the free room) and passes every complete line, and a full
// buffer without a line feed, to `sink`.
template <typename Sink>
void assembleLines(LineAssembler& assembler, std::size_t added, Sink sink);
// The same for `length` bytes of any size, taken in pieces of the free room.
template <typename Sink>
void assembleLinesFrom(LineAssembler& assembler, const char* data, std::size_t length, Sink sink);

} // namespace korvane

#include "jvm/capture_buffer_inl.h"
