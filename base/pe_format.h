// The parts of the PE/COFF format that both the launcher and the packaging tool read: machine
// types, header field offsets and little-endian field access. Portable: byte buffers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::pe {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t machineI386 = 0x014c;
inline constexpr std::uint16_t machineAmd64 = 0x8664;

// Field offsets, from the PE/COFF layout. The MS-DOS stub holds e_lfanew, the file offset of
// the PE signature; the COFF file header follows the four signature bytes, then the optional header.
inline constexpr std::size_t dosHeaderSize = 64, dosNewHeaderField = 0x3c;
inline constexpr std::size_t coffMachine = 4, coffSectionCount = 6, coffTimeDateStamp = 8, coffSymbolTable = 12,
                             coffOptionalHeaderSize = 20, optionalHeaderStart = 24;

// From the start of the optional header; the data directories follow the directory count, and
// the 64-bit form has wider stack and heap fields before it.
inline constexpr std::uint16_t optionalMagicPe32 = 0x10b, optionalMagicPe32Plus = 0x20b;
inline constexpr std::size_t optionalInitializedDataSize = 8, optionalSectionAlignment = 32, optionalFileAlignment = 36,
                             optionalImageSize = 56, optionalHeadersSize = 60, optionalChecksum = 64,
                             optionalSubsystem = 68,
                             optionalDirectoriesPe32 = 96, optionalDirectoriesPe32Plus = 112;
inline constexpr std::size_t dataDirectorySize = 8;
inline constexpr std::uint16_t subsystemWindows = 2, subsystemConsole = 3;
inline constexpr std::uint32_t maxDataDirectories = 16; // the loader looks at no more
inline constexpr std::uint32_t directoryImport = 1, directoryResource = 2, directoryCertificate = 4,
                               directoryRelocation = 5, directoryDebug = 6;

// One section header, and one debug directory entry.
inline constexpr std::size_t sectionHeaderSize = 40, sectionNameSize = 8, sectionVirtualSize = 8,
                             sectionVirtualAddress = 12, sectionRawSize = 16, sectionRawPointer = 20,
                             sectionCharacteristics = 36;
inline constexpr std::uint32_t sectionInitializedReadable = 0x40000040u;
inline constexpr std::size_t debugEntrySize = 28, debugRawPointer = 24;
// One import descriptor (the list ends with an all-zero one); its name table lists the functions,
// its address table receives them from the loader, slot for slot.
inline constexpr std::size_t importDescriptorSize = 20, importNameTable = 0, importAddressTable = 16;
inline constexpr std::size_t importByNameHint = 2; // the hint precedes the function's name

inline std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
inline std::uint32_t read32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(read16(at)) | static_cast<std::uint32_t>(read16(at + 2)) << 16;
}
inline std::uint16_t read16(const Bytes& b, std::size_t at) { return read16(b.data() + at); }
inline std::uint32_t read32(const Bytes& b, std::size_t at) { return read32(b.data() + at); }

inline void write16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void write32(Bytes& b, std::size_t at, std::uint32_t v) {
    write16(b, at, static_cast<std::uint16_t>(v));
    write16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The COFF machine field, or 0 when the bytes are not the start of a PE file or the header lies
// beyond them. Inline: the launcher needs nothing else of this library.
inline std::uint16_t machineOf(const std::uint8_t* bytes, std::size_t size) {
    if (size < dosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return 0;
    const std::uint32_t header = read32(bytes + dosNewHeaderField);
    if (header > size || size - header < coffMachine + 2) return 0;
    const std::uint8_t* pe = bytes + header;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return 0;
    return read16(pe + coffMachine);
}

// The PE checksum of a file whose CheckSum field is at checksumOffset.
std::uint32_t computeChecksum(const Bytes& file, std::size_t checksumOffset);

} // namespace korvane::pe
