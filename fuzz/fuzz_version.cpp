// The version block: one built from any fields reads back as those fields, and reading any bytes
// as a version block stays inside them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack/pe_image.h"

using namespace korvane;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// A text of UTF-16 units without NUL (the block ends its texts with one), repeated so that the
// fields can reach the sizes the block's 16-bit lengths must hold.
std::u16string text(FuzzedDataProvider& in) {
    const std::string bytes = in.ConsumeRandomLengthString(64);
    std::u16string unit;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto value = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        unit += value ? value : u'?';
    }
    std::u16string out;
    for (int repeat = in.ConsumeIntegralInRange(1, 1200); repeat > 0 && !unit.empty(); --repeat) out += unit;
    return out;
}

std::uint32_t read32(const pe::Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)pe::readVersionStrings(pe::Bytes(data, data + size));

    FuzzedDataProvider in(data, size);
    pe::VersionInfo info;
    for (auto& part : info.fileVersion) part = in.ConsumeIntegral<std::uint16_t>();
    for (auto& part : info.productVersion) part = in.ConsumeIntegral<std::uint16_t>();
    for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
        std::u16string key = text(in);
        if (key.empty()) key = u"K";
        info.strings.emplace_back(key, text(in));
    }
    std::string error;
    const auto block = pe::buildVersionResource(info, &error);
    if (!block) {
        if (error.empty() || error.find('\n') != std::string::npos) crash("a refused version block has no one-line reason", error);
        return 0;
    }
    if (block->size() > 0xFFFF) crash("a version block is longer than its 16-bit length", std::to_string(block->size()));
    if ((*block)[0] != (block->size() & 0xFF) || (*block)[1] != block->size() >> 8) crash("the block's length is not its size", "");
    // VS_FIXEDFILEINFO follows the 6-byte header and "VS_VERSION_INFO" with its NUL, on a 32-bit boundary.
    const std::uint32_t fixed[] = {read32(*block, 48), read32(*block, 52), read32(*block, 56), read32(*block, 60)};
    const std::uint16_t* versions[] = {info.fileVersion, info.productVersion};
    for (int v = 0; v < 2; ++v) {
        for (int half = 0; half < 2; ++half) {
            const std::uint32_t expected = static_cast<std::uint32_t>(versions[v][2 * half]) << 16 | versions[v][2 * half + 1];
            if (fixed[2 * v + half] != expected) crash("a version number reads back changed", std::to_string(v));
        }
    }
    if (pe::readVersionStrings(*block) != info.strings) crash("the version strings read back changed", "");
    return 0;
}
