// The runtime korvane-pack carries: read from a folder or a .zip with its files' bytes and times,
// refused in one line naming the key when the launcher could not use it, and stored as a resource
// that reads back as it went in.
#include "pack/runtime_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archives/runtime_image.h"
#include "base/settings_table.h"
#include "pack/config.h"
#include "pack/packager.h"
#include "pack/pe_testing.h"
#include "pack/zip_testing.h"

using namespace korvane;
using namespace korvane::pack;
namespace fs = std::filesystem;

namespace {

constexpr char release17[] = "IMPLEMENTOR=\"Test Vendor\"\nJAVA_VERSION=\"17.0.9\"\nMODULES=\"java.base java.logging\"\n";

// FILETIME of a Unix time in seconds.
std::uint64_t fileTimeOf(std::int64_t seconds) { return static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000u; }

// A runtime as files: path (slashes) -> bytes, each with a time of its own.
using Files = std::map<std::string, std::string>;

Files fakeRuntime(std::uint16_t machine = pe::machineAmd64, const std::string& release = release17) {
    const pe::Bytes dll = pe::tinyPe(machine);
    return {
        {"bin/server/jvm.dll", std::string(dll.begin(), dll.end())},
        {"bin/java.dll", std::string(300, 'j')},
        {"lib/modules", std::string(5000, '\x7f') + "tail"},
        {"conf/security/java.security", "securerandom.source=file:/dev/random\n"},
        {"release", release},
    };
}

class RuntimeSource : public ::testing::Test {
public:
    fs::path scratch = fs::temp_directory_path() / ("korvane-runtime-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(scratch); }
    void TearDown() override { fs::remove_all(scratch); }

    // Writes the files below `home`, the n-th file last written at 1700000000 + n * 100 seconds.
    fs::path writeFolder(const Files& files, const std::string& name = "jre") {
        const fs::path home = scratch / name;
        fs::create_directories(home);
        std::int64_t n = 0;
        for (const auto& [path, bytes] : files) {
            const fs::path file = home / path;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
            const timespec times[2] = {{1700000000 + n * 100, 0}, {1700000000 + n * 100, 0}};
            utimensat(AT_FDCWD, file.c_str(), times, 0);
            ++n;
        }
        return home;
    }

    fs::path writeZip(const std::vector<ZipTestEntry>& entries, const std::string& name = "jre.zip") {
        const fs::path zip = scratch / name;
        const auto bytes = buildTestZip(entries);
        std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return zip;
    }

    static std::vector<ZipTestEntry> zipEntries(const Files& files, const std::string& top = "jdk-17.0.9+9/") {
        std::vector<ZipTestEntry> entries = {{top, ""}};
        entries.back().external = 040755u << 16;
        for (const auto& [path, bytes] : files) entries.push_back({top + path, bytes});
        return entries;
    }
};

RuntimeWanted x64From(std::uint32_t minimum = 0x00010005, std::uint32_t maximum = 0) {
    return {"runtime", pe::machineAmd64, minimum, maximum};
}

std::string backslashed(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

std::map<std::string, std::string> bytesByPath(const RuntimeImageSource& source) {
    std::map<std::string, std::string> out;
    for (const RuntimeImageSourceFile& file : source.files) out[file.path] = std::string(file.bytes.begin(), file.bytes.end());
    return out;
}

} // namespace

TEST_F(RuntimeSource, AFolderIsReadWholeWithTimesAndTheReleaseFacts) {
    const Files files = fakeRuntime();
    const fs::path home = writeFolder(files);
    RuntimeImageSource source;
    std::string error;
    ASSERT_TRUE(readRuntime(home, x64From(), source, &error)) << error;
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : files) expected[backslashed(path)] = bytes;
    EXPECT_EQ(bytesByPath(source), expected);
    std::int64_t n = 0;
    for (const auto& entry : files) {
        const std::string path = backslashed(entry.first);
        SCOPED_TRACE(path);
        const auto file = std::find_if(source.files.begin(), source.files.end(),
                                       [&](const RuntimeImageSourceFile& f) { return f.path == path; });
        ASSERT_NE(file, source.files.end());
        EXPECT_EQ(file->time, fileTimeOf(1700000000 + n++ * 100));
    }
    EXPECT_EQ(source.machine, pe::machineAmd64);
    EXPECT_EQ(source.javaVersion, "17.0.9");
    EXPECT_EQ(source.vendor, "Test Vendor");
    EXPECT_EQ(source.modules, "java.base java.logging");
}

TEST_F(RuntimeSource, AZipIsReadBelowItsTopFolderWithItsEntriesTimes) {
    const Files files = fakeRuntime(pe::machineI386);
    std::vector<ZipTestEntry> entries = zipEntries(files);
    // 2023-11-14 22:13:20 UTC three ways: an NTFS field, a Unix time field, the MS-DOS fields.
    const std::uint64_t when = fileTimeOf(1700000000);
    std::string ntfs = std::string("\x0a\x00\x20\x00", 4) + std::string(4, '\0') + std::string("\x01\x00\x18\x00", 4);
    for (int i = 0; i < 3; ++i) {
        for (int b = 0; b < 8; ++b) ntfs += static_cast<char>(when >> (8 * b));
    }
    std::string unixTime = std::string("\x55\x54\x05\x00\x01", 5);
    for (int b = 0; b < 4; ++b) unixTime += static_cast<char>(1700000000u >> (8 * b));
    for (ZipTestEntry& entry : entries) {
        if (entry.name.find("jvm.dll") != std::string::npos) entry.extra = ntfs;
        if (entry.name.find("java.dll") != std::string::npos) entry.extra = unixTime;
        if (entry.name.find("modules") != std::string::npos) {
            entry.dosDate = (2023 - 1980) << 9 | 11 << 5 | 14;
            entry.dosTime = 22 << 11 | 13 << 5 | 20 / 2;
        }
    }
    entries.push_back({"jdk-17.0.9+9/legal/", ""}); // a folder's own entry carries nothing
    const fs::path zip = writeZip(entries);
    RuntimeImageSource source;
    std::string error;
    ASSERT_TRUE(readRuntime(zip, {"--runtime", pe::machineI386, 0x00110000, 0x00110000}, source, &error)) << error;
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : files) expected[backslashed(path)] = bytes;
    EXPECT_EQ(bytesByPath(source), expected);
    for (const RuntimeImageSourceFile& file : source.files) {
        SCOPED_TRACE(file.path);
        if (file.path == "release" || file.path.find("security") != std::string::npos) {
            EXPECT_EQ(file.time, fileTimeOf(315532800)); // 1980-01-01, the zip's earliest time
        } else {
            EXPECT_EQ(file.time, when);
        }
    }
    EXPECT_EQ(source.machine, pe::machineI386);
    EXPECT_EQ(source.javaVersion, "17.0.9");
}

