#include "jvm/capture_win.h"

#include <ntsecapi.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/capture_buffer.h"
#include "jvm/host_os.h"
#include "jvm/invocation.h"
#include "jvm/jvm_c_runtime_win.h"
#include "ui/message_format.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/own_account_win.h"
#include "winbase/run_flags.h"
#include "winbase/scoped_lock_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

CaptureBuffer captureBuffer;
CRITICAL_SECTION captureLock;
// Open for the rest of the process: closed at exit, it would cut off what the JVM still writes
// then. Only a capture that fails, or a report of what was captured, closes it early.
HANDLE capturePipe = INVALID_HANDLE_VALUE;
char pipeName[80]; // "\\.\pipe\korvane-", the process id, "-" and 128 random bits in hex
HANDLE captureReaderThread = nullptr;
// Set by stopCapture before it closes the pipe, so the reader takes the end for what it is.
std::atomic<bool> captureStopping{false};

// A JVM message waits until the reader has taken what the application wrote before it. The pipe
// alone cannot tell: a pending read takes the bytes out of it before the reader has them in hand.
// So the hook cancels that read, which ends it with the bytes it took or with none, and the
// reader answers once the pipe is empty and all it read is in the buffer.
OVERLAPPED readerOverlapped{};
std::atomic<bool> readerRunning{false};
std::atomic<bool> catchUpRequested{false};
HANDLE caughtUpEvent = nullptr;
CRITICAL_SECTION catchUpLock;
constexpr DWORD catchUpLimitMs = 100;

void answerCatchUp(HANDLE pipe) {
    if (!catchUpRequested) return;
    DWORD available = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) return; // read at once next
    catchUpRequested = false;
    SetEvent(caughtUpEvent);
}

void waitForCaptureReader() {
    if (!readerRunning) return;
    ScopedCriticalSection held(catchUpLock);
    if (!readerRunning) return;
    ResetEvent(caughtUpEvent);
    catchUpRequested = true;
    // Only this OVERLAPPED's read is cancelled, even were the handle closed and its value reused.
    CancelIoEx(capturePipe, &readerOverlapped);
    WaitForSingleObject(caughtUpEvent, catchUpLimitMs);
    catchUpRequested = false;
}

bool nothingCaptured() {
    ScopedCriticalSection held(captureLock);
    return captureBuffer.length == 0;
}

// What was captured, taken out of the buffer; none when nothing was.
HeapText takeCapturedText() {
    ScopedCriticalSection held(captureLock);
    HeapText text(captureBuffer.length ? copyText(captureBuffer.text()) : nullptr);
    clearCapturedText(captureBuffer);
    return text;
}

// Each read and each write that waits for one is a round trip to the system (under Wine, to the
// wineserver): the pipe holds this much before a writer waits, and the reader takes as much at once.
constexpr DWORD pipeBufferSize = 64 * 1024;

DWORD WINAPI pipeReader(void* parameter) {
    HANDLE pipe = parameter;
    LineAssembler lines;
    static char chunk[pipeBufferSize]; // one reader thread
    OVERLAPPED& overlapped = readerOverlapped;
    auto store = [](const char* text, std::size_t length) { appendCapturedText(text, length); };
    for (;;) {
        DWORD read = 0;
        // An overlapped read, because a plain one on this handle is not ended by closing it. ReadFile
        // resets the event itself.
        BOOL ok = ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            // A request made before this read began could not cancel it.
            if (catchUpRequested) CancelIoEx(pipe, &overlapped);
            ok = GetOverlappedResult(pipe, &overlapped, &read, TRUE);
        } else if (ok) {
            ok = GetOverlappedResult(pipe, &overlapped, &read, FALSE);
        }
        if (!ok) {
            const DWORD error = GetLastError();
            if (error == ERROR_OPERATION_ABORTED && !captureStopping) { // a JVM message waiting to come next
                answerCatchUp(pipe);
                continue;
            }
            // The writer closing its end, or our own stop, is the end of the output, not a failure.
            const bool ended = captureStopping || error == ERROR_BROKEN_PIPE || error == ERROR_OPERATION_ABORTED ||
                               error == ERROR_INVALID_HANDLE;
            if (!ended && nothingCaptured()) {
                SetLastError(error);
                reportErrorWithReason(internalError::capturePipeRead);
            }
            break;
        }
        if (read == 0) break;
        assembleLinesFrom(lines, chunk, read, store);
        answerCatchUp(pipe);
    }
    readerRunning = false;
    SetEvent(caughtUpEvent);
    return 0;
}

} // namespace

