#include "runtime/runtime_verdicts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace korvane;

namespace {

const SearchLimits limits17{0x00110000, 0x00150000, 0x8664}; // 17 to 21, x64

std::string describe(const CandidateVerdict& candidate, bool brief = false) {
    char out[512];
    describeVerdict(candidate, limits17, brief, out, sizeof out);
    return out;
}

CandidateVerdict candidate(Verdict verdict, const char* where, const char* file, const char* version,
                           VersionOrigin origin = VersionOrigin::None, std::uint16_t machine = 0,
                           const char* reason = "") {
    CandidateVerdict c;
    c.verdict = verdict;
    c.origin = origin;
    c.machine = machine;
    std::strcpy(c.where, where);
    std::strcpy(c.file, file);
    std::strcpy(c.version, version);
    std::strcpy(c.reason, reason);
    return c;
}

std::vector<std::string> lines(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST(Verdict, EachVerdictInWords) {
    const char* home = "C:\\jdk";
    struct Row {
        CandidateVerdict c;
        bool brief;
        const char* words;
    } rows[] = {
        {candidate(Verdict::Qualifies, home, "", "17.0.9"), false, "qualifies (version 17.0.9)"},
        {candidate(Verdict::Qualifies, "C:\\x\\jvm.dll", "", ""), false, "qualifies"},
        {candidate(Verdict::Chosen, home, "", ""), false, "chosen"},
        {candidate(Verdict::Older, home, "", "17.0.2", VersionOrigin::None, 0, "17.0.9"), false,
         "qualifies (version 17.0.2), but version 17.0.9 is newer"},
        {candidate(Verdict::MissingFile, home, "C:\\jdk\\bin\\server\\jvm.dll", ""), false,
         "missing file C:\\jdk\\bin\\server\\jvm.dll"},
        {candidate(Verdict::MissingFile, home, "C:\\jdk\\bin\\server\\jvm.dll", ""), true,
         "missing file bin\\server\\jvm.dll"},
        {candidate(Verdict::MissingFile, home, "", ""), false, "missing file: no jvm.dll where one belongs"},
        {candidate(Verdict::Folder, "C:\\rt\\jvm.dll", "C:\\rt\\jvm.dll", ""), true,
         "a folder, not a file: C:\\rt\\jvm.dll"},
        {candidate(Verdict::OtherArchitecture, home, "C:\\jdk\\bin\\server\\jvm.dll", "25", VersionOrigin::None,
                   0x014c),
         true, "other architecture: bin\\server\\jvm.dll has machine type 0x014C (x86), this launcher is x64"},
        {candidate(Verdict::OtherArchitecture, home, "C:\\a.dll", "", VersionOrigin::None, 0xAA64), true,
         "other architecture: C:\\a.dll has machine type 0xAA64 (ARM64), this launcher is x64"},
        {candidate(Verdict::NoVersion, home, "", ""), false,
         "no version found (no release file, no digits in its name)"},
        {candidate(Verdict::BelowMinimum, home, "", "11.0.13", VersionOrigin::ReleaseFile), false,
         "version 11.0.13 (from its release file) is below the minimum 17"},
        {candidate(Verdict::BelowMinimum, home, "", "1.8.0_392", VersionOrigin::RegistryKey), false,
         "version 1.8.0_392 (from the registry key's name) is below the minimum 17"},
        {candidate(Verdict::AboveMaximum, home, "", "25.0.2", VersionOrigin::FolderName), false,
         "version 25.0.2 (from the folder's name) is above the maximum 21"},
        {candidate(Verdict::LoadFailed, "C:\\jdk\\bin\\server\\jvm.dll", "", "", VersionOrigin::None, 0,
                   "The specified module could not be found."),
         false, "load failed: The specified module could not be found."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(describe(row.c, row.brief), row.words);
    }
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override { startRuntimeDiscovery(limits17); }
    const CandidateVerdict& last() { return runtimeCandidates.entries[runtimeCandidates.count - 1]; }
};

TEST_F(Discovery, VersionsOutsideTheLimitsAreToldApart) {
    struct Row {
        const char* version;
        Verdict verdict;
    } rows[] = {{"11.0.13", Verdict::BelowMinimum},
                {"1.8.0_392", Verdict::BelowMinimum},
                {"25.0.2", Verdict::AboveMaximum},
                {"", Verdict::NoVersion},
                {"jdk", Verdict::NoVersion}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        noteVersionRejected("C:\\jdk", row.version, VersionOrigin::ReleaseFile);
        EXPECT_EQ(last().verdict, row.verdict);
        EXPECT_STREQ(last().version, row.version);
        EXPECT_EQ(last().origin, VersionOrigin::ReleaseFile);
    }
}

TEST_F(Discovery, TheMostTellingLibraryProblemBecomesTheCandidatesVerdict) {
    beginRuntimeSearch(RuntimeSearch::InstallFolders);
    noteLibraryFile("C:\\jdk\\bin\\server\\jvm.dll", Verdict::MissingFile);
    noteLibraryFile("C:\\jdk\\bin\\client\\jvm.dll", Verdict::OtherArchitecture, 0x014c);
    noteLibraryFile("C:\\jdk\\jre\\bin\\server\\jvm.dll", Verdict::Folder);
    noteLibraryRejected("C:\\jdk", "21");
    EXPECT_EQ(last().verdict, Verdict::OtherArchitecture);
    EXPECT_STREQ(last().file, "C:\\jdk\\bin\\client\\jvm.dll");
    EXPECT_EQ(last().machine, 0x014c);
    EXPECT_EQ(last().search, RuntimeSearch::InstallFolders);
    // The next candidate starts afresh: a problem of the one before is not carried over.
    noteLibraryFile("C:\\other\\bin\\server\\jvm.dll", Verdict::MissingFile);
    noteLibraryRejected("C:\\other", "21");
    EXPECT_EQ(last().verdict, Verdict::MissingFile);
    EXPECT_STREQ(last().file, "C:\\other\\bin\\server\\jvm.dll");
    noteLibraryRejected("C:\\nothing", "21");
    EXPECT_EQ(last().verdict, Verdict::MissingFile);
    EXPECT_STREQ(last().file, "");
    EXPECT_EQ(runtimeCandidates.count, 3);
}

TEST_F(Discovery, CandidatesBeyondTheCapacityAreCounted) {
    for (int i = 0; i < RuntimeCandidates::capacity + 5; ++i) noteVersionRejected("C:\\jdk", "11", VersionOrigin::None);
    EXPECT_EQ(runtimeCandidates.count, RuntimeCandidates::capacity);
    EXPECT_EQ(runtimeCandidates.dropped, 5);
    startRuntimeDiscovery(limits17);
    EXPECT_EQ(runtimeCandidates.count, 0);
    EXPECT_EQ(runtimeCandidates.dropped, 0);
}

TEST_F(Discovery, NotFoundDetailsListEachCandidateAndTheHint) {
    noteVersionRejected("C:\\Program Files\\Eclipse Adoptium\\jdk-11.0.13-hotspot", "11.0.13",
                        VersionOrigin::ReleaseFile);
    noteLibraryFile("C:\\rt\\x86\\bin\\server\\jvm.dll", Verdict::OtherArchitecture, 0x014c);
    noteLibraryRejected("C:\\rt\\x86", "25.0.2");
    const HeapText details = runtimeNotFoundDetails(runtimeCandidates, "never shown", "Set KORVANE_TRACE=1.");
    EXPECT_EQ(lines(details.get()),
              (std::vector<std::string>{
                  "Java runtimes looked at, and why none was taken:",
                  "  C:\\Program Files\\Eclipse Adoptium\\jdk-11.0.13-hotspot: version 11.0.13 (from its "
                  "release file) is below the minimum 17",
                  "  C:\\rt\\x86: other architecture: bin\\server\\jvm.dll has machine type 0x014C (x86), "
                  "this launcher is x64",
                  "Set KORVANE_TRACE=1.",
              }));
}

TEST_F(Discovery, WithNoCandidateTheDetailsNameThePlacesSearched) {
    const HeapText details = runtimeNotFoundDetails(
        runtimeCandidates, "JAVA_HOME: (not set)\nregistry: HKLM\\Software\\JavaSoft\\JDK\n", "hint");
    EXPECT_EQ(lines(details.get()),
              (std::vector<std::string>{"No Java runtime was found in any of these places:", "  JAVA_HOME: (not set)",
                                        "  registry: HKLM\\Software\\JavaSoft\\JDK", "hint"}));
}

TEST_F(Discovery, LongDetailsAreCutToFitADialog) {
    const std::string deep = "C:\\" + std::string(200, 'd') + "\\jdk-11";
    for (int i = 0; i < 40; ++i) noteVersionRejected(deep.c_str(), "11", VersionOrigin::FolderName);
    const HeapText details = runtimeNotFoundDetails(runtimeCandidates, "", "hint");
    const std::vector<std::string> shown = lines(details.get());
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(detailLineLimit - 1));
    for (const std::string& line : shown) EXPECT_LE(line.size(), detailLineLength) << line;
    // A long path gives way in its middle; the verdict at the end stays whole.
    EXPECT_EQ(shown[1].find("  C:\\ddd"), 0u) << shown[1];
    EXPECT_NE(shown[1].find("d...d"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("ddd\\jdk-11: version 11 (from the folder's name) is below the minimum 17"),
              std::string::npos)
        << shown[1];
    EXPECT_EQ(shown[shown.size() - 2], "... and 24 more, listed in the trace.");
    EXPECT_EQ(shown.back(), "hint");
}

TEST(MachineNames, KnownAndUnknown) {
    EXPECT_STREQ(machineName(0x8664), "x64");
    EXPECT_STREQ(machineName(0x1234), "unknown");
}

} // namespace

namespace {

TEST(NotFoundDetails, ALongListOfPlacesGoesOnOverLinesBrokenAfterCommas) {
    RuntimeCandidates none;
    std::string place = "registry: vendors' installer keys below HKLM\\Software:";
    for (int i = 0; i < 20; ++i) place += (i ? ", Vendor " : " Vendor ") + std::to_string(i) + "\\JDK";
    const std::string hint =
        "For a trace, set KORVANE_TRACE=1 and start again; it goes to C:\\" + std::string(120, 'p') + "\\app.trace.log";
    const HeapText details = runtimeNotFoundDetails(none, place.c_str(), hint.c_str());
    std::vector<std::string> shown = lines(details.get());
    ASSERT_GE(shown.size(), 5u);
    // The hint is wrapped at its blank, never cut.
    EXPECT_EQ(shown[shown.size() - 2] + " " + shown.back(), hint);
    shown.pop_back();
    shown.back() = "hint";
    std::string joined;
    for (std::size_t i = 1; i + 1 < shown.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        EXPECT_LE(shown[i].size(), detailLineLength);
        EXPECT_EQ(shown[i].rfind(i == 1 ? "  registry" : "    Vendor ", 0), 0u);
        if (i + 2 < shown.size()) EXPECT_EQ(shown[i].back(), ',');
        joined += (i == 1 ? "" : " ") + shown[i].substr(i == 1 ? 2 : 4);
    }
    EXPECT_EQ(joined, place);
}

} // namespace
