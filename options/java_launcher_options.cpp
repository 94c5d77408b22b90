#include "options/java_launcher_options.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

void appendItems(const char* option, const char* list, ArgumentList& words) {
    if (!list) return;
    const HeapText copy(copyText(list));
    char* cursor = nullptr;
    for (char* item = nextToken(copy.get(), ";", &cursor); item; item = nextToken(copy.get(), ";", &cursor)) {
        if (*item) appendArgument(words, joinedText(option, item, "=ALL-UNNAMED"));
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isOneOf(const char* word, const char* const* names) {
    for (; *names; ++names) {
        if (std::strcmp(word, *names) == 0) return true;
    }
    return false;
}

// Options of the java launcher that end it or choose what runs.
const char* const terminalOptions[] = {"-jar", "-m", "--module", "--dry-run", "-h", "-?", "-help", "--help", "-X",
                                       "--help-extra", "-version", "--version", "-fullversion", "--full-version",
                                       nullptr};
const char* const classPathOptions[] = {"-cp", "-classpath", "--class-path", nullptr};

// java takes these with their value in the next word; the JVM takes only "--name=value".
struct ValueOption {
    const char* name;
    const char* jvmName;
};
const ValueOption valueOptions[] = {
    {"--add-opens", "--add-opens"},   {"--add-exports", "--add-exports"},
    {"--add-reads", "--add-reads"},   {"--add-modules", "--add-modules"},
    {"--limit-modules", "--limit-modules"}, {"--module-path", "--module-path"},
    {"-p", "--module-path"},          {"--upgrade-module-path", "--upgrade-module-path"},
    {"--patch-module", "--patch-module"}, {"--enable-native-access", "--enable-native-access"},
};

const ValueOption* valueOption(const char* word) {
    for (const ValueOption& option : valueOptions) {
        if (std::strcmp(word, option.name) == 0) return &option;
    }
    return nullptr;
}

// The next word of text at *at, quotes removed; null at the end. False for an unmatched quote.
bool nextWord(const char*& at, HeapText& word) {
    while (*at && isBlank(*at)) ++at;
    word.reset();
    if (!*at) return true;
    const std::size_t room = std::strlen(at) + 1;
    HeapText out(static_cast<char*>(std::malloc(room)));
    if (!out) std::abort();
    std::size_t length = 0;
    while (*at && !isBlank(*at)) {
        if (*at == '"' || *at == '\'') {
            const char quote = *at++;
            const char* close = std::strchr(at, quote);
            if (!close) return false;
            std::memcpy(out.get() + length, at, static_cast<std::size_t>(close - at));
            length += static_cast<std::size_t>(close - at);
            at = close + 1;
        } else {
            out[length++] = *at++;
        }
    }
    out[length] = '\0';
    word = std::move(out);
    return true;
}

} // namespace

void appendManifestOptions(std::uint32_t featureRelease, const ManifestOptions& manifest, ArgumentList& words) {
    if (featureRelease >= moduleOptionsRelease) {
        appendItems("--add-opens=", manifest.addOpens, words);
        appendItems("--add-exports=", manifest.addExports, words);
    }
    if (featureRelease >= nativeAccessRelease && manifest.enableNativeAccess) {
        appendArgument(words, copyText("--enable-native-access=ALL-UNNAMED"));
    }
}

EnvironmentOptionsStatus appendEnvironmentOptions(const char* text, ArgumentList& words, HeapText* refused) {
    refused->reset();
    ArgumentList found;
    EnvironmentOptionsStatus status = EnvironmentOptionsStatus::Ok;
    const char* at = text ? text : "";
    for (;;) {
        HeapText word;
        if (!nextWord(at, word)) {
            status = EnvironmentOptionsStatus::UnmatchedQuote;
            break;
        }
        if (!word) break;
        if (word[0] == '@') {
            status = EnvironmentOptionsStatus::ArgumentFile;
        } else if (word[0] != '-') {
            status = EnvironmentOptionsStatus::MainClass;
        } else if (isOneOf(word.get(), terminalOptions) || std::strncmp(word.get(), "--module=", 9) == 0) {
            status = EnvironmentOptionsStatus::NotAllowed;
        }
        if (status != EnvironmentOptionsStatus::Ok) {
            *refused = std::move(word);
            break;
        }
        // java -jar ignores any class path it is given; the launcher's is the jar's.
        const bool classPath = isOneOf(word.get(), classPathOptions);
        if (classPath || std::strncmp(word.get(), "--class-path=", 13) == 0) {
            HeapText value;
            if (classPath && !nextWord(at, value)) {
                status = EnvironmentOptionsStatus::UnmatchedQuote;
                break;
            }
            continue;
        }
        if (const ValueOption* option = valueOption(word.get())) {
            HeapText value;
            if (!nextWord(at, value)) {
                status = EnvironmentOptionsStatus::UnmatchedQuote;
                break;
            }
            if (value) word.reset(joinedText(option->jvmName, "=", value.get()));
        }
        appendArgument(found, word.release());
    }
    if (status == EnvironmentOptionsStatus::Ok) appendArguments(words, std::move(found));
    return status;
}

void prependArguments(ArgumentList& words, ArgumentList& front) {
    appendArguments(front, std::move(words));
    words = std::move(front);
}

} // namespace korvane
