#include "runtime/runtime_discovery.h"

#include <cstring>

#include "base/java_version.h"
#include "base/pe_format.h"
#include "base/text.h"
#include "base/trace.h"
#include "runtime/runtime_home.h"
#include "runtime/runtime_verdicts.h"

namespace korvane {

namespace {

constexpr std::size_t registryNameSize = 256; // key paths and version names: at most 255 characters

// How many bytes of a library are read for its machine type; the PE header of any DLL a linker
// makes lies well inside them.
constexpr std::size_t peHeaderProbeSize = 1024;

// first + separator + second into out, unless that would not fit.
template <std::size_t Size>
bool joinPath(char (&out)[Size], const char* first, const char* second) {
    const std::size_t firstLength = std::strlen(first);
    const std::size_t secondLength = std::strlen(second);
    if (firstLength + 1 + secondLength >= Size) return false;
    std::memcpy(out, first, firstLength);
    out[firstLength] = '\\';
    std::memcpy(out + firstLength + 1, second, secondLength + 1);
    return true;
}

void copyBounded(char* out, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, text, length + 1);
}

// HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER where the search reads per-user keys too.
template <typename Visit>
bool forEachRoot(const RuntimeSearchInfo& search, Visit visit) {
    if (visit(RegistryRoot::LocalMachine)) return true;
    return search.perUser && visit(RegistryRoot::CurrentUser);
}

// visit(name, key\name) for each sub-key whose path fits.
template <typename Visit>
void forEachSubkeyPath(const RuntimeSystem& system, RegistryRoot root, const char* key, Visit visit) {
    forEachSubkey(system, root, key, [&](const char* name) {
        char subkey[registryNameSize];
        return joinPath(subkey, key, name) && visit(name, static_cast<const char*>(subkey));
    });
}

bool tryBelowHome(SearchRun& run, const char* relativePath) {
    FoundRuntime& found = run.found;
    if (joinPath(found.library, found.home, relativePath) && runtimeLibraryUsable(run, found.library)) return true;
    found.library[0] = '\0';
    return false;
}

// jvmPathList is cut into entries on a copy: the setting itself is needed again by later searches.
template <typename Visit>
bool forEachPathListEntry(const RuntimeRequest& request, Visit visit) {
    if (!request.pathList || !*request.pathList) return false;
    const HeapText list(copyText(request.pathList));
    char* cursor = nullptr;
    bool done = false;
    for (char* entry = nextToken(list.get(), ";", &cursor); entry && !done;
         entry = nextToken(list.get(), ";", &cursor)) {
        done = visit(entry);
    }
    return done;
}

bool tryFirstPathListEntry(SearchRun& run) {
    bool found = false;
    forEachPathListEntry(run.request, [&](const char* first) {
        found = tryBelowHome(run, first);
        return true;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Searches 1 to 4: the first version in registry order whose library is found.

bool versionYieldsLibrary(SearchRun& run, RegistryRoot root, const RuntimeKey& key, const char* version) {
    const RuntimeRequest& request = run.request;
    FoundRuntime& found = run.found;
    if (!versionInRange(version, request.minimum, request.maximum)) {
        noteVersionRejected(key.key, version, VersionOrigin::RegistryKey);
        return false;
    }
    found.home[0] = '\0';
    found.library[0] = '\0';
    char versionKey[registryNameSize];
    if (!joinPath(versionKey, key.key, version)) return false;
    run.system.readRegistryText(root, versionKey, key.homeValue, found.home, sizeof found.home);
    if (run.system.readRegistryText(root, versionKey, "RuntimeLib", found.library, sizeof found.library) ==
            RegistryRead::Text &&
        runtimeLibraryUsable(run, found.library)) {
        noteQualifies(versionKey, version);
        return true;
    }
    found.library[0] = '\0';
    if (found.home[0] &&
        (tryFirstPathListEntry(run) || (key.libraryBelowHome && tryBelowHome(run, key.libraryBelowHome)))) {
        noteQualifies(versionKey, version);
        return true;
    }
    noteLibraryRejected(versionKey, version);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Searches 5 to 8: every qualifying runtime of their places is looked at, and the newest whose
// library this process can load wins.

// Its texts are set together with found (no initializers: they would cost the launcher a
// zero-filled copy of the whole record).
struct Candidate {
    bool found = false;
    char version[registryNameSize];
    char home[runtimePathSize];
    char library[runtimePathSize];
};

// runtimeLib (may be empty) first, then the usual places below home.
void offerRuntime(SearchRun& run, Candidate& best, const char* version, char* home, const char* runtimeLib,
                  VersionOrigin origin = VersionOrigin::RegistryKey) {
    if (!versionInRange(version, run.request.minimum, run.request.maximum)) {
        noteVersionRejected(home, version, origin);
        return;
    }
    if (best.found && compareVersionNames(version, best.version) <= 0) {
        noteOlder(home, version, best.version);
        return;
    }
    trimHome(home);
    char library[runtimePathSize];
    bool usable = runtimeLib && runtimeLib[0] && runtimeLibraryUsable(run, runtimeLib);
    if (usable) {
        copyBounded(library, sizeof library, runtimeLib);
    } else if (home[0]) {
        for (const char* below : libraryBelowHome) {
            if (joinPath(library, home, below) && runtimeLibraryUsable(run, library)) {
                usable = true;
                break;
            }
        }
    }
    if (!usable) {
        noteLibraryRejected(home, version);
        return;
    }
    noteQualifies(home, version);
    best.found = true;
    copyBounded(best.version, sizeof best.version, version);
    copyBounded(best.home, sizeof best.home, home);
    copyBounded(best.library, sizeof best.library, library);
}

// The version of the runtime in home: JAVA_VERSION of its release file, else the digits of name.
VersionOrigin homeVersion(const SearchRun& run, const char* home, const char* name, char (&version)[registryNameSize]) {
    version[0] = '\0';
    char releasePath[runtimePathSize];
    char text[2048];
    if (joinPath(releasePath, home, "release") && run.system.readSmallFile(releasePath, text, sizeof text) &&
        readReleaseVersion(text, version, sizeof version)) {
        return VersionOrigin::ReleaseFile;
    }
    const char* digits = versionInName(name);
    if (!digits) return VersionOrigin::None;
    copyBounded(version, sizeof version, digits);
    return VersionOrigin::FolderName;
}

void offerHomeFolder(SearchRun& run, Candidate& best, char* home) {
    const char* name = std::strrchr(home, '\\');
    char version[registryNameSize];
    const VersionOrigin origin = homeVersion(run, home, name ? name + 1 : home, version);
    offerRuntime(run, best, version, home, nullptr, origin);
}

void offerKeyRuntimes(SearchRun& run, Candidate& best, RegistryRoot root, const RuntimeKey& key) {
    const RuntimeSystem& system = run.system;
    forEachSubkeyPath(system, root, key.key, [&](const char* name, const char* subkey) {
        char home[runtimePathSize];
        switch (key.layout) {
        case KeyLayout::Version: {
            char runtimeLib[runtimePathSize];
            system.readRegistryText(root, subkey, key.homeValue, home, sizeof home);
            system.readRegistryText(root, subkey, "RuntimeLib", runtimeLib, sizeof runtimeLib);
            offerRuntime(run, best, name, home, runtimeLib);
            break;
        }
        case KeyLayout::NamedInstall: {
            if (system.readRegistryText(root, subkey, key.homeValue, home, sizeof home) != RegistryRead::Text) break;
            char version[registryNameSize];
            const VersionOrigin origin = homeVersion(run, home, name, version);
            offerRuntime(run, best, version, home, nullptr, origin);
            break;
        }
        case KeyLayout::VersionJvmMsi:
            forEachSubkeyPath(system, root, subkey, [&](const char*, const char* jvmKey) {
                char msiKey[registryNameSize];
                if (joinPath(msiKey, jvmKey, "MSI") &&
                    system.readRegistryText(root, msiKey, key.homeValue, home, sizeof home) == RegistryRead::Text) {
                    offerRuntime(run, best, name, home, nullptr);
                }
                return false;
            });
            break;
        case KeyLayout::CurrentVersion: break; // searchFirstVersion's layout
        }
        return false;
    });
}

bool takeCandidate(SearchRun& run, const Candidate& best) {
    if (!best.found) return false;
    std::strcpy(run.found.library, best.library);
    std::strcpy(run.found.home, best.home);
    return true;
}

} // namespace

bool searchPathList(SearchRun& run, const RuntimeSearchInfo&) {
    char* library = run.found.library;
    return forEachPathListEntry(run.request, [&](const char* entry) {
        if (!runtimeLibraryUsable(run, entry)) {
            noteLibraryRejected(entry, "");
            return false;
        }
        // The full path, so that loading it later does not depend on the current folder.
        if (run.system.fullPath(entry, library, sizeof run.found.library)) {
            noteQualifies(library, "");
            return true;
        }
        library[0] = '\0';
        return false;
    });
}

bool searchFirstVersion(SearchRun& run, const RuntimeSearchInfo& search) {
    return forEachRoot(search, [&](RegistryRoot root) {
        for (const RuntimeKey& key : search.keys) {
            char version[registryNameSize];
            if (run.system.readRegistryText(root, key.key, "CurrentVersion", version, sizeof version) ==
                    RegistryRead::Text &&
                versionYieldsLibrary(run, root, key, version)) {
                return true;
            }
            bool found = false;
            forEachSubkey(run.system, root, key.key, [&](const char* name) {
                found = versionYieldsLibrary(run, root, key, name);
                return found;
            });
            if (found) return true;
        }
        return false;
    });
}

bool searchNewestInKeys(SearchRun& run, const RuntimeSearchInfo& search) {
    Candidate best;
    forEachRoot(search, [&](RegistryRoot root) {
        for (const RuntimeKey& key : search.keys) offerKeyRuntimes(run, best, root, key);
        return false;
    });
    return takeCandidate(run, best);
}

bool searchHomeVariable(SearchRun& run, const RuntimeSearchInfo& search) {
    Candidate best;
    char home[runtimePathSize];
    if (!run.system.environmentVariable(search.variable, home, sizeof home)) return false;
    cleanJavaHome(home);
    offerHomeFolder(run, best, home);
    // A variable naming the runtime's bin folder: its parent, only when that holds a runtime.
    const std::size_t parent = binFolderParent(home);
    if (!best.found && parent != 0) {
        home[parent] = '\0';
        offerHomeFolder(run, best, home);
    }
    return takeCandidate(run, best);
}

bool searchNewestInFolders(SearchRun& run, const RuntimeSearchInfo& search) {
    Candidate best;
    char below[runtimePathSize];
    if (!run.system.environmentVariable(search.variable, below, sizeof below)) return false;
    for (const char* vendor : search.folders) {
        char folder[runtimePathSize];
        if (!joinPath(folder, below, vendor)) continue;
        forEachFolderEntry(run.system, folder, [&](const char* name, bool isFolder) {
            char home[runtimePathSize];
            if (!isFolder || name[0] == '.' || !joinPath(home, folder, name)) return false;
            char version[registryNameSize];
            const VersionOrigin origin = homeVersion(run, home, name, version);
            offerRuntime(run, best, version, home, nullptr, origin);
            return false;
        });
    }
    return takeCandidate(run, best);
}

bool runtimeLibraryUsable(const SearchRun& run, const char* path) {
    unsigned char header[peHeaderProbeSize];
    std::size_t read = 0;
    const FileKind kind = run.system.readFileStart(path, header, sizeof header, &read);
    if (kind != FileKind::File) {
        noteLibraryFile(path, kind == FileKind::Folder ? Verdict::Folder : Verdict::MissingFile);
        return false;
    }
    const std::uint16_t machine = pe::machineOf(header, read);
    // A file that is not a PE image is left for the loader to refuse, as it always was.
    const bool usable = machine == 0 || machine == run.request.machine;
    noteLibraryFile(path, usable ? Verdict::Qualifies : Verdict::OtherArchitecture, machine);
    return usable;
}

bool discoverRuntime(const RuntimeSystem& system, const RuntimeRequest& request, FoundRuntime& found) {
    found.library[0] = '\0';
    found.home[0] = '\0';
    startRuntimeDiscovery({request.minimum, request.maximum, request.machine});
    SearchRun run{system, request, found};
    for (const char* p = request.order ? request.order : ""; *p; ++p) {
        const RuntimeSearchInfo* search = runtimeSearchOf(*p);
        if (!search) continue;
        beginRuntimeSearch(search->search);
        if (search->run(run, *search)) {
            noteChosen(found.library, found.home);
            return true;
        }
    }
    trace("runtime", "no runtime qualifies");
    found.library[0] = '\0';
    return false;
}

} // namespace korvane
