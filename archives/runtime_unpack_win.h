// The Java runtime a launcher carries (archives/runtime_image.h): unpacked once per account into
// <base>\runtimes\<folder named by its digest>, shared by every launcher carrying the same runtime,
// checked at each start, unpacked again when damaged, and held in use while a process runs it.
// runtime_folders.h names what the runtimes folder holds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "archives/runtime_image.h"
#include "base/text.h"
#include "winbase/win_handles.h"

namespace korvane {

// The runtime resource of `module`, used in place. False when there is none.
bool findRuntimeResource(HMODULE module, const void** data, std::size_t* size);

// Where a start readies a runtime, and as whom.
struct RuntimePlace {
    const char* base = nullptr;  // the runtimes folder goes below it
    bool privateFolders = false; // see makeLaunchFolder
    std::uint32_t writer = 0;    // names this start's partial and damaged folders: its process id
};

enum class RuntimeReady { found, unpacked, failed };

struct ReadyRuntime {
    TextBuffer home; // the runtime's folder
    FileHandle use;  // its use file, held for as long as anything may run the runtime
    // After a failure: the folder or file that could not be made or written, and why: `reason`, or
    // when it is empty the system's `error`.
    TextBuffer failedPath;
    TextBuffer reason;
    DWORD error = 0;
};

// Readies the runtime of `image` below place.base. Found: its folder holds every file of the
// table (runtimeInPlace). Else it is unpacked into a partial folder of this start's own and moved
// into place; a damaged folder there is moved aside and deleted, and one that another start has
// put there meanwhile is taken instead. A start that unpacked also removes the partial and damaged
// folders of starts that are gone, and runtimes unused for runtimeUnusedDays that nobody holds.
// A link or junction where a folder belongs is refused. Reports nothing.
RuntimeReady readyRuntime(RuntimeImageReader& image, const RuntimePlace& place, ReadyRuntime* ready);

// True when `folder` is a plain folder holding every file of the image's table as a plain file of
// the table's size and last-write time, below plain folders only. The bytes are not read.
bool runtimeInPlace(RuntimeImageReader& image, const char* folder);

// For start-up: the runtime this launcher carries, readied below the account's base (the private
// base for a privileged launch) and held in use for the life of the process. `home` gets its
// folder. none: the launcher carries no runtime; failed: reported with fileWriteMessage.
enum class CarriedRuntime { none, ready, failed };
CarriedRuntime readyCarriedRuntime(const char** home);

} // namespace korvane
