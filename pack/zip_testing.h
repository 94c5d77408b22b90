// For tests: a zip file written by hand, every entry stored, with the host, attributes, MS-DOS
// time and extra field each test asks for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pack/inflate.h"

namespace korvane::pack {

struct ZipTestEntry {
    ZipTestEntry(std::string entryName, std::string entryData) : name(std::move(entryName)), data(std::move(entryData)) {}
    std::string name, data;
    std::uint16_t madeBy = 3 << 8 | 30;        // Unix, zip 3.0
    std::uint32_t external = 0100644u << 16;   // a plain file, rw-r--r--
    std::uint16_t dosTime = 0, dosDate = 0x21; // 1980-01-01 00:00:00
    std::string extra;                         // the central directory's extra field
};

inline void putZip16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putZip32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    putZip16(b, v & 0xFFFF);
    putZip16(b, v >> 16);
}

inline std::vector<std::uint8_t> buildTestZip(const std::vector<ZipTestEntry>& entries) {
    std::vector<std::uint8_t> b, central;
    for (const ZipTestEntry& e : entries) {
        const auto offset = static_cast<std::uint32_t>(b.size());
        const std::uint32_t crc = crc32(reinterpret_cast<const std::uint8_t*>(e.data.data()), e.data.size());
        const auto size = static_cast<std::uint32_t>(e.data.size());
        putZip32(b, 0x04034b50);
        putZip16(b, 10), putZip16(b, 0), putZip16(b, 0), putZip16(b, e.dosTime), putZip16(b, e.dosDate);
        putZip32(b, crc), putZip32(b, size), putZip32(b, size);
        putZip16(b, static_cast<std::uint32_t>(e.name.size())), putZip16(b, 0);
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.insert(b.end(), e.data.begin(), e.data.end());
        putZip32(central, 0x02014b50);
        putZip16(central, e.madeBy), putZip16(central, 10), putZip16(central, 0), putZip16(central, 0);
        putZip16(central, e.dosTime), putZip16(central, e.dosDate);
        putZip32(central, crc), putZip32(central, size), putZip32(central, size);
        putZip16(central, static_cast<std::uint32_t>(e.name.size()));
        putZip16(central, static_cast<std::uint32_t>(e.extra.size()));
        putZip16(central, 0), putZip16(central, 0), putZip16(central, 0);
        putZip32(central, e.external), putZip32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
    }
    const auto centralOffset = static_cast<std::uint32_t>(b.size());
    b.insert(b.end(), central.begin(), central.end());
    putZip32(b, 0x06054b50);
    putZip16(b, 0), putZip16(b, 0);
    putZip16(b, static_cast<std::uint32_t>(entries.size())), putZip16(b, static_cast<std::uint32_t>(entries.size()));
    putZip32(b, static_cast<std::uint32_t>(central.size())), putZip32(b, centralOffset), putZip16(b, 0);
    return b;
}

} // namespace korvane::pack
