// Reads an arbitrary file as korvane-pack reads a main jar: the zip directory, each entry
// (stored or deflated) and the manifest's main section. Nothing may be read or written past the
// input, and no entry may grow past its limit. The same bytes go to the inflater and the manifest
// parser directly too, so that each is reached without a valid zip around it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pack/inflate.h"
#include "pack/jar_manifest.h"
#include "pack/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane::pack;
    constexpr std::size_t limit = 1 << 20;
    // A copy of exactly `size` bytes, so that ASan sees any read past the end.
    const std::vector<std::uint8_t> file(data, data + size);
    std::string problem;
    if (const auto entries = readZipDirectory(file.data(), file.size(), &problem)) {
        std::size_t read = 0;
        for (const ZipEntry& entry : *entries) {
            if (entry.dataOffset > size || entry.compressedSize > size - entry.dataOffset) std::abort();
            if (++read > 64) break;
            std::vector<std::uint8_t> out;
            if (readZipEntry(file.data(), file.size(), entry, limit, out, &problem) && out.size() != entry.size) std::abort();
        }
        if (const auto attributes = readJarManifest(file.data(), file.size(), &problem)) {
            manifestSettings(*attributes, &problem);
        }
    }
    std::vector<std::uint8_t> out;
    if (inflateRaw(file.data(), file.size(), limit, out) != InflateStatus::TooLarge && out.size() > limit) std::abort();
    if (const auto attributes = parseManifest(std::string_view(reinterpret_cast<const char*>(file.data()), size), &problem)) {
        manifestSettings(*attributes, &problem);
    }
    return 0;
}
