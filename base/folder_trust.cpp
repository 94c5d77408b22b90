#include "base/folder_trust.h"

namespace korvane {

namespace {

// Access-mask bits, as Windows defines them (winnt.h), so this file needs no Windows header.
constexpr std::uint32_t addFile = 0x0002;         // FILE_ADD_FILE, FILE_WRITE_DATA
constexpr std::uint32_t addSubfolder = 0x0004;    // FILE_ADD_SUBDIRECTORY, FILE_APPEND_DATA
constexpr std::uint32_t writeExtended = 0x0010;   // FILE_WRITE_EA
constexpr std::uint32_t deleteChild = 0x0040;     // FILE_DELETE_CHILD
constexpr std::uint32_t writeAttributes = 0x0100; // FILE_WRITE_ATTRIBUTES
constexpr std::uint32_t deleteRight = 0x00010000; // DELETE
constexpr std::uint32_t writeDac = 0x00040000;    // WRITE_DAC
constexpr std::uint32_t writeOwner = 0x00080000;  // WRITE_OWNER
constexpr std::uint32_t maximumAllowed = 0x02000000;
constexpr std::uint32_t genericAll = 0x10000000;
constexpr std::uint32_t genericWrite = 0x40000000;

} // namespace

bool grantsChange(std::uint32_t mask) {
    return (mask & (addFile | addSubfolder | writeExtended | deleteChild | writeAttributes | deleteRight | writeDac |
                    writeOwner | maximumAllowed | genericAll | genericWrite)) != 0;
}

FolderTrust judgeFolder(Principal owner, bool hasAccessList, const AccessEntry* entries, std::size_t count) {
    // The owner may always rewrite the access list, so an owner that is not trusted is enough.
    if (owner != Principal::trusted) return FolderTrust::foreignOwner;
    if (!hasAccessList) return FolderTrust::nullAccessList;
    for (std::size_t i = 0; i < count; ++i) {
        const AccessEntry& entry = entries[i];
        if (!entry.allows || entry.who != Principal::other) continue;
        if (grantsChange(entry.mask)) return FolderTrust::othersMayWrite;
    }
    return FolderTrust::trusted;
}

const char* folderTrustReason(FolderTrust trust) {
    switch (trust) {
        case FolderTrust::trusted: return "";
        case FolderTrust::foreignOwner:
            return "the folder belongs to an account other than the system, the administrators or this service's";
        case FolderTrust::nullAccessList: return "the folder has no access list, so everyone may change it";
        case FolderTrust::othersMayWrite:
            return "the folder lets accounts other than the system, the administrators or this service's change it";
    }
    return "";
}

} // namespace korvane
