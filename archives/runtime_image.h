// The runtime resource: a Java runtime image the launcher carries, unpacked at start into a folder
// named by its digest. Little-endian, without gaps:
//   "KVRT", u32 format (1), u32 size of the header and table (where the compressed data begins),
//   u16 machine of bin\server\jvm.dll, u16 0, u64 bytes unpacked, u32 file count,
//   char[64] digest (lowercase hex SHA-256 of the table and the files' bytes),
//   three texts (u16 length, bytes): the release file's JAVA_VERSION, IMPLEMENTOR and MODULES,
//   the table: per file u16 path length, path (relative, backslashes), u64 size, u64 FILETIME,
//   u64 compressed size, then one zstd frame of every file's bytes in table order.
// Parsed in place and never past its end; a path that could leave the runtime's folder is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::uint32_t runtimeImageFormat = 1;
// The folder a runtime unpacks into is named by this many hex digits of its digest.
inline constexpr std::size_t runtimeFolderDigits = 32;

struct RuntimeImageFile {
    std::string_view path; // relative, backslash-separated, every part a plain name
    std::uint64_t size = 0;
    std::uint64_t time = 0; // FILETIME
};

struct RuntimeImageInfo {
    std::uint16_t machine = 0;
    std::uint64_t unpackedSize = 0;
    std::uint32_t fileCount = 0;
    std::string_view digest; // 64 hex digits
    std::string_view javaVersion, vendor, modules;
    const std::uint8_t* compressed = nullptr;
    std::uint64_t compressedSize = 0;
};

// Reads the header and checks the whole table once; files() then walks the table again.
class RuntimeImageReader {
public:
    RuntimeImageReader(const void* data, std::size_t size);
    // Null when the resource is a well-formed image, else why not (one line).
    const char* problem() const { return problem_; }
    const RuntimeImageInfo& info() const { return info_; }
    // Walks the table from its start: false after the last file.
    void rewind();
    bool nextFile(RuntimeImageFile& file);

private:
    bool readFile(std::size_t& offset, RuntimeImageFile& file) const;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t tableStart_ = 0, tableEnd_ = 0, offset_ = 0;
    RuntimeImageInfo info_;
    const char* problem_ = nullptr;
};

// True when `path` is relative, backslash-separated and every part is a plain file name (no "",
// ".", "..", ":" or "/").
bool isSafeRuntimePath(std::string_view path);

// The files' bytes, decompressed in table order into the caller's buffer as they are needed.
class RuntimeImageDecoder {
public:
    explicit RuntimeImageDecoder(const RuntimeImageInfo& info);
    ~RuntimeImageDecoder();
    RuntimeImageDecoder(const RuntimeImageDecoder&) = delete;
    RuntimeImageDecoder& operator=(const RuntimeImageDecoder&) = delete;
    // Fills buffer[0..size) with the next bytes. False when the data is damaged or ends early, or
    // memory runs out; problem() says which.
    bool read(void* buffer, std::size_t size);
    // After the last file: true when the frame ends exactly there and its checksum matches.
    bool finish();
    const char* problem() const { return problem_; }

private:
    void* stream_ = nullptr;
    const std::uint8_t* input_;
    std::size_t inputSize_, inputOffset_ = 0;
    bool ended_ = false;
    const char* problem_ = nullptr;
};

// What the packaging tool builds the resource from.
struct RuntimeImageSourceFile {
    std::string path; // relative, backslashes
    std::uint64_t time = 0;
    std::vector<std::uint8_t> bytes;
};
struct RuntimeImageSource {
    std::uint16_t machine = 0;
    std::string javaVersion, vendor, modules;
    std::vector<RuntimeImageSourceFile> files;
};

// Builds the resource at zstd `level`. False (with a reason) for an unsafe path, a duplicate,
// or sizes the format cannot hold.
bool buildRuntimeImage(const RuntimeImageSource& source, int level, std::vector<std::uint8_t>& out,
                       std::string* error);

} // namespace korvane
