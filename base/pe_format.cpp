#include "base/pe_format.h"

namespace korvane::pe {

std::uint32_t computeChecksum(const Bytes& file, std::size_t checksumOffset) {
    std::uint64_t sum = 0;
    const std::size_t words = file.size() / 2;
    for (std::size_t i = 0; i < words; ++i) {
        const std::size_t at = 2 * i;
        if (at >= checksumOffset && at < checksumOffset + 4) continue;
        sum += read16(file, at);
        sum = (sum & 0xffff) + (sum >> 16);
    }
    if (file.size() % 2) {
        sum += file.back();
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + file.size());
}

} // namespace korvane::pe
