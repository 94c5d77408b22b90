#include "options/java_launcher_options.h"

#include <cstdlib>
#include <cstring>

namespace korvane {

namespace {

void appendItems(const char* option, const char* list, ArgumentList& words) {
    if (!list) return;
    char* copy = copyText(list);
    char* cursor = nullptr;
    for (char* item = nextToken(copy, ";", &cursor); item; item = nextToken(copy, ";", &cursor)) {
        if (*item) appendArgument(words, joinedText(option, item, "=ALL-UNNAMED"));
    }
    std::free(copy);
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
bool nextWord(const char*& at, char*& word) {
    while (*at && isBlank(*at)) ++at;
    word = nullptr;
    if (!*at) return true;
    const std::size_t room = std::strlen(at) + 1;
    char* out = static_cast<char*>(std::malloc(room));
    if (!out) std::abort();
    std::size_t length = 0;
    while (*at && !isBlank(*at)) {
        if (*at == '"' || *at == '\'') {
            const char quote = *at++;
            const char* close = std::strchr(at, quote);
            if (!close) {
                std::free(out);
                return false;
            }
            std::memcpy(out + length, at, static_cast<std::size_t>(close - at));
            length += static_cast<std::size_t>(close - at);
            at = close + 1;
        } else {
            out[length++] = *at++;
        }
    }
    out[length] = '\0';
    word = out;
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

EnvironmentOptionsStatus appendEnvironmentOptions(const char* text, ArgumentList& words, char** refused) {
    *refused = nullptr;
    ArgumentList found;
    EnvironmentOptionsStatus status = EnvironmentOptionsStatus::Ok;
    const char* at = text ? text : "";
    for (;;) {
        char* word;
        if (!nextWord(at, word)) {
            status = EnvironmentOptionsStatus::UnmatchedQuote;
            break;
        }
        if (!word) break;
        if (word[0] == '@') {
            status = EnvironmentOptionsStatus::ArgumentFile;
        } else if (word[0] != '-') {
            status = EnvironmentOptionsStatus::MainClass;
        } else if (isOneOf(word, terminalOptions) || std::strncmp(word, "--module=", 9) == 0) {
            status = EnvironmentOptionsStatus::NotAllowed;
        }
        if (status != EnvironmentOptionsStatus::Ok) {
            *refused = word;
            break;
        }
        // java -jar ignores any class path it is given; the launcher's is the jar's.
        const bool classPath = isOneOf(word, classPathOptions);
        if (classPath || std::strncmp(word, "--class-path=", 13) == 0) {
            std::free(word);
            if (!classPath) continue;
            char* value;
            if (!nextWord(at, value)) {
                status = EnvironmentOptionsStatus::UnmatchedQuote;
                break;
            }
            std::free(value);
            continue;
        }
        if (const ValueOption* option = valueOption(word)) {
            char* value;
            if (!nextWord(at, value)) {
                std::free(word);
                status = EnvironmentOptionsStatus::UnmatchedQuote;
                break;
            }
            if (value) {
                std::free(word);
                word = joinedText(option->jvmName, "=", value);
                std::free(value);
            }
        }
        appendArgument(found, word);
    }
    if (status == EnvironmentOptionsStatus::Ok) {
        for (int i = 0; i < found.count; ++i) appendArgument(words, found.slots[i]);
        std::free(found.slots);
    } else {
        freeArguments(found);
    }
    return status;
}

void prependArguments(ArgumentList& words, ArgumentList& front) {
    if (front.count == 0) return;
    auto* slots = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<std::size_t>(front.count + words.count)));
    if (!slots) std::abort();
    for (int i = 0; i < front.count; ++i) slots[i] = front.slots[i];
    for (int i = 0; i < words.count; ++i) slots[front.count + i] = words.slots[i];
    std::free(words.slots);
    std::free(front.slots);
    words.slots = slots;
    words.count += front.count;
    front = ArgumentList();
}

} // namespace korvane
