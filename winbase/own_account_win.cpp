#include "winbase/own_account_win.h"

#include "winbase/win_handles.h"

namespace korvane {

PSID processUser() {
    // The process's token does not change its user.
    static union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } token;
    static bool read = false;
    if (!read) {
        KernelHandle handle;
        DWORD size = 0;
        read = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, handle.out()) &&
               GetTokenInformation(handle.get(), TokenUser, &token, sizeof token, &size);
    }
    return read ? token.user.User.Sid : nullptr;
}

OwnAccountSecurity::OwnAccountSecurity() {
    PSID user = processUser();
    if (!user) return;
    auto* acl = reinterpret_cast<ACL*>(acl_);
    // The owner too: the default owner of an elevated token is the Administrators group, which
    // would keep the owner's implicit right to rewrite the DACL.
    if (!InitializeAcl(acl, sizeof acl_, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor_, user, FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
}

} // namespace korvane
