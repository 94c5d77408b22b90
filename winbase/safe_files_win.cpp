#include "winbase/safe_files_win.h"

#include <aclapi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/folder_trust.h"
#include "base/text.h"
#include "winbase/own_account_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

// Asked of the open handle and of the path: Wine shows a link to a folder only in the path's
// attributes, Windows in both.
bool isPlain(const char* path, const BY_HANDLE_FILE_INFORMATION& info, bool folder) {
    const DWORD pathAttributes = GetFileAttributesA(path);
    if ((info.dwFileAttributes | pathAttributes) & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    return pathAttributes != INVALID_FILE_ATTRIBUTES && ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

Principal principalOf(PSID sid) {
    if (!sid || !IsValidSid(sid)) return Principal::other;
    PSID user = processUser();
    if ((user && EqualSid(sid, user)) || IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
        return Principal::trusted;
    }
    return IsWellKnownSid(sid, WinCreatorOwnerSid) ? Principal::creatorOwner : Principal::other;
}

// Full control for the system, the administrators and this account, inherited by everything made
// inside, and nothing inherited from the folder above.
class PrivateSecurity {
public:
    bool build() {
        PSID user = processUser();
        DWORD systemSize = sizeof system_, adminsSize = sizeof admins_;
        if (!user || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &systemSize) ||
            !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &adminsSize)) {
            return false;
        }
        auto* acl = reinterpret_cast<ACL*>(acl_);
        const DWORD aclSize = sizeof acl_;
        const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        return InitializeAcl(acl, aclSize, ACL_REVISION) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system_) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, admins_) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, user) &&
               InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    SECURITY_ATTRIBUTES* attributes() {
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }

private:
    BYTE system_[SECURITY_MAX_SID_SIZE] = {};
    BYTE admins_[SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE acl_[sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)] = {};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

FolderTrust judgeExistingFolder(HANDLE folder) {
    PSID owner = nullptr;
    PACL acl = nullptr;
    LocalMemory descriptor;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &acl, nullptr, descriptor.out()) != ERROR_SUCCESS) {
        return FolderTrust::foreignOwner;
    }
    const DWORD count = acl ? acl->AceCount : 0;
    const HeapPointer<AccessEntry> entries(
        static_cast<AccessEntry*>(std::calloc(count ? count : 1, sizeof(AccessEntry))));
    if (!entries) return FolderTrust::othersMayWrite;
    for (DWORD i = 0; i < count; ++i) {
        void* ace = nullptr;
        const auto* header = GetAce(acl, i, &ace) ? static_cast<ACE_HEADER*>(ace) : nullptr;
        if (header && (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE)) {
            const auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace); // the same layout for both
            entries[i] = {header->AceType == ACCESS_ALLOWED_ACE_TYPE, entry->Mask,
                          principalOf(const_cast<DWORD*>(&entry->SidStart))};
        } else {
            // Object and conditional entries name their grantee elsewhere: taken as anyone's.
            entries[i] = {true, GENERIC_ALL, Principal::other};
        }
    }
    return judgeFolder(principalOf(owner), acl != nullptr, entries.get(), count);
}

FileHandle openFolder(const char* path, DWORD access) {
    return FileHandle(CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool isPlainFolder(const char* path, HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(folder, &info) && isPlain(path, info, true);
}

} // namespace

HANDLE openPlainFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    FileHandle file(CreateFileA(path, access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) || !isPlain(path, info, false)) {
        file.reset();
        SetLastError(errorNotPlain);
        return INVALID_HANDLE_VALUE;
    }
    return file.release();
}

bool isPlainFolder(const char* path) {
    FileHandle folder = openFolder(path, FILE_READ_ATTRIBUTES);
    return folder && isPlainFolder(path, folder.get());
}

bool makePlainFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (isPlainFolder(path)) return true;
    // A file where the folder belongs is no danger: nothing can be written below it.
    const DWORD attributes = GetFileAttributesA(path);
    SetLastError(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                         !(attributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? ERROR_ALREADY_EXISTS
                     : errorNotPlain);
    return false;
}

bool deletePlainFile(const char* path) {
    FileHandle file(CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return false;
    if (!isPlain(path, info, false)) {
        SetLastError(errorNotPlain);
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{}; // zero times: left as they are
        basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic)) return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool deletePlainTree(const char* path) {
    if (!isPlainFolder(path)) return false;
    TextBuffer child;
    appendText(&child, path);
    appendText(&child, "\\*");
    const std::uint32_t stem = child.length - 1;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileExA(child.text, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
    bool emptied = true;
    if (search) {
        do {
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
            child.truncate(stem);
            appendText(&child, found.cFileName);
            const bool deleted = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? deletePlainTree(child.text)
                                                                                     : deletePlainFile(child.text);
            emptied = deleted && emptied;
        } while (FindNextFileA(search.get(), &found));
    }
    search.reset();
    return emptied && RemoveDirectoryA(path);
}

bool runsAsServiceAccount() {
    PSID user = processUser();
    return user && (IsWellKnownSid(user, WinLocalSystemSid) || IsWellKnownSid(user, WinLocalServiceSid) ||
                    IsWellKnownSid(user, WinNetworkServiceSid));
}

bool makePrivateFolder(const char* path, const char** why) {
    *why = nullptr;
    PrivateSecurity security;
    if (!security.build()) return false;
    if (CreateDirectoryA(path, security.attributes())) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    FileHandle folder = openFolder(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    if (!folder) return false;
    if (!isPlainFolder(path, folder.get())) {
        *why = notPlainReason;
        return false;
    }
    const FolderTrust trust = judgeExistingFolder(folder.get());
    if (trust == FolderTrust::trusted) return true;
    *why = folderTrustReason(trust);
    return false;
}

} // namespace korvane

namespace korvane {

HMODULE loadSystemLibrary(const char* name) {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length + std::strlen(name) + 2 > sizeof path) return nullptr;
    path[length] = '\\';
    std::strcpy(path + length + 1, name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool specialFolderPath(int csidl, char* out, std::size_t size) {
    if (size < MAX_PATH) return false;
    // Looked up at run time: shell32 is loaded only by the launches that need it.
    using GetFolderFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    static GetFolderFn getFolder = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        if (HMODULE shell32 = loadSystemLibrary("shell32.dll")) {
            getFolder = reinterpret_cast<GetFolderFn>(reinterpret_cast<void*>(GetProcAddress(shell32, "SHGetFolderPathA")));
        }
    }
    return getFolder && getFolder(nullptr, csidl, nullptr, 0, out) == S_OK;
}

bool localAppDataFolder(char* out, std::size_t size) {
    constexpr int localAppData = 0x1c; // CSIDL_LOCAL_APPDATA
    return specialFolderPath(localAppData, out, size);
}

} // namespace korvane
