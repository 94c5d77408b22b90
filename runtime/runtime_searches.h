// The searches of jreSearchOrder as one table: the digit that names each, its name in the trace
// and in "runtime not found", the places it reads and the function that runs it. The README's
// table of searches is made from these rows (runtime/runtime_searches_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// The digits of jreSearchOrder.
enum class RuntimeSearch : std::uint8_t {
    PathList,         // 0
    RuntimeKeys,      // 1
    KitClientKeys,    // 2
    KitServerKeys,    // 3
    KitClassicKeys,   // 4
    JavaSoftKeys,     // 5
    VendorKeys,       // 6
    JavaHomeVariable, // 7
    InstallFolders,   // 8
};
inline constexpr int runtimeSearchCount = 9;

inline constexpr int searchDigit(RuntimeSearch search) { return static_cast<int>(search); }

// A fixed list of a table's row.
template <typename T>
struct ListOf {
    const T* items = nullptr;
    std::size_t count = 0;
    constexpr const T* begin() const { return items; }
    constexpr const T* end() const { return items + count; }
};

template <typename T, std::size_t Count>
constexpr ListOf<T> listOf(const T (&items)[Count]) {
    return {items, Count};
}

// How a registry key lists its runtimes.
enum class KeyLayout : std::uint8_t {
    // <key>\<version>, values RuntimeLib and JavaHome; the key's value CurrentVersion names the
    // version tried first, then the sub-keys follow in registry order (runtimes of Java 8 and before).
    CurrentVersion,
    // <key>\<version>, values RuntimeLib and JavaHome (JavaSoft's keys of Java 9 and later).
    Version,
    // <key>\<version>\<JVM implementation>\MSI, value homeValue = the home folder; the version is
    // the sub-key's name ("17.0.9.9"), the implementation "hotspot", "openj9", ... An OpenJ9 home's
    // bin\server\jvm.dll is the library to load (it chooses the VM in bin\default and the like).
    VersionJvmMsi,
    // <key>\<install name>, value homeValue = the home folder; the version comes from the home's
    // release file, else from the name ("zulu-17").
    NamedInstall,
};

struct RuntimeKey {
    const char* key; // below the root key
    KeyLayout layout;
    const char* homeValue;
    // CurrentVersion: the library tried below JavaHome after the first jvmPathList entry (null: none).
    const char* libraryBelowHome;
};

// What a search reads.
enum class SearchPlaces : std::uint8_t {
    PathList,             // the jvmPathList entries
    Registry,             // keys, below HKEY_LOCAL_MACHINE (and then HKEY_CURRENT_USER where perUser)
    HomeVariable,         // the runtime home an environment variable names
    FoldersBelowVariable, // runtime homes in sub-folders of folders below the folder a variable names
};

struct SearchRun; // runtime_discovery.h
struct RuntimeSearchInfo;
using SearchFunction = bool (*)(SearchRun& run, const RuntimeSearchInfo& search);

struct RuntimeSearchInfo {
    RuntimeSearch search;
    const char* name;
    SearchPlaces places;
    ListOf<RuntimeKey> keys;     // Registry
    bool perUser;                // Registry: HKEY_CURRENT_USER after HKEY_LOCAL_MACHINE (MSIs of per-user installs)
    const char* variable;        // HomeVariable, FoldersBelowVariable
    ListOf<const char*> folders; // FoldersBelowVariable
    SearchFunction run;
};

// Row n is the search of digit n.
extern const RuntimeSearchInfo runtimeSearches[runtimeSearchCount];

// The row of a jreSearchOrder character; null for one that names no search.
const RuntimeSearchInfo* runtimeSearchOf(char digit);
const char* searchName(RuntimeSearch search);

// Where the JVM library lies below a runtime home, in the order tried: a JDK or JRE of release 9
// and later, then the JRE inside a release 8 JDK, then OpenJ9's other redirector folder (the one
// its release 8 builds are sure to have). OpenJ9's VM folders (default, compressedrefs) hold the
// VM the redirector chooses: never loaded directly.
inline constexpr int libraryBelowHomeCount = 6;
extern const char* const libraryBelowHome[libraryBelowHomeCount];

} // namespace korvane
