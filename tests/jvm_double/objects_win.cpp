#include "jvm_double_win.h"

#include <psapi.h>

#include <cstdarg>

namespace korvane::jvmdouble {

namespace {

SRWLOCK printLock = SRWLOCK_INIT;

HANDLE streamHandle(const Obj* stream) {
    while (stream && stream->kind == Kind::PrintStream) stream = stream->target;
    return stream ? stream->handle : INVALID_HANDLE_VALUE;
}

} // namespace

thread_local ThreadState* currentThread = nullptr;

Vm theVm;
VmState state = VmState::None;
SRWLOCK vmLock = SRWLOCK_INIT;
CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;

jobject newRef(Obj* obj) {
    if (!obj) return nullptr;
    return reinterpret_cast<jobject>(new Ref{obj, GetCurrentThreadId(), false});
}

Obj* deref(jobject o, const char* fn) {
    if (!o) return nullptr;
    auto r = reinterpret_cast<Ref*>(o);
    if (r->deleted) fault(std::string(fn) + " given a deleted local reference");
    else if (r->thread != GetCurrentThreadId()) fault(std::string(fn) + " given a local reference of another thread");
    return r->obj;
}

std::string dotted(std::string name) {
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

std::string describe(const Obj* t) {
    return t->hasText ? t->type + ": " + utf8(t->text) : t->type;
}

void throwNew(ThreadState* ts, const std::string& type, const std::wstring* message) {
    auto t = new Obj(Kind::Throwable);
    t->type = type;
    if (message) {
        t->text = *message;
        t->hasText = true;
    }
    ts->pending = t;
    logLine("throw " + describe(t));
}

void throwNew(ThreadState* ts, const std::string& type, const std::string& message) {
    std::wstring w = widen(CP_UTF8, message);
    throwNew(ts, type, &w);
}

void javaPrint(Obj* stream, const std::wstring& text) {
    std::string bytes = utf8(text);
    AcquireSRWLockExclusive(&printLock);
    writeHandle(streamHandle(stream), bytes);
    ReleaseSRWLockExclusive(&printLock);
}

Obj* systemStream(bool err) {
    Lock lock;
    return err ? theVm.err : theVm.out;
}

void println(bool err, const std::wstring& text) { javaPrint(systemStream(err), text + L"\r\n"); }

void jvmPrint(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    logLine("vfprintf " + quoted(buf));
    va_start(ap, format);
    if (theVm.vfprintfHook) {
        theVm.vfprintfHook(stderr, format, ap);
    } else {
        vfprintf(stderr, format, ap);
        fflush(stderr);
    }
    va_end(ap);
}

void logWorkingSet() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        logLine("working-set-peak " + std::to_string(pmc.PeakWorkingSetSize));
    else
        logLine("working-set-peak unknown (error " + std::to_string(GetLastError()) + ")");
}

} // namespace korvane::jvmdouble
