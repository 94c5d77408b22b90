#include "classarchive/class_data_sharing_win.h"
#include "base/text_format.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archives/archive_files_win.h"
#include "archives/cleanup_win.h"
#include "archives/extract_win.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "classarchive/class_data_sharing.h"
#include "options/jvm_inputs_win.h"
#include "runtime/runtime_release_win.h"
#include "winbase/launch_state.h"
#include "winbase/safe_files_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

constexpr DWORD buildTimeoutMs = 10 * 60 * 1000;
constexpr std::size_t commandLimit = 32768; // CreateProcess's limit for a command line

// What this start does with the archive, for the check after the JVM's creation and the build at
// the end.
struct ChosenArchive {
    char path[MAX_PATH] = {};
    bool mapped = false;   // given to the JVM to map
    bool recording = false; // the JVM writes the classes it loads to the class list
};

ChosenArchive chosenArchive;

bool fileStamp(const char* path, std::uint64_t* size, std::uint64_t* time, void*) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    *size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    *time = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

// HotSpot writes its archives read-only; a link put in a file's place goes, never its target.
void removeFile(const char* path) { deletePlainFile(path); }

// "<archive><tail>", or "<archive>.<process id><tail>" for a start's own files.
void appendSidePath(TextBuffer* path, const char* archivePath, const char* tail, DWORD processId = 0) {
    appendText(path, archivePath);
    if (processId) {
        char number[16];
        formatText(number, sizeof number, ".%lu", static_cast<unsigned long>(processId));
        appendText(path, number);
    }
    appendText(path, tail);
}

void removeSideFile(const char* archivePath, const char* tail, DWORD processId = 0) {
    TextBuffer path;
    appendSidePath(&path, archivePath, tail, processId);
    removeFile(path.text);
}

void removeArchive(const char* path) {
    removeFile(path);
    removeSideFile(path, ".seal");
}

bool writeSmallFile(const char* path, const char* text) {
    FileHandle file(openPlainFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
    DWORD written = 0;
    const DWORD length = static_cast<DWORD>(std::strlen(text));
    return file && WriteFile(file.get(), text, length, &written, nullptr) && written == length;
}

int failedBuilds(const char* archivePath) {
    TextBuffer path;
    appendSidePath(&path, archivePath, ".failed");
    char count[16];
    return readSmallFile(path.text, count, sizeof count) ? std::atoi(count) : 0;
}

void countFailedBuild(const char* archivePath) {
    TextBuffer path;
    appendSidePath(&path, archivePath, ".failed");
    char count[16];
    formatText(count, sizeof count, "%d", failedBuilds(archivePath) + 1);
    writeSmallFile(path.text, count);
}

// Beside the extracted archives in extraction mode 2 (their folder under %TEMP%, or the private
// folder), else under the account's local application data, as Korvane\<stored main class>\cds;
// made when absent (with `make`), never through a link.
bool appendArchiveFolder(TextBuffer* folder, bool make) {
    const bool privateFolders = launchState.privateFolders;
    if (settings.extractionMode == ExtractionMode::temporaryFolder) {
        if (!appendExtractionFolder(folder, ExtractionMode::temporaryFolder, settings.mainClassStored, ".",
                                    privateFolders)) {
            return false;
        }
    } else {
        if (!appendPrivateBase(folder)) return false;
        appendText(folder, "\\");
        appendText(folder, settings.mainClassStored);
    }
    const char* why = nullptr;
    if (make && !makeLaunchFolder(folder->text, privateFolders, &why)) {
        if (why) trace("cds", "folder %s not used: %s", folder->text, why);
        return false;
    }
    appendText(folder, "\\cds");
    return !make || makePlainFolder(folder->text);
}

// The launcher's file name without ".exe", and a digest of its full path, so that two launchers
// of the same name in one shared folder never remove each other's archives.
bool appendLauncherName(TextBuffer* name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return false;
    Fingerprint digest;
    digest.addText(path);
    const char* base = std::strrchr(path, '\\');
    base = base ? base + 1 : path;
    char* dot = std::strrchr(const_cast<char*>(base), '.');
    if (dot) *dot = '\0';
    char hex[16];
    formatText(hex, sizeof hex, "-%08x", static_cast<unsigned>(digest.value ^ (digest.value >> 32)));
    appendText(name, base);
    appendText(name, hex);
    return true;
}

// Removes this launcher's files of other archives and, unless a build is under way, the files that
// starts left beside the current one (a build that was killed, say).
void removeStaleArchives(const char* folder, const char* launcher, const char* current, bool buildRunning) {
    const HeapText pattern(joinedText(folder, "\\*"));
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA(pattern.get(), &found));
    if (!search) return;
    do {
        // The current archive and the files beside it stay; a start's own file stays while it may
        // still be in use (one that another start still writes cannot be deleted anyway).
        const std::size_t length = std::strlen(current);
        const bool besideCurrent = std::strncmp(found.cFileName, current, length) == 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isArchiveFileOf(found.cFileName, launcher) ||
            (besideCurrent && (buildRunning || !isStartFileTail(found.cFileName + length)))) {
            continue;
        }
        // An archive another instance still has mapped, or a build under way, stays; a later start removes it.
        removeFile(HeapText(joinedText(folder, "\\", found.cFileName)).get());
    } while (FindNextFileA(search.get(), &found));
}

