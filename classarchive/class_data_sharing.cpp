#include "classarchive/class_data_sharing.h"
#include "base/text_format.h"

#include <cstdio>
#include <cstring>

namespace korvane {

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool endsWith(const char* text, const char* suffix) {
    const std::size_t length = std::strlen(text), suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

bool startsWithOneOf(const char* text, const char* const* prefixes) {
    for (; *prefixes; ++prefixes) {
        if (startsWith(text, *prefixes)) return true;
    }
    return false;
}

bool isHexDigits(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

const char* skipDigits(const char* text) {
    while (*text >= '0' && *text <= '9') ++text;
    return text;
}

constexpr char classPathPrefix[] = "-Djava.class.path=";

// The words that decide whether an archive fits a JVM: HotSpot checks them against the archive's
// header (heap size through the compressed pointers, collector, object layout, verification, modules).
bool keptForDump(const char* word) {
    static const char* const prefixes[] = {
        "-Xmx", "-XX:MaxHeapSize=", "-XX:+UseCompressed", "-XX:-UseCompressed", "-XX:ObjectAlignmentInBytes=",
        "-XX:+CompactStrings", "-XX:-CompactStrings", "-XX:+UseCompactObjectHeaders", "-XX:-UseCompactObjectHeaders",
        "-XX:+UnlockDiagnosticVMOptions", "-XX:+UnlockExperimentalVMOptions", "-Xverify:", "-XX:+BytecodeVerification",
        "-XX:-BytecodeVerification", "--add-opens=", "--add-exports=", "--add-reads=", "--add-modules=",
        "--limit-modules=", "--patch-module=", "--upgrade-module-path=", "--module-path=", "--enable-preview",
        nullptr,
    };
    if (startsWithOneOf(word, prefixes)) return true;
    return (startsWith(word, "-XX:+Use") || startsWith(word, "-XX:-Use")) && endsWith(word, "GC");
}

} // namespace

SharingMechanism sharingMechanism(std::uint32_t featureRelease) {
    // 10 to 12 can dump an application's classes too, but their class lists lack the lambda
    // forms and hidden classes later releases record.
    if (featureRelease >= 25) return SharingMechanism::linkedArchive;
    if (featureRelease >= 13) return SharingMechanism::staticArchive;
    return SharingMechanism::none;
}

const char* mechanismName(SharingMechanism mechanism) {
    switch (mechanism) {
    case SharingMechanism::staticArchive:
        return "archive of the classes a start loads, built after that start";
    case SharingMechanism::linkedArchive:
        return "archive of the classes a start loads, linked ahead of time, built after that start";
    case SharingMechanism::none:
        break;
    }
    return "no class archive";
}

const char* sharingChosenBy(const ArgumentList& words) {
    static const char* const prefixes[] = {
        "-Xshare:", "-XX:SharedArchiveFile=", "-XX:ArchiveClassesAtExit=", "-XX:+AutoCreateSharedArchive",
        "-XX:SharedClassListFile=", "-XX:DumpLoadedClassList=", "-XX:AOTCache", "-XX:AOTMode=", "-XX:AOTConfiguration=",
        nullptr,
    };
    for (int i = 0; i < words.count; ++i) {
        if (words.slots[i] && startsWithOneOf(words.slots[i], prefixes)) return words.slots[i];
    }
    return nullptr;
}

void appendSharingOptions(ArgumentList& words, SharingMechanism mechanism, ArchiveUse use, const char* archivePath,
                          const char* classListPath) {
    if (mechanism == SharingMechanism::none) return;
    appendArgument(words, use == ArchiveUse::map ? joinedText("-XX:SharedArchiveFile=", archivePath)
                                                 : joinedText("-XX:DumpLoadedClassList=", classListPath));
    if (mechanism == SharingMechanism::linkedArchive) appendArgument(words, copyText("-Xlog:aot*=off"));
    appendArgument(words, copyText("-Xlog:cds*=off"));
}

void appendCommandLineWord(TextBuffer* command, const char* word) {
    // A blank before the program's name would make it an empty name and the name the first argument.
    if (command->length > 0) appendText(command, " ");
    if (*word && !std::strpbrk(word, " \t\"")) {
        appendText(command, word);
        return;
    }
    appendText(command, "\"");
    for (const char* c = word;; ++c) {
        std::size_t backslashes = 0;
        while (*c == '\\') {
            ++backslashes;
            ++c;
        }
        // Backslashes double before a quote, the closing one included; elsewhere they stand as they are.
        const std::size_t count = (*c == '"' || *c == '\0') ? backslashes * 2 : backslashes;
        for (std::size_t i = 0; i < count; ++i) appendText(command, "\\");
        if (*c == '\0') break;
        const char one[] = {*c, '\0'};
        appendText(command, *c == '"' ? "\\\"" : one);
    }
    appendText(command, "\"");
}

void Fingerprint::add(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        value ^= bytes[i];
        value *= 1099511628211ull;
    }
}

void Fingerprint::addText(const char* text) { add(text ? text : "", std::strlen(text ? text : "") + 1); }

void Fingerprint::addNumber(std::uint64_t number) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(number >> (8 * i));
    add(bytes, sizeof bytes);
}

