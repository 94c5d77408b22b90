// The helper processes: copies of the launcher that an ending launch starts with a switch and a
// fixed number of words after it, to do what must wait until the launch's process has gone.
// Portable: the command line that starts a helper, and how the helper reads it back.
#pragma once

#include "base/text.h"

namespace korvane {

// What a command line with a helper's switch but other words than its mode's does: go on as a
// launch (the words are the application's arguments), or end at once with exit code 0.
enum class OtherWords { launch, endQuietly };

// One row per mode: its name, its switch, the number of words after the switch, a word that must
// follow them (null: none), what OtherWords says, and the function of winmain_win.cpp that runs it.
//   cleanup, privateCleanup: the id of the process whose extracted archives are deleted once it
//     has ended (privateCleanup: those of a launch that extracted into its private folder).
//   classArchiveBuild: the id of the process that recorded the classes, 1 when that process leaves
//     the extracted jars for the builder to delete (else 0), 1 when it used the private folders
//     (else 0), and the archive's path. Any other words do nothing: a builder that went on as the
//     application would record the classes and start a builder again.
#define KORVANE_HELPER_MODES(X)                                                                                        \
    X(cleanup, "-kvremovetemporaryjarfiles", 1, nullptr, OtherWords::launch, runCleanup)                               \
    X(privateCleanup, "-kvremovetemporaryjarfiles", 1, "private", OtherWords::launch, runCleanup)                      \
    X(classArchiveBuild, "-kvbuildclassarchive", 4, nullptr, OtherWords::endQuietly, runClassArchiveBuild)

enum class HelperMode {
#define KORVANE_HELPER_MODE_NAME(name, switchWord, wordCount, lastWord, otherWords, run) name,
    KORVANE_HELPER_MODES(KORVANE_HELPER_MODE_NAME)
#undef KORVANE_HELPER_MODE_NAME
};

// Appends the command line that starts program in mode with words (wordCount of them): the
// program's path in double quotes, the switch, the words, each quoted when it holds a blank or is
// empty. False when wordCount is not the mode's or a word holds a double quote, which the
// launcher's splitting of its command line would not give back.
bool appendHelperCommand(TextBuffer* command, const char* program, HelperMode mode, const char* const* words,
                         int wordCount);

enum class HelperCallKind {
    launch,     // no helper's switch, or one with other words that OtherWords::launch lets go on
    helper,     // mode with its words
    endQuietly, // a helper's switch with other words than its mode takes
};

struct HelperCall {
    HelperCallKind kind = HelperCallKind::launch;
    HelperMode mode = HelperMode::cleanup;
    char* const* words = nullptr; // the mode's words after the switch (pointing into the arguments)
};

// What the launcher's arguments ask for, as splitArguments(skipProgramName(command line), true)
// gives them: slot 0 reserved, the switch in slot 1, matched exactly (case and whole text).
HelperCall readHelperCall(const ArgumentList& arguments);

} // namespace korvane
