#include "jvm/class_data_sharing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace korvane {
namespace {

using Mechanism = SharingMechanism;

TEST(SharingMechanism, FollowsTheReleaseAndTheRuntimesOwnArchive) {
    const struct {
        std::uint32_t release;
        bool base;
        Mechanism expected;
    } cases[] = {
        {0, true, Mechanism::none},           {8, true, Mechanism::none},
        {11, true, Mechanism::none},          {12, true, Mechanism::none},
        {13, true, Mechanism::recordAtExit},  {17, true, Mechanism::recordAtExit},
        {18, true, Mechanism::recordAtExit},  {19, true, Mechanism::autoCreate},
        {21, true, Mechanism::autoCreate},    {24, true, Mechanism::autoCreate},
        {25, true, Mechanism::aotCache},      {26, true, Mechanism::aotCache},
        {17, false, Mechanism::none},         {21, false, Mechanism::none},
        {24, false, Mechanism::none},         {25, false, Mechanism::aotCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.release) + (c.base ? " with" : " without") + " classes.jsa");
        EXPECT_EQ(sharingMechanism(c.release, c.base), c.expected);
    }
}

TEST(SharingOptions, NameTheArchiveAndSilenceItsLogging) {
    const struct {
        const char* label;
        Mechanism mechanism;
        const char* path;
        bool usable;
        const char* expected;
    } cases[] = {
        {"none", Mechanism::none, "C:\\a.jsa", true, ""},
        {"13-18 first start", Mechanism::recordAtExit, "C:\\a.jsa", false,
         " -XX:ArchiveClassesAtExit=C:\\a.jsa -Xlog:cds*=off"},
        {"13-18 later start", Mechanism::recordAtExit, "C:\\a.jsa", true, " -XX:SharedArchiveFile=C:\\a.jsa -Xlog:cds*=off"},
        {"19-24 either start", Mechanism::autoCreate, "C:\\a.jsa", false,
         " -XX:+AutoCreateSharedArchive -XX:SharedArchiveFile=C:\\a.jsa -Xlog:cds*=off"},
        {"19-24 usable changes nothing", Mechanism::autoCreate, "C:\\a.jsa", true,
         " -XX:+AutoCreateSharedArchive -XX:SharedArchiveFile=C:\\a.jsa -Xlog:cds*=off"},
        {"25 first start", Mechanism::aotCache, "C:\\a.aot", false,
         " -XX:AOTCacheOutput=C:\\a.aot -Xlog:aot*=off -Xlog:cds*=off"},
        {"25 later start", Mechanism::aotCache, "C:\\a.aot", true, " -XX:AOTCache=C:\\a.aot -Xlog:aot*=off -Xlog:cds*=off"},
        {"a blank in the path quotes the word", Mechanism::aotCache, "C:\\Users\\A B\\a.aot", true,
         " \"-XX:AOTCache=C:\\Users\\A B\\a.aot\" -Xlog:aot*=off -Xlog:cds*=off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextBuffer options;
        appendSharingOptions(&options, c.mechanism, c.path, c.usable);
        EXPECT_EQ(std::string(options.text ? options.text : ""), c.expected);
        releaseText(&options);
    }
}

TEST(SharingOptions, AQuotedPathSplitsBackIntoOneWord) {
    TextBuffer options;
    appendText(&options, "-Xmx64m");
    appendSharingOptions(&options, Mechanism::recordAtExit, "C:\\Users\\A B\\a.jsa", true);
    ArgumentList words = splitArguments(options.text, false);
    ASSERT_EQ(words.count, 3);
    EXPECT_STREQ(words.slots[1], "-XX:SharedArchiveFile=C:\\Users\\A B\\a.jsa");
    freeArguments(words);
    releaseText(&options);
}

TEST(ArchiveFileName, CarriesTheLauncherTheReleaseAndTheFingerprint) {
    const struct {
        Mechanism mechanism;
        std::uint32_t release;
        std::uint64_t fingerprint;
        const char* expected;
    } cases[] = {
        {Mechanism::aotCache, 25, 0x0123456789abcdefull, "app-1a2b3c4d-25-0123456789abcdef.aot"},
        {Mechanism::autoCreate, 21, 0xfull, "app-1a2b3c4d-21-000000000000000f.jsa"},
        {Mechanism::recordAtExit, 17, ~0ull, "app-1a2b3c4d-17-ffffffffffffffff.jsa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TextBuffer name;
        appendArchiveFileName(&name, "app-1a2b3c4d", c.release, c.mechanism, c.fingerprint);
        EXPECT_STREQ(name.text, c.expected);
        EXPECT_TRUE(isArchiveFileOf(name.text, "app-1a2b3c4d"));
        releaseText(&name);
    }
}

TEST(ArchiveFileName, OnlyTheLaunchersOwnArchivesCountAsItsFiles) {
    const struct {
        const char* file;
        bool ours;
    } cases[] = {
        {"app-1a2b3c4d-25-0123456789abcdef.aot", true},
        {"app-1a2b3c4d-25-0123456789abcdef.aot.config", true},
        {"app-1a2b3c4d-25-0123456789abcdef.aot.seal", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.seal", true},
        {"app-1a2b3c4d-21-0123456789abcdef.jsa.config", false},
        {"app-1a2b3c4d-17-0123456789abcdef.jsa", true},
        {"app-1a2b3c4e-25-0123456789abcdef.aot", false}, // another launcher path
        {"app-1a2b3c4d-x-0123456789abcdef.aot", false},
        {"app-1a2b3c4d-25-0123456789abcde.aot", false},
        {"app-1a2b3c4d-25-0123456789ABCDEF.aot", false},
        {"app-1a2b3c4d-25-0123456789abcdef.jar", false},
        {"app-1a2b3c4d-25-0123456789abcdef.aot.bak", false},
        {"app-1a2b3c4d.aot", false},
        {"korvane.lock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(isArchiveFileOf(c.file, "app-1a2b3c4d"), c.ours);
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
    char* classPath = classPathOfOptions(optionText);
    if (classPath) addClassPathStamps(&fingerprint, classPath, stampFrom, const_cast<Stamps*>(&stamps));
    std::free(classPath);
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
        char* found = classPathOfOptions(c.options);
        if (c.expected) {
            EXPECT_STREQ(found, c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        std::free(found);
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
        releaseText(&seal);
    }
}

TEST(LooksLikeArchive, ChecksHotSpotsMagicNumbers) {
    const unsigned char staticMagic[] = {0xa2, 0xab, 0x0b, 0xf0, 0x13};
    const unsigned char dynamicMagic[] = {0xa8, 0xab, 0x0b, 0xf0};
    const unsigned char garbage[] = {'P', 'K', 3, 4};
    const struct {
        const char* label;
        const unsigned char* bytes;
        std::size_t length;
        Mechanism mechanism;
        bool expected;
    } cases[] = {
        {"AOT cache", staticMagic, sizeof staticMagic, Mechanism::aotCache, true},
        {"dynamic archive for 19-24", dynamicMagic, sizeof dynamicMagic, Mechanism::autoCreate, true},
        {"dynamic archive for 13-18", dynamicMagic, sizeof dynamicMagic, Mechanism::recordAtExit, true},
        {"a dynamic archive is no AOT cache", dynamicMagic, sizeof dynamicMagic, Mechanism::aotCache, false},
        {"an AOT cache is no dynamic archive", staticMagic, sizeof staticMagic, Mechanism::autoCreate, false},
        {"other bytes", garbage, sizeof garbage, Mechanism::aotCache, false},
        {"too short", staticMagic, 3, Mechanism::aotCache, false},
        {"empty", staticMagic, 0, Mechanism::recordAtExit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(looksLikeArchive(c.bytes, c.length, c.mechanism), c.expected);
    }
}

TEST(SharingNotice, OnlyHotSpotsCacheWritingLines) {
    const struct {
        const char* text;
        bool notice;
    } cases[] = {
        {"Temporary AOTConfiguration recorded: C:\\x.aot.config\n", true},
        {"Launching child process C:\\jdk\\bin\\java to assemble AOT cache C:\\x.aot using configuration C:\\x.aot.config\n",
         true},
        {"Reading AOTConfiguration C:\\x.aot.config and writing AOTCache C:\\x.aot\n", true},
        {"AOTCache creation is complete: C:\\x.aot 8585216 bytes\n", true},
        {"Removed temporary AOT configuration file C:\\x.aot.config\n", true},
        {"Exception in thread \"main\" java.lang.Error: Launching child process failed\n", false},
        {"Unrecognized VM option 'AOTCache=x'\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isSharingNotice(c.text), c.notice);
    }
}

} // namespace
} // namespace korvane