// True when the file at path begins like an archive.
bool beginsLikeArchive(const char* path) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    unsigned char bytes[4] = {};
    DWORD read = 0;
    return file && ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr) && looksLikeArchive(bytes, read);
}

// True when there is a file at path that begins like an archive; one that does not is removed.
bool archiveLooksWhole(const char* path) {
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
    const bool whole = beginsLikeArchive(path);
    if (!whole) {
        trace("cds", "archive %s is damaged (no archive's magic number): removed", path);
        removeArchive(path);
    }
    return whole;
}

// An archive is sealed at the first start that finds it; true while it is as it was then. A
// changed one is removed with its seal.
bool sealHolds(const char* path) {
    std::uint64_t size = 0;
    std::uint64_t time = 0;
    if (!fileStamp(path, &size, &time, nullptr)) return false;
    TextBuffer now;
    appendSeal(&now, size, time);
    TextBuffer sealPath;
    appendSidePath(&sealPath, path, ".seal");
    char kept[64];
    bool holds = true;
    if (readSmallFile(sealPath.text, kept, sizeof kept)) {
        holds = std::strcmp(kept, now.text) == 0;
        if (!holds) {
            trace("cds", "archive %s changed since it was sealed (%s, now %s): removed", path, kept, now.text);
            removeArchive(path);
        }
    } else {
        writeSmallFile(sealPath.text, now.text);
    }
    return holds;
}

