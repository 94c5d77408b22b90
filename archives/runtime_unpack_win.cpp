#include "archives/runtime_unpack_win.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "archives/archive_files_win.h"
#include "archives/runtime_folders.h"
#include "base/settings.h"
#include "base/settings_table.h"
#include "base/trace.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/safe_files_win.h"

namespace korvane {

namespace {

std::uint64_t asNumber(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// folder, a backslash and `relative`; false when that is too long for the ANSI file functions.
bool joinPath(char (&out)[MAX_PATH], const char* folder, std::string_view relative) {
    const std::size_t length = std::strlen(folder);
    if (length + 1 + relative.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(out, folder, length);
    out[length] = '\\';
    std::memcpy(out + length + 1, relative.data(), relative.size());
    out[length + 1 + relative.size()] = '\0';
    return true;
}

// Where the runtime's files lie and what the start holds: names formed once.
struct RuntimePaths {
    char runtimes[MAX_PATH];
    char name[runtimeFolderDigits + 1];
    char final[MAX_PATH];
};

bool entryPath(char (&out)[MAX_PATH], const RuntimePaths& paths, RuntimeEntryKind kind, std::uint32_t writer) {
    char entry[runtimeFolderDigits + 24];
    formatRuntimeEntry(entry, sizeof entry, paths.name, kind, writer);
    return joinPath(out, paths.runtimes, entry);
}

bool fail(ReadyRuntime* ready, const char* path, const char* reason = nullptr) {
    const DWORD error = GetLastError();
    ready->failedPath.truncate(0);
    appendText(&ready->failedPath, path);
    ready->reason.truncate(0);
    if (reason || error == errorNotPlain) appendText(&ready->reason, reason ? reason : notPlainReason);
    ready->error = error;
    return false;
}

// The resource itself is damaged: `problem` says how (the image's reader or decoder).
bool failDamaged(ReadyRuntime* ready, const char* path, const char* problem) {
    SetLastError(ERROR_INVALID_DATA);
    fail(ready, path, "the Java runtime this program carries cannot be unpacked: ");
    appendText(&ready->reason, problem);
    return false;
}

// The folder part of a table path ("" for a file at the top).
std::string_view folderPart(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string_view() : std::string_view(path.data(), slash);
}

// Calls visit with each folder on the way to `folder` (a table path's folder part), top first.
template <typename Visit>
bool eachFolderOnTheWay(std::string_view folder, Visit visit) {
    for (std::size_t at = 0; at < folder.size();) {
        std::size_t slash = folder.find('\\', at);
        if (slash == std::string_view::npos) slash = folder.size();
        if (!visit(std::string_view(folder.data(), slash))) return false;
        at = slash + 1;
    }
    return true;
}

bool isPlainFolderByAttributes(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

bool findRuntimeResource(HMODULE module, const void** data, std::size_t* size) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(runtimeResourceId), MAKEINTRESOURCEA(10));
    if (!resource) return false;
    *size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    *data = loaded ? LockResource(loaded) : nullptr;
    return *data != nullptr;
}

bool runtimeInPlace(RuntimeImageReader& image, const char* folder) {
    if (!isPlainFolder(folder)) return false;
    char path[MAX_PATH];
    // Files of one folder follow each other in the table: each folder is looked at once per run of
    // them, by its own attributes, so that a link or junction on the way is never gone through.
    std::string_view checkedFolder;
    bool checkedAny = false;
    RuntimeImageFile file;
    image.rewind();
    while (image.nextFile(file)) {
        const std::string_view folderOfFile = folderPart(file.path);
        if (!checkedAny || folderOfFile != checkedFolder) {
            const bool plain = eachFolderOnTheWay(folderOfFile, [&](std::string_view part) {
                return joinPath(path, folder, part) && isPlainFolderByAttributes(path);
            });
            if (!plain) return false;
            checkedFolder = folderOfFile;
            checkedAny = true;
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!joinPath(path, folder, file.path) || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow) != file.size ||
            asNumber(data.ftLastWriteTime) != file.time) {
            return false;
        }
    }
    return true;
}

namespace {

// The use file, held shared by every start that runs the runtime, and written at each: the age
// of a runtime is the age of its use file.
bool holdUseFile(const RuntimePaths& paths, ReadyRuntime* ready) {
    char path[MAX_PATH];
    if (!entryPath(path, paths, RuntimeEntryKind::use, 0)) return fail(ready, paths.runtimes);
    for (int wait = 0;; ++wait) {
        ready->use.reset(
            openPlainFile(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
        if (ready->use) break;
        // A start removing this runtime holds the file alone, then deletes it, while it deletes the
        // folder: once it is done the file is made anew (at most 10 s).
        const DWORD error = GetLastError();
        const bool removing = error == ERROR_SHARING_VIOLATION ||
                              (error == ERROR_ACCESS_DENIED && (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ||
                                                                GetLastError() != ERROR_FILE_NOT_FOUND));
        if (!removing || wait == 200) {
            SetLastError(error);
            return fail(ready, path);
        }
        Sleep(50);
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return SetFileTime(ready->use.get(), nullptr, nullptr, &now) || fail(ready, path);
}

bool writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Writes the table's files below `folder`, each with its bytes and last-write time, and checks
// that the data ends with the last of them. False with the failure named by `shown`.
bool writeRuntimeFiles(RuntimeImageReader& image, const char* folder, const char* shown, ReadyRuntime* ready) {
    constexpr std::size_t bufferSize = 1u << 20;
    const HeapPointer<std::uint8_t> buffer(static_cast<std::uint8_t*>(std::malloc(bufferSize)));
    if (!buffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return fail(ready, shown);
    }
    RuntimeImageDecoder decoder(image.info());
    char path[MAX_PATH];
    std::string_view madeFolder;
    bool madeAny = false;
    RuntimeImageFile entry;
    image.rewind();
    while (image.nextFile(entry)) {
        const std::string_view folderOfFile = folderPart(entry.path);
        if (!madeAny || folderOfFile != madeFolder) {
            const bool made = eachFolderOnTheWay(folderOfFile, [&](std::string_view part) {
                return joinPath(path, folder, part) && makePlainFolder(path);
            });
            if (!made) return fail(ready, shown);
            madeFolder = folderOfFile;
            madeAny = true;
        }
        if (!joinPath(path, folder, entry.path)) return fail(ready, shown);
        FileHandle file(openPlainFile(path, GENERIC_WRITE, 0, CREATE_NEW));
        if (!file) return fail(ready, shown);
        for (std::uint64_t left = entry.size; left > 0;) {
            const std::size_t chunk = left < bufferSize ? static_cast<std::size_t>(left) : bufferSize;
            if (!decoder.read(buffer.get(), chunk)) return failDamaged(ready, shown, decoder.problem());
            if (!writeAll(file.get(), buffer.get(), chunk)) return fail(ready, shown);
            left -= chunk;
        }
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(entry.time);
        time.dwHighDateTime = static_cast<DWORD>(entry.time >> 32);
        if (!SetFileTime(file.get(), nullptr, nullptr, &time)) return fail(ready, shown);
    }
    return decoder.finish() || failDamaged(ready, shown, decoder.problem());
}

void deleteWhenClosed(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Unpacks into this start's partial folder, holding its marker open while it writes. False with the
// failure set, the partial folder deleted.
bool unpackPartial(RuntimeImageReader& image, const RuntimePaths& paths, const char* partial, ReadyRuntime* ready) {
    // Only a start that is gone can have left a folder under this start's process id.
    if (GetFileAttributesA(partial) != INVALID_FILE_ATTRIBUTES && !deletePlainTree(partial)) {
        return fail(ready, partial);
    }
    if (!makePlainFolder(partial)) return fail(ready, paths.final);
    char markerPath[MAX_PATH];
    FileHandle marker(joinPath(markerPath, partial, unpackMarkerName)
                          ? openPlainFile(markerPath, GENERIC_WRITE | DELETE, 0, CREATE_NEW)
                          : INVALID_HANDLE_VALUE);
    const bool written = (marker || fail(ready, paths.final)) && writeRuntimeFiles(image, partial, paths.final, ready);
    // Gone before the move: Windows moves no folder that has a file open inside it.
    if (marker) deleteWhenClosed(marker.get());
    marker.reset();
    if (!written) deletePlainTree(partial);
    return written;
}

// Puts the partial folder in the final folder's place. A runtime that another start put there
// meanwhile and that is whole is taken instead; a damaged one is moved aside, replaced and deleted.
RuntimeReady moveIntoPlace(RuntimeImageReader& image, const RuntimePaths& paths, const char* partial,
                           std::uint32_t writer, ReadyRuntime* ready) {
    char damaged[MAX_PATH] = "";
    RuntimeReady result = RuntimeReady::failed;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileA(partial, paths.final)) {
            result = RuntimeReady::unpacked;
            break;
        }
        const DWORD error = GetLastError();
        if (runtimeInPlace(image, paths.final)) {
            trace("runtime", "another start put the same runtime in place meanwhile: that one is used");
            deletePlainTree(partial);
            result = RuntimeReady::found;
            break;
        }
        const bool standing = GetFileAttributesA(paths.final) != INVALID_FILE_ATTRIBUTES;
        if (!standing || attempt == 3) {
            SetLastError(error);
            fail(ready, paths.final);
            break;
        }
        if (!isPlainFolder(paths.final)) {
            SetLastError(errorNotPlain);
            fail(ready, paths.final);
            break;
        }
        if (!damaged[0] && !entryPath(damaged, paths, RuntimeEntryKind::damaged, writer)) {
            fail(ready, paths.final);
            break;
        }
        if (GetFileAttributesA(damaged) != INVALID_FILE_ATTRIBUTES) deletePlainTree(damaged);
        // Windows moves no folder that a running JVM uses (its library is mapped): that one stays.
        if (!MoveFileA(paths.final, damaged)) {
            const DWORD moveError = GetLastError();
            if (runtimeInPlace(image, paths.final)) continue;
            SetLastError(moveError);
            fail(ready, paths.final);
            break;
        }
        traceValue("runtime", "damaged: moved aside, to be replaced", damaged);
    }
    if (result != RuntimeReady::unpacked) deletePlainTree(partial);
    if (damaged[0] && GetFileAttributesA(damaged) != INVALID_FILE_ATTRIBUTES) deletePlainTree(damaged);
    return result;
}

bool processRuns(std::uint32_t id) {
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The start that made a partial or damaged folder is gone when nothing holds the folder's marker
// (a partial folder's writer holds it until it moves the folder) and its process no longer runs
// (it has let go of the marker just before the move).
bool writerGone(const char* folder, std::uint32_t writer) {
    char markerPath[MAX_PATH];
    if (!joinPath(markerPath, folder, unpackMarkerName)) return false;
    FileHandle marker(openPlainFile(markerPath, GENERIC_READ, 0, OPEN_EXISTING));
    if (!marker && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    return !processRuns(writer);
}

// Removes the runtime whose use file is at `usePath` when nobody holds that file and it was last
// written more than runtimeUnusedDays ago. The use file goes last, so that a removal cut short is
// taken up again by a later start.
void removeIfUnused(const char* runtimes, std::string_view runtime, const char* usePath, std::uint64_t now) {
    FileHandle use(openPlainFile(usePath, GENERIC_READ | DELETE, 0, OPEN_EXISTING));
    FILETIME written;
    if (!use || !GetFileTime(use.get(), nullptr, nullptr, &written) || !runtimeUnusedTooLong(asNumber(written), now)) {
        return;
    }
    char folder[MAX_PATH];
    if (!joinPath(folder, runtimes, runtime)) return;
    if (GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES && !deletePlainTree(folder)) return;
    deleteWhenClosed(use.get());
    traceValue("runtime", "removed, unused for more than 30 days", folder);
}

// After an unpack: what starts that are gone left, and runtimes nobody has used for long.
void removeLeftovers(const RuntimePaths& paths) {
    TextBuffer path;
    appendText(&path, paths.runtimes);
    appendText(&path, "\\*");
    const std::uint32_t stem = path.length - 1;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileExA(path.text, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
    if (!search) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    do {
        const RuntimeEntry entry = readRuntimeEntry(found.cFileName);
        path.truncate(stem);
        appendText(&path, found.cFileName);
        if ((entry.kind == RuntimeEntryKind::partial || entry.kind == RuntimeEntryKind::damaged) &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && writerGone(path.text, entry.writer) &&
            deletePlainTree(path.text)) {
            traceValue("runtime", "removed, left by a start that is gone", path.text);
        } else if (entry.kind == RuntimeEntryKind::use && entry.runtime != paths.name) {
            removeIfUnused(paths.runtimes, entry.runtime, path.text, asNumber(now));
        }
    } while (FindNextFileA(search.get(), &found));
}

} // namespace

RuntimeReady readyRuntime(RuntimeImageReader& image, const RuntimePlace& place, ReadyRuntime* ready) {
    RuntimePaths paths;
    if (!joinPath(paths.runtimes, place.base, runtimesFolderName)) {
        fail(ready, place.base);
        return RuntimeReady::failed;
    }
    if (image.problem() || !runtimeFolderName(image.info().digest, paths.name)) {
        failDamaged(ready, paths.runtimes, image.problem() ? image.problem() : "its header is damaged");
        return RuntimeReady::failed;
    }
    const char* why = nullptr;
    if (!makeLaunchFolder(paths.runtimes, place.privateFolders, &why)) {
        fail(ready, paths.runtimes, why);
        return RuntimeReady::failed;
    }
    if (!joinPath(paths.final, paths.runtimes, paths.name)) {
        fail(ready, paths.runtimes);
        return RuntimeReady::failed;
    }
    if (!holdUseFile(paths, ready)) return RuntimeReady::failed;
    RuntimeReady result = RuntimeReady::found;
    if (!runtimeInPlace(image, paths.final)) {
        char partial[MAX_PATH];
        if (GetFileAttributesA(paths.final) != INVALID_FILE_ATTRIBUTES && !isPlainFolder(paths.final)) {
            SetLastError(errorNotPlain);
            fail(ready, paths.final);
            return RuntimeReady::failed;
        }
        if (!entryPath(partial, paths, RuntimeEntryKind::partial, place.writer)) {
            fail(ready, paths.final);
            return RuntimeReady::failed;
        }
        if (!unpackPartial(image, paths, partial, ready)) return RuntimeReady::failed;
        result = moveIntoPlace(image, paths, partial, place.writer, ready);
        if (result == RuntimeReady::failed) return result;
        if (result == RuntimeReady::unpacked) removeLeftovers(paths);
    }
    ready->home.truncate(0);
    appendText(&ready->home, paths.final);
    return result;
}

namespace {

ReadyRuntime carried;

} // namespace

CarriedRuntime readyCarriedRuntime(const char** home) {
    if (!carried.home.text) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (!findRuntimeResource(launchState.instanceHandle, &data, &size)) return CarriedRuntime::none;
        RuntimeImageReader image(data, size);
        TextBuffer base;
        if (!appendAccountBase(&base, launchState.privateFolders)) {
            reportErrorWithReason(settings.fileAccessMessage, "LOCAL_APPDATA");
            return CarriedRuntime::failed;
        }
        const RuntimePlace place{base.text, launchState.privateFolders, GetCurrentProcessId()};
        const RuntimeReady result = readyRuntime(image, place, &carried);
        if (result == RuntimeReady::failed) {
            if (carried.reason.text) {
                reportErrorWithReasonText(settings.fileWriteMessage, carried.failedPath.text, carried.reason.text);
            } else {
                SetLastError(carried.error);
                reportErrorWithReason(settings.fileWriteMessage, carried.failedPath.text);
            }
            return CarriedRuntime::failed;
        }
        traceValue("runtime",
                   result == RuntimeReady::found ? "the runtime the launcher carries, found in place"
                                                 : "the runtime the launcher carries, unpacked",
                   carried.home.text);
        traceStep(result == RuntimeReady::found ? "carried runtime check" : "carried runtime unpack");
    }
    *home = carried.home.text;
    return CarriedRuntime::ready;
}

} // namespace korvane
