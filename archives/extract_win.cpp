#include "archives/extract_win.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archives/archive_files_win.h"
#include "archives/archive_format.h"
#include "archives/cleanup_win.h"
#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/safe_files_win.h"
#include "winbase/win_handles.h"

namespace korvane {

ExtractedArchives extractedArchives;

namespace {

// Whether the file holds the entry's bytes: a file altered in place can keep its size and time.
// Compared through views of a few megabytes, so that a large jar needs no large address range.
bool hasEntryBytes(HANDLE file, const ArchiveEntry& entry) {
    if (entry.size == 0) return true;
    KernelHandle mapping(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return false;
    constexpr std::uint32_t viewSize = 16u << 20; // a multiple of the allocation granularity
    bool same = true;
    for (std::uint32_t offset = 0; same && offset < entry.size; offset += viewSize) {
        const std::uint32_t length = entry.size - offset < viewSize ? entry.size - offset : viewSize;
        const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, offset, length);
        same = view && std::memcmp(view, entry.data + offset, length) == 0;
        if (view) UnmapViewOfFile(view);
    }
    return same;
}

bool isUpToDate(HANDLE file, const ArchiveEntry& entry, const FILETIME& entryTime) {
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        reportErrorWithReason(internalError::archiveFileSize);
        return false;
    }
    FILETIME written;
    return sizeHigh == 0 && size == entry.size && GetFileTime(file, nullptr, nullptr, &written) &&
           CompareFileTime(&written, &entryTime) == 0 && hasEntryBytes(file, entry);
}

// Yes: the path holds the entry's bytes. Elsewhere: the path holds something else that stays (a jar
// another build's JVM has open, a read-only file, a folder, a link), so this build's copy goes to its
// own sub-folder. Failed: reported, the extraction ends.
enum class Written { Yes, Elsewhere, Failed };

void reportWriteFailure(const char* path, const char* why = nullptr) {
    if (!why && GetLastError() == errorNotPlain) why = notPlainReason;
    if (why) reportErrorWithReasonText(settings.fileWriteMessage, path, why);
    else reportErrorWithReason(settings.fileWriteMessage, path);
}

Written writeArchive(const char* path, const ArchiveEntry& entry) {
    FILETIME entryTime;
    entryTime.dwLowDateTime = static_cast<DWORD>(entry.time);
    entryTime.dwHighDateTime = static_cast<DWORD>(entry.time >> 32);
    for (int wait = 0;; ++wait) {
        // Shared, so that a jar another instance's JVM has open is compared too. Only a plain file
        // is compared: a link's target or a folder's contents are never what the launcher carries.
        FileHandle existing(openPlainFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          OPEN_EXISTING));
        if (existing && isUpToDate(existing.get(), entry, entryTime)) {
            traceValue("extraction", "up to date", path);
            return Written::Yes;
        }
        // Only a launcher writing the file holds it without sharing: once it is done, the file is
        // compared again (at most 10 s), and is most likely this very jar.
        if (existing || GetLastError() != ERROR_SHARING_VIOLATION || wait == 200) break;
        Sleep(50);
    }
    FileHandle file(openPlainFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file) {
        const DWORD error = GetLastError();
        // Whatever stands there and cannot be replaced is never used: another build's JVM goes on
        // with its own jar undisturbed, and anything else may have been put there by someone else.
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES || error == errorNotPlain) {
            traceValue("extraction", "something else stands there and stays; this build's copy goes beside it", path);
            return Written::Elsewhere;
        }
        SetLastError(error);
        reportWriteFailure(path);
        return Written::Failed;
    }
    // WriteFile may write less than asked (a disk filling up): the rest is written until a call
    // fails, and that call's error is the reason.
    std::uint32_t done = 0;
    while (done < entry.size) {
        DWORD written = 0;
        const BOOL wrote = WriteFile(file.get(), entry.data + done, entry.size - done, &written, nullptr);
        if (!wrote || written == 0) {
            const DWORD error = wrote ? ERROR_WRITE_FAULT : GetLastError();
            // The part written would only take the disk space the next start needs.
            file.reset();
            deletePlainFile(path);
            SetLastError(error);
            reportWriteFailure(path);
            return Written::Failed;
        }
        done += written;
    }
    if (!SetFileTime(file.get(), nullptr, nullptr, &entryTime)) {
        reportWriteFailure(path);
        return Written::Failed;
    }
    traceValue("extraction", "written", path);
    return Written::Yes;
}

