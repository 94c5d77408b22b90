#include "archives/archive_names.h"

namespace korvane {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// string_view's substr is not used here: it brings libstdc++'s exceptions and MinGW's printf into
// the launcher (its bounds check throws).
std::string_view head(std::string_view text, std::size_t size) {
    return {text.data(), size < text.size() ? size : text.size()};
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && sameIgnoringCase(head(text, start.size()), start);
}

std::string_view withoutTrailing(std::string_view text, std::string_view dropped) {
    while (!text.empty() && dropped.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return text;
}

// A port number as Windows reads one after COM or LPT: a digit, or the superscripts ¹ ² ³, which
// Windows also takes for digits there. Win32's naming rules list COM0 and LPT0 beside 1 to 9.
bool isPortNumber(std::string_view digit) {
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xc2\xb9" || digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

// Windows takes a device name for the device whatever extension follows it, and drops the spaces
// between the name and the extension: "nul.jar" and "Com1 .tar.gz" open devices.
bool isDeviceName(std::string_view name) {
    const std::string_view stem = withoutTrailing(head(name, name.find('.')), " ");
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (sameIgnoringCase(stem, device)) return true;
    }
    return (startsWithIgnoringCase(stem, "com") || startsWithIgnoringCase(stem, "lpt")) &&
           isPortNumber(std::string_view(stem.data() + 3, stem.size() - 3));
}

// A build's sub-folder, named by archiveBuildName: eight hex digits.
bool isBuildFolderName(std::string_view name) {
    if (name.size() != 8) return false;
    for (const char c : name) {
        const char l = lower(c);
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return false;
    }
    return true;
}

} // namespace

const char* fileNameProblem(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return "is not a file name";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return "holds a character Windows does not allow in a file name (< > : \" / \\ | ? * or a control character)";
        }
    }
    if (isDeviceName(name)) {
        return "is a Windows device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$, with any "
               "extension): it would open the device, not a file";
    }
    if (withoutTrailing(name, ". ").size() != name.size()) return "ends with a dot or a space, which Windows drops from file names";
    return nullptr;
}

const char* archiveNameProblem(std::string_view name) {
    // What Windows would call the file once it has dropped trailing dots and spaces.
    const std::string_view stored = withoutTrailing(name, ". ");
    if (sameIgnoringCase(stored, extractionLockName)) return "is the name of the launcher's lock file in the extraction folder";
    if (startsWithIgnoringCase(stored, extractionRecordName)) {
        return "is the name of the launcher's record of the extracted jars in the extraction folder";
    }
    if (sameIgnoringCase(stored, "cds")) return "is the name of the launcher's class archive folder in the extraction folder";
    if (isBuildFolderName(stored)) {
        return "is eight hex digits, the form of the sub-folders the launcher makes in the extraction folder";
    }
    return fileNameProblem(name);
}

} // namespace korvane
