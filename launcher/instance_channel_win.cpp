#include "launcher/instance_channel_win.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/invocation.h"
#include "launcher/forwarded_start.h"
#include "winbase/launch_state.h"
#include "winbase/own_account_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

constexpr DWORD reachLimitMs = 10000;
// How long the running instance waits for one start's bytes, and for its reader to take the answer.
constexpr DWORD exchangeLimitMs = 5000;
constexpr std::size_t messageLimit = forwardedStartHeaderSize + forwardedStartBodyLimit;

// Used by the listener only; closed by it, or by the end of the launch when that runs on the
// listener's own thread (inside the application's method, which does not use the pipe).
std::atomic<HANDLE> channelPipe{INVALID_HANDLE_VALUE};
HANDLE stopEvent = nullptr;
HANDLE listenerThread = nullptr; // for the process
DWORD listenerThreadId = 0;
// How long the end of a launch waits for the listener to let go of the channel, so that a restarted
// launch can make it again; only a listener inside the application's method takes longer.
constexpr DWORD listenerEndLimitMs = 2000;

void closeChannelPipe() { FileHandle closed(channelPipe.exchange(INVALID_HANDLE_VALUE)); }
std::atomic<bool> channelClosing{false};
// While set, the listener is in the application's method or bringing its window forward, and
// does not touch the pipe until it has seen channelClosing.
std::atomic<bool> listenerServing{false};

bool channelName(char (&name)[256]) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return false;
    return instanceChannelName(settings.mainClass, session, name, sizeof name);
}

// Whether the process runs as this process's account: the DACL keeps other accounts out of the
// running instance's pipe, but another account could have made a pipe of the name first (and Wine
// ignores FILE_FLAG_FIRST_PIPE_INSTANCE), so each end checks who the other is.
bool processIsOwnAccount(ULONG process) {
    KernelHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    KernelHandle token;
    if (!handle || !OpenProcessToken(handle.get(), TOKEN_QUERY, token.out())) return false;
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } owner;
    DWORD size = 0;
    PSID own = processUser();
    return own && GetTokenInformation(token.get(), TokenUser, &owner, sizeof owner, &size) &&
           EqualSid(owner.user.User.Sid, own);
}

// One overlapped read or write of exactly length bytes, given up at the deadline or on the stop
// event (when there is one). A plain call could not be ended by either.
bool transfer(HANDLE pipe, bool write, void* data, DWORD length, ULONGLONG deadline) {
    KernelHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) return false;
    auto* at = static_cast<unsigned char*>(data);
    while (length > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done.get();
        DWORD moved = 0;
        BOOL ok = write ? WriteFile(pipe, at, length, nullptr, &overlapped)
                        : ReadFile(pipe, at, length, nullptr, &overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            const ULONGLONG now = GetTickCount64();
            const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            const HANDLE events[] = {done.get(), stopEvent};
            const DWORD count = stopEvent ? 2 : 1;
            if (WaitForMultipleObjects(count, events, FALSE, wait) != WAIT_OBJECT_0) CancelIoEx(pipe, &overlapped);
            ok = GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        } else if (ok) {
            ok = GetOverlappedResult(pipe, &overlapped, &moved, FALSE);
        }
        if (!ok || moved == 0) return false;
        at += moved;
        length -= moved;
    }
    return true;
}

// The texts of a start the running instance took, in UTF-16 for the JVM: the folder first.
struct WideTexts {
    HeapPointer<jchar> units;
    HeapPointer<const jchar*> texts;
    HeapPointer<jsize> lengths;
    jsize count = 0;
};

