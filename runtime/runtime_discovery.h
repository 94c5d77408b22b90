// Finding the JVM library: the searches that jreSearchOrder names (runtime_searches.h) run in the
// order written until one yields a library this process can load. Searches 1 to 4 take the first
// qualifying version in registry order; 5 to 8 take the newest qualifying runtime of their
// places. Every search passes over a library built for another machine type than this process's.
// Portable: the machine is read through RuntimeSystem, and every verdict goes to runtime_verdicts.h.
#pragma once

#include <cstdint>

#include "runtime/runtime_searches.h"
#include "runtime/runtime_system.h"

namespace korvane {

struct TextBuffer;

// What a launch asks for.
struct RuntimeRequest {
    const char* order = nullptr;    // jreSearchOrder
    const char* pathList = nullptr; // jvmPathList
    std::uint32_t minimum = 0;      // minJavaVersion, as stored
    std::uint32_t maximum = 0;      // maxJavaVersion, as stored; 0: none
    std::uint16_t machine = 0;      // this process's machine type
};

// Where discovery writes what it finds: buffers of the caller's.
struct FoundRuntime {
    char (&library)[runtimePathSize];
    // The runtime's home. Searches 1 to 4 keep the JavaHome of the last registry version that
    // passed the version test, even when no library was found below it; empty when none did
    // (also after a success through the jvmPathList entries alone).
    char (&home)[runtimePathSize];
};

// One discovery while it runs: what it reads, what it asks for, what it found so far.
struct SearchRun {
    const RuntimeSystem& system;
    const RuntimeRequest& request;
    FoundRuntime& found;
};

// Runs the searches of request.order; found.library is empty unless it returns true. Reports
// nothing but its trace and verdicts: the caller knows what to tell the user.
bool discoverRuntime(const RuntimeSystem& system, const RuntimeRequest& request, FoundRuntime& found);

// Whether path is a file and not a PE image of another machine type than request.machine (a file
// that is no PE image at all counts, so that loading it reports the failure). Notes its verdict.
bool runtimeLibraryUsable(const SearchRun& run, const char* path);

// The searches' functions, one per way of searching (the table's rows point at them).
bool searchPathList(SearchRun& run, const RuntimeSearchInfo& search);
bool searchFirstVersion(SearchRun& run, const RuntimeSearchInfo& search);
bool searchNewestInKeys(SearchRun& run, const RuntimeSearchInfo& search);
bool searchHomeVariable(SearchRun& run, const RuntimeSearchInfo& search);
bool searchNewestInFolders(SearchRun& run, const RuntimeSearchInfo& search);

// One line per search of request.order (each once), naming what it looks in, for "runtime not
// found" when no runtime was looked at.
void appendSearchedPlaces(const RuntimeSystem& system, const RuntimeRequest& request, TextBuffer* places);

} // namespace korvane
