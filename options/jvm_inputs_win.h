// What a launch's JVM is made from, shared by its creation and the class archive's builder, which
// must derive the same: the runtime library, the folder the application runs in, the option words.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/text.h"

namespace korvane {

// Enters the folder the application runs in: before the JVM's creation the configured
// workingDirectory (when there is one), after it, with useStartDirectory, the folder the launcher
// was started in. False after reporting.
bool enterApplicationFolder(bool beforeJvm);

// The runtime library a launch uses (entering the working directory first when the settings ask):
// the runtime the launcher carries, readied for this account without any search, else the one the
// search finds; and its feature release (0: unknown). False after reporting that none qualifies or
// the carried one cannot be unpacked.
bool findRuntime(char (&libraryPath)[MAX_PATH], std::uint32_t* featureRelease);

// The JVM's option words for the runtime findRuntime found, the class path and what java adds
// included; false after reporting.
bool jvmOptionWords(std::uint32_t featureRelease, ArgumentList* words);

} // namespace korvane
