// A machine in memory for the native tests of discovery: registry keys and values, files and
// folders, environment variables and a current folder, with names compared as Windows compares
// them (case-insensitively) and listed in the order NTFS and the registry list them (sorted,
// case-insensitively). It records each place read, in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime_system.h"

namespace korvane::testing {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

class FakeRuntimeSystem final : public RuntimeSystem {
public:
    // Keys and folders come into being with what is put below them.
    void putText(RegistryRoot root, const std::string& key, const std::string& value, const std::string& text);
    void putNumber(RegistryRoot root, const std::string& key, const std::string& value); // a REG_DWORD
    void putKey(RegistryRoot root, const std::string& key);
    void putFile(const std::string& path, const std::string& bytes);
    void putFolder(const std::string& path);
    void setVariable(const std::string& name, const std::string& value);
    void setCurrentFolder(const std::string& path) { currentFolder_ = path; }

    // "registry HKLM\<key>", "subkeys HKCU\<key>", "file <path>", "folder <path>", "variable <name>".
    const std::vector<std::string>& reads() const { return reads_; }

    RegistryRead readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                                  std::size_t size) const override;
    void listSubkeys(RegistryRoot root, const char* key, VisitName visit, void* context) const override;
    FileKind readFileStart(const char* path, unsigned char* bytes, std::size_t size, std::size_t* read) const override;
    bool readSmallFile(const char* path, char* buffer, std::size_t size) const override;
    void listFolder(const char* folder, VisitName visit, void* context) const override;
    bool environmentVariable(const char* name, char* buffer, std::size_t size) const override;
    bool fullPath(const char* path, char* out, std::size_t size) const override;

private:
    struct Value {
        bool text;
        std::string data;
    };
    using Values = std::map<std::string, Value, NoCase>;

    std::string keyPath(RegistryRoot root, const std::string& key) const;
    std::string absolute(const std::string& path) const;
    void note(const std::string& read) const { reads_.push_back(read); }

    std::map<std::string, Values, NoCase> keys_;
    std::map<std::string, std::string, NoCase> files_;
    std::set<std::string, NoCase> folders_;
    std::map<std::string, std::string, NoCase> variables_;
    std::string currentFolder_ = "C:\\";
    mutable std::vector<std::string> reads_;
};

} // namespace korvane::testing
