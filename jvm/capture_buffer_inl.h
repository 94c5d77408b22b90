#pragma once

#include <cstring>

namespace korvane {

template <typename Sink>
void assembleLines(LineAssembler& assembler, std::size_t added, Sink sink) {
    assembler.count += added;
    std::size_t start = 0;
    while (const void* feed = std::memchr(assembler.bytes + start, '\n', assembler.count - start)) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - assembler.bytes) + 1;
        sink(assembler.bytes + start, end - start);
        start = end;
    }
    // The unfinished line goes to the front once, not once for every line before it.
    std::memmove(assembler.bytes, assembler.bytes + start, assembler.count - start);
    assembler.count -= start;
    if (assembler.count == LineAssembler::size) {
        sink(assembler.bytes, assembler.count);
        assembler.count = 0;
    }
}

template <typename Sink>
void assembleLinesFrom(LineAssembler& assembler, const char* data, std::size_t length, Sink sink) {
    while (length > 0) {
        const std::size_t room = LineAssembler::size - assembler.count;
        const std::size_t taken = length < room ? length : room;
        std::memcpy(assembler.bytes + assembler.count, data, taken);
        assembleLines(assembler, taken, sink);
        data += taken;
        length -= taken;
    }
}

} // namespace korvane
