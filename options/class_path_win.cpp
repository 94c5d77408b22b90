#include "options/class_path_win.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "archives/extract_win.h"
#include "base/internal_errors.h"
#include "base/settings.h"
#include "options/class_path.h"
#include "options/percent_expansion.h"
#include "ui/report.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

struct EnvironmentValue {
    HeapText text;
    DWORD size = 0;
};

const char* environmentValue(const char* name, void* context) {
    auto* value = static_cast<EnvironmentValue*>(context);
    for (;;) {
        const DWORD length = GetEnvironmentVariableA(name, value->text.get(), value->size);
        if (length == 0) return nullptr;
        if (length < value->size) return value->text.get();
        // Too small: length is the size the value needs, NUL included.
        value->size = length;
        value->text.reset(static_cast<char*>(std::malloc(length)));
    }
}

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void reportListingError(const char* message, DWORD error) {
    SetLastError(error);
    reportErrorWithReason(message);
}

// One entry of a listing of folder: a sub-folder is scanned at once, an archive is appended.
bool takeFoundEntry(TextBuffer* classPath, const char* folder, const WIN32_FIND_DATAA& found) {
    const char* name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
        const HeapText child(joinedText(folder, "\\", name));
        return scanArchiveFolder(classPath, child.get());
    }
    if (isArchiveName(name)) {
        appendText(classPath, folder);
        appendText(classPath, "\\");
        appendText(classPath, name);
        appendText(classPath, ";");
    }
    return true;
}

bool scanTrimmedFolder(TextBuffer* classPath, const char* folder) {
    TextBuffer pattern;
    appendSearchPattern(&pattern, folder);
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(pattern.text, &found));
    const DWORD firstError = GetLastError();
    if (!search) {
        if (firstError == ERROR_FILE_NOT_FOUND || firstError == ERROR_NO_MORE_FILES) return true;
        reportListingError(internalError::folderListingStart, firstError);
        return false;
    }
    do {
        if (!takeFoundEntry(classPath, folder, found)) return false;
    } while (FindNextFileA(search.get(), &found));
    const DWORD error = GetLastError();
    if (error == ERROR_NO_MORE_FILES) return true;
    reportListingError(internalError::folderListingNext, error);
    return false;
}

} // namespace

bool scanArchiveFolder(TextBuffer* classPath, const char* folder) {
    const HeapText trimmed(copyText(folder));
    trimFolderSeparator(trimmed.get());
    return scanTrimmedFolder(classPath, trimmed.get());
}

HeapText expandPercentReferences(const char* text, const char* javaHome) {
    EnvironmentValue value;
    return expandPercentReferences(text, javaHome, environmentValue, &value);
}

HeapText assembleClassPath(const char* javaHome) {
    TextBuffer options;
    appendText(&options, settings.jvmOptions);
    TextBuffer classPath;
    // Cut into entries in place, so a copy: the settings stay as loaded.
    const HeapText entries(copyText(classPathWithArchives()));
    char* cursor = nullptr;
    for (char* entry = nextToken(entries.get(), ";", &cursor); entry; entry = nextToken(entries.get(), ";", &cursor)) {
        appendText(&classPath, entry);
        appendText(&classPath, ";");
        // An entry with a reference names nothing yet: it is only expanded, never listed.
        if (!std::strchr(entry, '%') && isFolder(entry) && !scanArchiveFolder(&classPath, entry)) return HeapText();
    }
    appendClassPathOption(&options, &classPath);
    return expandPercentReferences(options.text ? options.text : "", javaHome);
}

} // namespace korvane
