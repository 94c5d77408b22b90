#include "launcher/helper_modes.h"

#include <cstring>

namespace korvane {

namespace {

struct HelperModeRow {
    HelperMode mode;
    const char* switchWord;
    int wordCount;
    const char* lastWord;
    OtherWords otherWords;
};

constexpr HelperModeRow helperModes[] = {
#define KORVANE_HELPER_MODE_ROW(name, switchWord, wordCount, lastWord, otherWords, run)                                \
    {HelperMode::name, switchWord, wordCount, lastWord, otherWords},
    KORVANE_HELPER_MODES(KORVANE_HELPER_MODE_ROW)
#undef KORVANE_HELPER_MODE_ROW
};

const HelperModeRow& rowOf(HelperMode mode) {
    for (const HelperModeRow& row : helperModes) {
        if (row.mode == mode) return row;
    }
    return helperModes[0];
}

// splitArguments separates at blanks only and takes the quotes off a word that begins with one.
void appendWord(TextBuffer* command, const char* word) {
    appendText(command, " ");
    const bool quoted = !*word || std::strchr(word, ' ');
    if (quoted) appendText(command, "\"");
    appendText(command, word);
    if (quoted) appendText(command, "\"");
}

} // namespace

bool appendHelperCommand(TextBuffer* command, const char* program, HelperMode mode, const char* const* words,
                         int wordCount) {
    const HelperModeRow& row = rowOf(mode);
    if (wordCount != row.wordCount || std::strchr(program, '"')) return false;
    for (int i = 0; i < wordCount; ++i) {
        if (std::strchr(words[i], '"')) return false;
    }
    appendText(command, "\"");
    appendText(command, program);
    appendText(command, "\" ");
    appendText(command, row.switchWord);
    for (int i = 0; i < wordCount; ++i) appendWord(command, words[i]);
    if (row.lastWord) appendWord(command, row.lastWord);
    return true;
}

HelperCall readHelperCall(const ArgumentList& arguments) {
    HelperCall call;
    if (arguments.count < 2 || !arguments.slots[1]) return call;
    const int wordsAfterSwitch = arguments.count - 2;
    for (const HelperModeRow& row : helperModes) {
        if (std::strcmp(arguments.slots[1], row.switchWord) != 0) continue;
        const int expected = row.wordCount + (row.lastWord ? 1 : 0);
        if (wordsAfterSwitch == expected &&
            (!row.lastWord || std::strcmp(arguments.slots[arguments.count - 1], row.lastWord) == 0)) {
            call.kind = HelperCallKind::helper;
            call.mode = row.mode;
            call.words = arguments.slots + 2;
            return call;
        }
        if (row.otherWords == OtherWords::endQuietly) call.kind = HelperCallKind::endQuietly;
    }
    return call;
}

} // namespace korvane
