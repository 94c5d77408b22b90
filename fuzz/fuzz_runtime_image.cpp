// The runtime resource on any bytes, as the launcher and inspect read it: the reader refuses in
// one line or gives a table whose paths stay inside the runtime's folder and whose sizes add up,
// and the decoder streams the files' bytes or says why it cannot. Then a runtime made from the
// bytes is built as korvane-pack builds one and reads back exactly as it went in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archives/runtime_image.h"

using namespace korvane;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void checkReason(const char* problem) {
    if (!problem || !*problem || std::strchr(problem, '\n')) crash("a refusal has no one-line reason", problem ? problem : "(null)");
}

// Decodes no more than this, whatever sizes a crafted table claims.
constexpr std::uint64_t decodeLimit = std::uint64_t{4} << 20;

void readAnyBytes(const std::uint8_t* data, std::size_t size) {
    RuntimeImageReader reader(data, size);
    if (reader.problem()) {
        checkReason(reader.problem());
        return;
    }
    const RuntimeImageInfo& info = reader.info();
    if (info.digest.size() != 64) crash("a digest that is not 64 digits", std::string(info.digest));
    if (info.compressed < data || info.compressedSize > size - static_cast<std::size_t>(info.compressed - data)) {
        crash("the compressed data lies outside the resource", "");
    }
    std::uint64_t total = 0;
    std::uint32_t count = 0;
    RuntimeImageFile file;
    for (reader.rewind(); reader.nextFile(file); ++count) {
        if (!isSafeRuntimePath(file.path)) crash("an unsafe path passed", std::string(file.path));
        total += file.size;
    }
    if (count != info.fileCount || total != info.unpackedSize) crash("the table does not add up", std::to_string(count));

    RuntimeImageDecoder decoder(info);
    std::vector<std::uint8_t> buffer(64 << 10);
    std::uint64_t decoded = 0;
    bool whole = true;
    for (reader.rewind(); reader.nextFile(file);) {
        for (std::uint64_t left = file.size; left > 0;) {
            if (decoded >= decodeLimit) {
                whole = false;
                break;
            }
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!decoder.read(buffer.data(), chunk)) {
                checkReason(decoder.problem());
                return;
            }
            left -= chunk;
            decoded += chunk;
        }
        if (!whole) break;
    }
    if (whole && !decoder.finish()) checkReason(decoder.problem());
}

const char* const names[] = {"bin", "server", "jvm.dll", "release", "lib", "modules", "conf", "a", "B.txt", "legal"};

void buildAndReadBack(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    RuntimeImageSource source;
    source.machine = in.ConsumeIntegral<std::uint16_t>();
    source.javaVersion = in.ConsumeRandomLengthString(32);
    source.vendor = in.ConsumeRandomLengthString(32);
    source.modules = in.ConsumeRandomLengthString(64);
    std::set<std::string> paths;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        RuntimeImageSourceFile file;
        for (int parts = in.ConsumeIntegralInRange(1, 3); parts > 0; --parts) {
            file.path += (file.path.empty() ? "" : "\\") + std::string(in.PickValueInArray(names));
        }
        file.time = in.ConsumeIntegral<std::uint64_t>();
        const std::string bytes = in.ConsumeRandomLengthString(4096);
        file.bytes.assign(bytes.begin(), bytes.end());
        if (!paths.insert(file.path).second) continue; // a duplicate is refused; another case
        source.files.push_back(std::move(file));
    }
    std::vector<std::uint8_t> image;
    std::string error;
    if (!buildRuntimeImage(source, 1, image, &error)) crash("a runtime of plain names was refused", error);
    RuntimeImageReader reader(image.data(), image.size());
    if (reader.problem()) crash("a built runtime does not read back", reader.problem());
    const RuntimeImageInfo& info = reader.info();
    if (info.machine != source.machine || info.javaVersion != source.javaVersion || info.vendor != source.vendor ||
        info.modules != source.modules || info.fileCount != source.files.size()) {
        crash("the header changed", std::string(info.javaVersion));
    }
    RuntimeImageDecoder decoder(info);
    RuntimeImageFile file;
    std::size_t i = 0;
    for (reader.rewind(); reader.nextFile(file); ++i) {
        if (i >= source.files.size()) crash("more files came back", std::string(file.path));
        const RuntimeImageSourceFile& want = source.files[i];
        if (file.path != want.path || file.time != want.time || file.size != want.bytes.size()) {
            crash("a file's entry changed", want.path);
        }
        std::vector<std::uint8_t> bytes(want.bytes.size());
        if (!bytes.empty() && !decoder.read(bytes.data(), bytes.size())) crash("a built runtime does not decode", decoder.problem());
        if (bytes != want.bytes) crash("a file's bytes changed", want.path);
    }
    if (i != source.files.size()) crash("files went missing", std::to_string(i));
    if (!decoder.finish()) crash("a built runtime does not end where it should", decoder.problem());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readAnyBytes(data, size);
    buildAndReadBack(data, size);
    return 0;
}
