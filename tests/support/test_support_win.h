// What the Windows-side GoogleTest programs (*_wintest.cpp, the double's test) share: reading and
// writing files, and scratch folders under %TEMP%.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>

namespace korvane::wintest {

// True inside Wine, whose ntdll exports wine_get_version.
inline bool underWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::wstring longPath(const std::string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

// Wide functions with the \\?\ prefix, so that trees deeper than MAX_PATH can be made and removed.
inline void createFolders(const std::string& path) {
    for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryW(longPath(path.substr(0, at)).c_str(), nullptr);
    }
    CreateDirectoryW(longPath(path).c_str(), nullptr);
}

inline void removeTree(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(longPath(path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring wide = found.cFileName;
            if (wide == L"." || wide == L"..") continue;
            const std::string child = path + "\\" + std::string(wide.begin(), wide.end());
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                DeleteFileW(longPath(child).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(longPath(path).c_str());
}

// The whole file, or "" when it cannot be opened; others may go on writing it meanwhile.
inline std::string readFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string text;
    if (h == INVALID_HANDLE_VALUE) return text;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(h);
    return text;
}

// Writes the file anew, with the folders above it; a file that cannot be written fails the test.
inline void writeFile(const std::string& path, const std::string& bytes) {
    createFolders(path.substr(0, path.rfind('\\')));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// A new, empty folder under %TEMP%: PREFIX, the process id and a count.
inline std::string newTempFolder(const std::string& prefix) {
    static int count = 0;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string path =
        std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    removeTree(path);
    createFolders(path);
    return path;
}

// A new folder under %TEMP%, current while the object lives, then removed with all it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        GetCurrentDirectoryA(sizeof saved_, saved_);
        path_ = newTempFolder(prefix);
        SetCurrentDirectoryA(path_.c_str());
    }
    ~ScratchFolder() {
        SetCurrentDirectoryA(saved_);
        removeTree(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string full(const std::string& relative) const { return path_ + "\\" + relative; }
    std::string folder(const std::string& relative) const {
        createFolders(full(relative));
        return full(relative);
    }
    // An empty file, with the folders above it.
    std::string file(const std::string& relative) const {
        const std::string path = full(relative);
        createFolders(path.substr(0, path.rfind('\\')));
        HANDLE file = CreateFileW(longPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
        CloseHandle(file);
        return path;
    }

private:
    char saved_[MAX_PATH] = {};
    std::string path_;
};

// The security identifier's bytes, for comparing ("" for none).
inline std::string sidBytes(PSID sid) { return sid ? std::string(static_cast<const char*>(sid), GetLengthSid(sid)) : ""; }

// The user this process runs as, as sidBytes.
inline std::string tokenUser() {
    HANDLE token = nullptr;
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    const bool read = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                      GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
    if (token) CloseHandle(token);
    return read ? sidBytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "";
}

// A kernel object (a pipe, through a handle to it) that this account alone may reach: owned by the
// process's user, with one access-allowed entry, for that user.
inline void expectOwnAccountOnly(HANDLE object) {
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string user = tokenUser();
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(sidBytes(owner), user);
    EXPECT_NE(dacl, nullptr) << "a null DACL lets everyone in";
    if (dacl) {
        EXPECT_EQ(dacl->AceCount, 1);
        void* ace = nullptr;
        if (dacl->AceCount == 1 && GetAce(dacl, 0, &ace)) {
            EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(sidBytes(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart), user);
        }
    }
    LocalFree(descriptor);
}

} // namespace korvane::wintest
