#include "archives/archive_files_win.h"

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

bool appendExtractionFolder(TextBuffer* folder, int mode, const char* storedMainClass, const char* base) {
    if (mode == 0 || mode == 1) {
        appendText(folder, base);
        if (mode == 0) return true;
        appendText(folder, "\\");
    } else {
        char temporary[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof temporary, temporary);
        if (length >= sizeof temporary) SetLastError(ERROR_BUFFER_OVERFLOW);
        if (length == 0 || length >= sizeof temporary) return false;
        appendText(folder, temporary);
    }
    appendText(folder, storedMainClass);
    return true;
}

HANDLE openExtractionLock(const char* folder, bool alone) {
    TextBuffer path{};
    appendText(&path, folder);
    appendText(&path, "\\korvane.lock");
    HANDLE lock = CreateFileA(path.text, alone ? GENERIC_READ | DELETE : GENERIC_READ,
                              alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | (alone ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
    const DWORD error = GetLastError();
    releaseText(&path);
    SetLastError(error);
    return lock;
}

FolderLock::~FolderLock() {
    if (!shared_) return;
    shared_.reset();
    FileHandle alone(openExtractionLock(folder_.text, true));
    releaseText(&folder_);
}

void FolderLock::hold(const char* folder, int mode) {
    // By the end the process may be in another folder than the relative extraction folder's.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(folder, sizeof full, full, nullptr);
    appendText(&folder_, length > 0 && length < sizeof full ? full : folder);
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (mode != 0) CreateDirectoryA(folder, nullptr);
        shared_.reset(openExtractionLock(folder, false));
        if (shared_) return;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_PATH_NOT_FOUND) return;
        Sleep(50);
    }
}

} // namespace korvane
