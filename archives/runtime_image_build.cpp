#include <cstring>
#include <set>

#include <zstd.h>

#include "archives/runtime_image.h"
#include "base/sha256.h"

namespace korvane {

namespace {

void putLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool putText(std::vector<std::uint8_t>& out, const std::string& text) {
    if (text.size() > 0xFFFF) return false;
    putLittle(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

// zstd's frame does not depend on the number of workers (from one on), so a fixed number keeps
// builds alike on every machine while using the cores most build machines have.
constexpr int compressionWorkers = 4;

} // namespace

bool buildRuntimeImage(const RuntimeImageSource& source, int level, std::vector<std::uint8_t>& out, std::string* error) {
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (source.files.size() > 0xFFFFFFFFu) return fail("the runtime has too many files");
    std::vector<std::uint8_t> table;
    std::set<std::string> seen;
    std::uint64_t unpacked = 0;
    for (const RuntimeImageSourceFile& file : source.files) {
        if (!isSafeRuntimePath(file.path)) return fail("the runtime's file \"" + file.path + "\" has no name Windows keeps as it is");
        std::string folded = file.path;
        for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!seen.insert(folded).second) return fail("the runtime's file \"" + file.path + "\" is there twice (Windows ignores case)");
        if (!putText(table, file.path)) return fail("the runtime's file \"" + file.path + "\" has too long a path");
        putLittle(table, file.bytes.size(), 8);
        putLittle(table, file.time, 8);
        unpacked += file.bytes.size();
    }
    Sha256 digest;
    digest.add(table.data(), table.size());
    for (const RuntimeImageSourceFile& file : source.files) digest.add(file.bytes.data(), file.bytes.size());

    out.assign({'K', 'V', 'R', 'T'});
    putLittle(out, runtimeImageFormat, 4);
    putLittle(out, 0, 4); // where the table ends, set below
    putLittle(out, source.machine, 2);
    putLittle(out, 0, 2);
    putLittle(out, unpacked, 8);
    putLittle(out, source.files.size(), 4);
    const std::string hex = digest.hex();
    out.insert(out.end(), hex.begin(), hex.end());
    if (!putText(out, source.javaVersion) || !putText(out, source.vendor) || !putText(out, source.modules)) {
        return fail("the runtime's release file has too long a value");
    }
    out.insert(out.end(), table.begin(), table.end());
    if (out.size() > 0xFFFFFFFFu) return fail("the runtime's table of files is too large");
    const std::size_t tableEnd = out.size();
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(tableEnd >> (8 * i));

    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context) return fail("there is not enough memory to compress the runtime");
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, compressionWorkers);
    ZSTD_CCtx_setPledgedSrcSize(context, unpacked);
    putLittle(out, 0, 8); // the compressed size, set below
    const std::size_t frameStart = out.size();
    std::vector<std::uint8_t> chunk(ZSTD_CStreamOutSize());
    bool ok = true;
    const auto pump = [&](const void* data, std::size_t size, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            ZSTD_outBuffer piece{chunk.data(), chunk.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context, &piece, &in, mode);
            if (ZSTD_isError(left)) return false;
            out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(piece.pos));
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return true;
        }
    };
    for (const RuntimeImageSourceFile& file : source.files) {
        if (ok && !file.bytes.empty()) ok = pump(file.bytes.data(), file.bytes.size(), ZSTD_e_continue);
    }
    if (ok) ok = pump(nullptr, 0, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    if (!ok) return fail("zstd could not compress the runtime");
    const std::uint64_t compressed = out.size() - frameStart;
    for (int i = 0; i < 8; ++i) out[tableEnd + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(compressed >> (8 * i));
    return true;
}

} // namespace korvane
