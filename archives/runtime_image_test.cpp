#include "archives/runtime_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 7); // compressible, not trivially
    return bytes;
}

RuntimeImageSource smallRuntime() {
    RuntimeImageSource source;
    source.machine = 0x8664;
    source.javaVersion = "21.0.8";
    source.vendor = "Eclipse Adoptium";
    source.modules = "java.base java.desktop";
    source.files = {{"release", 133000000000000000ull, {'J', 'A', 'V', 'A'}},
                    {"bin\\server\\jvm.dll", 133000000000000001ull, noise(300000, 1)},
                    {"conf\\empty.properties", 133000000000000002ull, {}},
                    {"lib\\modules", 133000000000000003ull, noise(70000, 2)}};
    return source;
}

std::vector<std::uint8_t> built(const RuntimeImageSource& source) {
    std::vector<std::uint8_t> image;
    std::string error;
    EXPECT_TRUE(buildRuntimeImage(source, 3, image, &error)) << error;
    return image;
}

// Unpacks every file's bytes as the launcher does; false at the first failure.
bool unpackAll(const std::vector<std::uint8_t>& image, std::vector<std::vector<std::uint8_t>>* files, std::string* problem) {
    RuntimeImageReader reader(image.data(), image.size());
    if (reader.problem()) {
        *problem = reader.problem();
        return false;
    }
    RuntimeImageDecoder decoder(reader.info());
    RuntimeImageFile file;
    while (reader.nextFile(file)) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
        if (!decoder.read(bytes.data(), bytes.size())) break;
        if (files) files->push_back(std::move(bytes));
    }
    if (decoder.finish()) return true;
    *problem = decoder.problem();
    return false;
}

TEST(RuntimeImage, ReadsBackWhatWasBuilt) {
    const RuntimeImageSource source = smallRuntime();
    const std::vector<std::uint8_t> image = built(source);
    RuntimeImageReader reader(image.data(), image.size());
    ASSERT_EQ(reader.problem(), nullptr);
    const RuntimeImageInfo& info = reader.info();
    EXPECT_EQ(info.machine, 0x8664);
    EXPECT_EQ(info.javaVersion, "21.0.8");
    EXPECT_EQ(info.vendor, "Eclipse Adoptium");
    EXPECT_EQ(info.modules, "java.base java.desktop");
    EXPECT_EQ(info.fileCount, 4u);
    EXPECT_EQ(info.unpackedSize, 4u + 300000u + 70000u);
    EXPECT_LT(info.compressedSize, info.unpackedSize / 2);
    EXPECT_EQ(info.digest.size(), 64u);

    std::vector<std::vector<std::uint8_t>> files;
    std::string problem;
    ASSERT_TRUE(unpackAll(image, &files, &problem)) << problem;
    ASSERT_EQ(files.size(), source.files.size());
    reader.rewind();
    RuntimeImageFile file;
    for (const RuntimeImageSourceFile& expected : source.files) {
        SCOPED_TRACE(expected.path);
        ASSERT_TRUE(reader.nextFile(file));
        EXPECT_EQ(file.path, expected.path);
        EXPECT_EQ(file.time, expected.time);
        EXPECT_EQ(files[&expected - source.files.data()], expected.bytes);
    }
    EXPECT_FALSE(reader.nextFile(file));
}

// The digest names the folder a runtime unpacks into: another byte, name or time is another runtime,
// and the same runtime is the same name whatever the compression level.
TEST(RuntimeImage, TheDigestFollowsTheFilesAndNothingElse) {
    const RuntimeImageSource source = smallRuntime();
    RuntimeImageSource changedByte = source, changedName = source, changedTime = source;
    changedByte.files[1].bytes[1000] ^= 1;
    changedName.files[0].path = "Release";
    changedTime.files[3].time += 1;
    const auto digestOf = [](const RuntimeImageSource& s, int level) {
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(buildRuntimeImage(s, level, image, nullptr));
        return std::string(RuntimeImageReader(image.data(), image.size()).info().digest);
    };
    const std::string digest = digestOf(source, 3);
    EXPECT_EQ(digestOf(source, 9), digest);
    for (const RuntimeImageSource* other : {&changedByte, &changedName, &changedTime}) EXPECT_NE(digestOf(*other, 3), digest);
}