const char* classPathOfWords(const ArgumentList& words) {
    const char* found = nullptr;
    for (int i = 0; i < words.count; ++i) {
        if (words.slots[i] && startsWith(words.slots[i], classPathPrefix)) found = words.slots[i] + sizeof classPathPrefix - 1;
    }
    return found;
}

void appendDumpCommand(TextBuffer* command, const char* javaExe, SharingMechanism mechanism, const char* classList,
                       const char* output, const ArgumentList& words) {
    appendCommandLineWord(command, javaExe);
    appendText(command, " -Xshare:dump");
    if (mechanism == SharingMechanism::linkedArchive) appendText(command, " -XX:+AOTClassLinking");
    appendCommandLineWord(command, HeapText(joinedText("-XX:SharedClassListFile=", classList)).get());
    appendCommandLineWord(command, HeapText(joinedText("-XX:SharedArchiveFile=", output)).get());
    for (int i = 0; i < words.count; ++i) {
        if (words.slots[i] && keptForDump(words.slots[i])) appendCommandLineWord(command, words.slots[i]);
    }
    // As -cp: java.exe sets java.class.path itself, from CLASSPATH or ".", when no -cp is given.
    const char* classPath = classPathOfWords(words);
    appendText(command, " -cp");
    appendCommandLineWord(command, classPath ? classPath : "");
}

void addClassPathStamps(Fingerprint* fingerprint, const char* classPath, StampFile stamp, void* context) {
    const HeapText entries(copyText(classPath));
    char* cursor = nullptr;
    for (char* entry = nextToken(entries.get(), ";", &cursor); entry; entry = nextToken(entries.get(), ";", &cursor)) {
        std::uint64_t size = 0;
        std::uint64_t time = 0;
        const bool present = stamp(entry, &size, &time, context);
        fingerprint->addText(entry);
        fingerprint->addNumber(present ? 1 : 0);
        fingerprint->addNumber(size);
        fingerprint->addNumber(time);
    }
}

void appendArchiveFileName(TextBuffer* name, const char* launcher, std::uint32_t featureRelease,
                           std::uint64_t fingerprint) {
    char tail[48];
    formatText(tail, sizeof tail, "-%u-%08x%08x.jsa", static_cast<unsigned>(featureRelease),
               static_cast<unsigned>(fingerprint >> 32), static_cast<unsigned>(fingerprint & 0xffffffffu));
    appendText(name, launcher);
    appendText(name, tail);
}

bool isArchiveFileOf(const char* fileName, const char* launcher) {
    const std::size_t length = std::strlen(launcher);
    if (std::strncmp(fileName, launcher, length) != 0 || fileName[length] != '-') return false;
    const char* cursor = fileName + length + 1;
    const char* digits = cursor;
    cursor = skipDigits(cursor);
    if (cursor == digits || *cursor != '-') return false;
    ++cursor;
    if (std::strlen(cursor) < 16 || !isHexDigits(cursor, 16)) return false;
    cursor += 16;
    static const char* const endings[] = {".jsa", ".jsa.seal", ".jsa.failed", ".jsa.log", ".jsa.building",
                                          ".aot", ".aot.seal", ".aot.config"};
    for (const char* ending : endings) {
        if (std::strcmp(cursor, ending) == 0) return true;
    }
    return startsWith(cursor, ".jsa") && isStartFileTail(cursor + 4);
}

bool isStartFileTail(const char* tail) {
    if (*tail != '.') return false;
    const char* digits = tail + 1;
    const char* cursor = skipDigits(digits);
    if (cursor == digits) return false;
    static const char* const kinds[] = {".classlist", ".request", ".tmp", ".log"};
    for (const char* kind : kinds) {
        if (std::strcmp(cursor, kind) == 0) return true;
    }
    return false;
}

void appendSeal(TextBuffer* seal, std::uint64_t size, std::uint64_t time) {
    char text[48];
    formatText(text, sizeof text, "%llu %llu", static_cast<unsigned long long>(size), static_cast<unsigned long long>(time));
    appendText(seal, text);
}

bool looksLikeArchive(const unsigned char* bytes, std::size_t length) {
    if (length < 4) return false;
    const std::uint32_t magic = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return magic == 0xf00baba2u;
}

} // namespace korvane
