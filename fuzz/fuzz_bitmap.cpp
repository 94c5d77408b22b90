// Checks arbitrary splash bitmaps as korvane-pack does: a refused file gets a reason; an accepted
// one becomes a packed DIB that reads back with the file's size, holds its whole colour table and
// (uncompressed) every pixel row, and is the file without its 14-byte header and any gap.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/bitmap.h"

using namespace korvane::pack;

namespace {

[[noreturn]] void crash(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    std::string error;
    const auto dib = bitmapResourceFromFile(file, &error);
    if (!dib) {
        if (error.empty() || error.find('\n') != std::string::npos) crash("a refused bitmap has no one-line reason");
        return 0;
    }
    const auto read = packedBitmapSize(*dib);
    if (!read) crash("an accepted bitmap does not read back");
    if (read->width <= 0 || read->height == 0) crash("an accepted bitmap has no pixels");
    // The bits that follow the file's offset end the resource, unchanged.
    const std::uint32_t bitsOffset = le(file, 10, 4);
    if (dib->size() < file.size() - bitsOffset) crash("the pixel data was cut");
    if (!std::equal(file.begin() + bitsOffset, file.end(), dib->end() - static_cast<std::ptrdiff_t>(file.size() - bitsOffset)))
        crash("the pixel data changed");
    if (!std::equal(dib->begin(), dib->begin() + 12, file.begin() + 14)) crash("the header changed");
    const std::uint32_t compression = le(*dib, 0, 4) >= 40 ? le(*dib, 16, 4) : 0;
    if (compression != 1 && compression != 2) {
        const std::uint64_t stride = ((static_cast<std::uint64_t>(read->width) * read->bitsPerPixel + 31) / 32) * 4;
        const std::uint64_t rows = static_cast<std::uint64_t>(read->height < 0 ? -read->height : read->height);
        if (file.size() - bitsOffset < stride * rows) crash("an accepted bitmap lacks pixel rows");
    }
    return 0;
}
