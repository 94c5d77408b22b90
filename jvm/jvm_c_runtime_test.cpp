#include "jvm/jvm_c_runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/pe_format.h"

using namespace korvane;

namespace {

struct Import {
    std::string function; // empty: imported by ordinal
    std::uint64_t bound;  // what the loader wrote into the address table
};

struct Library {
    std::string name;
    std::vector<Import> imports;
    bool nameTable = true;
};

// A mapped image: headers, then the import descriptors, then each library's tables and names.
std::vector<std::uint8_t> mappedImage(bool wide, const std::vector<Library>& libraries) {
    std::vector<std::uint8_t> image(0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    pe::write32(image, pe::dosNewHeaderField, 0x40);
    image[0x40] = 'P';
    image[0x41] = 'E';
    const std::size_t optional = 0x40 + pe::optionalHeaderStart;
    pe::write16(image, optional, wide ? pe::optionalMagicPe32Plus : pe::optionalMagicPe32);
    const std::size_t importEntry = optional + (wide ? pe::optionalDirectoriesPe32Plus : pe::optionalDirectoriesPe32) +
                                    pe::directoryImport * pe::dataDirectorySize;
    if (libraries.empty()) return image;
    const std::size_t descriptors = image.size();
    pe::write32(image, importEntry, static_cast<std::uint32_t>(descriptors));
    image.resize(descriptors + (libraries.size() + 1) * pe::importDescriptorSize, 0);
    const std::size_t slot = wide ? 8 : 4;
    auto writeSlot = [&](std::size_t at, std::uint64_t value) {
        pe::write32(image, at, static_cast<std::uint32_t>(value));
        if (wide) pe::write32(image, at + 4, static_cast<std::uint32_t>(value >> 32));
    };
    for (std::size_t l = 0; l < libraries.size(); ++l) {
        const Library& library = libraries[l];
        const std::size_t descriptor = descriptors + l * pe::importDescriptorSize;
        const std::size_t count = library.imports.size() + 1;
        const std::size_t names = image.size(), addresses = names + count * slot;
        image.resize(addresses + count * slot, 0);
        if (library.nameTable) pe::write32(image, descriptor + pe::importNameTable, static_cast<std::uint32_t>(names));
        pe::write32(image, descriptor + pe::importAddressTable, static_cast<std::uint32_t>(addresses));
        pe::write32(image, descriptor + 12, static_cast<std::uint32_t>(image.size()));
        image.insert(image.end(), library.name.begin(), library.name.end());
        image.push_back(0);
        for (std::size_t i = 0; i < library.imports.size(); ++i) {
            const Import& import = library.imports[i];
            writeSlot(addresses + i * slot, import.bound);
            if (import.function.empty()) {
                writeSlot(names + i * slot, (wide ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31) | 7);
                continue;
            }
            writeSlot(names + i * slot, image.size());
            image.insert(image.end(), pe::importByNameHint, 0);
            image.insert(image.end(), import.function.begin(), import.function.end());
            image.push_back(0);
        }
    }
    return image;
}

const Library kernel32{"KERNEL32.dll", {{"GetProcAddress", 0x1000}, {"CreateFileW", 0x1010}}};
const Library universalStdio{
    "api-ms-win-crt-stdio-l1-1-0.dll",
    {{"fopen", 0x2000}, {"__acrt_iob_func", 0x2010}, {"fflush", 0x2020}, {"__stdio_common_vfprintf", 0x7ffe00002030}}};
const Library msvcr100{"MSVCR100.dll", {{"fopen", 0x3000}, {"vfprintf", 0x3010}, {"__iob_func", 0x3020}}};

struct ImportRow {
    const char* label;
    bool wide;
    std::vector<Library> libraries;
    std::size_t cut; // bytes taken off the end of the image
    JvmCRuntimeKind kind;
    std::uintptr_t streams, print;
};

} // namespace

TEST(JvmCRuntime, FindsTheStreamAndPrintFunctionsOfOneLibrary) {
    const ImportRow rows[] = {
        {"Java 11 and later: ucrtbase",
         true,
         {kernel32, universalStdio},
         0,
         JvmCRuntimeKind::universal,
         0x2010,
         static_cast<std::uintptr_t>(0x7ffe00002030)},
        {"Java 8: msvcr100, 32-bit image", false, {kernel32, msvcr100}, 0, JvmCRuntimeKind::msvcr, 0x3020, 0x3010},
        {"msvcr100, 64-bit image", true, {msvcr100}, 0, JvmCRuntimeKind::msvcr, 0x3020, 0x3010},
        {"the two functions from different libraries",
         true,
         {{"a.dll", {{"__acrt_iob_func", 0x10}}}, {"b.dll", {{"__stdio_common_vfprintf", 0x20}}}},
         0,
         JvmCRuntimeKind::unknown,
         0,
         0},
        {"imported by ordinal", true, {{"ucrtbase.dll", {{"", 0x10}, {"", 0x20}}}}, 0, JvmCRuntimeKind::unknown, 0, 0},
        {"no name table",
         true,
         {{universalStdio.name, universalStdio.imports, false}},
         0,
         JvmCRuntimeKind::unknown,
         0,
         0},
        {"no import directory", true, {}, 0, JvmCRuntimeKind::unknown, 0, 0},
        {"no C runtime among the imports", true, {kernel32}, 0, JvmCRuntimeKind::unknown, 0, 0},
        {"the last name cut off", true, {universalStdio}, 5, JvmCRuntimeKind::unknown, 0, 0},
    };
    for (const ImportRow& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::uint8_t> image = mappedImage(row.wide, row.libraries);
        image.resize(image.size() - row.cut);
        const JvmCRuntimeImports found = findJvmCRuntimeImports(image.data(), image.size());
        EXPECT_EQ(found.kind, row.kind);
        EXPECT_EQ(found.streams, row.streams);
        EXPECT_EQ(found.print, row.print);
    }
}

TEST(JvmCRuntime, RefusesWhatIsNoImage) {
    std::vector<std::uint8_t> image = mappedImage(true, {universalStdio});
    ASSERT_EQ(findJvmCRuntimeImports(image.data(), image.size()).kind, JvmCRuntimeKind::universal);
    const struct {
        const char* label;
        std::size_t at;
        std::uint8_t value;
    } damages[] = {
        {"no MZ", 0, 'X'},
        {"no PE signature", 0x41, 'X'},
        {"header offset beyond the image", pe::dosNewHeaderField + 3, 0x7f},
        {"unknown optional header magic", 0x40 + pe::optionalHeaderStart + 1, 0x05},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.label);
        std::vector<std::uint8_t> damaged = image;
        damaged[damage.at] = damage.value;
        EXPECT_EQ(findJvmCRuntimeImports(damaged.data(), damaged.size()).kind, JvmCRuntimeKind::unknown);
    }
    EXPECT_EQ(findJvmCRuntimeImports(image.data(), 0x30).kind, JvmCRuntimeKind::unknown);
}

TEST(JvmCRuntime, OnlyOtherStreamsGoToTheirOwnFile) {
    int out = 0, err = 0, gcLog = 0;
    const struct {
        const char* label;
        const void* stream;
        const void* standardOut;
        const void* standardError;
        JvmTextTarget target;
    } rows[] = {
        {"the JVM's stdout", &out, &out, &err, JvmTextTarget::standard},
        {"the JVM's stderr", &err, &out, &err, JvmTextTarget::standard},
        {"a -Xlog file output", &gcLog, &out, &err, JvmTextTarget::stream},
        {"no stream at all", nullptr, &out, &err, JvmTextTarget::standard},
        {"runtime not recognised: a file is not written", &gcLog, nullptr, nullptr, JvmTextTarget::standard},
        {"half recognised", &gcLog, &out, nullptr, JvmTextTarget::standard},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(jvmTextTarget(row.stream, row.standardOut, row.standardError), row.target);
    }
}
