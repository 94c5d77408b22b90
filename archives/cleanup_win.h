#pragma once

#include "archives/archive_files_win.h"

namespace korvane {

// Waits up to 30 seconds for process `processId` to end.
void waitForProcessEnd(int processId);

// Holds the extraction folder's lock (when the folder is there) as a running launch does, so that
// no clean-up deletes the jars meanwhile.
void holdExtractionFolder(FolderLock* lock);

// The clean-up mode: waits up to 30 seconds for process `processId` to end, then deletes the
// files the archive resource names from the extraction folder, and the folder when empty.
void removeExtractedArchives(int processId);

} // namespace korvane
