#include "pack/zip_reader.h"

#include <algorithm>

#include "base/pe_format.h"
#include "pack/inflate.h"

namespace korvane::pack {

namespace {

using pe::read16;
using pe::read32;

std::uint64_t read64(const std::uint8_t* at) {
    return static_cast<std::uint64_t>(read32(at)) | static_cast<std::uint64_t>(read32(at + 4)) << 32;
}

constexpr std::uint32_t endSignature = 0x06054b50, end64Signature = 0x06064b50, locator64Signature = 0x07064b50,
                        centralSignature = 0x02014b50, localSignature = 0x04034b50;
constexpr std::size_t endSize = 22, end64Size = 56, locator64Size = 20, centralSize = 46, localSize = 30;
constexpr std::size_t maxCommentSize = 0xFFFF;
constexpr std::uint16_t zip64ExtraId = 0x0001, ntfsExtraId = 0x000a, unixTimeExtraId = 0x5455;
constexpr std::uint16_t encryptedFlag = 0x0001;

bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    return offset <= size && length <= size - offset;
}

struct Directory {
    std::uint64_t count = 0, offset = 0, size = 0;
};

// The directory an end record at `at` describes; false, with *problem, when it describes none.
bool directoryAt(const std::uint8_t* data, std::size_t size, std::size_t at, Directory& directory, std::string* problem) {
    const std::uint8_t* end = data + at;
    if (read16(end + 20) > size - at - endSize) {
        *problem = "its zip end record claims a comment longer than the file";
        return false;
    }
    if (read16(end + 4) != 0 || read16(end + 6) != 0) {
        *problem = "it is one part of a zip file split over several files";
        return false;
    }
    directory = {read16(end + 10), read32(end + 16), read32(end + 12)};
    if (at >= locator64Size && read32(end - locator64Size) == locator64Signature) {
        // Zip64: more than 65535 entries, or offsets past 4 GiB.
        const std::uint64_t record = read64(end - locator64Size + 8);
        if (!fits(record, end64Size, at - locator64Size) || read32(data + record) != end64Signature) {
            *problem = "its zip64 end record is missing or damaged";
            return false;
        }
        const std::uint8_t* end64 = data + record;
        if (read32(end64 + 16) != 0 || read32(end64 + 20) != 0) {
            *problem = "it is one part of a zip file split over several files";
            return false;
        }
        directory = {read64(end64 + 32), read64(end64 + 48), read64(end64 + 40)};
        at = static_cast<std::size_t>(record);
    }
    if (!fits(directory.offset, directory.size, at)) {
        *problem = "its central directory lies outside the file (cut short?)";
        return false;
    }
    if (directory.count > directory.size / centralSize) {
        *problem = "its central directory is smaller than its entry count needs";
        return false;
    }
    return true;
}

// The end record is the last thing in the file but for a comment of up to 64 KiB, so it is
// searched for backwards. A comment may itself hold the record's signature: a candidate that
// describes no directory is passed over for the next one.
bool findDirectory(const std::uint8_t* data, std::size_t size, Directory& directory, std::string* problem) {
    if (size < endSize) {
        *problem = "it is too short to be a zip file";
        return false;
    }
    std::string firstProblem;
    std::size_t at = size - endSize;
    const std::size_t lowest = at > maxCommentSize ? at - maxCommentSize : 0;
    for (;; --at) {
        if (read32(data + at) == endSignature) {
            if (directoryAt(data, size, at, directory, problem)) return true;
            if (firstProblem.empty()) firstProblem = *problem;
        }
        if (at == lowest) break;
    }
    *problem = firstProblem.empty() ? "it has no zip end record (not a zip file, or cut short)" : firstProblem;
    return false;
}

// Replaces the fields a zip64 extra field carries: each one whose 32-bit value is all ones.
bool applyZip64(const std::uint8_t* extra, std::size_t length, ZipEntry& entry, std::uint64_t& localOffset,
                bool wantSize, bool wantCompressed, bool wantOffset) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = read16(extra + at);
        const std::size_t fieldSize = read16(extra + at + 2);
        if (fieldSize > length - at - 4) return false;
        if (id == zip64ExtraId) {
            const std::uint8_t* field = extra + at + 4;
            std::size_t used = 0;
            for (auto [want, target] : {std::pair{wantSize, &entry.size}, std::pair{wantCompressed, &entry.compressedSize},
                                        std::pair{wantOffset, &localOffset}}) {
                if (!want) continue;
                if (used + 8 > fieldSize) return false;
                *target = read64(field + used);
                used += 8;
            }
            return true;
        }
        at += 4 + fieldSize;
    }
    return !(wantSize || wantCompressed || wantOffset);
}

// The last-write time an NTFS extra field (a FILETIME) or an extended-timestamp field (Unix
// seconds, when its flags say the modification time is present) gives.
std::uint64_t extraFieldTime(const std::uint8_t* extra, std::size_t length) {
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600LL;
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = read16(extra + at);
        const std::size_t fieldSize = read16(extra + at + 2);
        if (fieldSize > length - at - 4) return 0;
        const std::uint8_t* field = extra + at + 4;
        if (id == ntfsExtraId && fieldSize >= 4 + 4 + 24 && read16(field + 4) == 1 && read16(field + 6) >= 24) {
            return read64(field + 8);
        }
        if (id == unixTimeExtraId && fieldSize >= 5 && (field[0] & 1)) {
            const auto seconds = static_cast<std::int32_t>(read32(field + 1));
            return static_cast<std::uint64_t>(seconds + secondsFrom1601To1970) * 10000000u;
        }
        at += 4 + fieldSize;
    }
    return 0;
}

} // namespace

