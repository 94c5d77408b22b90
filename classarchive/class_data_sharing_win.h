// The application's class archive on disk (classDataSharing = "auto"): where it lives, when it is
// stale, the option words that record a start's classes or map the archive, and the process that
// builds it after a start.
#pragma once

#include <windows.h>

#include <cstdint>

#include <jni.h>

#include "base/text.h"

namespace korvane {

// Appends to words (the JVM's options, the launcher's own included) those that map the archive of
// the runtime at libraryPath or, without one, record the classes this start loads; nothing when the
// setting is off, the release has no mechanism, the options choose sharing themselves or no writable
// folder is found. Archives of this launcher made for other runtimes, class paths or options are
// removed, and so is a file that is not an archive or no longer matches its seal.
void withClassDataSharing(ArgumentList& words, const char* libraryPath, std::uint32_t featureRelease);

// After the JVM was created with the archive: an archive the JVM did not map is removed and counted
// as a failed build, so that a start records the classes again (for a while) instead of mapping nothing.
void checkClassDataSharing(JNIEnv* env);

// At the end of a start that recorded its classes, once, whichever end comes first: the archive to
// build from them, in archivePath, for a builder (a copy of the launcher, see buildClassArchive) that
// waits for this process to end. False when there is none: no classes were recorded (the list goes).
bool classArchiveToBuild(char (&archivePath)[MAX_PATH]);
// Whether the builder of archivePath was started; without one the class list goes.
void noteClassArchiveBuilder(const char* archivePath, bool started);

// The builder, with the settings loaded: when they enable the archive and archivePath is the one
// that this launcher's settings, archives and runtime give (it derives every word of the build's
// command from them, never from a file), runs java.exe -Xshare:dump on the class list of process
// processId once that process has ended, puts the archive in place or counts the failure, and
// deletes the jars when asked. Anything else does nothing.
void buildClassArchive(int processId, bool deleteJars, const char* archivePath);

} // namespace korvane