FolderLock folderLock;

void joinToClassPath(const TextBuffer& archives) {
    archives.text[archives.length - 1] = '\0'; // the final ";"
    TextBuffer joined{};
    const char* configured = settings.classPath ? settings.classPath : "";
    appendText(&joined, configured);
    if (joined.length > 0 && configured[joined.length - 1] != ';') appendText(&joined, ";");
    appendText(&joined, archives.text);
    extractedArchives.classPath = joined.text;
}

} // namespace

void releaseExtractionFolder() { folderLock.release(); }

const char* classPathWithArchives() {
    return extractedArchives.classPath ? extractedArchives.classPath : settings.classPath;
}

bool extractArchives() {
    const void* data = nullptr;
    std::size_t size = 0;
    if (!findArchiveResource(launchState.instanceHandle, &data, &size)) return true;
    ArchiveReader reader(data, size);
    extractedArchives.count = static_cast<int>(reader.count());

    TextBuffer folder{};
    const int mode = settings.extractionMode;
    const bool privateFolders = launchState.privateFolders;
    if (!appendExtractionFolder(&folder, mode, settings.mainClassStored, ".", privateFolders)) {
        reportErrorWithReason(settings.fileAccessMessage, privateFolders ? "LOCAL_APPDATA" : "TEMP_PATH");
        releaseText(&folder);
        return true;
    }
    const char* why = nullptr;
    if (mode != 0 && !makeLaunchFolder(folder.text, privateFolders, &why) && (why || privateFolders)) {
        // A folder someone else could have made or may change is never written to or read from.
        reportWriteFailure(folder.text, why);
        releaseText(&folder);
        return false;
    }
    // Only a launcher with clean-ups holds the lock: other folders stay as they always were.
    if (settings.removeTemporaryArchives) folderLock.hold(folder.text, mode != 0, privateFolders);

    char buildName[9] = ""; // made only when needed: it reads the whole resource
    TextBuffer archives{};
    ArchiveEntry entry;
    ArchiveStatus status = ArchiveStatus::End;
    Written result = Written::Yes;
    while (result != Written::Failed && (status = reader.next(entry)) == ArchiveStatus::Entry) {
        // The path is formed in place at the end of the list, so no length limit applies to it.
        const std::uint32_t start = archives.length;
        appendText(&archives, folder.text);
        appendText(&archives, "\\");
        appendText(&archives, entry.name);
        result = writeArchive(archives.text + start, entry);
        if (result == Written::Elsewhere) {
            // This build's own copy goes to its sub-folder; the shared path stays as it is.
            if (!*buildName) archiveBuildName(data, size, buildName);
            archives.text[start] = '\0';
            archives.length = start;
            appendText(&archives, folder.text);
            appendText(&archives, "\\");
            appendText(&archives, buildName);
            if (!makePlainFolder(archives.text + start)) {
                reportWriteFailure(archives.text + start);
                break;
            }
            appendText(&archives, "\\");
            appendText(&archives, entry.name);
            result = writeArchive(archives.text + start, entry);
            if (result == Written::Elsewhere) {
                // In this build's own sub-folder nothing but its own copy belongs.
                reportErrorWithReasonText(settings.fileWriteMessage, archives.text + start,
                                          "something other than this program's archive stands there and cannot be replaced");
                break;
            }
        }
        appendText(&archives, ";");
    }
    if (result == Written::Elsewhere) {
        releaseText(&archives);
        releaseText(&folder);
        return false;
    }
    const bool written = result != Written::Failed;
    if (written && status != ArchiveStatus::End) {
        // A resource no packaging run writes: a name that reaches outside the folder, or entries
        // running past its end. Nothing is written through it, and it fails like a write.
        SetLastError(status == ArchiveStatus::UnsafeName ? ERROR_INVALID_NAME : ERROR_INVALID_DATA);
        reportErrorWithReason(settings.fileWriteMessage, folder.text);
    } else if (written && archives.length > 0) {
        joinToClassPath(archives);
    }
    releaseText(&archives);
    releaseText(&folder);
    return true;
}

} // namespace korvane
