// Reading a zip file (a jar) held in memory: its central directory and single entries, stored or
// deflated. Every offset and size is checked against the bytes before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::pack {

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t dataOffset = 0; // where the entry's bytes begin, past its local header
};

// The entries of the central directory, each checked against its local header. Nothing, with
// *problem saying what is wrong, when the bytes are not a zip file this reader can follow.
std::optional<std::vector<ZipEntry>> readZipDirectory(const std::uint8_t* data, std::size_t size, std::string* problem);

// The first entry of that name; names compare exactly, as the JDK's zip reader does.
const ZipEntry* findZipEntry(const std::vector<ZipEntry>& entries, std::string_view name);

// The bytes of one entry, CRC checked. Fails for an entry larger than limit bytes.
bool readZipEntry(const std::uint8_t* data, std::size_t size, const ZipEntry& entry, std::size_t limit,
                  std::vector<std::uint8_t>& out, std::string* problem);

} // namespace korvane::pack