// True while a builder holds the archive's build lock.
bool buildUnderWay(const char* archivePath) {
    TextBuffer path;
    appendSidePath(&path, archivePath, ".building");
    FileHandle lock(CreateFileA(path.text, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !lock && GetLastError() == ERROR_SHARING_VIOLATION;
}

// <home>\bin\java.exe for <home>\bin\<server|client>\jvm.dll.
bool javaExeOf(const char* libraryPath, char* javaExe) {
    std::strcpy(javaExe, libraryPath);
    for (int level = 0; level < 2; ++level) {
        char* slash = std::strrchr(javaExe, '\\');
        if (!slash) return false;
        *slash = '\0';
    }
    if (std::strlen(javaExe) + sizeof "\\java.exe" > MAX_PATH) return false;
    std::strcat(javaExe, "\\java.exe");
    return GetFileAttributesA(javaExe) != INVALID_FILE_ATTRIBUTES;
}

std::uint64_t archiveFingerprint(const ArgumentList& words, const char* libraryPath, SharingMechanism mechanism) {
    Fingerprint fingerprint;
    fingerprint.addNumber(static_cast<std::uint64_t>(mechanism));
    for (int i = 0; i < words.count; ++i) fingerprint.addText(words.slots[i]);
    // The runtime: its path, its library and modules as they are on disk, its release file.
    fingerprint.addText(libraryPath);
    char home[MAX_PATH];
    std::strcpy(home, libraryPath);
    for (int level = 0; level < 3; ++level) {
        if (char* slash = std::strrchr(home, '\\')) *slash = '\0';
    }
    TextBuffer runtimeFiles;
    appendText(&runtimeFiles, libraryPath);
    appendText(&runtimeFiles, ";");
    appendText(&runtimeFiles, home);
    appendText(&runtimeFiles, "\\lib\\modules");
    addClassPathStamps(&fingerprint, runtimeFiles.text, fileStamp, nullptr);
    char releasePath[MAX_PATH + 16];
    formatText(releasePath, sizeof releasePath, "%s\\release", home);
    char release[4096];
    fingerprint.addText(readSmallFile(releasePath, release, sizeof release) ? release : "");
    // The application: its class path entries as they are on disk.
    if (const char* classPath = classPathOfWords(words)) addClassPathStamps(&fingerprint, classPath, fileStamp, nullptr);
    return fingerprint.value;
}

// The archive's path for this launcher, runtime and options, in its folder (stale files removed).
bool findArchivePath(const ArgumentList& words, const char* libraryPath, std::uint32_t featureRelease,
                     SharingMechanism mechanism, TextBuffer* path, bool tidy = true) {
    TextBuffer folder;
    TextBuffer launcher;
    if (!appendArchiveFolder(&folder, tidy) || !appendLauncherName(&launcher)) {
        trace("cds", "no folder for the archive could be made (error %lu): none used", GetLastError());
        return false;
    }
    TextBuffer name;
    appendArchiveFileName(&name, launcher.text, featureRelease, archiveFingerprint(words, libraryPath, mechanism));
    appendText(path, folder.text);
    appendText(path, "\\");
    appendText(path, name.text);
    if (tidy) removeStaleArchives(folder.text, launcher.text, name.text, buildUnderWay(path->text));
    // Room for the longest file beside it: ".<process id>.classlist".
    if (path->length + 24 >= MAX_PATH) {
        trace("cds", "archive path %s too long: none used", path->text);
        return false;
    }
    return true;
}

// The command that builds the archive from the classes process `recorder` records, for these option
// words; false when it would be too long to run.
bool appendBuildCommand(TextBuffer* command, const char* archive, DWORD recorder, const char* javaExe,
                        SharingMechanism mechanism, const ArgumentList& words) {
    TextBuffer classList;
    TextBuffer output;
    appendSidePath(&classList, archive, ".classlist", recorder);
    appendSidePath(&output, archive, ".tmp", recorder);
    appendDumpCommand(command, javaExe, mechanism, classList.text, output.text, words);
    return command->length < commandLimit;
}

} // namespace

void withClassDataSharing(ArgumentList& words, const char* libraryPath, std::uint32_t featureRelease) {
    if (!settings.classDataSharing || std::strcmp(settings.classDataSharing, "auto") != 0) return;
    const SharingMechanism mechanism = sharingMechanism(featureRelease);
    trace("cds", "feature release %lu: %s", static_cast<unsigned long>(featureRelease), mechanismName(mechanism));
    if (mechanism == SharingMechanism::none) return;
    if (const char* word = sharingChosenBy(words)) {
        trace("cds", "the options choose class sharing themselves (%s): no archive of the launcher's", word);
        return;
    }
    char javaExe[MAX_PATH];
    if (!javaExeOf(libraryPath, javaExe)) {
        trace("cds", "no java.exe beside %s to build an archive with: none used", libraryPath);
        return;
    }
    TextBuffer path;
    if (!findArchivePath(words, libraryPath, featureRelease, mechanism, &path)) return;
    std::strcpy(chosenArchive.path, path.text);
    const char* archive = chosenArchive.path;
    if (archiveLooksWhole(archive) && sealHolds(archive)) {
        chosenArchive.mapped = true;
        trace("cds", "archive %s: used", archive);
        appendSharingOptions(words, mechanism, ArchiveUse::map, archive, nullptr);
        return;
    }
    if (buildUnderWay(archive)) {
        trace("cds", "archive %s: being built by an earlier start; none used at this one", archive);
        return;
    }
    if (failedBuilds(archive) >= buildAttempts) {
        trace("cds", "archive %s: its last %d builds failed (see %s.log); none used", archive, buildAttempts, archive);
        return;
    }
    TextBuffer command;
    if (appendBuildCommand(&command, archive, GetCurrentProcessId(), javaExe, mechanism, words)) {
        TextBuffer classList;
        appendSidePath(&classList, archive, ".classlist", GetCurrentProcessId());
        chosenArchive.recording = true;
        trace("cds", "archive %s: none yet; this start records its classes in %s, and the archive is built after it",
              archive, classList.text);
        appendSharingOptions(words, mechanism, ArchiveUse::record, archive, classList.text);
    } else {
        trace("cds", "the command that would build archive %s is too long: none used", archive);
    }
}

void checkClassDataSharing(JNIEnv* env) {
    if (!chosenArchive.mapped) return;
    // HotSpot names what it mapped in java.vm.info ("mixed mode, sharing"); the archive the launcher
    // gives takes the place of the runtime's own, so "sharing" means this one.
    bool mapped = true;
    jclass system = env->FindClass("java/lang/System");
    jmethodID getProperty =
        system ? env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;") : nullptr;
    jstring key = getProperty ? env->NewStringUTF("java.vm.info") : nullptr;
    auto value = key ? static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, key)) : nullptr;
    if (value && !env->ExceptionCheck()) {
        const char* text = env->GetStringUTFChars(value, nullptr);
        if (text) {
            mapped = std::strstr(text, "sharing") != nullptr;
            env->ReleaseStringUTFChars(value, text);
        }
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (value) env->DeleteLocalRef(value);
    if (key) env->DeleteLocalRef(key);
    if (system) env->DeleteLocalRef(system);
    if (!mapped) {
        trace("cds", "the JVM did not map archive %s: removed, and counted as a failed build", chosenArchive.path);
        removeArchive(chosenArchive.path);
        countFailedBuild(chosenArchive.path);
    }
}

