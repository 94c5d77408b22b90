// A second start handed to the running instance: the name of the channel between the two, and
// the message that carries the second start's folder and arguments (UTF-8) over it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// The channel's name: the instance mutex's name (the main class) and the session, so that each
// session's instance of each application has its own, and a launcher of an older build, which
// knows only the mutex, still sees a newer one run. Bytes outside [A-Za-z0-9._-] are written
// as %XX, so two mutex names never share a channel. False when the name does not fit in size.
bool instanceChannelName(const char* mutexName, unsigned long sessionId, char* out, std::size_t size);

// "KVF1", the body's length and the body: the count of arguments, then the folder and each
// argument as a 32-bit length and that many bytes of UTF-8; little-endian throughout.
inline constexpr std::size_t forwardedStartHeaderSize = 8;
// A command line holds at most 32767 UTF-16 units; in UTF-8 that is at most three times as many
// bytes, with the folder and the lengths beside it.
inline constexpr std::size_t forwardedStartBodyLimit = 128 * 1024;
inline constexpr std::uint32_t forwardedStartArgumentLimit = 32767;
// The running instance's answer: one byte.
inline constexpr unsigned char forwardedStartAccepted = 'A';
inline constexpr unsigned char forwardedStartRefused = 'R';

// The whole message into out; its length, or 0 when it would not fit out or the limits.
std::size_t encodeForwardedStart(const char* folder, const char* const* arguments, std::uint32_t count,
                                 unsigned char* out, std::size_t size);

// The body's length from a header; 0 when the header is not one (wrong mark, over the limit).
std::size_t forwardedStartBodyLength(const unsigned char* header, std::size_t length);

// A body read back: each text is well-formed UTF-8 without NUL bytes, which hold no argument.
struct ForwardedText {
    const char* text = nullptr;
    std::uint32_t length = 0;
};
struct ForwardedStart {
    ForwardedText folder;
    std::uint32_t count = 0;
    const unsigned char* next = nullptr; // the arguments, read one by one with takeForwardedArgument
    const unsigned char* end = nullptr;
};
// False when the body is malformed: a length past its end, bytes left over, a count over the
// limit, an empty folder, a text that is not UTF-8 or holds a NUL.
bool readForwardedStart(const unsigned char* body, std::size_t length, ForwardedStart* out);
// The next argument of a body readForwardedStart accepted.
ForwardedText takeForwardedArgument(ForwardedStart* start);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isWellFormedUtf8(const char* text, std::size_t length);

} // namespace korvane
