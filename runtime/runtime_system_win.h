// RuntimeSystem on the real machine: the registry view and file system this process sees, and
// its environment.
#pragma once

#include "runtime/runtime_system.h"

namespace korvane {

class Win32RuntimeSystem final : public RuntimeSystem {
public:
    RegistryRead readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                                  std::size_t size) const override;
    void listSubkeys(RegistryRoot root, const char* key, VisitName visit, void* context) const override;
    FileKind readFileStart(const char* path, unsigned char* bytes, std::size_t size, std::size_t* read) const override;
    bool readSmallFile(const char* path, char* buffer, std::size_t size) const override;
    void listFolder(const char* folder, VisitName visit, void* context) const override;
    bool environmentVariable(const char* name, char* buffer, std::size_t size) const override;
    bool fullPath(const char* path, char* out, std::size_t size) const override;
};

} // namespace korvane
