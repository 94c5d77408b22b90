#include "runtime/runtime_system_win.h"

#include <windows.h>

#include <cstring>

#include "runtime/runtime_release_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

HKEY rootKey(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The buffers discovery hands over are small.
DWORD bufferSize(std::size_t size) { return static_cast<DWORD>(size); }

} // namespace

RegistryRead Win32RuntimeSystem::readRegistryText(RegistryRoot root, const char* subkey, const char* valueName,
                                                  char* buffer, std::size_t size) const {
    buffer[0] = '\0';
    RegistryKey key;
    if (RegOpenKeyExA(rootKey(root), subkey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return RegistryRead::NoKey;
    const DWORD room = bufferSize(size);
    DWORD type = 0;
    DWORD stored = room;
    const LONG status =
        RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &stored);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = '\0';
        return RegistryRead::NoText;
    }
    // A stored text need not end in a NUL; one that fills the buffer without one is too long.
    if (stored < room) {
        buffer[stored] = '\0';
    } else if (buffer[room - 1] != '\0') {
        buffer[0] = '\0';
        return RegistryRead::NoText;
    }
    return RegistryRead::Text;
}

void Win32RuntimeSystem::listSubkeys(RegistryRoot root, const char* subkey, VisitName visit, void* context) const {
    RegistryKey key;
    if (RegOpenKeyExA(rootKey(root), subkey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
    char name[256]; // a key's name has at most 255 characters
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (visit(context, name, true)) break;
    }
}

FileKind Win32RuntimeSystem::readFileStart(const char* path, unsigned char* bytes, std::size_t size,
                                           std::size_t* read) const {
    *read = 0;
    // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileA refuses to open a folder.
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD attributes = GetFileAttributesA(path);
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        return folder ? FileKind::Folder : FileKind::Missing;
    }
    DWORD got = 0;
    if (ReadFile(file.get(), bytes, bufferSize(size), &got, nullptr)) *read = got;
    return FileKind::File;
}

bool Win32RuntimeSystem::readSmallFile(const char* path, char* buffer, std::size_t size) const {
    return korvane::readSmallFile(path, buffer, size);
}

void Win32RuntimeSystem::listFolder(const char* folder, VisitName visit, void* context) const {
    const std::size_t length = std::strlen(folder);
    char pattern[MAX_PATH];
    if (length + 2 >= sizeof pattern) return;
    std::memcpy(pattern, folder, length);
    std::memcpy(pattern + length, "\\*", 3);
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    if (!search) return;
    do {
        if (visit(context, entry.cFileName, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) break;
    } while (FindNextFileA(search.get(), &entry));
}

bool Win32RuntimeSystem::environmentVariable(const char* name, char* buffer, std::size_t size) const {
    const DWORD length = GetEnvironmentVariableA(name, buffer, bufferSize(size));
    return length != 0 && length < size;
}

bool Win32RuntimeSystem::fullPath(const char* path, char* out, std::size_t size) const {
    const DWORD length = GetFullPathNameA(path, bufferSize(size), out, nullptr);
    return length != 0 && length < size;
}

} // namespace korvane
