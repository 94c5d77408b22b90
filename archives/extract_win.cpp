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

enum class Written { Yes, InUseWithOtherContents, Failed }; // Failed: reported, the extraction ends

Written writeArchive(const char* path, const ArchiveEntry& entry) {
    FILETIME entryTime;
    entryTime.dwLowDateTime = static_cast<DWORD>(entry.time);
    entryTime.dwHighDateTime = static_cast<DWORD>(entry.time >> 32);
    bool compared = false;
    {
        // Shared, so that a jar another instance's JVM has open is compared too.
        FileHandle existing(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (existing && isUpToDate(existing.get(), entry, entryTime)) {
            traceValue("extraction", "up to date", path);
            return Written::Yes;
        }
        compared = static_cast<bool>(existing);
    }
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // Other contents held open by another build's JVM, which goes on with them undisturbed. A
        // file that could not even be compared is being written by another launcher of this
        // build, and one that may not be written (read-only) is used as it is.
        if (error == ERROR_SHARING_VIOLATION && compared) {
            traceValue("extraction", "in use with other contents, this build's copy goes beside it", path);
            return Written::InUseWithOtherContents;
        }
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            traceValue("extraction", "kept because it could not be replaced", path);
            return Written::Yes;
        }
        SetLastError(error);
        reportErrorWithReason(settings.fileWriteMessage, path);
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
            DeleteFileA(path);
            SetLastError(error);
            reportErrorWithReason(settings.fileWriteMessage, path);
            return Written::Failed;
        }
        done += written;
    }
    if (!SetFileTime(file.get(), nullptr, nullptr, &entryTime)) {
        reportErrorWithReason(settings.fileWriteMessage, path);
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

const char* classPathWithArchives() {
    return extractedArchives.classPath ? extractedArchives.classPath : settings.classPath;
}

void extractArchives() {
    const void* data = nullptr;
    std::size_t size = 0;
    if (!findArchiveResource(launchState.instanceHandle, &data, &size)) return;
    ArchiveReader reader(data, size);
    extractedArchives.count = static_cast<int>(reader.count());

    TextBuffer folder{};
    if (!appendExtractionFolder(&folder, settings.extractionMode, settings.mainClassStored, ".")) {
        reportErrorWithReason(settings.fileAccessMessage, "TEMP_PATH");
        return;
    }
    // Only a launcher with clean-ups holds the lock: other folders stay as they always were.
    if (settings.removeTemporaryArchives) folderLock.hold(folder.text, settings.extractionMode);
    else if (settings.extractionMode != 0) CreateDirectoryA(folder.text, nullptr);

    char buildName[9] = ""; // made only when needed: it reads the whole resource
    TextBuffer archives{};
    ArchiveEntry entry;
    ArchiveStatus status = ArchiveStatus::End;
    bool written = true;
    while (written && (status = reader.next(entry)) == ArchiveStatus::Entry) {
        // The path is formed in place at the end of the list, so no length limit applies to it.
        const std::uint32_t start = archives.length;
        appendText(&archives, folder.text);
        appendText(&archives, "\\");
        appendText(&archives, entry.name);
        Written result = writeArchive(archives.text + start, entry);
        if (result == Written::InUseWithOtherContents) {
            // This build's own copy goes to its sub-folder; the shared path stays the other build's.
            if (!*buildName) archiveBuildName(data, size, buildName);
            archives.text[start] = '\0';
            archives.length = start;
            appendText(&archives, folder.text);
            appendText(&archives, "\\");
            appendText(&archives, buildName);
            CreateDirectoryA(archives.text + start, nullptr);
            appendText(&archives, "\\");
            appendText(&archives, entry.name);
            result = writeArchive(archives.text + start, entry);
        }
        written = result != Written::Failed;
        appendText(&archives, ";");
    }
    if (written && status != ArchiveStatus::End) {
        // A resource no packaging run writes: a name that reaches outside the folder, or entries
        // running past its end. Nothing is written through it, and it fails like a write.
        SetLastError(status == ArchiveStatus::UnsafeName ? ERROR_INVALID_NAME : ERROR_INVALID_DATA);
        reportErrorWithReason(settings.fileWriteMessage, folder.text);
        written = false;
    }
    if (written && archives.length > 0) joinToClassPath(archives);
    releaseText(&archives);
    releaseText(&folder);
}

} // namespace korvane
