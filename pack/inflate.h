// Raw DEFLATE data (RFC 1951), as a zip entry of method 8 holds it. Portable, and bounded: the
// output never grows past the caller's limit, and no read goes past the input's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::pack {

enum class InflateStatus { Done, Damaged, TooLarge };

// Replaces out with the decompressed bytes of data. TooLarge when they would pass limit bytes.
InflateStatus inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out);

// CRC-32 as zip files use it (polynomial 0xEDB88320).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

} // namespace korvane::pack
