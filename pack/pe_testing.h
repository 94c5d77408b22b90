// For tests and fuzz targets: a resource list in a form that compares whole, whatever its order,
// and the smallest PE file.
#pragma once

#include <algorithm>
#include <tuple>
#include <vector>

#include "pack/pe_image.h"

namespace korvane::pe {

using ResourceKey = std::tuple<std::u16string, int, std::u16string, int, int, std::uint32_t, Bytes>;

inline std::vector<ResourceKey> canonical(const std::vector<Resource>& list) {
    std::vector<ResourceKey> keys;
    for (const Resource& r : list)
        keys.emplace_back(r.type.name, r.type.id, r.name.name, r.name.id, r.language, r.codePage, r.data);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The least a PE file needs for machineOf: an MZ header pointing at the PE signature and the COFF
// machine field (a stand-in for a runtime's jvm.dll).
inline Bytes tinyPe(std::uint16_t machine) {
    Bytes bytes(0x100, 0);
    bytes[0] = 'M', bytes[1] = 'Z';
    write32(bytes, dosNewHeaderField, 0x80);
    bytes[0x80] = 'P', bytes[0x81] = 'E';
    write16(bytes, 0x80 + coffMachine, machine);
    return bytes;
}

} // namespace korvane::pe