bool classArchiveToBuild(char (&archivePath)[MAX_PATH]) {
    if (!chosenArchive.recording) return false;
    chosenArchive.recording = false; // once, whichever end comes first
    TextBuffer classList;
    appendSidePath(&classList, chosenArchive.path, ".classlist", GetCurrentProcessId());
    std::uint64_t size = 0;
    std::uint64_t time = 0;
    const bool recorded = fileStamp(classList.text, &size, &time, nullptr) && size > 0;
    if (!recorded) {
        trace("cds", "no classes were recorded in %s: no archive built", classList.text);
        removeFile(classList.text);
    }
    std::strcpy(archivePath, chosenArchive.path);
    return recorded;
}

void noteClassArchiveBuilder(const char* archivePath, bool started) {
    trace("cds",
          started ? "builder of archive %s started" : "the builder of archive %s could not be started (error %lu)",
          archivePath, GetLastError());
    if (!started) removeSideFile(archivePath, ".classlist", GetCurrentProcessId());
}

namespace {

// True when `path` names a file directly inside this launcher's own archive folder.
bool inOwnArchiveFolder(const char* path) {
    TextBuffer folder;
    return appendArchiveFolder(&folder, false) && std::strncmp(path, folder.text, folder.length) == 0 &&
           path[folder.length] == '\\' && path[folder.length + 1] != '\0' &&
           !std::strpbrk(path + folder.length + 1, "\\/:");
}

// The command that builds the archive at archivePath from the classes process `recorder` recorded,
// derived the way that start derived its options: from this launcher's settings, its archives and
// the runtime the search finds now. False unless that gives this very path.
bool deriveBuildCommand(const char* archivePath, DWORD recorder, TextBuffer* command) {
    char libraryPath[MAX_PATH];
    std::uint32_t featureRelease = 0;
    ArgumentList words;
    if (!extractArchives() || !findRuntime(libraryPath, &featureRelease) || !jvmOptionWords(featureRelease, &words)) {
        return false;
    }
    const SharingMechanism mechanism = sharingMechanism(featureRelease);
    char javaExe[MAX_PATH];
    TextBuffer expected;
    return mechanism != SharingMechanism::none && !sharingChosenBy(words) && javaExeOf(libraryPath, javaExe) &&
           findArchivePath(words, libraryPath, featureRelease, mechanism, &expected, false) &&
           std::strcmp(expected.text, archivePath) == 0 &&
           appendBuildCommand(command, archivePath, recorder, javaExe, mechanism, words);
}

} // namespace