bool widen(ForwardedStart start, std::size_t byteCount, WideTexts* out) {
    const jsize count = static_cast<jsize>(start.count) + 1;
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    out->units.reset(static_cast<jchar*>(std::malloc((byteCount + 1) * sizeof(jchar))));
    out->texts.reset(static_cast<const jchar**>(std::malloc(sizeof(jchar*) * static_cast<std::size_t>(count))));
    out->lengths.reset(static_cast<jsize*>(std::malloc(sizeof(jsize) * static_cast<std::size_t>(count))));
    if (!out->units || !out->texts || !out->lengths) return false;
    jchar* next = out->units.get();
    for (jsize i = 0; i < count; ++i) {
        const ForwardedText text = i == 0 ? start.folder : takeForwardedArgument(&start);
        int units = 0;
        if (text.length > 0) {
            units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.text, static_cast<int>(text.length),
                                        reinterpret_cast<wchar_t*>(next), static_cast<int>(text.length));
            if (units <= 0) return false;
        }
        out->texts.get()[i] = next;
        out->lengths.get()[i] = units;
        next += units;
    }
    out->count = count;
    return true;
}

// Reads one start from the connected pipe and answers it; true with its texts when it was taken.
bool takeStart(HANDLE pipe, WideTexts* texts) {
    const ULONGLONG deadline = GetTickCount64() + exchangeLimitMs;
    unsigned char header[forwardedStartHeaderSize];
    if (!transfer(pipe, false, header, sizeof header, deadline)) return false;
    const std::size_t length = forwardedStartBodyLength(header, sizeof header);
    HeapPointer<unsigned char> body(static_cast<unsigned char*>(std::malloc(length + 1)));
    ForwardedStart start;
    const bool taken = length > 0 && body && transfer(pipe, false, body.get(), static_cast<DWORD>(length), deadline) &&
                       readForwardedStart(body.get(), length, &start) && widen(start, length, texts);
    unsigned char answer = taken ? forwardedStartAccepted : forwardedStartRefused;
    if (!transfer(pipe, true, &answer, 1, deadline)) return false;
    // Disconnecting throws away what the reader has not read yet: wait until it closes its end.
    unsigned char none;
    transfer(pipe, false, &none, 1, deadline);
    return taken;
}

BOOL CALLBACK findOwnWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window; // the first in Z order: the one the user saw last
    return FALSE;
}

void comeForward() {
    HWND window = nullptr;
    EnumWindows(findOwnWindow, reinterpret_cast<LPARAM>(&window));
    if (!window) {
        trace("instance", "no visible window to bring forward");
        return;
    }
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    const bool front = SetForegroundWindow(window);
    trace("instance", "window brought forward%s", front ? "" : " (refused by the system)");
}

DWORD WINAPI listen(void*) {
    const HANDLE pipe = channelPipe.load();
    KernelHandle connected(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    while (connected && !channelClosing) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected.get();
        BOOL ok = ConnectNamedPipe(pipe, &overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            const HANDLE events[] = {connected.get(), stopEvent};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(pipe, &overlapped);
            DWORD ignored = 0;
            ok = GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        } else if (!ok && GetLastError() == ERROR_PIPE_CONNECTED) {
            ok = TRUE;
        }
        if (!ok || channelClosing) break;
        ULONG client = 0;
        if (!GetNamedPipeClientProcessId(pipe, &client) || !processIsOwnAccount(client)) {
            trace("instance", "a client of another account was refused");
            DisconnectNamedPipe(pipe);
            continue;
        }
        WideTexts texts;
        const bool taken = takeStart(pipe, &texts);
        DisconnectNamedPipe(pipe);
        if (!taken) {
            trace("instance", "a forwarded start could not be read");
            continue;
        }
        trace("instance", "a forwarded start with %d arguments", static_cast<int>(texts.count - 1));
        listenerServing = true;
        if (*settings.instanceMethod && !channelClosing) {
            callInstanceMethod(settings.instanceMethod, texts.texts.get(), texts.lengths.get(), texts.count);
        }
        comeForward();
        listenerServing = false;
    }
    closeChannelPipe();
    return 0;
}

// Wide text as UTF-8 on the C heap; null when it cannot be converted.
char* narrowed(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    char* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (out && WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) != size) {
        std::free(out);
        return nullptr;
    }
    return out;
}

