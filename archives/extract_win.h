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
// their paths. A jar another build's JVM holds open with other contents is left to it, and this
// build's copy goes to the sub-folder named by archiveBuildName. Failures are reported; start-up
// goes on regardless.
void extractArchives();

// The class path start-up uses: the configured one, with the extracted archives when there are.
const char* classPathWithArchives();

} // namespace korvane
