// What runtime discovery reads of the machine, behind one small interface: registry values and
// sub-keys, files and folders, environment variables. runtime_system_win.cpp reads the real
// machine; the native tests give discovery a machine in memory (runtime_system_fake.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// The room for a path, its NUL included (Windows' MAX_PATH).
inline constexpr std::size_t runtimePathSize = 260;

enum class RegistryRoot : std::uint8_t { LocalMachine, CurrentUser };

enum class RegistryRead : std::uint8_t {
    Text,   // a REG_SZ or REG_EXPAND_SZ value (not expanded) that fits the buffer
    NoText, // the key opened, but the value is missing, too long or of another type
    NoKey,  // the key could not be opened
};

enum class FileKind : std::uint8_t {
    Missing, // nothing that can be opened for reading
    Folder,
    File,
};

class RuntimeSystem {
public:
    // Called with each name a listing yields (folder: a folder, or any sub-key); returning true
    // ends the listing.
    using VisitName = bool (*)(void* context, const char* name, bool folder);

    // The buffer holds an empty text unless the result is Text.
    virtual RegistryRead readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                                          std::size_t size) const = 0;
    // The names of key's sub-keys in the registry's order; none when the key cannot be opened.
    virtual void listSubkeys(RegistryRoot root, const char* key, VisitName visit, void* context) const = 0;
    // What path names; for a file also its first bytes (*read of at most size; 0 when they cannot
    // be read).
    virtual FileKind readFileStart(const char* path, unsigned char* bytes, std::size_t size,
                                   std::size_t* read) const = 0;
    // The first size - 1 bytes of the file, NUL-terminated; false when it cannot be read.
    virtual bool readSmallFile(const char* path, char* buffer, std::size_t size) const = 0;
    // The entries of folder as the system lists them ("." and ".." may be among them).
    virtual void listFolder(const char* folder, VisitName visit, void* context) const = 0;
    // false when the variable is unset or empty, or its value does not fit the buffer.
    virtual bool environmentVariable(const char* name, char* buffer, std::size_t size) const = 0;
    // path made absolute against the current folder; false when that does not fit.
    virtual bool fullPath(const char* path, char* out, std::size_t size) const = 0;

protected:
    ~RuntimeSystem() = default;
};

// The listings with a lambda: visit(name) for sub-keys, visit(name, folder) for a folder's entries,
// each returning true to end the listing.
template <typename Visit>
void forEachSubkey(const RuntimeSystem& system, RegistryRoot root, const char* key, Visit visit) {
    system.listSubkeys(
        root, key, [](void* context, const char* name, bool) { return (*static_cast<Visit*>(context))(name); }, &visit);
}

template <typename Visit>
void forEachFolderEntry(const RuntimeSystem& system, const char* folder, Visit visit) {
    system.listFolder(
        folder,
        [](void* context, const char* name, bool isFolder) { return (*static_cast<Visit*>(context))(name, isFolder); },
        &visit);
}

} // namespace korvane
