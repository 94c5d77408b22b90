#include "archives/runtime_image.h"

#include <cstring>

#include <zstd.h>

#include "archives/archive_names.h"

namespace korvane {

namespace {

constexpr std::size_t fixedHeader = 92; // up to and with the digest

std::uint64_t readLittle(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// A u16-prefixed text at `offset` inside [0, end); advances past it.
bool readText(const std::uint8_t* data, std::size_t end, std::size_t& offset, std::string_view& text) {
    if (end - offset < 2) return false;
    const auto length = static_cast<std::size_t>(readLittle(data + offset, 2));
    if (end - offset - 2 < length) return false;
    text = std::string_view(reinterpret_cast<const char*>(data + offset + 2), length);
    offset += 2 + length;
    return true;
}

bool isHexDigest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

bool isSafeRuntimePath(std::string_view path) {
    if (path.empty()) return false;
    for (;;) {
        const std::size_t slash = path.find('\\');
        // Not substr: its bounds check brings libstdc++'s exceptions into the launcher.
        if (fileNameProblem(std::string_view(path.data(), slash == std::string_view::npos ? path.size() : slash))) {
            return false;
        }
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

RuntimeImageReader::RuntimeImageReader(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {
    if (size_ < fixedHeader || std::memcmp(data_, "KVRT", 4) != 0) {
        problem_ = "it is not a runtime image";
        return;
    }
    if (readLittle(data_ + 4, 4) != runtimeImageFormat) {
        problem_ = "its format is not one this build reads";
        return;
    }
    const auto tableEnd = static_cast<std::size_t>(readLittle(data_ + 8, 4));
    info_.machine = static_cast<std::uint16_t>(readLittle(data_ + 12, 2));
    info_.unpackedSize = readLittle(data_ + 16, 8);
    info_.fileCount = static_cast<std::uint32_t>(readLittle(data_ + 24, 4));
    info_.digest = std::string_view(reinterpret_cast<const char*>(data_ + 28), 64);
    std::size_t offset = fixedHeader;
    if (tableEnd < fixedHeader || tableEnd > size_ || size_ - tableEnd < 8 || !isHexDigest(info_.digest) ||
        !readText(data_, tableEnd, offset, info_.javaVersion) || !readText(data_, tableEnd, offset, info_.vendor) ||
        !readText(data_, tableEnd, offset, info_.modules)) {
        problem_ = "its header is damaged";
        return;
    }
    tableStart_ = offset;
    tableEnd_ = tableEnd;
    std::uint64_t total = 0;
    RuntimeImageFile file;
    for (std::uint32_t i = 0; i < info_.fileCount; ++i) {
        if (!readFile(offset, file)) {
            problem_ = "its table of files is damaged";
            return;
        }
        if (file.size > info_.unpackedSize - total) {
            problem_ = "its files are larger than it says";
            return;
        }
        total += file.size;
    }
    info_.compressedSize = readLittle(data_ + tableEnd_, 8);
    if (offset != tableEnd_ || total != info_.unpackedSize || info_.compressedSize > size_ - tableEnd_ - 8) {
        problem_ = "its table of files is damaged";
        return;
    }
    info_.compressed = data_ + tableEnd_ + 8;
    offset_ = tableStart_;
}

bool RuntimeImageReader::readFile(std::size_t& offset, RuntimeImageFile& file) const {
    std::string_view path;
    if (!readText(data_, tableEnd_, offset, path) || tableEnd_ - offset < 16 || !isSafeRuntimePath(path)) return false;
    file.path = path;
    file.size = readLittle(data_ + offset, 8);
    file.time = readLittle(data_ + offset + 8, 8);
    offset += 16;
    return true;
}

void RuntimeImageReader::rewind() { offset_ = tableStart_; }

bool RuntimeImageReader::nextFile(RuntimeImageFile& file) {
    if (problem_ || offset_ >= tableEnd_) return false;
    return readFile(offset_, file);
}

RuntimeImageDecoder::RuntimeImageDecoder(const RuntimeImageInfo& info)
    : stream_(ZSTD_createDStream()), input_(info.compressed), inputSize_(static_cast<std::size_t>(info.compressedSize)) {
    if (!stream_) problem_ = "there is not enough memory to unpack it";
}

RuntimeImageDecoder::~RuntimeImageDecoder() { ZSTD_freeDStream(static_cast<ZSTD_DStream*>(stream_)); }

bool RuntimeImageDecoder::read(void* buffer, std::size_t size) {
    if (problem_) return false;
    ZSTD_outBuffer out{buffer, size, 0};
    while (out.pos < out.size) {
        if (ended_) {
            problem_ = "its data ends before its last file";
            return false;
        }
        ZSTD_inBuffer in{input_, inputSize_, inputOffset_};
        const std::size_t result = ZSTD_decompressStream(static_cast<ZSTD_DStream*>(stream_), &out, &in);
        if (ZSTD_isError(result)) {
            problem_ = ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation
                ? "there is not enough memory to unpack it"
                : "its data is damaged";
            return false;
        }
        const bool progressed = in.pos != inputOffset_;
        inputOffset_ = in.pos;
        if (result == 0) {
            ended_ = true;
        } else if (!progressed && out.pos < out.size && inputOffset_ == inputSize_) {
            problem_ = "its data ends before its last file";
            return false;
        }
    }
    return true;
}

bool RuntimeImageDecoder::finish() {
    if (problem_) return false;
    if (!ended_) {
        // The frame's end (and its checksum) may still lie in the input after the last byte.
        std::uint8_t extra;
        ZSTD_outBuffer out{&extra, 1, 0};
        ZSTD_inBuffer in{input_, inputSize_, inputOffset_};
        const std::size_t result = ZSTD_decompressStream(static_cast<ZSTD_DStream*>(stream_), &out, &in);
        inputOffset_ = in.pos;
        if (ZSTD_isError(result) || out.pos != 0 || result != 0) {
            problem_ = "its data is damaged";
            return false;
        }
        ended_ = true;
    }
    if (inputOffset_ != inputSize_) {
        problem_ = "its data goes on after its last file";
        return false;
    }
    return true;
}

} // namespace korvane
