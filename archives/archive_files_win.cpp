#include "archives/archive_files_win.h"

#include <cstring>

#include "winbase/safe_files_win.h"

namespace korvane {

bool findArchiveResource(HMODULE module, const void** data, std::size_t* size) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(archiveResourceId), MAKEINTRESOURCEA(10));
    if (!resource) return false;
    *size = SizeofResource(module, resource);
    if (*size < 2) return false;
    HGLOBAL loaded = LoadResource(module, resource);
    *data = loaded ? LockResource(loaded) : nullptr;
    return *data != nullptr;
}

bool appendPrivateBase(TextBuffer* folder) {
    char local[MAX_PATH];
    if (!localAppDataFolder(local, sizeof local)) return false;
    appendText(folder, local);
    appendText(folder, "\\Korvane");
    return true;
}

bool appendAccountBase(TextBuffer* folder, bool privateFolders) {
    char local[MAX_PATH];
    const DWORD length = privateFolders ? 0 : GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    if (length == 0 || length >= sizeof local) return appendPrivateBase(folder);
    appendText(folder, local);
    appendText(folder, "\\Korvane");
    return true;
}

bool appendExtractionFolder(TextBuffer* folder, ExtractionMode mode, const char* storedMainClass, const char* base,
                            bool privateFolders) {
    if (mode != ExtractionMode::temporaryFolder) {
        appendText(folder, base);
        if (mode == ExtractionMode::launcherFolder) return true;
    } else if (privateFolders) {
        // The system's temporary folder is one that every account may add to.
        if (!appendPrivateBase(folder)) return false;
    } else {
        char temporary[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof temporary, temporary);
        if (length >= sizeof temporary) SetLastError(ERROR_BUFFER_OVERFLOW);
        if (length == 0 || length >= sizeof temporary) return false;
        appendText(folder, temporary);
        if (folder->length > 0 && folder->text[folder->length - 1] == '\\') folder->text[--folder->length] = '\0';
    }
    appendText(folder, "\\");
    appendText(folder, storedMainClass);
    return true;
}

namespace {

bool makePlainFolderAndParent(const char* folder, const char** why) {
    bool made = makePlainFolder(folder);
    if (!made && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // The folder above is one a new account's profile lacks (Korvane under its local data).
        char parent[MAX_PATH];
        if (std::strlen(folder) < sizeof parent) {
            std::strcpy(parent, folder);
            if (char* slash = std::strrchr(parent, '\\')) *slash = '\0';
            made = makePlainFolder(parent) && makePlainFolder(folder);
        }
    }
    if (!made && GetLastError() == errorNotPlain) *why = notPlainReason;
    return made;
}

} // namespace

bool makeLaunchFolder(const char* folder, bool privateFolders, const char** why) {
    *why = nullptr;
    if (!privateFolders) return makePlainFolderAndParent(folder, why);
    // Below the private base, the base first, and checked as well: whoever could change the folder
    // above could put another folder in this one's place.
    TextBuffer base;
    const bool belowBase = appendPrivateBase(&base) && std::strncmp(folder, base.text, base.length) == 0 &&
                           (folder[base.length] == '\\' || folder[base.length] == '\0');
    const bool isBase = belowBase && folder[base.length] == '\0';
    return (!belowBase || makePrivateFolder(base.text, why)) && (isBase || makePrivateFolder(folder, why));
}

HANDLE openExtractionLock(const char* folder, bool alone) {
    HANDLE lock;
    DWORD error;
    {
        const HeapText path(joinedText(folder, "\\", extractionLockName));
        lock = openPlainFile(path.get(), alone ? GENERIC_READ | DELETE : GENERIC_READ,
                             alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | (alone ? FILE_FLAG_DELETE_ON_CLOSE : 0));
        error = GetLastError();
    }
    // The caller reads why the open failed, whatever freeing the path did to it.
    SetLastError(error);
    return lock;
}

namespace {

bool lockFileStands(const char* folder) {
    const HeapText path(joinedText(folder, "\\", extractionLockName));
    return GetFileAttributesA(path.get()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (!shared_) return;
    shared_.reset();
    FileHandle alone(openExtractionLock(folder_.text, true));
    folder_ = TextBuffer();
}

void FolderLock::hold(const char* folder, bool make, bool privateFolders) {
    // By the end the process may be in another folder than the relative extraction folder's.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(folder, sizeof full, full, nullptr);
    appendText(&folder_, length > 0 && length < sizeof full ? full : folder);
    const char* why = nullptr;
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (make) makeLaunchFolder(folder, privateFolders, &why);
        shared_.reset(openExtractionLock(folder, false));
        if (shared_) return;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_PATH_NOT_FOUND) return;
        // Denied with no lock file there: a folder this account may not add to (under Program
        // Files, say), where nobody is cleaning up either. A lock being deleted is denied too, and
        // is worth the wait.
        if (error == ERROR_ACCESS_DENIED && !lockFileStands(folder)) return;
        Sleep(50);
    }
}

} // namespace korvane
