// What extraction and clean-up share: the archive resource of a module and the folder the
// archives go to.
#pragma once

#include <windows.h>

#include <cstddef>

#include "archives/archive_names.h"
#include "base/setting_enums.h"
#include "base/settings_table.h"
#include "base/text.h"
#include "winbase/win_handles.h"

namespace korvane {

// The archive resource of `module`, used in place. False when there is none: missing, smaller
// than 2 bytes, or not loadable.
bool findArchiveResource(HMODULE module, const void** data, std::size_t* size);

// Appends the extraction folder of `mode` to `folder`: `base` for the launcher folder, `base`\<stored
// main class> for its sub-folder, and for the temporary folder the system's followed by the stored
// main class, or with `privateFolders` the account's private folder (see appendPrivateBase)
// followed by it. False only when that folder is unavailable (not reported here).
bool appendExtractionFolder(TextBuffer* folder, ExtractionMode mode, const char* storedMainClass, const char* base,
                            bool privateFolders);

// Appends "<the account's local application data>\Korvane", the folder under which a launch keeps
// what it makes for the account alone. False when the system names no such folder.
bool appendPrivateBase(TextBuffer* folder);

// Appends the folder under which a launch keeps what it makes for its account: with `privateFolders`
// the private base, else "%LOCALAPPDATA%\Korvane" from the environment (asking the shell would cost
// a start tens of milliseconds), or the shell's folder when the environment names none. False when
// neither names one.
bool appendAccountBase(TextBuffer* folder, bool privateFolders);

// Makes `folder` (and the folder above it when that is missing; with `privateFolders` the private base
// first, when it lies below it) unless there, never through a link: with `privateFolders` each with access for the system, the administrators and the account
// only, and an existing one only when nobody else can change it. False when it cannot be used, with
// `why` set to a reason for the user or null (the last error says it).
bool makeLaunchFolder(const char* folder, bool privateFolders, const char** why);

// Opens (making it when absent, never through a link) the lock file of an extraction folder. Every launcher using the
// folder holds it open, shared, for its life; the clean-up opens it `alone`, deleted when closed,
// and touches the folder only when it succeeds. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openExtractionLock(const char* folder, bool alone);

// The folder's lock, held shared for the life of the holder so that another instance's clean-up
// leaves the folder alone. The last holder to let go deletes it, so that none stays behind.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock before anything is written to the folder. While a clean-up holds it, the
    // folder is being deleted: with `make` it is made again (see makeLaunchFolder) once the
    // clean-up is done. A folder that allows no new file goes on without it.
    void hold(const char* folder, bool make, bool privateFolders);
    void release();

private:
    FileHandle shared_;
    TextBuffer folder_;
};

} // namespace korvane
