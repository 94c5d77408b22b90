// What extraction and clean-up share: the archive resource of a module and the folder the
// archives go to.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/settings_table.h"
#include "base/text.h"
#include "winbase/win_handles.h"

namespace korvane {


// The archive resource of `module`, used in place. False when there is none: missing, smaller
// than 2 bytes, or not loadable.
bool findArchiveResource(HMODULE module, const void** data, std::size_t* size);

// Appends the extraction folder of `mode` to `folder`: `base` for mode 0, `base`\<stored main
// class> for mode 1, the temporary folder followed by the stored main class otherwise. False
// only when the temporary folder is unavailable (not reported here).
bool appendExtractionFolder(TextBuffer* folder, int mode, const char* storedMainClass, const char* base);

// Opens (making it when absent) the lock file of an extraction folder. Every launcher using the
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
    // folder is being deleted: it is made again once the clean-up is done. A folder that allows
    // no new file goes on without it.
    void hold(const char* folder, int mode);

private:
    FileHandle shared_;
    TextBuffer folder_{};
};

} // namespace korvane
