// What runtime discovery made of each runtime it looked at: written to the trace as it happens,
// and kept, so that "runtime not found" can say why each one was passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"
#include "runtime/runtime_searches.h"

namespace korvane {

enum class Verdict : std::uint8_t {
    Qualifies,         // a library this process can load, of a version within the limits
    Chosen,            // the runtime the launch goes on with
    Older,             // qualifies, but the same search found a newer one
    MissingFile,       // no library file where one was looked for
    Folder,            // the path names a folder, not a file
    OtherArchitecture, // a PE image built for another machine type
    NoVersion,         // no version could be read for it
    BelowMinimum,
    AboveMaximum,
    LoadFailed, // the system refused to load the chosen library
};

// Where a runtime's version was read.
enum class VersionOrigin : std::uint8_t { None, RegistryKey, ReleaseFile, FolderName };

// What the search accepts: versions as minJavaVersion stores them, and this process's machine type.
struct SearchLimits {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0; // 0: no maximum
    std::uint16_t machine = 0;
};

struct CandidateVerdict {
    Verdict verdict = Verdict::Qualifies;
    VersionOrigin origin = VersionOrigin::None;
    std::uint16_t machine = 0; // OtherArchitecture: the machine type read
    RuntimeSearch search = RuntimeSearch::PathList;
    char where[260] = {}; // the runtime's home, its registry key, or the library path itself
    char file[260] = {};  // the library file a file verdict is about
    char version[64] = {};
    char reason[256] = {}; // LoadFailed: the system's text; Older: the newer version
};

// Everything one discovery looked at, in order; the first `capacity` candidates are kept.
struct RuntimeCandidates {
    static constexpr int capacity = 32;
    CandidateVerdict entries[capacity];
    int count = 0;
    int dropped = 0;
    RuntimeSearch search = RuntimeSearch::PathList; // the search running now
    SearchLimits limits;
    CandidateVerdict fileProblem; // the most telling library problem of the candidate being looked at
    bool hasFileProblem = false;
};

extern RuntimeCandidates runtimeCandidates;

// The recording side, called by the searches (and by loading the chosen library).
void startRuntimeDiscovery(const SearchLimits& limits);
void beginRuntimeSearch(RuntimeSearch search);
// One library file looked at: Qualifies, MissingFile, Folder or OtherArchitecture (with machine).
void noteLibraryFile(const char* path, Verdict verdict, std::uint16_t machine = 0);
// A candidate whose version is outside the limits (or could not be read).
void noteVersionRejected(const char* where, const char* version, VersionOrigin origin);
// A candidate of a good version for which no usable library was found: the most telling of the
// library problems noted since the last candidate becomes its verdict.
void noteLibraryRejected(const char* where, const char* version);
void noteQualifies(const char* where, const char* version);
void noteOlder(const char* where, const char* version, const char* newer);
void noteChosen(const char* library, const char* home);
void noteLoadFailed(const char* library, const char* systemText);

// Words for the user and the trace. brief: a file below `where` is named relative to it.
std::size_t describeVerdict(const CandidateVerdict& candidate, const SearchLimits& limits, bool brief, char* out,
                            std::size_t size);
const char* machineName(std::uint16_t machine);

// Limits on the details of a "runtime not found" report, so that they fit a dialog.
inline constexpr int detailLineLimit = 20;
inline constexpr std::size_t detailLineLength = 160;

// The details of "runtime not found": every candidate with its verdict, or,
// when there was none, `places` (one place per line, a long one wrapped). Then `hint`, wrapped,
// never cut. At most detailLineLimit lines (a hint of up to two lines) of at most
// detailLineLength characters, saying how many were left out.
HeapText runtimeNotFoundDetails(const RuntimeCandidates& candidates, const char* places, const char* hint);

} // namespace korvane