// The message of this start: its folder, and its arguments as the system splits its command line
// in UTF-16 (the launcher's own words are ANSI). Its length; 0 when it cannot be made.
std::size_t thisStart(HeapPointer<unsigned char>* message) {
    int count = 0;
    LocalMemory words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words || count < 1) return 0;
    wchar_t** wide = static_cast<wchar_t**>(words.get());
    const int argumentCount = count - 1;
    HeapPointer<char*> arguments(static_cast<char**>(std::calloc(static_cast<std::size_t>(count), sizeof(char*))));
    HeapPointer<char> folder(narrowed(launchState.startupFolderWide));
    message->reset(static_cast<unsigned char*>(std::malloc(messageLimit)));
    bool ready = arguments && folder && *message;
    for (int i = 0; ready && i < argumentCount; ++i) {
        arguments.get()[i] = narrowed(wide[i + 1]);
        ready = arguments.get()[i] != nullptr;
    }
    const std::size_t length =
        ready ? encodeForwardedStart(folder.get(), arguments.get(), static_cast<std::uint32_t>(argumentCount),
                                     message->get(), messageLimit)
              : 0;
    for (int i = 0; arguments && i < argumentCount; ++i) std::free(arguments.get()[i]);
    return length;
}

} // namespace

bool openInstanceChannel() {
    char name[256];
    OwnAccountSecurity security;
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent || !channelName(name) || !security.attributes()) {
        trace("instance", "no channel for second starts: %lu", GetLastError());
        return false;
    }
    // FILE_FLAG_FIRST_PIPE_INSTANCE: a pipe of this name that another process made first makes
    // this fail, instead of joining it.
    channelPipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   4096, 64 * 1024, 0, security.attributes());
    if (channelPipe == INVALID_HANDLE_VALUE) {
        trace("instance", "no channel for second starts: %s could not be made (%lu)", name, GetLastError());
        return false;
    }
    traceValue("instance", "channel for second starts", name);
    return true;
}

void startInstanceListener() {
    if (channelPipe == INVALID_HANDLE_VALUE || channelClosing) return;
    listenerThread = CreateThread(nullptr, 0, listen, nullptr, 0, &listenerThreadId);
    if (!listenerThread) {
        trace("instance", "no listener thread: %lu", GetLastError());
        closeChannelPipe();
    }
}

void closeInstanceChannel() {
    channelClosing = true;
    if (stopEvent) SetEvent(stopEvent);
    if (!listenerThread) return;
    // Inside the application's method the listener may be what ends the launch (System.exit, whose
    // exit hook HotSpot runs on another thread while this one waits): the pipe is closed for it,
    // so that a restarted launch can make the channel again.
    if (!listenerServing) WaitForSingleObject(listenerThread, listenerEndLimitMs);
    if (listenerServing) closeChannelPipe();
}

bool forwardToRunningInstance() {
    char name[256];
    if (!channelName(name)) return false;
    const ULONGLONG deadline = GetTickCount64() + reachLimitMs;
    FileHandle pipe;
    for (;;) {
        // Identification only: the server learns who we are, but cannot act as us.
        pipe.reset(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe) break;
        const DWORD error = GetLastError();
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            trace("instance", "the running instance could not be reached: %lu", error);
            return false;
        }
        // Busy: another start is being served. Missing: the running instance has not made its
        // channel yet, or never will (an older build); nothing to wait on but the time.
        if (error == ERROR_PIPE_BUSY) {
            WaitNamedPipeA(name, static_cast<DWORD>(deadline - now));
        } else {
            Sleep(50);
        }
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !processIsOwnAccount(server)) {
        trace("instance", "the channel's server is not of this account");
        return false;
    }
    AllowSetForegroundWindow(server);
    HeapPointer<unsigned char> message;
    const std::size_t length = thisStart(&message);
    if (length == 0) {
        trace("instance", "this start's arguments cannot be handed over");
        return false;
    }
    unsigned char answer = 0;
    const bool handed = transfer(pipe.get(), true, message.get(), static_cast<DWORD>(length), deadline) &&
                        transfer(pipe.get(), false, &answer, 1, deadline) && answer == forwardedStartAccepted;
    trace("instance", handed ? "handed to process %lu" : "process %lu did not take this start", server);
    return handed;
}

} // namespace korvane
