#include "archives/cleanup_win.h"

#include <windows.h>

#include <cstring>

#include "archives/archive_files_win.h"
#include "archives/archive_format.h"
#include "archives/archive_names.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "base/text.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/safe_files_win.h"
#include "winbase/settings_win.h"
#include "winbase/win_handles.h"

namespace korvane {

void waitForProcessEnd(int processId) {
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId)));
    if (process) WaitForSingleObject(process.get(), 30000);
}

namespace {

// Deletes only plain files at the entries' names, in a folder that is not a link, so that a link or
// junction put in their place leads no deletion elsewhere.
void deleteArchives(const void* data, std::size_t size, const char* folder) {
    if (!isPlainFolder(folder)) return;
    ArchiveReader reader(data, size);
    ArchiveEntry entry;
    TextBuffer path;
    // An unsafe name or a cut-short resource ends the walk: nothing is deleted through it.
    while (reader.next(entry) == ArchiveStatus::Entry) {
        path.truncate(0);
        appendText(&path, folder);
        appendText(&path, "\\");
        appendText(&path, entry.name);
        deletePlainFile(path.text);
    }
}

} // namespace

namespace {

// The folder this executable's launches extract into, from its own string table. The ending
// launcher extracted relative to its own folder, whatever folder it or this process was started
// in, so the relative folders are made absolute here. False when it has no archives or the folder
// cannot be named.
bool appendOwnExtractionFolder(TextBuffer* folder, bool* named) {
    *named = true;
    HMODULE module = launchState.instanceHandle;
    const void* data = nullptr;
    std::size_t size = 0;
    if (!findArchiveResource(module, &data, &size)) return false;
    char launcherFolder[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, launcherFolder, sizeof launcherFolder);
    if (length == 0 || length >= sizeof launcherFolder) return false;
    if (char* lastSlash = std::strrchr(launcherFolder, '\\')) *lastSlash = '\0';
    const HeapText modeText(loadStringSetting(module, id_extractionMode));
    const HeapText storedMainClass(loadStringSetting(module, id_mainClass));
    *named = appendExtractionFolder(folder, decodeInteger<id_extractionMode>(modeText.get()), storedMainClass.get(), launcherFolder,
                                    launchState.privateFolders);
    return *named;
}

} // namespace

void holdExtractionFolder(FolderLock* lock) {
    TextBuffer folder;
    bool named = false;
    if (appendOwnExtractionFolder(&folder, &named) && GetFileAttributesA(folder.text) != INVALID_FILE_ATTRIBUTES) {
        lock->hold(folder.text, false, false);
    }
}

void removeExtractedArchives(int processId) {
    waitForProcessEnd(processId);

    HMODULE module = launchState.instanceHandle;
    const void* data = nullptr;
    std::size_t size = 0;
    TextBuffer folder;
    bool named = false;
    if (appendOwnExtractionFolder(&folder, &named) && findArchiveResource(module, &data, &size)) {
        // Another instance still holding the lock may not have opened every jar yet: the folder
        // is left to it, and the clean-up of the last one removes it.
        // Nothing is made or deleted through a link put in the folder's place.
        FileHandle lock(isPlainFolder(folder.text) ? openExtractionLock(folder.text, true) : INVALID_HANDLE_VALUE);
        if (lock) {
            deleteArchives(data, size, folder.text);
            const HeapText record(joinedText(folder.text, "\\", extractionRecordName));
            deletePlainFile(record.get());
            // The copies this build made beside another build's jars in use.
            char buildName[9];
            archiveBuildName(data, size, buildName);
            const HeapText buildFolder(joinedText(folder.text, "\\", buildName));
            deleteArchives(data, size, buildFolder.get());
            if (isPlainFolder(buildFolder.get())) RemoveDirectoryA(buildFolder.get());
            lock.reset();
            if (isPlainFolder(folder.text)) RemoveDirectoryA(folder.text);
        }
    } else if (!named) {
        const HeapText format(loadStringSetting(module, id_fileAccessMessage));
        reportErrorWithReason(format.get(), "TEMP_PATH");
    }
}

} // namespace korvane
