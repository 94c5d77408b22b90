#include "jvm/log_rotation_win.h"

#include <windows.h>

#include <cstring>

#include "base/trace.h"
#include "jvm/log_rotation.h"
#include "winbase/safe_files_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opening a folder as a file fails with ERROR_ACCESS_DENIED, so the path's attributes tell that case.
const char* reasonOf(const char* path, DWORD error) {
    const DWORD attributes = GetFileAttributesA(path);
    if (error == errorNotPlain || (attributes != INVALID_FILE_ATTRIBUTES &&
                                   (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))) {
        return ": a link, a junction or a folder stands there";
    }
    switch (error) {
    case ERROR_SHARING_VIOLATION: return ": another process has it open";
    case ERROR_ACCESS_DENIED: return ": access denied";
    default: return "";
    }
}

struct LogFile {
    const char* path; // full
    bool present(int generation) const {
        char name[MAX_PATH];
        if (!logGenerationName(path, generation, name, sizeof name)) return true; // taken as there: moving it fails
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return true;
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
};

bool generationPresent(void* context, int generation) {
    return generation == 0 || static_cast<const LogFile*>(context)->present(generation);
}

// MoveFileExA moves a link itself rather than what it leads to, but the rotation moves plain files
// only; without MOVEFILE_REPLACE_EXISTING nothing that stands at the target (a link put there since
// the plan was made included) is replaced, and without MOVEFILE_COPY_ALLOWED nothing is copied.
bool movePlainFile(const char* from, const char* to) {
    {
        FileHandle source(openPlainFile(from, DELETE, shareAll, OPEN_EXISTING));
        if (!source) return false;
    }
    return MoveFileExA(from, to, 0) != FALSE;
}

bool runStep(const char* log, const LogRotationStep& step) {
    char from[MAX_PATH], to[MAX_PATH] = "";
    if (!logGenerationName(log, step.from, from, sizeof from) ||
        (step.kind == LogRotationStep::Kind::rename && !logGenerationName(log, step.to, to, sizeof to))) {
        trace("logs", "%s: the names of its earlier logs are too long", log);
        return false;
    }
    const bool removing = step.kind == LogRotationStep::Kind::remove;
    SetLastError(0);
    if (removing ? deletePlainFile(from) : movePlainFile(from, to)) {
        if (removing) {
            trace("logs", "removed %s", from);
        } else {
            trace("logs", "renamed %s to %s", from, to);
        }
        return true;
    }
    const DWORD error = GetLastError();
    if (removing) {
        trace("logs", "%s cannot be removed (error %lu%s)", from, error, reasonOf(from, error));
    } else {
        trace("logs", "%s cannot be renamed to %s (error %lu%s)", from, to, error, reasonOf(from, error));
    }
    return false;
}

// True when the log may start afresh: it was moved aside, had no content, or none is kept.
bool rotateLog(const char* log, int kept) {
    // A device (NUL, CON, a pipe) keeps nothing to move aside.
    if (kept <= 0 || std::strncmp(log, "\\\\.\\", 4) == 0) return true;
    {
        // Also the test for another process writing it: Java opens its files without FILE_SHARE_DELETE.
        FileHandle file(openPlainFile(log, DELETE, shareAll, OPEN_EXISTING));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
            trace("logs", "%s cannot be moved aside (error %lu%s): kept whole, and this start writes after it", log,
                  error, reasonOf(log, error));
            return false;
        }
        LARGE_INTEGER size;
        if (GetFileSizeEx(file.get(), &size) && size.QuadPart == 0) return true;
    }
    LogFile file{log};
    const LogRotationPlan plan = planLogRotation(kept, generationPresent, &file);
    for (int i = 0; i < plan.count; ++i) {
        if (!runStep(log, plan.steps[i])) {
            trace("logs", "%s kept whole, and this start writes after it", log);
            return false;
        }
    }
    return true;
}

// The path the JVM will open: relative to the folder current now.
bool fullPath(const char* log, char* out, DWORD size) {
    const DWORD length = GetFullPathNameA(log, size, out, nullptr);
    if (length > 0 && length < size) return true;
    trace("logs", "%s: no full path within %lu characters", log, static_cast<unsigned long>(size));
    return false;
}

} // namespace

void rotateLogFiles(const char* outLog, const char* errLog, int kept, bool* appendOut, bool* appendErr) {
    *appendOut = *appendErr = false;
    if (kept <= 0) return;
    char outPath[MAX_PATH], errPath[MAX_PATH];
    const bool outResolved = outLog && fullPath(outLog, outPath, sizeof outPath);
    if (outLog) *appendOut = !outResolved || !rotateLog(outPath, kept);
    if (!errLog) return;
    const bool errResolved = fullPath(errLog, errPath, sizeof errPath);
    if (outResolved && errResolved && sameLogPath(outPath, errPath)) {
        *appendErr = *appendOut;
    } else {
        *appendErr = !errResolved || !rotateLog(errPath, kept);
    }
}

} // namespace korvane
