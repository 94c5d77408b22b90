#pragma once

#include "archives/archive_files_win.h"

namespace korvane {

// The switch that starts a copy of the launcher in the clean-up mode, followed by a process id and,
// for a launch that extracted into its private folder, the word "private".
inline constexpr char cleanupSwitch[] = "-kvremovetemporaryjarfiles";

// Starts a second copy of this executable that deletes the extracted archives once this
// process has ended.
void startArchiveCleanup();

// Waits up to 30 seconds for process `processId` to end.
void waitForProcessEnd(int processId);

// Holds the extraction folder's lock (when the folder is there) as a running launch does, so that
// no clean-up deletes the jars meanwhile.
void holdExtractionFolder(FolderLock* lock);

// The clean-up mode: waits up to 30 seconds for process `processId` to end, then deletes the
// files the archive resource names from the extraction folder, and the folder when empty.
void removeExtractedArchives(int processId);

} // namespace korvane
