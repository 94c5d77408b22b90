// The archive of the application's classes that HotSpot maps at start instead of loading, parsing
// and verifying them again (classDataSharing = "auto"): which runtimes get one, the option words that
// record the classes a start loads or map the archive, the command that builds the archive from that
// record once the start has ended, and the archive's files. Portable.
//
// One start without an archive records the classes it loads (-XX:DumpLoadedClassList, which costs
// the start almost nothing); when it has ended, a process of its own runs the runtime's java.exe
// -Xshare:dump on that list, without running any of the application's code, and every later start maps
// the result with -XX:SharedArchiveFile. The JVM writes its own archives at an exit instead
// (-XX:ArchiveClassesAtExit, -XX:+AutoCreateSharedArchive, -XX:AOTCacheOutput), but the start that
// writes one then takes two to five times as long as java.exe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace korvane {

enum class SharingMechanism {
    none,
    staticArchive, // 13 to 24: the runtime's classes and the application's, built from the recorded list
    linkedArchive, // 25 on: the same with the classes linked ahead of time (-XX:+AOTClassLinking)
};

// The mechanism for a runtime of featureRelease (0: unknown).
SharingMechanism sharingMechanism(std::uint32_t featureRelease);

// The mechanism in words, for the trace.
const char* mechanismName(SharingMechanism mechanism);

// The option word, if any, with which the configured options (or JDK_JAVA_OPTIONS) choose class data
// sharing themselves; the launcher then adds none of its own. Null when there is none.
const char* sharingChosenBy(const ArgumentList& words);

enum class ArchiveUse {
    map,    // the archive is there: the JVM maps it
    record, // no archive yet: the JVM writes the names of the classes it loads to a list
};

// Appends the option words for use: the archive at archivePath, or the list at classListPath. The
// words also switch off HotSpot's cds (and, from 25, aot) logging, whose warnings about an archive it
// cannot use would otherwise read as the application's output.
void appendSharingOptions(ArgumentList& words, SharingMechanism mechanism, ArchiveUse use, const char* archivePath,
                          const char* classListPath);

// The command line (for CreateProcess) that builds the archive at output from the class list: the
// runtime's java.exe with -Xshare:dump and those of the start's option words that decide whether an
// archive fits a JVM (class path, heap, compressed pointers, collector, module options); no word
// that would run code or write files (agents, logs, recordings) goes along.
void appendDumpCommand(TextBuffer* command, const char* javaExe, SharingMechanism mechanism, const char* classList,
                       const char* output, const ArgumentList& words);

// Appends word to a command line as CommandLineToArgvW and the C runtime read it back: a blank
// before it unless it is the first, quoted when it holds a blank or a quote or is empty.
void appendCommandLineWord(TextBuffer* command, const char* word);

// 64-bit FNV-1a, to fold everything the archive depends on into its file name.
struct Fingerprint {
    std::uint64_t value = 14695981039346656037ull;
    void add(const void* data, std::size_t length);
    void addText(const char* text); // with its NUL, so "ab"+"c" differs from "a"+"bc"
    void addNumber(std::uint64_t number);
};

// Size and last-write time of a class path entry; false when there is no such file.
using StampFile = bool (*)(const char* path, std::uint64_t* size, std::uint64_t* time, void* context);

// The class path of the option words: the value of the last -Djava.class.path= word (the JVM takes
// the last), or null.
const char* classPathOfWords(const ArgumentList& words);

// Adds every ";"-separated entry of classPath with its size and time (or that it is missing).
void addClassPathStamps(Fingerprint* fingerprint, const char* classPath, StampFile stamp, void* context);

// "<launcher>-<release>-<16 hex digits>.jsa": launcher is the name that keeps one launcher's
// archives apart from another's in a shared folder (stale files of the same launcher are removed).
void appendArchiveFileName(TextBuffer* name, const char* launcher, std::uint32_t featureRelease,
                           std::uint64_t fingerprint);

// True for a file name that appendArchiveFileName made for launcher (any release and fingerprint)
// and for the files beside an archive: its seal (".seal"), the marker of failed builds (".failed")
// with the last build's output (".log"), the lock of a build under way (".building"), and a start's
// class list, build request, output and log (".<process id>.classlist", ".request", ".tmp", ".log").
// The ".aot", ".aot.seal" and ".aot.config" files of earlier launchers count too, so that they go.
bool isArchiveFileOf(const char* fileName, const char* launcher);

// True for what follows an archive's name in the name of a start's own file beside it:
// ".<process id>.<classlist|request|tmp|log>".
bool isStartFileTail(const char* tail);

// The seal of an archive: its size and last-write time when a start first found it written, kept
// in a file beside it; an archive whose size or time differ later was changed by something else.
void appendSeal(TextBuffer* seal, std::uint64_t size, std::uint64_t time);

// True when the first bytes of a file can begin a static archive (HotSpot's magic number 0xf00baba2).
bool looksLikeArchive(const unsigned char* bytes, std::size_t length);

// Builds that failed for one fingerprint before a start stops recording for it.
inline constexpr int buildAttempts = 2;

} // namespace korvane
