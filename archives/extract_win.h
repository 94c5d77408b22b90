#pragma once

namespace korvane {

// What extraction derives from the settings. Written by extractArchives only.
struct ExtractedArchives {
    int count = 0;             // archives in the executable's archive resource
    char* classPath = nullptr; // settings.classPath followed by the archives written; null: none
};

extern ExtractedArchives extractedArchives;

// Writes the archives of the executable's archive resource to the extraction folder, leaving
// files alone that already have the entry's size, time and bytes, and records the class path with
// their paths. Whatever else stands at an archive's path and cannot be replaced (a jar another
// build's JVM holds open, a read-only file, a folder, a link) is never used: this build's copy goes
// to the sub-folder named by archiveBuildName. Failures are reported. False when the start must
// end: the folder or the sub-folder holds what may not be trusted; after any other failure start-up
// goes on, without the archives on the class path.
bool extractArchives();

// Lets go of the extraction folder that extractArchives holds for the life of the process, so that
// a clean-up in this process can take it.
void releaseExtractionFolder();

// The class path start-up uses: the configured one, with the extracted archives when there are.
const char* classPathWithArchives();

} // namespace korvane
