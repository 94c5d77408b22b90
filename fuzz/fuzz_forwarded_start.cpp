// Reads arbitrary bytes as a forwarded start (header, then body) and checks what it accepts against
// the rules: every text inside the body, well-formed UTF-8 without NUL; the accepted start encodes
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/forwarded_start.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::size_t body = forwardedStartBodyLength(data, size);
    if (body > forwardedStartBodyLimit) std::abort();
    if (body == 0 || size - forwardedStartHeaderSize < body) return 0;
    const std::uint8_t* start = data + forwardedStartHeaderSize;
    ForwardedStart read;
    if (!readForwardedStart(start, body, &read)) return 0;
    auto inside = [&](const ForwardedText& text) {
        const auto* at = reinterpret_cast<const std::uint8_t*>(text.text);
        return at >= start && at + text.length <= start + body && !std::memchr(text.text, 0, text.length) &&
               isWellFormedUtf8(text.text, text.length);
    };
    if (!inside(read.folder) || read.folder.length == 0) std::abort();
    std::vector<std::vector<char>> texts;
    texts.emplace_back(read.folder.text, read.folder.text + read.folder.length);
    for (std::uint32_t i = 0; i < read.count; ++i) {
        const ForwardedText argument = takeForwardedArgument(&read);
        if (!inside(argument)) std::abort();
        texts.emplace_back(argument.text, argument.text + argument.length);
    }
    for (auto& text : texts) text.push_back('\0');
    std::vector<const char*> arguments;
    for (std::size_t i = 1; i < texts.size(); ++i) arguments.push_back(texts[i].data());
    std::vector<unsigned char> again(forwardedStartHeaderSize + body);
    const std::size_t length = encodeForwardedStart(
        texts[0].data(), arguments.data(), static_cast<std::uint32_t>(arguments.size()), again.data(), again.size());
    if (length != again.size() || std::memcmp(again.data(), data, length) != 0) std::abort();
    return 0;
}
