// A security descriptor that lets only the account this process runs as reach an object: the
// owner is the process token's user and the DACL holds one ACE, for that user.
#pragma once

#include <windows.h>

namespace korvane {

// The SID of the account this process runs as, read once; null when the token cannot be read.
PSID processUser();

class OwnAccountSecurity {
public:
    OwnAccountSecurity();
    OwnAccountSecurity(const OwnAccountSecurity&) = delete;
    OwnAccountSecurity& operator=(const OwnAccountSecurity&) = delete;

    // Null when the descriptor could not be made (the reason is in GetLastError).
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    alignas(8) unsigned char acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

} // namespace korvane
