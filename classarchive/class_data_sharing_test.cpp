#include "classarchive/class_data_sharing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <cstdlib>
#include <map>
#include <string>

namespace korvane {
namespace {

using Mechanism = SharingMechanism;

ArgumentList wordsOf(std::initializer_list<const char*> texts) {
    ArgumentList words;
    for (const char* text : texts) appendArgument(words, copyText(text));
    return words;
}

std::string joinedWords(const ArgumentList& words) {
    std::string text;
    for (int i = 0; i < words.count; ++i) text += std::string(text.empty() ? "" : " ") + words.slots[i];
    return text;
}

TEST(SharingMechanism, FollowsTheFeatureRelease) {
    const struct {
        std::uint32_t release;
        Mechanism expected;
    } cases[] = {
        {0, Mechanism::none},           {8, Mechanism::none},           {11, Mechanism::none},
        {12, Mechanism::none},          {13, Mechanism::staticArchive}, {17, Mechanism::staticArchive},
        {21, Mechanism::staticArchive}, {24, Mechanism::staticArchive}, {25, Mechanism::linkedArchive},
        {26, Mechanism::linkedArchive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(sharingMechanism(c.release), c.expected);
    }
}

TEST(SharingOptions, MapTheArchiveOrRecordTheClassesAndSilenceTheLogging) {
    const struct {
        const char* label;
        Mechanism mechanism;
        ArchiveUse use;
        const char* expected;
    } cases[] = {
        {"none", Mechanism::none, ArchiveUse::map, "-Xmx64m"},
        {"13-24 record", Mechanism::staticArchive, ArchiveUse::record,
         "-Xmx64m -XX:DumpLoadedClassList=C:\\A B\\a.jsa.7.classlist -Xlog:cds*=off"},
        {"13-24 map", Mechanism::staticArchive, ArchiveUse::map,
         "-Xmx64m -XX:SharedArchiveFile=C:\\A B\\a.jsa -Xlog:cds*=off"},
        {"25 map", Mechanism::linkedArchive, ArchiveUse::map,
         "-Xmx64m -XX:SharedArchiveFile=C:\\A B\\a.jsa -Xlog:aot*=off -Xlog:cds*=off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ArgumentList words = wordsOf({"-Xmx64m"});
        appendSharingOptions(words, c.mechanism, c.use, "C:\\A B\\a.jsa", "C:\\A B\\a.jsa.7.classlist");
        EXPECT_EQ(joinedWords(words), c.expected);
    }
}

TEST(SharingOptions, OptionsThatChooseSharingThemselvesAreFound) {
    const struct {
        std::initializer_list<const char*> words;
        const char* expected;
    } cases[] = {
        {{"-Xmx64m", "-Djava.class.path=a.jar"}, nullptr},
        {{"-Xshare:off"}, "-Xshare:off"},
        {{"-Xmx1m", "-XX:SharedArchiveFile=C:\\x.jsa"}, "-XX:SharedArchiveFile=C:\\x.jsa"},
        {{"-XX:+AutoCreateSharedArchive"}, "-XX:+AutoCreateSharedArchive"},
        {{"-XX:ArchiveClassesAtExit=x.jsa"}, "-XX:ArchiveClassesAtExit=x.jsa"},
        {{"-XX:AOTCache=x.aot"}, "-XX:AOTCache=x.aot"},
        {{"-XX:AOTCacheOutput=x.aot"}, "-XX:AOTCacheOutput=x.aot"},
        {{"-XX:AOTMode=off"}, "-XX:AOTMode=off"},
        {{"-Dapp.note=-Xshare:off"}, nullptr},
        {{"-XX:-AutoCreateSharedArchive"}, nullptr},
    };
    for (const auto& c : cases) {
        ArgumentList words = wordsOf(c.words);
        SCOPED_TRACE(joinedWords(words));
        const char* found = sharingChosenBy(words);
        if (c.expected) {
            EXPECT_STREQ(found, c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(CommandLineWord, TheFirstWordHasNoBlankBeforeIt) {
    TextBuffer command;
    appendCommandLineWord(&command, "C:\\My Apps\\app.exe");
    appendCommandLineWord(&command, "-kvbuildclassarchive");
    EXPECT_STREQ(command.text, "\"C:\\My Apps\\app.exe\" -kvbuildclassarchive");
}

TEST(CommandLineWord, ReadsBackAsTheSameWord) {
    // What CommandLineToArgvW and the C runtime make of each.
    const struct {
        const char* word;
        const char* expected;
    } cases[] = {
        {"-Xmx64m", " -Xmx64m"},
        {"C:\\Program Files\\Java\\bin\\java.exe", " \"C:\\Program Files\\Java\\bin\\java.exe\""},
        {"", " \"\""},
        {"C:\\a b\\", " \"C:\\a b\\\\\""},
        {"say \"hi\"", " \"say \\\"hi\\\"\""},
        {"a\\\\\"b", " \"a\\\\\\\\\\\"b\""},
        {"C:\\x\\y.jar;C:\\z.jar", " C:\\x\\y.jar;C:\\z.jar"},
        {"tab\there", " \"tab\there\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TextBuffer command;
        appendText(&command, "java.exe");
        appendCommandLineWord(&command, c.word);
        EXPECT_EQ(std::string(command.text), std::string("java.exe") + c.expected);
    }
}

TEST(DumpCommand, CarriesTheWordsAnArchiveDependsOnAndNoOther) {
    ArgumentList words = wordsOf({
        "-Xmx512m", "-Xms64m", "-XX:+UseSerialGC", "-XX:-UseCompressedOops", "-XX:+UnlockDiagnosticVMOptions",
        "--add-opens=java.base/java.lang=ALL-UNNAMED", "-Djava.class.path=C:\\old.jar", "-Dapp.name=Demo",
        "-javaagent:C:\\agent.jar", "-agentlib:jdwp=transport=dt_socket", "-Xlog:gc:file=C:\\gc.log",
        "-Xloggc:C:\\gc.log", "-XX:StartFlightRecording=filename=C:\\r.jfr", "-verbose:class",
        "-XX:+HeapDumpOnOutOfMemoryError", "-XX:+UseStringDeduplication",
        "-Djava.class.path=C:\\App Files\\app.jar;C:\\lib\\util.jar",
    });
    const struct {
        const char* label;
        Mechanism mechanism;
        const char* expected;
    } cases[] = {
        {"13-24", Mechanism::staticArchive,
         "\"C:\\Java 17\\bin\\java.exe\" -Xshare:dump \"-XX:SharedClassListFile=C:\\My Data\\a.jsa.7.classlist\""
         " \"-XX:SharedArchiveFile=C:\\My Data\\a.jsa.7.tmp\" -Xmx512m -XX:+UseSerialGC -XX:-UseCompressedOops"
         " -XX:+UnlockDiagnosticVMOptions --add-opens=java.base/java.lang=ALL-UNNAMED"
         " -cp \"C:\\App Files\\app.jar;C:\\lib\\util.jar\""},
        {"25", Mechanism::linkedArchive,
         "\"C:\\Java 17\\bin\\java.exe\" -Xshare:dump -XX:+AOTClassLinking"
         " \"-XX:SharedClassListFile=C:\\My Data\\a.jsa.7.classlist\" \"-XX:SharedArchiveFile=C:\\My Data\\a.jsa.7.tmp\""
         " -Xmx512m -XX:+UseSerialGC -XX:-UseCompressedOops -XX:+UnlockDiagnosticVMOptions"
         " --add-opens=java.base/java.lang=ALL-UNNAMED -cp \"C:\\App Files\\app.jar;C:\\lib\\util.jar\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextBuffer command;
        appendDumpCommand(&command, "C:\\Java 17\\bin\\java.exe", c.mechanism, "C:\\My Data\\a.jsa.7.classlist",
                          "C:\\My Data\\a.jsa.7.tmp", words);
        EXPECT_STREQ(command.text, c.expected);
    }
}

TEST(DumpCommand, WithoutAClassPathJavaExeGetsAnEmptyOne) {
    // Else java.exe would take CLASSPATH or ".", a folder, which no archive can hold.
    ArgumentList words = wordsOf({"-Xmx1m"});
    TextBuffer command;
    appendDumpCommand(&command, "java.exe", Mechanism::staticArchive, "l", "o", words);
    EXPECT_STREQ(command.text,
                 "java.exe -Xshare:dump -XX:SharedClassListFile=l -XX:SharedArchiveFile=o -Xmx1m -cp \"\"");
}

TEST(ArchiveFileName, CarriesTheLauncherTheReleaseAndTheFingerprint) {
    const struct {
        std::uint32_t release;
        std::uint64_t fingerprint;
        const char* expected;
    } cases[] = {
        {25, 0x0123456789abcdefull, "app-1a2b3c4d-25-0123456789abcdef.jsa"},
        {21, 0xfull, "app-1a2b3c4d-21-000000000000000f.jsa"},
        {17, ~0ull, "app-1a2b3c4d-17-ffffffffffffffff.jsa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TextBuffer name;
        appendArchiveFileName(&name, "app-1a2b3c4d", c.release, c.fingerprint);
        EXPECT_STREQ(name.text, c.expected);
        EXPECT_TRUE(isArchiveFileOf(name.text, "app-1a2b3c4d"));
    }
}

TEST(ArchiveFileName, OnlyTheLaunchersOwnArchivesCountAsItsFiles) {
    const struct {
        const char* file;
        bool ours;
    } cases[] = {
        {"app-1a2b3c4d-17-0123456789abcdef.jsa", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.seal", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.failed", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.log", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.building", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.4242.classlist", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.4242.request", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.4242.tmp", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.4242.log", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa..classlist", false},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.42x.tmp", false},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.4242.jar", false},
        // An earlier launcher's AOT cache and its files.
        {"app-1a2b3c4d-25-0123456789abcdef.aot", true},
        {"app-1a2b3c4d-25-0123456789abcdef.aot.config", true},
        {"app-1a2b3c4d-25-0123456789abcdef.aot.seal", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.config", false},
        {"app-1a2b3c4e-25-0123456789abcdef.jsa", false}, // another launcher path
        {"app-1a2b3c4d-x-0123456789abcdef.jsa", false},
        {"app-1a2b3c4d-25-0123456789abcde.jsa", false},
        {"app-1a2b3c4d-25-0123456789ABCDEF.jsa", false},
        {"app-1a2b3c4d-25-0123456789abcdef.jar", false},
        {"app-1a2b3c4d-25-0123456789abcdef.jsa.bak", false},
        {"app-1a2b3c4d.jsa", false},
        {"korvane.lock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(isArchiveFileOf(c.file, "app-1a2b3c4d"), c.ours);
    }
}

TEST(ArchiveFileName, AStartsOwnFilesAreTellApartFromTheArchivesOthers) {
    const struct {
        const char* tail;
        bool startFile;
    } cases[] = {
        {".4242.classlist", true}, {".4242.request", true}, {".4242.tmp", true}, {".1.log", true},
        {".log", false},           {".seal", false},        {".failed", false},  {".building", false},
        {"", false},               {"..tmp", false},        {".42x.tmp", false}, {".4242.classlist.bak", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(isStartFileTail(c.tail), c.startFile);
    }
}

using Stamps = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

bool stampFrom(const char* path, std::uint64_t* size, std::uint64_t* time, void* context) {
    const auto& stamps = *static_cast<const Stamps*>(context);
    const auto found = stamps.find(path);
    if (found == stamps.end()) return false;
    *size = found->second.first;
    *time = found->second.second;
    return true;
}

std::uint64_t fingerprintOf(const char* optionText, const Stamps& stamps) {
    Fingerprint fingerprint;
    fingerprint.addText(optionText);
    ArgumentList words = splitArguments(optionText, false);
    if (const char* classPath = classPathOfWords(words)) {
        addClassPathStamps(&fingerprint, classPath, stampFrom, const_cast<Stamps*>(&stamps));
    }
    return fingerprint.value;
}

TEST(ArchiveFingerprint, ChangesWithTheJarsAndTheOptions) {
    const char* options = "-Xmx64m \"-Djava.class.path=C:\\a b\\app.jar;C:\\lib\\util.jar;\"";
    const Stamps stamps = {{"C:\\a b\\app.jar", {100, 7}}, {"C:\\lib\\util.jar", {200, 8}}};
    const std::uint64_t base = fingerprintOf(options, stamps);
    EXPECT_EQ(fingerprintOf(options, stamps), base);
    const struct {
        const char* label;
        const char* options;
        Stamps stamps;
    } changes[] = {
        {"a jar of another size", options, {{"C:\\a b\\app.jar", {101, 7}}, {"C:\\lib\\util.jar", {200, 8}}}},
        {"a jar of another time", options, {{"C:\\a b\\app.jar", {100, 7}}, {"C:\\lib\\util.jar", {200, 9}}}},
        {"a jar gone", options, {{"C:\\a b\\app.jar", {100, 7}}}},
        {"another option", "-Xmx65m \"-Djava.class.path=C:\\a b\\app.jar;C:\\lib\\util.jar;\"", stamps},
        {"the jars in another order", "-Xmx64m \"-Djava.class.path=C:\\lib\\util.jar;C:\\a b\\app.jar;\"", stamps},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        EXPECT_NE(fingerprintOf(c.options, c.stamps), base);
    }
}

TEST(ArchiveFingerprint, TheLastClassPathOptionIsTheClassPath) {
    const struct {
        const char* options;
        const char* expected;
    } cases[] = {
        {"-Djava.class.path=a.jar", "a.jar"},
        {"-Djava.class.path=a.jar -Xmx1m \"-Djava.class.path=b c.jar\"", "b c.jar"},
        {"-Xmx1m", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ArgumentList words = splitArguments(c.options, false);
        const char* found = classPathOfWords(words);
        if (c.expected) {
            EXPECT_STREQ(found, c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(ArchiveSeal, WritesSizeAndTimeInFull) {
    const struct {
        std::uint64_t size;
        std::uint64_t time;
        const char* expected;
    } cases[] = {
        {0, 0, "0 0"},
        {262144, 134100000000000000ull, "262144 134100000000000000"},
        {~0ull, ~0ull, "18446744073709551615 18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TextBuffer seal;
        appendSeal(&seal, c.size, c.time);
        EXPECT_STREQ(seal.text, c.expected);
    }
}

TEST(LooksLikeArchive, ChecksHotSpotsMagicNumber) {
    const unsigned char staticMagic[] = {0xa2, 0xab, 0x0b, 0xf0, 0x13};
    const unsigned char dynamicMagic[] = {0xa8, 0xab, 0x0b, 0xf0};
    const unsigned char garbage[] = {'P', 'K', 3, 4};
    const struct {
        const char* label;
        const unsigned char* bytes;
        std::size_t length;
        bool expected;
    } cases[] = {
        {"static archive", staticMagic, sizeof staticMagic, true},
        {"a dynamic archive is not one the launcher builds", dynamicMagic, sizeof dynamicMagic, false},
        {"other bytes", garbage, sizeof garbage, false},
        {"too short", staticMagic, 3, false},
        {"empty", staticMagic, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(looksLikeArchive(c.bytes, c.length), c.expected);
    }
}

} // namespace
} // namespace korvane