// Each refusal is one line that names the key (or option) and the runtime, and says what is wrong.
TEST_F(RuntimeSource, WhatTheLauncherCouldNotUseIsRefusedInOneLine) {
    using Make = std::function<fs::path(RuntimeSource&)>;
    const auto folderWith = [](std::function<void(Files&)> change) -> Make {
        return [change](RuntimeSource& test) {
            Files files = fakeRuntime();
            change(files);
            return test.writeFolder(files);
        };
    };
    const auto zipWith = [](std::function<void(std::vector<ZipTestEntry>&)> change) -> Make {
        return [change](RuntimeSource& test) {
            auto entries = zipEntries(fakeRuntime());
            change(entries);
            return test.writeZip(entries);
        };
    };
    struct Row {
        const char* label;
        Make make;
        RuntimeWanted wanted;
        const char* expected;
    } rows[] = {
        {"an x64 jvm.dll for an x86 launcher", folderWith([](Files&) {}), {"runtime", pe::machineI386, 0x00010005, 0},
         "bin\\server\\jvm.dll is for x64, but the launcher is for x86 (give a runtime for x86, or --arch x64)"},
        {"an x86 jvm.dll for an x64 launcher", folderWith([](Files& f) { f = fakeRuntime(pe::machineI386); }), x64From(),
         "bin\\server\\jvm.dll is for x86, but the launcher is for x64"},
        {"an ARM64 jvm.dll", folderWith([](Files& f) { f = fakeRuntime(0xaa64); }), x64From(),
         "bin\\server\\jvm.dll is for machine 0xaa64, but the launcher is for x64 (give a runtime for x64)"},
        {"a jvm.dll that is no DLL", folderWith([](Files& f) { f["bin/server/jvm.dll"] = "MZ not really"; }), x64From(),
         "bin\\server\\jvm.dll is not a Windows DLL"},
        {"no jvm.dll", folderWith([](Files& f) { f.erase("bin/server/jvm.dll"); }), x64From(),
         "has no bin\\server\\jvm.dll: the launcher needs a Windows runtime with the server JVM"},
        {"a client JVM only",
         folderWith([](Files& f) {
             f["bin/client/jvm.dll"] = f["bin/server/jvm.dll"];
             f.erase("bin/server/jvm.dll");
         }),
         x64From(), "has no bin\\server\\jvm.dll"},
        {"a Linux runtime",
         folderWith([](Files& f) {
             f.erase("bin/server/jvm.dll");
             f["lib/server/libjvm.so"] = "\x7f" "ELF";
         }),
         x64From(), "has no bin\\server\\jvm.dll: it is a Linux or macOS runtime, and the launcher needs a Windows one"},
        {"a folder that is no runtime", folderWith([](Files& f) { f = {{"readme.txt", "hello"}}; }), x64From(),
         "not a Java runtime: it has neither bin\\server\\jvm.dll nor a release file"},
        {"an empty folder", [](RuntimeSource& test) { return test.writeFolder({}, "empty"); }, x64From(),
         "not a Java runtime"},
        {"no release file", folderWith([](Files& f) { f.erase("release"); }), x64From(), "has no release file"},
        {"a release folder", folderWith([](Files& f) {
             f.erase("release");
             f["release/JAVA_VERSION"] = "17";
         }),
         x64From(), "has no release file"},
        {"a release file without the version",
         folderWith([](Files& f) { f["release"] = "IMPLEMENTOR=\"x\"\nJAVA_VERSION_DATE=\"2023-10-17\"\n"; }), x64From(),
         "its release file names no Java version"},
        {"a release file whose version is no number", folderWith([](Files& f) { f["release"] = "JAVA_VERSION=\"x17\"\n"; }),
         x64From(), "its release file names no Java version"},
        {"too old for minJavaVersion", folderWith([](Files&) {}), x64From(0x00150000),
         "is Java 17.0.9, older than minJavaVersion 21"},
        {"too new for maxJavaVersion", folderWith([](Files&) {}), x64From(0x00010008, 0x000B0000),
         "is Java 17.0.9, newer than maxJavaVersion 11"},
        {"a 1.8 runtime below a minimum of 9",
         folderWith([](Files& f) { f["release"] = "JAVA_VERSION=\"1.8.0_392\"\n"; }), x64From(0x00090000),
         "is Java 1.8.0_392, older than minJavaVersion 9"},
        {"a hostile version is shown escaped", folderWith([](Files& f) { f["release"] = "JAVA_VERSION=\"9\x1b[2J\"\n"; }),
         x64From(0x00110000), "is Java 9\\x1b[2J, older than minJavaVersion 17"},
        {"a link inside the folder",
         [](RuntimeSource& test) {
             const fs::path home = test.writeFolder(fakeRuntime());
             fs::create_symlink("/etc", home / "conf" / "outside");
             return home;
         },
         x64From(), "\"conf\\outside\" is a symbolic link; korvane-pack does not follow links out of a runtime"},
        {"a link to a file of the runtime itself",
         [](RuntimeSource& test) {
             const fs::path home = test.writeFolder(fakeRuntime());
             fs::create_symlink(home / "bin" / "java.dll", home / "bin" / "javaw.dll");
             return home;
         },
         x64From(), "\"bin\\javaw.dll\" is a symbolic link"},
        {"a name Windows does not allow", folderWith([](Files& f) { f["conf/a:b"] = "x"; }), x64From(),
         "\"conf\\a:b\" has a part \"a:b\" that holds a character Windows does not allow"},
        {"no such folder", [](RuntimeSource& test) { return test.scratch / "missing"; }, x64From(),
         "no such folder or file"},
        {"a file that is no .zip",
         [](RuntimeSource& test) {
             std::ofstream(test.scratch / "jre.tar.gz") << "tar";
             return test.scratch / "jre.tar.gz";
         },
         x64From(), "neither a folder nor a .zip file"},
        {"a .zip that is no zip file",
         [](RuntimeSource& test) {
             std::ofstream(test.scratch / "jre.zip") << "not a zip";
             return test.scratch / "jre.zip";
         },
         x64From(), "not a readable zip file: "},
        {"a zip with two top folders",
         zipWith([](std::vector<ZipTestEntry>& e) { e.push_back({"jdk-21/release", release17}); }), x64From(),
         "a runtime's .zip holds one top folder, the runtime's home; this one holds \"jdk-17.0.9+9\" and \"jdk-21\""},
        {"a zip with a file beside its top folder",
         zipWith([](std::vector<ZipTestEntry>& e) { e.push_back({"README", "hi"}); }), x64From(),
         "this one holds the file \"README\" beside it"},
        {"a zip holding a link",
         zipWith([](std::vector<ZipTestEntry>& e) {
             e.push_back({"jdk-17.0.9+9/lib/link", "/etc/passwd"});
             e.back().external = 0120777u << 16;
         }),
         x64From(), "\"lib\\link\" is a symbolic link"},
        {"a zip from Windows holding a reparse point",
         zipWith([](std::vector<ZipTestEntry>& e) {
             e.push_back({"jdk-17.0.9+9/lib/junction", "C:\\Windows"});
             e.back().madeBy = 0 << 8 | 20;
             e.back().external = 0x400 | 0x20;
         }),
         x64From(), "\"lib\\junction\" is a symbolic link"},
        {"a zip path that climbs out",
         zipWith([](std::vector<ZipTestEntry>& e) { e.push_back({"jdk-17.0.9+9/../evil.dll", "x"}); }),
         x64From(), "\"..\\evil.dll\" has a part \"..\" that is not a file name"},
        {"a zip path with a drive",
         zipWith([](std::vector<ZipTestEntry>& e) { e.push_back({"jdk-17.0.9+9/C:\\evil.dll", "x"}); }),
         x64From(), "\"C:\\evil.dll\" has a part \"C:\" that holds a character"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path path = row.make(*this);
        RuntimeImageSource source;
        std::string error;
        EXPECT_FALSE(readRuntime(path, row.wanted, source, &error));
        EXPECT_EQ(error.rfind(row.wanted.origin + " \"" + path.u8string() + "\": ", 0), 0u) << error;
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
}

// The whole way through packageLauncher: the launcher carries the runtime as RCDATA 16001, and it
// reads back through the launcher's own reader and decoder as the files went in.
TEST_F(RuntimeSource, APackagedLauncherCarriesTheRuntimeAsItWasRead) {
    const auto templateFile = [](const char* name) {
        std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/fuzz/seeds/fuzz_packager/" + name, std::ios::binary);
        return pe::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const pe::Bytes x64 = templateFile("x64-windowed-rsrc-reloc.exe"), x86 = templateFile("x86-windowed.exe");
    ASSERT_FALSE(x64.empty());
    ASSERT_FALSE(x86.empty());
    const Files files = fakeRuntime();
    const fs::path home = writeFolder(files);
    std::string error;
    Config config = defaultConfig();
    ASSERT_TRUE(setSettingText(config, "mainClass", "com.example.Main", &error)) << error;
    ASSERT_TRUE(setSettingText(config, "minJavaVersion", "11", &error)) << error;
    config.runtime = home;

    const auto launcher = packageLauncher(config, x64, PackageOptions(), &error);
    ASSERT_TRUE(launcher) << error;
    const auto image = pe::parseImage(*launcher, &error);
    ASSERT_TRUE(image) << error;
    const pe::Resource* resource = pe::findResource(image->resources, pe::RT_RCDATA_ID, runtimeResourceId);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->language, 0);
    RuntimeImageReader reader(resource->data.data(), resource->data.size());
    ASSERT_EQ(reader.problem(), nullptr) << reader.problem();
    const RuntimeImageInfo& info = reader.info();
    EXPECT_EQ(info.machine, pe::machineAmd64);
    EXPECT_EQ(info.javaVersion, "17.0.9");
    EXPECT_EQ(info.vendor, "Test Vendor");
    EXPECT_EQ(info.modules, "java.base java.logging");
    EXPECT_EQ(info.fileCount, files.size());
    std::uint64_t total = 0;
    for (const auto& [path, bytes] : files) total += bytes.size();
    EXPECT_EQ(info.unpackedSize, total);

    RuntimeImageSource expected;
    ASSERT_TRUE(readRuntime(home, x64From(), expected, &error)) << error;
    RuntimeImageDecoder decoder(info);
    RuntimeImageFile file;
    std::size_t count = 0;
    for (reader.rewind(); reader.nextFile(file); ++count) {
        ASSERT_LT(count, expected.files.size());
        const RuntimeImageSourceFile& want = expected.files[count];
        SCOPED_TRACE(want.path);
        EXPECT_EQ(file.path, want.path);
        EXPECT_EQ(file.time, want.time);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
        ASSERT_TRUE(bytes.empty() || decoder.read(bytes.data(), bytes.size())) << decoder.problem();
        EXPECT_EQ(bytes, want.bytes);
    }
    EXPECT_EQ(count, expected.files.size());
    EXPECT_TRUE(decoder.finish()) << decoder.problem();

    // The same inputs give the same launcher; one without the key carries no runtime.
    const auto again = packageLauncher(config, x64, PackageOptions(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *launcher);
    config.runtime.reset();
    const auto without = packageLauncher(config, x64, PackageOptions(), &error);
    ASSERT_TRUE(without) << error;
    const auto plain = pe::parseImage(*without, &error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(pe::findResource(plain->resources, pe::RT_RCDATA_ID, runtimeResourceId), nullptr);

    // The launcher's machine decides: the same runtime is refused for the x86 template.
    config.runtime = home;
    EXPECT_FALSE(packageLauncher(config, x86, PackageOptions(), &error));
    EXPECT_NE(error.find("bin\\server\\jvm.dll is for x64, but the launcher is for x86"), std::string::npos) << error;

    // Two names Windows takes for one are refused before anything is written.
    std::ofstream(home / "bin" / "JAVA.DLL") << "other";
    EXPECT_FALSE(packageLauncher(config, x64, PackageOptions(), &error));
    EXPECT_EQ(error.rfind("runtime \"" + home.u8string() + "\": cannot be carried: ", 0), 0u) << error;
    EXPECT_NE(error.find("java.dll"), std::string::npos) << error;
}
