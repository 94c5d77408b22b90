#include "pack/zip_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pack/inflate.h"

namespace korvane::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Jars made with the JDK's jar tool from pack/testdata/app: deflated.jar (jar --create) and
// stored.jar (jar --create --no-compress), both with hello.txt; deflated.jar also has lines.txt.
Bytes testJar(const char* name) {
    std::ifstream in(std::string(KORVANE_PACK_TESTDATA) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string linesText() {
    std::string out;
    for (long n = 0; n < 2000; ++n) out += "line " + std::to_string(n) + ": " + std::to_string(n * n) + "\n";
    return out;
}

std::string entryText(const Bytes& jar, const char* name, std::size_t limit = 1 << 20) {
    std::string problem;
    const auto entries = readZipDirectory(jar.data(), jar.size(), &problem);
    if (!entries) return "directory: " + problem;
    const ZipEntry* entry = findZipEntry(*entries, name);
    if (!entry) return "no entry";
    Bytes out;
    if (!readZipEntry(jar.data(), jar.size(), *entry, limit, out, &problem)) return "entry: " + problem;
    return text(out);
}

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}
void put64(Bytes& b, std::uint64_t v) {
    put32(b, static_cast<std::uint32_t>(v));
    put32(b, static_cast<std::uint32_t>(v >> 32));
}

// One stored entry "a.txt" = "abc", written by hand: method, flags and the zip64 records as a
// case asks.
struct HandZip {
    std::uint16_t method = 0, flags = 0;
    bool zip64 = false;
    Bytes build() const {
        const std::string name = "a.txt", data = "abc";
        const std::uint32_t crc = crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        Bytes b;
        put32(b, 0x04034b50);
        put16(b, 10), put16(b, flags), put16(b, method), put32(b, 0), put32(b, crc);
        put32(b, 3), put32(b, 3), put16(b, 5), put16(b, 0);
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), data.begin(), data.end());
        const std::uint32_t central = static_cast<std::uint32_t>(b.size());
        put32(b, 0x02014b50);
        put16(b, 45), put16(b, 10), put16(b, flags), put16(b, method), put32(b, 0), put32(b, crc);
        put32(b, zip64 ? 0xFFFFFFFFu : 3), put32(b, zip64 ? 0xFFFFFFFFu : 3);
        put16(b, 5), put16(b, zip64 ? 28 : 0), put16(b, 0), put16(b, 0), put16(b, 0), put32(b, 0);
        put32(b, zip64 ? 0xFFFFFFFFu : 0);
        b.insert(b.end(), name.begin(), name.end());
        if (zip64) {
            put16(b, 1), put16(b, 24), put64(b, 3), put64(b, 3), put64(b, 0);
        }
        const std::uint32_t centralSize = static_cast<std::uint32_t>(b.size()) - central;
        if (zip64) {
            const std::uint64_t record = b.size();
            put32(b, 0x06064b50), put64(b, 44), put16(b, 45), put16(b, 45), put32(b, 0), put32(b, 0);
            put64(b, 1), put64(b, 1), put64(b, centralSize), put64(b, central);
            put32(b, 0x07064b50), put32(b, 0), put64(b, record), put32(b, 1);
        }
        put32(b, 0x06054b50), put16(b, 0), put16(b, 0);
        put16(b, zip64 ? 0xFFFF : 1), put16(b, zip64 ? 0xFFFF : 1);
        put32(b, zip64 ? 0xFFFFFFFFu : centralSize), put32(b, zip64 ? 0xFFFFFFFFu : central), put16(b, 0);
        return b;
    }
};

Bytes withComment(Bytes jar, const std::string& comment) {
    const std::size_t end = jar.size() - 22; // the jar tool writes no comment
    jar[end + 20] = static_cast<std::uint8_t>(comment.size());
    jar[end + 21] = static_cast<std::uint8_t>(comment.size() >> 8);
    jar.insert(jar.end(), comment.begin(), comment.end());
    return jar;
}

Bytes cut(Bytes jar, std::size_t keep) {
    jar.resize(keep);
    return jar;
}

Bytes flipped(Bytes jar, const std::string& marker) {
    const std::string all = text(jar);
    jar[all.find(marker)] ^= 0x20;
    return jar;
}

