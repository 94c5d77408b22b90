// The table of searches: its rows are well formed, and the README's table of searches is made from
// it (KORVANE_UPDATE_README=1 writes the rendering into the README first).
#include "runtime/runtime_searches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "runtime/runtime_discovery.h"
#include "tests/support/generated_text.h"

namespace korvane {
namespace {

constexpr char beginMarker[] =
    "<!-- runtime searches: made from runtime/runtime_searches.cpp, checked by runtime_core_test -->\n";
constexpr char endMarker[] = "<!-- end of runtime searches -->\n";

std::string code(const std::string& text) { return "`" + text + "`"; }

std::string layoutWords(const RuntimeKey& key, bool namedLibraries) {
    const std::string value = code(key.homeValue);
    switch (key.layout) {
    case KeyLayout::CurrentVersion:
        return ": the version its value `CurrentVersion` names, then each `<version>` sub-key: value `RuntimeLib`, "
               "else below value " +
               value + " the first `jvmPathList` entry" +
               (namedLibraries ? ", then the library named with the key" : "");
    case KeyLayout::Version:
        return ": each `<version>` sub-key: value `RuntimeLib`, else a library below value " + value;
    case KeyLayout::VersionJvmMsi: return " (each `<version>\\<JVM>\\MSI`, value " + value + ")";
    case KeyLayout::NamedInstall: return " (each `<name>`, value " + value + ")";
    }
    return "";
}

// The keys, those of one layout together, with what is read below them.
std::string registryWords(const RuntimeSearchInfo& search) {
    std::string out = search.perUser ? "machine-wide, then per user: " : "";
    const RuntimeKey* group = nullptr;
    bool namedLibraries = false;
    for (const RuntimeKey& key : search.keys) {
        if (group && (group->layout != key.layout || std::string(group->homeValue) != key.homeValue)) {
            out += layoutWords(*group, namedLibraries) + "; ";
            group = nullptr;
            namedLibraries = false;
        }
        out += (group ? ", " : "") + code(key.key);
        if (key.libraryBelowHome) out += " with " + code(key.libraryBelowHome);
        namedLibraries = namedLibraries || key.libraryBelowHome;
        group = &key;
    }
    return group ? out + layoutWords(*group, namedLibraries) : out;
}

std::string readsWords(const RuntimeSearchInfo& search) {
    switch (search.places) {
    case SearchPlaces::PathList: return "the `jvmPathList` entries, relative to the launcher's folder";
    case SearchPlaces::Registry: return registryWords(search);
    case SearchPlaces::HomeVariable:
        return "the folder named by the " + code(search.variable) +
               " environment variable, without its quotes, surrounding blanks and final backslashes; one that names "
               "a runtime's `bin` folder leads to that folder's parent, if the parent holds a runtime";
    case SearchPlaces::FoldersBelowVariable: {
        std::string out =
            "sub-folders of " + code("%" + std::string(search.variable) + "%\\" + search.folders.items[0]);
        for (std::size_t i = 1; i < search.folders.count; ++i) out += ", " + code(search.folders.items[i]);
        return out;
    }
    }
    return "";
}

// Which runtime a search takes follows from its function.
std::string winsWords(SearchFunction run) {
    if (run == searchPathList) return "the first that exists";
    if (run == searchFirstVersion) return "the first qualifying version in registry order, `CurrentVersion` first";
    if (run == searchHomeVariable) return "it, if it qualifies";
    if (run == searchNewestInKeys || run == searchNewestInFolders) return "the newest qualifying runtime";
    return "";
}

std::string renderTable() {
    std::ostringstream out;
    out << beginMarker << "| digit | search (as the trace names it) | what it reads | which one wins |\n"
        << "|---|---|---|---|\n";
    for (const RuntimeSearchInfo& search : runtimeSearches) {
        out << "| " << searchDigit(search.search) << " | " << search.name << " | " << readsWords(search) << " | "
            << winsWords(search.run) << " |\n";
    }
    // The searches that judge runtime homes look for the library in the same places below each.
    std::string digits;
    for (const RuntimeSearchInfo& search : runtimeSearches) {
        if (search.run == searchNewestInKeys || search.run == searchHomeVariable ||
            search.run == searchNewestInFolders) {
            digits += (digits.empty() ? "" : ", ") + std::to_string(searchDigit(search.search));
        }
    }
    const std::size_t last = digits.rfind(", ");
    if (last != std::string::npos) digits.replace(last, 2, " or ");
    std::string below;
    for (const char* path : libraryBelowHome) below += (below.empty() ? "" : ", ") + code(path);
    out << "\nBelow a home found by " << digits << " the launcher tries " << below << ", in this order.\n" << endMarker;
    return out.str();
}

TEST(RuntimeSearches, ReadmeShowsEveryRowAsTheTableHasIt) {
    expectReadmeSection(beginMarker, endMarker, renderTable(), "build/host/runtime/runtime_core_test");
}

TEST(RuntimeSearches, RowsAreWellFormed) {
    std::set<std::string> names;
    for (int digit = 0; digit < runtimeSearchCount; ++digit) {
        const RuntimeSearchInfo& search = runtimeSearches[digit];
        SCOPED_TRACE(search.name);
        EXPECT_EQ(searchDigit(search.search), digit) << "row n is the search of digit n";
        EXPECT_EQ(runtimeSearchOf(static_cast<char>('0' + digit)), &search);
        EXPECT_STREQ(searchName(search.search), search.name);
        EXPECT_TRUE(names.insert(search.name).second) << "each name tells one search";
        EXPECT_NE(winsWords(search.run), "") << "the README says which runtime its function takes";
        const bool registry = search.places == SearchPlaces::Registry;
        EXPECT_EQ(search.keys.count > 0, registry);
        EXPECT_TRUE(registry || !search.perUser);
        EXPECT_EQ(search.variable != nullptr,
                  search.places == SearchPlaces::HomeVariable || search.places == SearchPlaces::FoldersBelowVariable);
        EXPECT_EQ(search.folders.count > 0, search.places == SearchPlaces::FoldersBelowVariable);
        for (const RuntimeKey& key : search.keys) {
            SCOPED_TRACE(key.key);
            EXPECT_EQ(std::string(key.key).rfind("Software\\", 0), 0u);
            // Searches 1 to 4 read the keys of Java 8 and before; the others never do.
            EXPECT_EQ(key.layout == KeyLayout::CurrentVersion, search.run == searchFirstVersion);
            EXPECT_TRUE(key.libraryBelowHome == nullptr || key.layout == KeyLayout::CurrentVersion);
        }
    }
}

TEST(RuntimeSearches, OtherCharactersNameNoSearch) {
    for (const char c : {'9', 'x', ' ', '-', '/', ':', '\0'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(runtimeSearchOf(c), nullptr);
    }
    EXPECT_STREQ(searchName(static_cast<RuntimeSearch>(9)), "unknown search");
}

} // namespace
} // namespace korvane
