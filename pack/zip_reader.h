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
    std::uint16_t madeBy = 0;     // the central directory's "version made by": the host in the high byte
    std::uint32_t externalAttributes = 0;
    std::uint16_t dosTime = 0, dosDate = 0;
    std::uint64_t extraTime = 0; // last write as a FILETIME from an NTFS or Unix time extra field; 0: none
};

// The entry's last-write time as a FILETIME: from its extra fields, else its MS-DOS date and time,
// which carry no zone and are taken as UTC.
std::uint64_t zipEntryTime(const ZipEntry& entry);

// True for an entry that a Unix zip tool stored as a symbolic link, or a Windows one as a
// reparse point: its bytes are a link's target, not a file's contents.
bool isZipLink(const ZipEntry& entry);

// The entries of the central directory, each checked against its local header. Nothing, with
// *problem saying what is wrong, when the bytes are not a zip file this reader can follow.
std::optional<std::vector<ZipEntry>> readZipDirectory(const std::uint8_t* data, std::size_t size, std::string* problem);

// The first entry of that name; names compare exactly, as the JDK's zip reader does.
const ZipEntry* findZipEntry(const std::vector<ZipEntry>& entries, std::string_view name);

// The bytes of one entry, CRC checked. Fails for an entry larger than limit bytes.
bool readZipEntry(const std::uint8_t* data, std::size_t size, const ZipEntry& entry, std::size_t limit,
                  std::vector<std::uint8_t>& out, std::string* problem);

} // namespace korvane::pack