void buildClassArchive(int processId, bool deleteJars, const char* archivePath) {
    // Whoever can start this launcher chooses these words: nothing is built that its own settings
    // do not ask for, nor anywhere but in its own folder.
    if (!settings.classDataSharing || std::strcmp(settings.classDataSharing, "auto") != 0 ||
        !inOwnArchiveFolder(archivePath)) {
        return;
    }
    const DWORD recorder = static_cast<DWORD>(processId);
    TextBuffer lockPath;
    appendSidePath(&lockPath, archivePath, ".building");
    // One builder per archive: a second finds the lock held and leaves the work to the first.
    FileHandle lock(openPlainFile(lockPath.text, GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE));
    TextBuffer command;
    const bool derived = lock && deriveBuildCommand(archivePath, recorder, &command);
    waitForProcessEnd(processId);

    TextBuffer classList, output, log;
    appendSidePath(&classList, archivePath, ".classlist", recorder);
    appendSidePath(&output, archivePath, ".tmp", recorder);
    appendSidePath(&log, archivePath, ".log", recorder);
    if (derived) {
        // Another launch's clean-up must not delete the jars while java.exe reads them.
        FolderLock jars;
        holdExtractionFolder(&jars);
        // The start passed its JDK_JAVA_OPTIONS words itself, where they belong; java.exe would add
        // them again.
        SetEnvironmentVariableA("JDK_JAVA_OPTIONS", nullptr);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        // Deletable and movable while a process of java.exe's that inherited it has not let go yet.
        FileHandle logFile(CreateFileA(log.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = logFile.get();
        startup.hStdError = logFile.get();
        PROCESS_INFORMATION process{};
        bool built = false;
        if (logFile && CreateProcessA(nullptr, command.text, nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
            KernelHandle dump(process.hProcess);
            const KernelHandle thread(process.hThread);
            DWORD exitCode = 1;
            if (WaitForSingleObject(dump.get(), buildTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(dump.get(), 1);
            WaitForSingleObject(dump.get(), INFINITE);
            GetExitCodeProcess(dump.get(), &exitCode);
            logFile.reset();
            built = exitCode == 0 && beginsLikeArchive(output.text) &&
                    MoveFileExA(output.text, archivePath, MOVEFILE_REPLACE_EXISTING);
        }
        logFile.reset();
        if (built) {
            removeSideFile(archivePath, ".seal");
            removeSideFile(archivePath, ".failed");
            removeSideFile(archivePath, ".log");
            removeFile(log.text);
        } else {
            // The output of the last failed build stays for the trace to name.
            countFailedBuild(archivePath);
            TextBuffer kept;
            appendSidePath(&kept, archivePath, ".log");
            MoveFileExA(log.text, kept.text, MOVEFILE_REPLACE_EXISTING);
            removeFile(output.text);
        }
    }
    removeFile(classList.text);
    lock.reset();
    releaseExtractionFolder();
    if (deleteJars) removeExtractedArchives(0);
}

} // namespace korvane
