#include "pack/platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvane::pack;
namespace fs = std::filesystem;

namespace {

class OutputFile : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("korvane-output-test-" + std::to_string(::getpid()));
    fs::path target = folder / "app.exe";
    fs::path victim = folder / "victim.txt";
    const std::vector<std::uint8_t> bytes{'M', 'Z', 1, 2, 3};

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(victim) << "victim";
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every name in the folder but the ones a test made.
    std::vector<std::string> leftOver(std::initializer_list<const char*> made) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(made.begin(), made.end(), name) == made.end()) names.push_back(name);
        }
        return names;
    }
};

} // namespace

// A link planted where an earlier korvane-pack put its temporary file, or at the output itself,
// is never written through: the output replaces the link, and the link's target keeps its bytes.
TEST_F(OutputFile, APlantedLinkIsNeverWrittenThrough) {
    const struct {
        const char* label;
        fs::path link;
    } rows[] = {
        {"at the former temporary name", folder / "app.exe.korvane-pack.tmp"},
        {"at the output", target},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove(target);
        fs::remove(row.link);
        fs::create_symlink(victim, row.link);
        std::string error;
        ASSERT_TRUE(writeFileReplacing(target, bytes, &error)) << error;
        EXPECT_EQ(contentOf(victim), "victim");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(contentOf(target), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(leftOver({"app.exe", "victim.txt", "app.exe.korvane-pack.tmp"}), std::vector<std::string>{});
        fs::remove(row.link);
    }
}

TEST_F(OutputFile, TheModeIsTheUmasksAndAnOldFileIsReplaced) {
    std::ofstream(target) << "old launcher";
    const mode_t old = ::umask(027);
    std::string error;
    const bool written = writeFileReplacing(target, bytes, &error);
    ::umask(old);
    ASSERT_TRUE(written) << error;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(contentOf(target), std::string(bytes.begin(), bytes.end()));
}

// A failure names the output, leaves what was there, and leaves no temporary file behind.
TEST_F(OutputFile, AFailureLeavesNothingBehind) {
    const struct {
        const char* label;
        fs::path target;
    } rows[] = {
        {"missing folder", folder / "missing" / "app.exe"},
        {"output is a folder", folder / "sub"},
    };
    fs::create_directories(folder / "sub" / "inside");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string error;
        EXPECT_FALSE(writeFileReplacing(row.target, bytes, &error));
        EXPECT_NE(error.find(row.target.string()), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(leftOver({"victim.txt", "sub"}), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_directory(folder / "sub" / "inside"));
    }
}
