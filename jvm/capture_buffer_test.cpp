#include "jvm/capture_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace korvane;

namespace {

void append(CaptureBuffer& buffer, const std::string& text) { appendCapturedText(buffer, text.data(), text.size()); }

std::string line(int number, std::size_t length) {
    std::string text = "line " + std::to_string(number) + " ";
    text.resize(length - 1, 'x');
    return text + "\n";
}

} // namespace

TEST(CaptureBuffer, KeepsTheLastWholeLinesThatFit) {
    CaptureBuffer buffer{};
    std::string all;
    for (int i = 1; i <= 200; ++i) { // 20,000 characters in lines of 100
        append(buffer, line(i, 100));
        all += line(i, 100);
    }
    const std::string held(buffer.text(), buffer.length);
    EXPECT_LE(held.size(), 8191u);
    EXPECT_GT(held.size(), 8191u - 200); // dropping stops near the limit
    EXPECT_EQ(all.substr(all.size() - held.size()), held); // a tail of the output...
    EXPECT_EQ(held.rfind("line ", 0), 0u);                // ...that starts with a whole line
    EXPECT_EQ(held.back(), '\n');
    EXPECT_EQ(held.find("line 200 "), held.size() - 100);
}

TEST(CaptureBuffer, WithoutLineFeedsTheOldTextGoesWhole) {
    CaptureBuffer buffer{};
    append(buffer, std::string(8000, 'a'));
    append(buffer, std::string(500, 'b'));
    EXPECT_EQ(std::string(buffer.text(), buffer.length), std::string(500, 'b'));
    EXPECT_EQ(buffer.text()[buffer.length], '\0');
}

TEST(CaptureBuffer, ExactFitKeepsEverything) {
    CaptureBuffer buffer{};
    append(buffer, std::string(8000, 'a') + "\n");
    append(buffer, std::string(190, 'b'));
    EXPECT_EQ(buffer.length, 8191u);
    append(buffer, "c");
    EXPECT_EQ(std::string(buffer.text(), buffer.length), std::string(190, 'b') + "c");
}

TEST(CaptureBuffer, OversizedInputIsCutToTheCallerLimit) {
    CaptureBuffer buffer{};
    append(buffer, std::string(9000, 'z'));
    EXPECT_EQ(buffer.length, 8190u);
}

TEST(CaptureBuffer, LongFloodsKeepWhatLineByLineDroppingKeeps) {
    // The rule in its plain form, on a string that is shifted at every drop.
    const auto expected = [](std::string& held, const std::string& text) {
        constexpr std::size_t limit = CaptureBuffer::capacity - 1;
        if (held.size() + text.size() > limit) {
            const std::size_t feed = held.size() > text.size() - 1 ? held.find('\n', text.size() - 1) : std::string::npos;
            if (feed == std::string::npos || feed >= limit - 1 || held.size() - (feed + 1) + text.size() > limit) {
                held.clear();
            } else {
                held.erase(0, feed + 1);
            }
        }
        held += text;
    };
    for (const std::size_t length : {1u, 2u, 64u, 100u, 999u, 4096u, 8190u}) {
        SCOPED_TRACE(length);
        CaptureBuffer buffer{};
        std::string held;
        for (int i = 0; i < 3000; ++i) { // lines of `length` and, every seventh, of a third of it
            const std::string text = i % 7 ? line(i, length < 8 ? 8 : length).substr(0, length) : std::string(length / 3 + 1, 'y');
            append(buffer, text);
            expected(held, text);
            ASSERT_EQ(std::string(buffer.text(), buffer.length), held) << "after line " << i;
            ASSERT_EQ(buffer.text()[buffer.length], '\0');
        }
        clearCapturedText(buffer);
        EXPECT_EQ(buffer.length, 0u);
        append(buffer, "after\n");
        EXPECT_STREQ(buffer.text(), "after\n");
    }
}

TEST(ExpandLineFeeds, CarriageReturnBeforeEveryLineFeed) {
    char out[32];
    EXPECT_EQ(expandLineFeeds("a\nb", 3, out), 4u);
    EXPECT_STREQ(out, "a\r\nb");
    EXPECT_EQ(expandLineFeeds("\n\n", 2, out), 4u);
    EXPECT_STREQ(out, "\r\n\r\n");
}

TEST(LineAssembler, PassesWholeLinesAndFullBuffers) {
    struct Row {
        const char* label;
        std::vector<std::string> reads;
        std::vector<std::string> passed;
        std::size_t left;
    } rows[] = {
        {"two lines in one read", {"a\nbc\n"}, {"a\n", "bc\n"}, 0},
        {"a line over two reads", {"ab", "c\nd"}, {"abc\n"}, 1},
        {"no line feed: chunks of 1,024", {std::string(1024, 'q'), "r"}, {std::string(1024, 'q')}, 1},
        {"full buffer after a line", {"x\n" + std::string(1022, 'q'), "qq"}, {"x\n", std::string(1024, 'q')}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        LineAssembler assembler;
        std::vector<std::string> passed;
        for (const std::string& read : row.reads) {
            const std::size_t room = LineAssembler::size - assembler.count;
            const std::size_t taken = read.size() < room ? read.size() : room;
            std::memcpy(assembler.bytes + assembler.count, read.data(), taken);
            assembleLines(assembler, taken, [&](const char* text, std::size_t length) { passed.emplace_back(text, length); });
        }
        EXPECT_EQ(passed, row.passed);
        EXPECT_EQ(assembler.count, row.left);
    }
}

TEST(LineAssembler, ReadsOfAnySizePassTheSamePieces) {
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += line(i, 1 + (i * 37) % 200);
    stream += std::string(3000, 'w') + "\n" + std::string(2048, 'v') + "tail";
    std::vector<std::string> wanted;
    for (int i = 0; i < 300; ++i) wanted.push_back(line(i, 1 + (i * 37) % 200));
    wanted.insert(wanted.end(), {std::string(1024, 'w'), std::string(1024, 'w'), std::string(952, 'w') + "\n",
                                 std::string(1024, 'v'), std::string(1024, 'v')});
    for (const std::size_t read : {1u, 7u, 1024u, 1025u, 65536u}) {
        SCOPED_TRACE(read);
        LineAssembler assembler;
        std::vector<std::string> passed;
        for (std::size_t at = 0; at < stream.size(); at += read) {
            assembleLinesFrom(assembler, stream.data() + at, std::min(read, stream.size() - at),
                              [&](const char* text, std::size_t length) { passed.emplace_back(text, length); });
        }
        EXPECT_EQ(passed, wanted);
        EXPECT_EQ(std::string(assembler.bytes, assembler.count), "tail");
    }
}