TEST(ZipReader, ReadsEntriesOfRealJarsAndRefusesDamagedOnes) {
    const Bytes deflated = testJar("deflated.jar"), stored = testJar("stored.jar");
    ASSERT_GT(deflated.size(), 1000u);
    ASSERT_GT(stored.size(), 100u);
    const std::string lines = linesText();
    struct Case {
        const char* label;
        Bytes jar;
        const char* entry;
        std::string expected;
    } cases[] = {
        {"deflated, small", deflated, "app/hello.txt", "hello\n"},
        {"deflated, dynamic Huffman blocks", deflated, "app/lines.txt", lines},
        {"stored", stored, "app/hello.txt", "hello\n"},
        {"the jar's folder entry", stored, "META-INF/", ""},
        {"names compare exactly", stored, "APP/hello.txt", "no entry"},
        {"a comment after the end record", withComment(deflated, "made by hand"), "app/hello.txt", "hello\n"},
        {"a comment holding an end record's signature", withComment(stored, std::string("PK\x05\x06", 4) + "xxxxxxxxxxxxxxxxxx"),
         "app/hello.txt", "hello\n"},
        {"cut in half", cut(deflated, deflated.size() / 2), "app/hello.txt",
         "directory: it has no zip end record (not a zip file, or cut short)"},
        {"one byte short", cut(deflated, deflated.size() - 1), "app/hello.txt",
         "directory: it has no zip end record (not a zip file, or cut short)"},
        {"plain text", Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'}, "app/hello.txt",
         "directory: it is too short to be a zip file"},
        {"text of the end record's size", Bytes(22, 'x'), "a", "directory: it has no zip end record (not a zip file, or cut short)"},
        {"stored data altered", flipped(stored, "hello\n"), "app/hello.txt", "entry: \"app/hello.txt\" fails its CRC check"},
        {"over the limit", deflated, "app/lines.txt", "entry: \"app/lines.txt\" is larger than 1000 bytes"},
        {"zip64 records", HandZip{0, 0, true}.build(), "a.txt", "abc"},
        {"without zip64", HandZip{}.build(), "a.txt", "abc"},
        {"method 12", HandZip{12, 0, false}.build(), "a.txt",
         "entry: \"a.txt\" is compressed with method 12 (only stored and deflated are read)"},
        {"encrypted", HandZip{0, 1, false}.build(), "a.txt", "entry: \"a.txt\" is encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t limit = std::string(c.label) == "over the limit" ? 1000 : 1 << 20;
        EXPECT_EQ(entryText(c.jar, c.entry, limit), c.expected);
    }
}

TEST(ZipReader, EveryCutOfARealJarIsRefusedOrReadWithoutReadingPastIt) {
    // The sanitizers see any read past the bytes; every prefix shorter than the whole jar
    // lacks the end record that the reader needs.
    const Bytes jar = testJar("stored.jar");
    for (std::size_t keep = 0; keep < jar.size(); ++keep) {
        std::string problem;
        const Bytes part(jar.begin(), jar.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(readZipDirectory(part.data(), part.size(), &problem)) << keep;
        EXPECT_FALSE(problem.empty()) << keep;
    }
}

TEST(Inflate, DecodesAndRefusesRawDeflateData) {
    struct Case {
        const char* label;
        Bytes data;
        std::size_t limit;
        InflateStatus status;
        std::string out;
    } cases[] = {
        {"stored block", {0x01, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, 100, InflateStatus::Done, "hello"},
        {"stored block, wrong complement", {0x01, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}, 100, InflateStatus::Damaged, ""},
        {"stored block past the data", {0x01, 9, 0, 0xF6, 0xFF, 'h', 'e'}, 100, InflateStatus::Damaged, ""},
        {"stored block over the limit", {0x01, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, 4, InflateStatus::TooLarge, ""},
        {"two blocks, the first not final", {0x00, 2, 0, 0xFD, 0xFF, 'h', 'e', 0x01, 1, 0, 0xFE, 0xFF, '!'}, 100,
         InflateStatus::Done, "he!"},
        {"fixed block, empty", {0x03, 0x00}, 100, InflateStatus::Done, ""},
        {"block type 3", {0x07}, 100, InflateStatus::Damaged, ""},
        {"nothing", {}, 100, InflateStatus::Damaged, ""},
        // A fixed block whose first code is a copy of distance 1: nothing is there to copy.
        {"distance before the start", {0x03, 0x02, 0x00}, 100, InflateStatus::Damaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes out;
        EXPECT_EQ(inflateRaw(c.data.data(), c.data.size(), c.limit, out), c.status);
        if (c.status == InflateStatus::Done) EXPECT_EQ(text(out), c.out);
    }
}

TEST(Inflate, ACutStreamIsDamagedAndALowLimitStopsIt) {
    const Bytes jar = testJar("deflated.jar");
    std::string problem;
    const auto entries = readZipDirectory(jar.data(), jar.size(), &problem);
    ASSERT_TRUE(entries) << problem;
    const ZipEntry* lines = findZipEntry(*entries, "app/lines.txt");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->method, 8);
    const std::uint8_t* data = jar.data() + lines->dataOffset;
    Bytes out;
    EXPECT_EQ(inflateRaw(data, static_cast<std::size_t>(lines->compressedSize), lines->size, out), InflateStatus::Done);
    EXPECT_EQ(text(out), linesText());
    EXPECT_EQ(inflateRaw(data, static_cast<std::size_t>(lines->compressedSize) / 2, lines->size, out), InflateStatus::Damaged);
    EXPECT_EQ(inflateRaw(data, static_cast<std::size_t>(lines->compressedSize), lines->size - 1, out), InflateStatus::TooLarge);
    EXPECT_LE(out.size(), lines->size - 1);
}

} // namespace
} // namespace korvane::pack