void initializeCaptureLock() { InitializeCriticalSection(&captureLock); }

void appendCapturedText(const char* text, std::size_t length) {
    ScopedCriticalSection held(captureLock);
    appendCapturedText(captureBuffer, text, length);
    // A console program's stderr is where java.exe would print HotSpot's own words.
    const bool toStderr =
        runFlags.runningAsService ||
        (launchState.outputMode == OutputMode::Console && outputModes.stderrMode() == StreamMode::untouched);
    if (toStderr) std::fwrite(text, 1, length, stderr);
}

jint JNICALL jvmVfprintfHook(FILE* stream, const char* format, va_list arguments) {
    if (jvmTextTargetOf(stream) == JvmTextTarget::stream) return printToJvmStream(stream, format, arguments);
    char text[4096] = {};
    const int written = _vsnprintf(text, sizeof text - 1, format, arguments);
    char expanded[8192];
    const std::size_t length = expandLineFeeds(text, std::strlen(text), expanded);
    waitForCaptureReader();
    appendCapturedText(expanded, length);
    return written;
}

namespace host {

// The name cannot be guessed, so no process can have made it before this one; and where one has
// all the same, FILE_FLAG_FIRST_PIPE_INSTANCE fails the creation instead of joining its pipe. The
// one instance, for this account only, is the JVM's: it opens the name once, as a writer.
bool openCapturePipe() {
    unsigned char random[16];
    // RtlGenRandom (advapi32, which every system loads) rather than BCryptGenRandom: bcrypt.dll
    // would be one more import looked for in the launcher's folder first.
    if (!RtlGenRandom(random, sizeof random)) return false;
    static const char digits[] = "0123456789abcdef";
    const unsigned long processId = GetCurrentProcessId();
    char* end = pipeName + wsprintfA(pipeName, "\\\\.\\pipe\\korvane-%lu-", processId);
    for (unsigned char byte : random) {
        *end++ = digits[byte >> 4];
        *end++ = digits[byte & 15];
    }
    *end = '\0';
    OwnAccountSecurity security;
    if (!security.attributes()) return false;
    capturePipe = CreateNamedPipeA(pipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   pipeBufferSize, pipeBufferSize, 0, security.attributes());
    return capturePipe != INVALID_HANDLE_VALUE;
}

bool captureClientIsThisProcess() {
    ULONG client = 0;
    return GetNamedPipeClientProcessId(capturePipe, &client) && client == GetCurrentProcessId();
}

const char* capturePipeName() { return pipeName; }

void closeCapturePipe() { FileHandle closed(std::exchange(capturePipe, INVALID_HANDLE_VALUE)); }

bool startCaptureReader() {
    readerOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    caughtUpEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!readerOverlapped.hEvent || !caughtUpEvent) return false;
    InitializeCriticalSection(&catchUpLock);
    readerRunning = true;
    captureReaderThread = CreateThread(nullptr, 0, pipeReader, capturePipe, 0, nullptr);
    if (!captureReaderThread) readerRunning = false;
    return captureReaderThread != nullptr;
}

} // namespace host

void stopCapture() {
    if (capturePipe == INVALID_HANDLE_VALUE) return;
    // Let the reader take what the application wrote last (an exception's stack trace, say)
    // before its read is ended.
    for (int i = 0; i < 50; ++i) {
        DWORD available = 0;
        if (!PeekNamedPipe(capturePipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
        Sleep(10);
    }
    captureStopping = true;
    CancelIoEx(capturePipe, nullptr);
    host::closeCapturePipe();
    if (captureReaderThread) WaitForSingleObject(captureReaderThread, INFINITE);
}

void reportWithCapturedOutput(const char* format, const char* argument) {
    char message[8192];
    formatMessage(format, argument, message, sizeof message);
    if (outputModes.stdoutMode() == StreamMode::untouched && outputModes.stderrMode() == StreamMode::untouched) {
        reportError("%s", message);
        return;
    }
    stopCapture();
    if (const HeapText details = takeCapturedText()) {
        reportErrorWithDetails(details.get(), "%s", message);
    } else {
        reportError("%s", message);
    }
}

} // namespace korvane
