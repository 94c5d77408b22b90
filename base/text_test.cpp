#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace korvane;

namespace {

std::vector<std::string> split(const char* text, bool reserve = false) {
    ArgumentList list = splitArguments(text, reserve);
    std::vector<std::string> words;
    for (int i = 0; i < list.count; ++i) words.push_back(list.slots[i] ? list.slots[i] : "<null>");
    if (list.count == 0) EXPECT_EQ(list.slots, nullptr);
    return words;
}

using Words = std::vector<std::string>;

} // namespace

TEST(SplitArguments, Table) {
    struct Row {
        const char* label;
        const char* text;
        Words expected;
    } rows[] = {
        {"two words", "a b", {"a", "b"}},
        {"leading blanks skipped", "   a b", {"a", "b"}},
        {"two blanks give an empty argument", "a  b", {"a", "", "b"}},
        {"one trailing blank", "a b ", {"a", "b"}},
        {"two trailing blanks", "a b  ", {"a", "b", ""}},
        {"only blanks", "   ", {""}},
        {"quoted path", "\"C:\\Program Files\\app\" x", {"C:\\Program Files\\app", "x"}},
        {"first and last character go", "\"abc\"def", {"abc\"de"}},
        {"unclosed quote", "\"abc def", {"abc de"}},
        {"inner quotes kept", "a\"b c\"d", {"a\"b c\"d"}},
        {"two quotes", "\"\"", {""}},
        {"lone quote", "\"", {""}},
        {"tab is ordinary", "a\tb", {"a\tb"}},
        {"unclosed quote ending in a blank keeps its text", "\"abc ", {"abc"}},
        {"empty", "", {}},
        {"null", nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(split(row.text), row.expected);
    }
}

TEST(SplitArguments, ReservedFirstSlot) {
    EXPECT_EQ(split("", true), Words({"<null>"}));
    EXPECT_EQ(split(nullptr, true), Words({"<null>"}));
    EXPECT_EQ(split("a b", true), Words({"<null>", "a", "b"}));
}

std::string joined(const ArgumentList& list) {
    std::string out;
    for (int i = 0; i < list.count; ++i) out += "[" + std::string(list.slots[i]) + "]";
    return out;
}

// The lists free their words themselves: a word copied instead of moved, freed twice or left
// behind fails the run under the sanitizers.
TEST(ArgumentList, AppendMovesTheWordsOver) {
    struct Row {
        const char* label;
        const char* list;
        const char* words;
        const char* expected;
    } rows[] = {
        {"both empty", "", "", ""},
        {"into an empty list", "", "a b", "[a][b]"},
        {"nothing to add", "a b", "", "[a][b]"},
        {"after the words there", "a", "b c", "[a][b][c]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ArgumentList list = splitArguments(row.list, false);
        ArgumentList words = splitArguments(row.words, false);
        const int before = list.count;
        const char* firstWord = words.count ? words.slots[0] : nullptr;
        appendArguments(list, std::move(words));
        EXPECT_EQ(joined(list), row.expected);
        EXPECT_EQ(words.count, 0);
        EXPECT_EQ(words.slots, nullptr);
        if (firstWord) EXPECT_EQ(list.slots[before], firstWord);
    }
}

TEST(ArgumentList, MoveHandsTheWordsOver) {
    ArgumentList list = splitArguments("a b", false);
    char** slots = list.slots;
    ArgumentList moved(std::move(list));
    EXPECT_EQ(moved.slots, slots);
    EXPECT_EQ(moved.count, 2);
    EXPECT_EQ(list.slots, nullptr);
    EXPECT_EQ(list.count, 0);

    // Assigned over a list with words of its own, which go.
    ArgumentList target = splitArguments("old words", false);
    target = std::move(moved);
    EXPECT_EQ(joined(target), "[a][b]");
    EXPECT_EQ(moved.count, 0);

    // A list moved to itself keeps its words.
    ArgumentList& alias = target;
    target = std::move(alias);
    EXPECT_EQ(joined(target), "[a][b]");

    // A moved-from list takes words again.
    appendArgument(list, copyText("c"));
    EXPECT_EQ(joined(list), "[c]");
}

TEST(NextToken, CutsInPlaceAndSkipsRuns) {
    char text[] = ";;a;;b;";
    char* cursor = nullptr;
    EXPECT_STREQ(nextToken(text, ";", &cursor), "a");
    EXPECT_STREQ(nextToken(text, ";", &cursor), "b");
    EXPECT_EQ(nextToken(text, ";", &cursor), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(std::memcmp(text, ";;a\0;b\0", 8), 0);
}

TEST(NextToken, EdgeCases) {
    char last[] = "x;y";
    char* cursor = nullptr;
    EXPECT_STREQ(nextToken(last, ";", &cursor), "x");
    EXPECT_STREQ(nextToken(last, ";", &cursor), "y");
    EXPECT_EQ(nextToken(last, ";", &cursor), nullptr);

    char onlySeparators[] = ";;;";
    cursor = nullptr;
    EXPECT_EQ(nextToken(onlySeparators, ";", &cursor), nullptr);

    cursor = nullptr;
    EXPECT_EQ(nextToken(nullptr, ";", &cursor), nullptr);
}

TEST(AppendText, GrowthSteps) {
    struct Row {
        const char* label;
        std::uint32_t startLength;
        std::uint32_t added;
        std::uint32_t expectedCapacity;
    } rows[] = {
        {"first append of 10 characters", 0, 10, 1024},
        {"first append of 300 characters", 0, 300, 1200},
        {"20 more on 1010 of 1024", 1010, 20, 2048},
        {"fits exactly", 1000, 23, 1024},
        {"one over", 1000, 24, 2048},
        {"large append grows by four times its length", 1010, 400, 2624},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TextBuffer buffer;
        // Small first piece, so that the buffer starts at the minimum capacity of 1024.
        for (std::uint32_t filled = 0; filled < row.startLength; filled += 10) appendText(&buffer, "xxxxxxxxxx");
        const std::string added(row.added, 'y');
        appendText(&buffer, added.c_str());
        EXPECT_EQ(buffer.capacity, row.expectedCapacity);
        EXPECT_EQ(buffer.length, row.startLength + row.added);
        EXPECT_EQ(std::strlen(buffer.text), buffer.length);
        EXPECT_EQ(std::string(buffer.text).substr(row.startLength), added);
    }
}

TEST(AppendText, EmptyAndNullChangeNothing) {
    TextBuffer buffer;
    appendText(&buffer, "");
    appendText(&buffer, nullptr);
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
}

// The buffers below free themselves: a leak or a second free fails the run under the sanitizers.
TEST(TextBuffer, MoveHandsTheTextOver) {
    TextBuffer source;
    appendText(&source, "abc");
    const char* storage = source.text;

    TextBuffer moved(std::move(source));
    EXPECT_EQ(moved.text, storage);
    EXPECT_EQ(moved.length, 3u);
    EXPECT_EQ(moved.capacity, 1024u);
    EXPECT_EQ(source.text, nullptr);
    EXPECT_EQ(source.length, 0u);
    EXPECT_EQ(source.capacity, 0u);

    // Assigned over a buffer with a text of its own, which goes.
    TextBuffer target;
    appendText(&target, "old");
    target = std::move(moved);
    EXPECT_STREQ(target.text, "abc");
    EXPECT_EQ(moved.text, nullptr);

    // A buffer moved to itself keeps its text.
    TextBuffer& alias = target;
    target = std::move(alias);
    EXPECT_STREQ(target.text, "abc");
    EXPECT_EQ(target.length, 3u);
}

TEST(TextBuffer, MovedFromBufferIsReusable) {
    TextBuffer source;
    appendText(&source, "first");
    TextBuffer moved(std::move(source));
    appendText(&source, "second");
    EXPECT_STREQ(source.text, "second");
    EXPECT_EQ(source.length, 6u);
    EXPECT_EQ(source.capacity, 1024u);
    EXPECT_STREQ(moved.text, "first");
}

TEST(TextBuffer, TakeLeavesItEmpty) {
    TextBuffer buffer;
    EXPECT_EQ(buffer.take(), nullptr);
    appendText(&buffer, "kept by the caller");
    HeapText taken(buffer.take());
    EXPECT_STREQ(taken.get(), "kept by the caller");
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
    appendText(&buffer, "again");
    EXPECT_STREQ(buffer.text, "again");
}

TEST(TextBuffer, AnEmptyBufferAssignedFreesTheText) {
    TextBuffer buffer;
    buffer = TextBuffer();
    appendText(&buffer, "text");
    buffer = TextBuffer();
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
    buffer = TextBuffer();
    appendText(&buffer, "more");
    EXPECT_STREQ(buffer.text, "more");
}

TEST(TextBuffer, Truncate) {
    struct Row {
        const char* label;
        std::uint32_t kept;
        const char* expected;
    } rows[] = {
        {"to nothing", 0, ""},
        {"to a part", 2, "ab"},
        {"to its length", 4, "abcd"},
        {"past its length", 9, "abcd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TextBuffer buffer;
        appendText(&buffer, "abcd");
        buffer.truncate(row.kept);
        EXPECT_STREQ(buffer.text, row.expected);
        EXPECT_EQ(buffer.length, std::strlen(row.expected));
        EXPECT_EQ(buffer.capacity, 1024u);
        appendText(&buffer, "+");
        EXPECT_EQ(std::string(buffer.text), std::string(row.expected) + "+");
    }
    TextBuffer empty;
    empty.truncate(0);
    EXPECT_EQ(empty.text, nullptr);
}

// Appending a text that lies in the buffer itself, with and without the buffer growing (and so
// moving) under it.
TEST(TextBuffer, AppendsItsOwnText) {
    struct Row {
        const char* label;
        std::uint32_t startLength;
        std::uint32_t from;
    } rows[] = {
        {"all of it, room to spare", 10, 0},
        {"a tail, room to spare", 10, 6},
        {"all of it, grows", 600, 0},
        {"a tail, grows", 1000, 100},
        {"the last character, fits exactly", 1022, 1021},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string start;
        for (std::uint32_t i = 0; i < row.startLength; ++i) start += static_cast<char>('a' + i % 26);
        TextBuffer buffer;
        // In small pieces, so that the buffer starts at the minimum capacity of 1024.
        for (std::size_t at = 0; at < start.size(); at += 100) appendText(&buffer, start.substr(at, 100).c_str());
        ASSERT_EQ(buffer.capacity, 1024u);
        appendText(&buffer, buffer.text + row.from);
        const std::string expected = start + start.substr(row.from);
        EXPECT_EQ(std::string(buffer.text), expected);
        EXPECT_EQ(buffer.length, expected.size());
        EXPECT_LT(buffer.length, buffer.capacity);
    }
}

TEST(HeapPointer, OwnsOneBlock) {
    HeapText text(copyText("first"));
    EXPECT_TRUE(text);
    EXPECT_EQ(text[0], 'f');

    HeapText moved(std::move(text));
    EXPECT_FALSE(text);
    EXPECT_STREQ(moved.get(), "first");

    // Assigned over an owner, which frees its own block; reset to its own block, it keeps it.
    HeapText other(copyText("second"));
    other = std::move(moved);
    EXPECT_STREQ(other.get(), "first");
    other.reset(other.get());
    EXPECT_STREQ(other.get(), "first");
    other.reset(joinedText("a", "b", "c"));
    EXPECT_STREQ(other.get(), "abc");

    char* released = other.release();
    EXPECT_FALSE(other);
    std::free(released);
    other.reset();
    EXPECT_EQ(other.get(), nullptr);

    HeapPointer<int> numbers(static_cast<int*>(std::calloc(4, sizeof(int))));
    numbers[3] = 7;
    EXPECT_EQ(numbers.get()[3], 7);
}

TEST(SkipProgramName, Table) {
    struct Row {
        const char* label;
        const char* commandLine;
        const char* arguments;
    } rows[] = {
        {"plain name", "app.exe a b", "a b"},
        {"quoted name with blanks", "\"C:\\Program Files\\app.exe\" -x", "-x"},
        {"tabs and blanks after the name", "app.exe \t  a", "a"},
        {"name only", "app.exe", ""},
        {"unclosed quote", "\"C:\\app b", ""},
        {"quote glued to the arguments", "\"app.exe\"a b", "a b"},
        {"non-ASCII first argument", "app.exe \xCE\xA9\xCE\xBC x", "\xCE\xA9\xCE\xBC x"},
        {"non-ASCII in the name", "\xC3\xA9.exe \xC3\xA9", "\xC3\xA9"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_STREQ(skipProgramName(row.commandLine), row.arguments);
    }
    EXPECT_STREQ(skipProgramName(nullptr), "");
}
