// Whether a folder that the launcher did not make itself may hold what a privileged launch writes:
// decided from its owner and its access entries, each reduced to who it names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// Who an owner or an access entry names. Trusted: the system, the administrators, or the account
// the launcher runs as. The creator owner stands for whoever makes a file inside, which in a folder
// nobody else can write is a trusted account again.
enum class Principal { trusted, creatorOwner, other };

struct AccessEntry {
    bool allows = true;       // an access-allowed entry; denying entries never widen access
    std::uint32_t mask = 0;   // the rights, as in an access mask
    Principal who = Principal::other;
};

enum class FolderTrust { trusted, foreignOwner, nullAccessList, othersMayWrite };

// The verdict on a folder with that owner and access list (hasAccessList false: no list at all,
// which grants everyone everything). Entries made inside the folder inherit its inheritable
// entries, so those that apply only to them count as well.
FolderTrust judgeFolder(Principal owner, bool hasAccessList, const AccessEntry* entries, std::size_t count);

// Why a folder is not trusted, in words for fileWriteMessage's reason ("" when it is).
const char* folderTrustReason(FolderTrust trust);

// True when the rights include any that change a folder or what it holds.
bool grantsChange(std::uint32_t mask);

} // namespace korvane
