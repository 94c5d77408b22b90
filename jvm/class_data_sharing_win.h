// The application's class archive on disk (classDataSharing = "auto"): where it lives, when it is
// stale, and the option words that create or use it.
#pragma once

#include <cstdint>

#include <jni.h>

namespace korvane {

// optionText (a heap text, taken) followed by the option words that create or use the archive for
// the runtime of libraryPath, as a new heap text; optionText itself when the setting is off, the
// release has no mechanism or no writable folder is found. Archives of this launcher made for other
// runtimes, class paths or options are removed, and so is a file that is not an archive.
char* withClassDataSharing(char* optionText, const char* libraryPath, std::uint32_t featureRelease);

// After the JVM was created with an AOT cache to read: a cache the JVM did not map (damaged, or made
// by another build) is removed, so that the next start writes a new one.
void checkClassDataSharing(JNIEnv* env);

} // namespace korvane