TEST(RuntimeImage, RefusesFilesWindowsWouldNotKeepInsideTheFolder) {
    for (const char* path : {"", "..\\evil.dll", "bin\\..\\..\\evil.dll", "\\bin\\java.exe", "C:\\evil.dll", "bin/java.exe",
                             "bin\\", "bin\\\\java.exe", "bin\\NUL.dll", "bin\\java.exe.", "bin\\a:stream"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(isSafeRuntimePath(path));
        RuntimeImageSource source = smallRuntime();
        source.files[1].path = path;
        std::vector<std::uint8_t> image;
        std::string error;
        EXPECT_FALSE(buildRuntimeImage(source, 1, image, &error));
        EXPECT_NE(error.find("has no name Windows keeps"), std::string::npos) << error;
    }
    RuntimeImageSource twice = smallRuntime();
    twice.files[3].path = "BIN\\Server\\JVM.dll";
    std::vector<std::uint8_t> image;
    std::string error;
    EXPECT_FALSE(buildRuntimeImage(twice, 1, image, &error));
    EXPECT_NE(error.find("there twice"), std::string::npos) << error;
    EXPECT_TRUE(isSafeRuntimePath("lib\\server\\jvm.dll"));
}

// Whatever part of an image is cut off or changed, reading it is refused or unpacking fails; it
// never reads outside the image (the sanitizers watch) and never yields a file as whole.
TEST(RuntimeImage, ADamagedImageIsRefusedOrFailsToUnpack) {
    const std::vector<std::uint8_t> image = built(smallRuntime());
    for (std::size_t length = 0; length < image.size(); length += length < 400 ? 1 : 997) {
        SCOPED_TRACE("cut to " + std::to_string(length));
        std::string problem;
        const std::vector<std::uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(unpackAll(cut, nullptr, &problem));
        EXPECT_FALSE(problem.empty());
    }
    RuntimeImageReader reader(image.data(), image.size());
    const std::size_t frame = static_cast<std::size_t>(reader.info().compressed - image.data());
    const struct {
        const char* what;
        std::size_t at;
    } changes[] = {{"magic", 0}, {"format", 4}, {"table end", 8}, {"digest", 40},
                   {"the frame's start", frame + 2}, {"the frame's middle", frame + (image.size() - frame) / 2},
                   {"the checksum", image.size() - 1}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        std::vector<std::uint8_t> changed = image;
        changed[change.at] ^= 0x40;
        std::string problem;
        EXPECT_FALSE(unpackAll(changed, nullptr, &problem));
    }
    // A table that would end inside the fixed header: the texts must not be read from past it.
    for (const int tableEnd : {0, 0x44, 91}) {
        SCOPED_TRACE("table end " + std::to_string(tableEnd));
        std::vector<std::uint8_t> changed = image;
        std::fill(changed.begin() + 8, changed.begin() + 12, 0);
        changed[8] = static_cast<std::uint8_t>(tableEnd);
        EXPECT_STREQ(RuntimeImageReader(changed.data(), changed.size()).problem(), "its header is damaged");
    }
    std::vector<std::uint8_t> unsafePath = image;
    const auto release = std::search(unsafePath.begin(), unsafePath.end(), std::begin("release"), std::end("release") - 1);
    ASSERT_NE(release, unsafePath.end());
    *release = ':';
    std::string why;
    EXPECT_FALSE(unpackAll(unsafePath, nullptr, &why));
    EXPECT_EQ(why, "its table of files is damaged");
    std::vector<std::uint8_t> longer = image;
    longer.push_back(0);
    std::string problem;
    EXPECT_TRUE(unpackAll(longer, nullptr, &problem)) << "bytes after the frame are not the frame's";
}

} // namespace
} // namespace korvane
