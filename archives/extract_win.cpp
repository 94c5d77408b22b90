#include "archives/extract_win.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archives/archive_files_win.h"
#include "archives/archive_format.h"
#include "archives/archive_names.h"
#include "archives/cleanup_win.h"
#include "archives/extraction_record.h"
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
        const MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, offset, length));
        same = view && std::memcmp(view.get(), entry.data + offset, length) == 0;
    }
    return same;
}

std::uint64_t asNumber(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool identityOf(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    identity->size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity->writeTime = asNumber(info.ftLastWriteTime);
    identity->changeTime = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// What the launcher knows of the jars it wrote or compared: read at the start of the extraction,
// written back at its end when it changed. It lives in the extraction folder or, where the user may
// not write there (a folder under Program Files), under the user's own local application data.
struct KnownJars {
    ExtractionRecord record;
    std::uint64_t launcher = 0; // 0: the executable has no identity, and nothing is trusted
    TextBuffer path;
    TextBuffer fallback;
};

KnownJars known;

// Named only when the extraction folder has no record.
bool nameFallback() {
    if (!known.fallback.text && appendAccountBase(&known.fallback, launchState.privateFolders)) {
        appendText(&known.fallback, "\\");
        appendText(&known.fallback, settings.mainClassStored);
        appendText(&known.fallback, "\\");
        appendText(&known.fallback, extractionRecordName);
    }
    return known.fallback.text != nullptr;
}

bool readRecord(const char* path) {
    FileHandle file(openPlainFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (!file) return false;
    static char text[256 * 1024];
    DWORD read = 0;
    if (!ReadFile(file.get(), text, sizeof text, &read, nullptr)) read = 0;
    known.record.read(text, read);
    return true;
}

void loadRecord(const char* folder) {
    char exe[MAX_PATH];
    FileIdentity identity;
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    FileHandle self(length > 0 && length < sizeof exe
                        ? CreateFileA(exe, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)
                        : INVALID_HANDLE_VALUE);
    if (!self || !identityOf(self.get(), &identity)) return;
    known.launcher = launcherKey(exe, identity) | 1;
    appendText(&known.path, folder);
    appendText(&known.path, "\\");
    appendText(&known.path, extractionRecordName);
    if (!readRecord(known.path.text) && nameFallback()) readRecord(known.fallback.text);
}

bool writeRecordTo(const char* path) {
    TextBuffer fresh;
    appendText(&fresh, path);
    appendText(&fresh, ".new");
    // Made apart and moved into place, so that no start reads half a record; a second launcher
    // writing at the same moment finds the file taken and leaves it to the first.
    FileHandle file(openPlainFile(fresh.text, GENERIC_WRITE, 0, CREATE_ALWAYS));
    const DWORD length = static_cast<DWORD>(std::strlen(known.record.text()));
    DWORD written = 0;
    bool done = file && WriteFile(file.get(), known.record.text(), length, &written, nullptr) && written == length;
    file.reset();
    done = done && MoveFileExA(fresh.text, path, MOVEFILE_REPLACE_EXISTING);
    if (!done) deletePlainFile(fresh.text);
    return done;
}

void saveRecord() {
    if (!known.launcher || !known.record.changed()) return;
    if (writeRecordTo(known.path.text)) return;
    // Another launcher writing it just now has the same news; anything else means the folder is
    // closed to this account.
    if (GetLastError() == ERROR_SHARING_VIOLATION || !nameFallback()) return;
    // Its folder is made as the extraction folders are: private where the launch is.
    char* slash = std::strrchr(known.fallback.text, '\\');
    *slash = '\0';
    const char* why = nullptr;
    const bool made = makeLaunchFolder(known.fallback.text, launchState.privateFolders, &why);
    *slash = '\\';
    if (made) writeRecordTo(known.fallback.text);
}

// The jar's full path (the record outlives the folder that was current at this start) and identity.
bool jarIdentity(const char* path, HANDLE file, char (&full)[MAX_PATH], FileIdentity* identity) {
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return known.launcher && length > 0 && length < sizeof full && identityOf(file, identity);
}

void recordJar(const char* path, HANDLE file) {
    FileIdentity identity;
    char full[MAX_PATH];
    if (jarIdentity(path, file, full, &identity)) known.record.put(known.launcher, full, identity);
}

bool isUpToDate(HANDLE file, const char* path, const ArchiveEntry& entry, const FILETIME& entryTime) {
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        reportErrorWithReason(internalError::archiveFileSize);
        return false;
    }
    FILETIME written;
    if (sizeHigh != 0 || size != entry.size || !GetFileTime(file, nullptr, nullptr, &written) ||
        CompareFileTime(&written, &entryTime) != 0) {
        return false;
    }
    // The bytes are read only when the file is not the very one the record names: a file altered in
    // place keeps its size and last-write time, but not its change time.
    FileIdentity identity;
    char full[MAX_PATH];
    if (jarIdentity(path, file, full, &identity) && known.record.holds(known.launcher, full, identity)) {
        traceValue("extraction", "up to date, the file the record names", path);
        return true;
    }
    if (!hasEntryBytes(file, entry)) return false;
    traceValue("extraction", "up to date, compared byte for byte", path);
    recordJar(path, file);
    return true;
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
        if (existing && isUpToDate(existing.get(), path, entry, entryTime)) return Written::Yes;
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
    file.reset();
    // The identity as the file keeps it once closed.
    FileHandle closed(openPlainFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (closed) recordJar(path, closed.get());
    traceValue("extraction", "written", path);
    return Written::Yes;
}

FolderLock folderLock;

void joinToClassPath(TextBuffer& archives) {
    archives.truncate(archives.length - 1); // the final ";"
    TextBuffer joined;
    const char* configured = settings.classPath ? settings.classPath : "";
    appendText(&joined, configured);
    if (joined.length > 0 && configured[joined.length - 1] != ';') appendText(&joined, ";");
    appendText(&joined, archives.text);
    extractedArchives.classPath = joined.take();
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

    TextBuffer folder;
    const ExtractionMode mode = settings.extractionMode;
    const bool privateFolders = launchState.privateFolders;
    if (!appendExtractionFolder(&folder, mode, settings.mainClassStored, ".", privateFolders)) {
        reportErrorWithReason(settings.fileAccessMessage, privateFolders ? "LOCAL_APPDATA" : "TEMP_PATH");
        return true;
    }
    const char* why = nullptr;
    if (mode != ExtractionMode::launcherFolder && !makeLaunchFolder(folder.text, privateFolders, &why) &&
        (why || privateFolders)) {
        // A folder someone else could have made or may change is never written to or read from.
        reportWriteFailure(folder.text, why);
        return false;
    }
    // Only a launcher with clean-ups holds the lock: other folders stay as they always were.
    if (settings.removeTemporaryArchives) {
        folderLock.hold(folder.text, mode != ExtractionMode::launcherFolder, privateFolders);
    }
    loadRecord(folder.text);

    char buildName[9] = ""; // made only when needed: it reads the whole resource
    TextBuffer archives;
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
            archives.truncate(start);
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
    if (result == Written::Elsewhere) return false;
    const bool written = result != Written::Failed;
    if (written && status != ArchiveStatus::End) {
        // A resource no packaging run writes: a name that reaches outside the folder, or entries
        // running past its end. Nothing is written through it, and it fails like a write.
        SetLastError(status == ArchiveStatus::UnsafeName ? ERROR_INVALID_NAME : ERROR_INVALID_DATA);
        reportErrorWithReason(settings.fileWriteMessage, folder.text);
    } else if (written) {
        if (archives.length > 0) joinToClassPath(archives);
        saveRecord();
    }
    return true;
}

} // namespace korvane
