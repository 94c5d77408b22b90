#include "launcher/forwarded_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace korvane {
namespace {

std::string nameOf(const char* mutexName, unsigned long session, std::size_t size = 257) {
    std::vector<char> out(size, 'x');
    if (!instanceChannelName(mutexName, session, out.data(), out.size())) return "<too long>";
    return out.data();
}

TEST(InstanceChannelName, DerivesFromTheMutexNameAndTheSession) {
    const struct {
        const char* label;
        const char* mutexName;
        unsigned long session;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {"dotted class", "com.example.App", 1, 257, "\\\\.\\pipe\\korvane-instance-1-com.example.App"},
        {"other session", "com.example.App", 2, 257, "\\\\.\\pipe\\korvane-instance-2-com.example.App"},
        {"slashed class", "com/example/App", 0, 257, "\\\\.\\pipe\\korvane-instance-0-com%2Fexample%2FApp"},
        {"backslash and percent escaped", "a\\b%c", 3, 257, "\\\\.\\pipe\\korvane-instance-3-a%5Cb%25c"},
        {"escape differs from its text", "a%5Cb", 3, 257, "\\\\.\\pipe\\korvane-instance-3-a%255Cb"},
        {"beyond ASCII",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         1, 257, "\\\\.\\pipe\\korvane-instance-1-Gr%C3%BC%C3%9Fe"},
        {"exactly fits", "abc", 1, 32, "\\\\.\\pipe\\korvane-instance-1-abc"},
        {"one byte short", "abcd", 1, 32, "<too long>"},
        {"escape does not fit", "ab/", 1, 33, "<too long>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(nameOf(c.mutexName, c.session, c.size), c.expected);
    }
}

std::vector<unsigned char> encoded(const char* folder, const std::vector<const char*>& arguments,
                                   std::size_t size = 256 * 1024) {
    std::vector<unsigned char> out(size);
    const std::size_t length =
        encodeForwardedStart(folder, arguments.data(), static_cast<std::uint32_t>(arguments.size()), out.data(), size);
    out.resize(length);
    return out;
}

// Header and body apart, as the running instance reads them; the texts, or "<refused>".
std::vector<std::string> decoded(const std::vector<unsigned char>& message) {
    const std::size_t body = forwardedStartBodyLength(message.data(), message.size());
    if (body == 0 || body != message.size() - forwardedStartHeaderSize) return {"<refused>"};
    ForwardedStart start;
    if (!readForwardedStart(message.data() + forwardedStartHeaderSize, body, &start)) return {"<refused>"};
    std::vector<std::string> texts{std::string(start.folder.text, start.folder.length)};
    for (std::uint32_t i = 0; i < start.count; ++i) {
        const ForwardedText argument = takeForwardedArgument(&start);
        texts.emplace_back(argument.text, argument.length);
    }
    return texts;
}

TEST(ForwardedStart, ReadsBackWhatWasSent) {
    const std::string big(32767 * 3, 'a');
    const struct {
        const char* label;
        const char* folder;
        std::vector<const char*> arguments;
    } cases[] = {
        {"no arguments", "C:\\Users\\Ann", {}},
        {"blanks, quotes, empty", "C:\\My Files", {"a b", "\"q\"", ""}},
        {"beyond ASCII",
         "C:\\Gr\xC3\xBC\xC3\x9F"
         "e",
         {"Gr\xC3\xBC\xC3\x9F"
          "e \xE2\x9C\x93",
          "\xF0\x9F\x98\x80"}},
        {"a whole command line of three-byte letters", "C:\\", {big.c_str()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> expected{c.folder};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(decoded(encoded(c.folder, c.arguments)), expected);
    }
}

TEST(ForwardedStart, EncodingRefusesWhatExceedsTheLimitsOrTheBuffer) {
    const std::string over(forwardedStartBodyLimit, 'a');
    const std::vector<const char*> many(forwardedStartArgumentLimit + 1, "");
    EXPECT_TRUE(encoded("C:\\", {over.c_str()}).empty());
    EXPECT_TRUE(encoded("C:\\", many).empty());
    EXPECT_TRUE(encoded("C:\\", {"abc"}, 8 + 4 + 4 + 3 + 4 + 2).empty());
    EXPECT_EQ(encoded("C:\\", {"abc"}, 8 + 4 + 4 + 3 + 4 + 3).size(), 8u + 4 + 4 + 3 + 4 + 3);
}

std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ForwardedStart, RefusesMalformedMessages) {
    const std::vector<unsigned char> good = encoded("C:\\", {"ab", "c"});
    auto with = [&](std::size_t at, unsigned char value) {
        std::vector<unsigned char> message = good;
        message[at] = value;
        return message;
    };
    std::vector<unsigned char> longer = good;
    longer.push_back('x');
    longer[4] = static_cast<unsigned char>(longer.size() - forwardedStartHeaderSize);
    std::vector<unsigned char> shorter = good;
    shorter.pop_back();
    shorter[4] = static_cast<unsigned char>(shorter.size() - forwardedStartHeaderSize);
    const std::vector<unsigned char> emptyFolder = encoded("", {});
    std::vector<unsigned char> overLimit = good;
    overLimit[4] = 0x01, overLimit[5] = 0x00, overLimit[6] = 0x02; // 128 KB + 1
    const struct {
        const char* label;
        std::vector<unsigned char> message;
    } cases[] = {
        {"wrong mark", with(3, '2')},
        {"bytes left over", longer},
        {"a text cut off", shorter},
        {"a count beyond the texts", with(8, 3)},
        {"a count over the limit", with(9, 0x80)},
        {"a length past the end", with(12, 200)},
        {"an empty folder", emptyFolder},
        {"a NUL in a text", with(16, 0)},
        {"a lone continuation byte", with(16, 0x80)},
        {"body over the limit", overLimit},
        {"header cut off", bytes("KVF1\x04")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decoded(c.message), std::vector<std::string>{"<refused>"});
    }
}

TEST(Utf8, WellFormedOrNot) {
    const struct {
        const char* label;
        std::string text;
        bool wellFormed;
    } cases[] = {
        {"ASCII", "abc", true},
        {"two bytes", "\xC3\xBC", true},
        {"three bytes", "\xE2\x9C\x93", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"highest", "\xF4\x8F\xBF\xBF", true},
        {"overlong two", "\xC0\xAF", false},
        {"overlong three", "\xE0\x80\xAF", false},
        {"overlong four", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut off", "\xE2\x9C", false},
        {"continuation missing",
         "\xE2"
         "a\x93",
         false},
        {"lone continuation", "\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isWellFormedUtf8(c.text.data(), c.text.size()), c.wellFormed);
    }
}

} // namespace
} // namespace korvane
