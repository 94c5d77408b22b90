#include "jvm/jvm_c_runtime.h"

#include <cstring>

#include "base/pe_format.h"

namespace korvane {

namespace {

using pe::read16;
using pe::read32;

// Reads within [0, size) only; every offset comes from the image itself.
struct MappedImage {
    const std::uint8_t* base;
    std::size_t size;

    bool holds(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    // The NUL-terminated name at `offset`, or null when it runs past the image.
    const char* name(std::uint64_t offset) const {
        if (!holds(offset, 1)) return nullptr;
        const void* end = std::memchr(base + offset, '\0', size - static_cast<std::size_t>(offset));
        return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
};

// One name or address table entry: 8 bytes in a PE32+ image, 4 in a PE32 one.
std::uint64_t slotValue(const std::uint8_t* at, bool wide) {
    return wide ? read32(at) | static_cast<std::uint64_t>(read32(at + 4)) << 32 : read32(at);
}

struct Wanted {
    const char* streams;
    const char* print;
    JvmCRuntimeKind kind;
};

constexpr Wanted runtimes[] = {
    {"__acrt_iob_func", "__stdio_common_vfprintf", JvmCRuntimeKind::universal},
    {"__iob_func", "vfprintf", JvmCRuntimeKind::msvcr},
};

} // namespace

JvmCRuntimeImports findJvmCRuntimeImports(const std::uint8_t* image, std::size_t size) {
    const MappedImage m{image, size};
    if (!m.holds(0, pe::dosHeaderSize) || image[0] != 'M' || image[1] != 'Z') return {};
    const std::uint32_t header = read32(image + pe::dosNewHeaderField);
    if (!m.holds(header, pe::optionalHeaderStart + 2) || std::memcmp(image + header, "PE\0\0", 4) != 0) return {};
    const std::uint64_t optional = header + pe::optionalHeaderStart;
    const std::uint16_t magic = read16(image + optional);
    if (magic != pe::optionalMagicPe32 && magic != pe::optionalMagicPe32Plus) return {};
    const bool wide = magic == pe::optionalMagicPe32Plus;
    const std::uint64_t directories = optional + (wide ? pe::optionalDirectoriesPe32Plus : pe::optionalDirectoriesPe32);
    const std::uint64_t importEntry = directories + pe::directoryImport * pe::dataDirectorySize;
    if (!m.holds(importEntry, pe::dataDirectorySize)) return {};
    const std::uint32_t descriptors = read32(image + importEntry);
    const std::size_t slot = wide ? 8 : 4;
    for (std::uint64_t d = descriptors; descriptors != 0 && m.holds(d, pe::importDescriptorSize);
         d += pe::importDescriptorSize) {
        const std::uint32_t names = read32(image + d + pe::importNameTable);
        const std::uint32_t addresses = read32(image + d + pe::importAddressTable);
        if (names == 0 && addresses == 0) break;
        if (names == 0) continue; // only the address table: the names are gone once the loader bound it
        for (const Wanted& wanted : runtimes) {
            JvmCRuntimeImports found{wanted.kind, 0, 0};
            for (std::uint64_t i = 0; m.holds(names + i * slot, slot) && m.holds(addresses + i * slot, slot); ++i) {
                const std::uint64_t value = slotValue(image + names + i * slot, wide);
                if (value == 0) break;
                if (value >> (wide ? 63 : 31)) continue; // imported by ordinal
                const char* function = m.name((value & 0x7fffffffu) + pe::importByNameHint);
                if (!function) continue;
                const std::uint64_t address = slotValue(image + addresses + i * slot, wide);
                if (std::strcmp(function, wanted.streams) == 0) found.streams = static_cast<std::uintptr_t>(address);
                if (std::strcmp(function, wanted.print) == 0) found.print = static_cast<std::uintptr_t>(address);
            }
            if (found.streams && found.print) return found;
        }
    }
    return {};
}

JvmTextTarget jvmTextTarget(const void* stream, const void* standardOut, const void* standardError) {
    if (!standardOut || !standardError || !stream) return JvmTextTarget::standard;
    return stream == standardOut || stream == standardError ? JvmTextTarget::standard : JvmTextTarget::stream;
}

} // namespace korvane
