#include "winbase/own_account_win.h"

#include "winbase/win_handles.h"

namespace korvane {

OwnAccountSecurity::OwnAccountSecurity() {
    KernelHandle token;
    DWORD length = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return;
    if (!GetTokenInformation(token.get(), TokenUser, user_, sizeof user_, &length)) return;
    PSID user = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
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