std::uint64_t zipEntryTime(const ZipEntry& entry) {
    if (entry.extraTime != 0) return entry.extraTime;
    // Days from 1970-01-01 to the civil date, after Howard Hinnant's algorithm.
    const std::int64_t year = 1980 + (entry.dosDate >> 9), month = std::max(1, (entry.dosDate >> 5) & 15),
                       day = std::max(1, entry.dosDate & 31);
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = y / 400, yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    const std::int64_t seconds =
        days * 86400 + (entry.dosTime >> 11) * 3600 + ((entry.dosTime >> 5) & 63) * 60 + (entry.dosTime & 31) * 2;
    return static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000u;
}

bool isZipLink(const ZipEntry& entry) {
    constexpr unsigned unixHost = 3, unixTypeMask = 0170000, unixLink = 0120000;
    constexpr std::uint32_t reparsePointAttribute = 0x400;
    if (entry.madeBy >> 8 == unixHost) return (entry.externalAttributes >> 16 & unixTypeMask) == unixLink;
    return (entry.externalAttributes & reparsePointAttribute) != 0;
}

std::optional<std::vector<ZipEntry>> readZipDirectory(const std::uint8_t* data, std::size_t size, std::string* problem) {
    Directory directory;
    if (!findDirectory(data, size, directory, problem)) return std::nullopt;
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(directory.count));
    std::uint64_t at = directory.offset;
    const std::uint64_t end = directory.offset + directory.size;
    for (std::uint64_t i = 0; i < directory.count; ++i) {
        const std::string which = "entry " + std::to_string(i + 1) + " of its central directory";
        if (!fits(at, centralSize, static_cast<std::size_t>(end)) || read32(data + at) != centralSignature) {
            *problem = which + " is damaged";
            return std::nullopt;
        }
        const std::uint8_t* central = data + at;
        const std::size_t nameLength = read16(central + 28), extraLength = read16(central + 30),
                          commentLength = read16(central + 32);
        if (!fits(at + centralSize, nameLength + extraLength + commentLength, static_cast<std::size_t>(end))) {
            *problem = which + " runs past the directory's end";
            return std::nullopt;
        }
        ZipEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(central + centralSize), nameLength);
        entry.madeBy = read16(central + 4);
        entry.flags = read16(central + 8);
        entry.method = read16(central + 10);
        entry.crc = read32(central + 16);
        entry.compressedSize = read32(central + 20);
        entry.size = read32(central + 24);
        entry.dosTime = read16(central + 12);
        entry.dosDate = read16(central + 14);
        entry.externalAttributes = read32(central + 38);
        entry.extraTime = extraFieldTime(central + centralSize + nameLength, extraLength);
        std::uint64_t localOffset = read32(central + 42);
        if (!applyZip64(central + centralSize + nameLength, extraLength, entry, localOffset, entry.size == 0xFFFFFFFFu,
                        entry.compressedSize == 0xFFFFFFFFu, localOffset == 0xFFFFFFFFu)) {
            *problem = which + " (\"" + entry.name + "\") has a damaged zip64 field";
            return std::nullopt;
        }
        if (!fits(localOffset, localSize, size) || read32(data + localOffset) != localSignature) {
            *problem = "the local header of \"" + entry.name + "\" is missing";
            return std::nullopt;
        }
        const std::uint8_t* local = data + localOffset;
        const std::uint64_t dataOffset = localOffset + localSize + read16(local + 26) + read16(local + 28);
        if (!fits(dataOffset, entry.compressedSize, size)) {
            *problem = "the data of \"" + entry.name + "\" runs past the end of the file (cut short?)";
            return std::nullopt;
        }
        entry.dataOffset = dataOffset;
        entries.push_back(std::move(entry));
        at += centralSize + nameLength + extraLength + commentLength;
    }
    return entries;
}

const ZipEntry* findZipEntry(const std::vector<ZipEntry>& entries, std::string_view name) {
    for (const ZipEntry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool readZipEntry(const std::uint8_t* data, std::size_t size, const ZipEntry& entry, std::size_t limit,
                  std::vector<std::uint8_t>& out, std::string* problem) {
    const std::string which = "\"" + entry.name + "\"";
    if (entry.flags & encryptedFlag) {
        *problem = which + " is encrypted";
        return false;
    }
    if (entry.size > limit) {
        *problem = which + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    if (!fits(entry.dataOffset, entry.compressedSize, size)) {
        *problem = which + " runs past the end of the file";
        return false;
    }
    const std::uint8_t* start = data + entry.dataOffset;
    const auto compressed = static_cast<std::size_t>(entry.compressedSize);
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size) {
            *problem = which + " is stored with two different sizes";
            return false;
        }
        out.assign(start, start + compressed);
    } else if (entry.method == 8) {
        const InflateStatus status = inflateRaw(start, compressed, static_cast<std::size_t>(entry.size), out);
        if (status != InflateStatus::Done || out.size() != entry.size) {
            *problem = which + (status == InflateStatus::TooLarge ? " holds more bytes than its size says"
                                                                  : " has damaged compressed data");
            return false;
        }
    } else {
        *problem = which + " is compressed with method " + std::to_string(entry.method) + " (only stored and deflated are read)";
        return false;
    }
    if (crc32(out.data(), out.size()) != entry.crc) {
        *problem = which + " fails its CRC check";
        return false;
    }
    return true;
}

} // namespace korvane::pack
