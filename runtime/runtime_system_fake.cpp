#include "runtime/runtime_system_fake.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace korvane::testing {

namespace {

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameText(const std::string& a, const std::string& b) { return !NoCase()(a, b) && !NoCase()(b, a); }

// The name of path below parent when it lies directly below it; empty otherwise.
std::string childName(const std::string& parent, const std::string& path) {
    const std::string prefix = parent.empty() || parent.back() == '\\' ? parent : parent + "\\";
    if (path.size() <= prefix.size() || !sameText(path.substr(0, prefix.size()), prefix)) return "";
    const std::string name = path.substr(prefix.size());
    return name.find('\\') == std::string::npos ? name : "";
}

// Each folder or key above path: "C:\a\b" gives "C:\" and "C:\a"; "HKLM\a\b" gives "HKLM", "HKLM\a".
template <typename Visit>
void forEachParent(const std::string& path, Visit visit) {
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        visit(at > 0 && path[at - 1] == ':' ? path.substr(0, at + 1) : path.substr(0, at));
    }
}

bool copyOut(const std::string& text, char* out, std::size_t size) {
    if (text.size() >= size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return folded(x) < folded(y); });
}

std::string FakeRuntimeSystem::keyPath(RegistryRoot root, const std::string& key) const {
    return (root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + key;
}

// As the system reads a path: against the current folder unless it starts with a drive, "/" as
// "\", runs of separators as one, "." and ".." resolved, no final separator but a drive's.
std::string FakeRuntimeSystem::absolute(const std::string& path) const {
    std::string full = path;
    std::replace(full.begin(), full.end(), '/', '\\');
    if (full.size() < 2 || full[1] != ':') full = currentFolder_ + "\\" + full;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = parts.empty() ? "" : parts[0] + "\\";
    for (std::size_t i = 1; i < parts.size(); ++i) out += (i > 1 ? "\\" : "") + parts[i];
    return out;
}

void FakeRuntimeSystem::putKey(RegistryRoot root, const std::string& key) {
    const std::string path = keyPath(root, key);
    keys_[path];
    forEachParent(path, [&](const std::string& parent) { keys_[parent]; });
}

void FakeRuntimeSystem::putText(RegistryRoot root, const std::string& key, const std::string& value,
                                const std::string& text) {
    putKey(root, key);
    keys_[keyPath(root, key)][value] = {true, text};
}

void FakeRuntimeSystem::putNumber(RegistryRoot root, const std::string& key, const std::string& value) {
    putKey(root, key);
    keys_[keyPath(root, key)][value] = {false, std::string("\x11\0\0\0", 4)};
}

void FakeRuntimeSystem::putFolder(const std::string& path) {
    const std::string full = absolute(path);
    folders_.insert(full);
    forEachParent(full, [&](const std::string& parent) { folders_.insert(parent); });
}

void FakeRuntimeSystem::putFile(const std::string& path, const std::string& bytes) {
    const std::string full = absolute(path);
    files_[full] = bytes;
    forEachParent(full, [&](const std::string& parent) { folders_.insert(parent); });
}

void FakeRuntimeSystem::setVariable(const std::string& name, const std::string& value) { variables_[name] = value; }

RegistryRead FakeRuntimeSystem::readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                                                 std::size_t size) const {
    buffer[0] = '\0';
    const std::string path = keyPath(root, key);
    note("registry " + path);
    const auto found = keys_.find(path);
    if (found == keys_.end()) return RegistryRead::NoKey;
    const auto stored = found->second.find(value);
    if (stored == found->second.end() || !stored->second.text || !copyOut(stored->second.data, buffer, size)) {
        return RegistryRead::NoText;
    }
    return RegistryRead::Text;
}

void FakeRuntimeSystem::listSubkeys(RegistryRoot root, const char* key, VisitName visit, void* context) const {
    const std::string path = keyPath(root, key);
    note("subkeys " + path);
    if (keys_.find(path) == keys_.end()) return;
    std::vector<std::string> names;
    for (const auto& entry : keys_) {
        const std::string name = childName(path, entry.first);
        if (!name.empty()) names.push_back(name);
    }
    for (const std::string& name : names) {
        if (visit(context, name.c_str(), true)) break;
    }
}

FileKind FakeRuntimeSystem::readFileStart(const char* path, unsigned char* bytes, std::size_t size,
                                          std::size_t* read) const {
    *read = 0;
    const std::string full = absolute(path);
    note("file " + full);
    if (folders_.count(full)) return FileKind::Folder;
    const auto found = files_.find(full);
    if (found == files_.end()) return FileKind::Missing;
    *read = std::min(size, found->second.size());
    std::memcpy(bytes, found->second.data(), *read);
    return FileKind::File;
}

bool FakeRuntimeSystem::readSmallFile(const char* path, char* buffer, std::size_t size) const {
    const std::string full = absolute(path);
    note("file " + full);
    const auto found = files_.find(full);
    if (found == files_.end() || size == 0) return false;
    const std::size_t length = std::min(size - 1, found->second.size());
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = '\0';
    return true;
}

void FakeRuntimeSystem::listFolder(const char* folder, VisitName visit, void* context) const {
    const std::string full = absolute(folder);
    note("folder " + full);
    if (!folders_.count(full)) return;
    std::map<std::string, bool, NoCase> entries{{".", true}, {"..", true}};
    for (const std::string& other : folders_) {
        const std::string name = childName(full, other);
        if (!name.empty()) entries[name] = true;
    }
    for (const auto& entry : files_) {
        const std::string name = childName(full, entry.first);
        if (!name.empty()) entries[name] = false;
    }
    for (const auto& [name, isFolder] : entries) {
        if (visit(context, name.c_str(), isFolder)) break;
    }
}

bool FakeRuntimeSystem::environmentVariable(const char* name, char* buffer, std::size_t size) const {
    note(std::string("variable ") + name);
    const auto found = variables_.find(name);
    return found != variables_.end() && !found->second.empty() && copyOut(found->second, buffer, size);
}

bool FakeRuntimeSystem::fullPath(const char* path, char* out, std::size_t size) const {
    return copyOut(absolute(path), out, size);
}

} // namespace korvane::testing
