// Which file names a jar may have in the extraction folder on Windows. One rule for the packaging
// tool, which refuses such names, and the launcher, which extracts under them.
#pragma once

#include <string_view>

namespace korvane {

// The launcher's own files in an extraction folder: the lock every launch holds, and the record of
// the jars it wrote (with its ".new" while it is written).
inline constexpr char extractionLockName[] = "korvane.lock";
inline constexpr char extractionRecordName[] = "korvane.record";

// Why `name` (a file name without the leading backslash, UTF-8) cannot be extracted as itself
// beside the launcher's own files, or nullptr when it can: characters Windows refuses, a trailing
// dot or space (Windows drops them, so the file gets another name), a device name (CON, NUL.jar,
// "com1 .tar.gz"...), or the name of a file or folder the launcher makes there.
const char* archiveNameProblem(std::string_view name);

// Why Windows would not create a file or folder called `name` as itself (the characters, trailing dot
// or space and device names of archiveNameProblem), or nullptr when it would.
const char* fileNameProblem(std::string_view name);

} // namespace korvane
