// A test double of a Java runtime's jvm.dll: the JNI Invocation API and the part of the JNI function
// table a launcher uses, with HotSpot's behaviour where a launcher depends on it. The "application"
// is a scenario file; everything the double sees goes to a log file for the test to read.
//
// Options (besides vfprintf/exit/abort hooks, -D and the usual -X/-XX options):
//   -Dkorvane.double.log=FILE       append the log here (one line per event, written at once)
//   -Dkorvane.double.scenario=FILE  the actions main runs (UTF-8 text); none: main just returns
//   -Dkorvane.double.main=a/b/Name  the main class's name (default com/example/Main)
//
// Scenario: one action per line; blank lines and lines starting with # are skipped. TEXT is the rest
// of the line after one blank. Prints are println: UTF-8 with "\r\n", as Java writes on Windows.
//   out TEXT / err TEXT          System.out / System.err println
//   out-repeat N LEN             N lines of LEN characters: the line number in six digits, then dots
//   err-repeat N LEN             the same on System.err
//   jvm-message TEXT             TEXT and "\n" through the vfprintf hook
//   print-property KEY           println "KEY=value" (or "KEY=null") on System.out
//   throw TEXT                   main returns with a pending java.lang.RuntimeException(TEXT)
//   exit N                       System.exit(N)
//   abort                        the abort hook, then abort()
//   sleep MS
//   thread MS [TEXT]             a non-daemon thread that lives MS ms, then println TEXT on System.out
//   wait-main [ARG ...]          wait for another call of main with exactly these arguments
//                                (blank-separated); that call returns at once, this one goes on
//   window MS TITLE              a visible top-level window on a non-daemon thread, closed after MS ms
//   working-set                  log the peak working set
//
// Log lines:
//   JNI_CreateJavaVM version=0x00010002 ignoreUnrecognized=false options=N
//   option "TEXT" extraInfo=yes|no          each option, in order
//   option-ignored "TEXT"                   unrecognized, with ignoreUnrecognized true
//   working-set-peak BYTES                  at creation and for the working-set action
//   created | create-failed CODE
//   vfprintf "TEXT"                         each message the double prints through the hook
//   jni FUNCTION ARGS...                    each call of an implemented JNI function, by its own
//                                           name (the C++ wrappers of jni.h call NewObjectV etc.)
//   throw CLASS[: MESSAGE]                  each exception the double raises
//   property KEY=VALUE                      System.setProperty
//   main thread="NAME" args=["A", "B"]      each call of main; strings quoted, C-style escapes
//   main matched wait-main | main returned | waiting for main [ARGS]
//   action LINE                             each scenario action as it starts
//   thread-start "NAME" MS | thread-end "NAME" | window shown "TITLE" | window closed "TITLE"
//   window failed ERROR
//   attach thread="NAME" version=0x... daemon=yes|no | detach thread="NAME"
//   GetEnv version=0x... result=CODE
//   System.exit N | shutdown | exit-hook N | ExitProcess N | abort | abort-hook
//   DestroyJavaVM | DestroyJavaVM done
//   FAULT: WHAT                             a launcher mistake, just before the line of the call
//                                           that made it; also printed on stderr
// A call of a JNI function the double does not implement logs "FAULT: unsupported JNI function I"
// (I counts the table's slots from reserved0 = 0) and ends the process with exit code 70.
#define _JNI_IMPLEMENTATION_
#include <jni.h>

#include <windows.h>
#include <psapi.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT faultExitCode = 70;

// ---- text ----

std::wstring widen(UINT codePage, const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string toModifiedUtf8(const std::wstring& w) {
    std::string s;
    for (wchar_t wc : w) {
        auto c = static_cast<unsigned>(wc);
        if (c != 0 && c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {  // NUL too: JNI strings carry it as C0 80
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {  // surrogates one by one, as modified UTF-8 demands
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += ch;
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            q += buf;
        } else {
            q += ch;
        }
    }
    return q + "\"";
}

std::string hexVersion(jint v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(v));
    return buf;
}

// ---- log ----

HANDLE logFile = INVALID_HANDLE_VALUE;
SRWLOCK logLock = SRWLOCK_INIT;

void logLine(const std::string& line) {
    if (logFile == INVALID_HANDLE_VALUE) return;
    std::string s = line + "\n";
    AcquireSRWLockExclusive(&logLock);
    DWORD written;
    WriteFile(logFile, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
    ReleaseSRWLockExclusive(&logLock);
}

void writeHandle(HANDLE h, const std::string& s) {
    DWORD written;
    if (h && h != INVALID_HANDLE_VALUE) WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

void fault(const std::string& what) {
    logLine("FAULT: " + what);
    writeHandle(GetStdHandle(STD_ERROR_HANDLE), "jvm double: FAULT: " + what + "\n");
}

[[noreturn]] void fatalFault(const std::string& what) {
    fault(what);
    TerminateProcess(GetCurrentProcess(), faultExitCode);
    ExitProcess(faultExitCode);
}

std::wstring fromModifiedUtf8(const char* s) {
    std::wstring w;
    auto p = reinterpret_cast<const unsigned char*>(s);
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (*p) {
        unsigned c = *p++;
        if (c < 0x80) {
            w += static_cast<wchar_t>(c);
        } else if ((c & 0xE0) == 0xC0 && cont(p[0])) {
            w += static_cast<wchar_t>(((c & 0x1F) << 6) | (p[0] & 0x3F));
            p += 1;
        } else if ((c & 0xF0) == 0xE0 && cont(p[0]) && cont(p[1])) {
            w += static_cast<wchar_t>(((c & 0x0F) << 12) | ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            // A 4-byte sequence is standard UTF-8, which JNI does not take: a supplementary
            // character must come as two 3-byte surrogates.
            fault("NewStringUTF given bytes that are not modified UTF-8");
            w += L'\xFFFD';
            while (cont(*p)) ++p;
        }
    }
    return w;
}

// ---- Java objects ----

enum class Op { None, SetOut, SetErr, SetProperty, Exit, FileOutputStreamInit, PrintStreamInit, Main };

struct Klass;
struct Method {
    const Klass* owner;
    std::string name, sig;
    bool isStatic;
    Op op;
};

enum class Kind { Class, String, Array, FileStream, PrintStream, Throwable };
struct Obj {
    explicit Obj(Kind k) : kind(k) {}
    Kind kind;
    const Klass* klass = nullptr;  // a Class: the class it stands for; an Array: the element class
    std::wstring text;             // a String; a Throwable's message
    bool hasText = false;
    std::vector<Obj*> items;
    HANDLE handle = INVALID_HANDLE_VALUE;
    Obj* target = nullptr;  // the OutputStream a PrintStream wraps
    std::string type;       // a Throwable's class, dotted
};

struct Klass {
    std::string name;
    std::deque<Method> methods;
    Obj* object = nullptr;
};

// A local reference. Never freed, so a stale one stays recognisable.
struct Ref {
    Obj* obj;
    DWORD thread;
    bool deleted;
};

struct ThreadState {
    JNIEnv env;  // first: a JNIEnv* is a ThreadState*
    DWORD id = 0;
    std::string name;
    bool daemon = false;
    bool attached = true;
    Obj* pending = nullptr;
};

thread_local ThreadState* currentThread = nullptr;

using VfprintfHook = jint(JNICALL*)(FILE*, const char*, va_list);
using ExitHook = void(JNICALL*)(jint);
using AbortHook = void(JNICALL*)();

enum class VmState { None, Running, Destroyed };

struct Vm {
    JavaVM vm{};
    VfprintfHook vfprintfHook = nullptr;
    ExitHook exitHook = nullptr;
    AbortHook abortHook = nullptr;
    std::deque<Klass> klasses;
    std::map<std::wstring, std::wstring> properties;
    std::vector<std::string> scenario;
    Obj* out = nullptr;
    Obj* err = nullptr;
    int nonDaemon = 0;
    int nextThreadNumber = 0;
    bool waitingMain = false;
    std::vector<std::wstring> waitArgs;
};

Vm theVm;
VmState state = VmState::None;
SRWLOCK vmLock = SRWLOCK_INIT;  // guards theVm's mutable parts and the thread states
CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
SRWLOCK printLock = SRWLOCK_INIT;
std::set<const char*> utfChars;

struct Lock {
    Lock() { AcquireSRWLockExclusive(&vmLock); }
    ~Lock() { ReleaseSRWLockExclusive(&vmLock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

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

HANDLE streamHandle(const Obj* stream) {
    while (stream && stream->kind == Kind::PrintStream) stream = stream->target;
    return stream ? stream->handle : INVALID_HANDLE_VALUE;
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

// ---- threads ----

ThreadState* newThreadState(const std::string& name, bool daemon) {
    auto ts = new ThreadState;
    ts->env.functions = nullptr;  // set by the caller, which knows the table
    ts->name = name;
    ts->daemon = daemon;
    Lock lock;
    if (!daemon) ++theVm.nonDaemon;
    return ts;
}

void endThread(ThreadState* ts) {
    Lock lock;
    ts->attached = false;
    if (!ts->daemon) --theVm.nonDaemon;
    WakeAllConditionVariable(&changed);
}

std::string nextThreadName() {
    Lock lock;
    return "Thread-" + std::to_string(theVm.nextThreadNumber++);
}

const JNINativeInterface_& nativeInterface();

ThreadState* attachHere(const std::string& name, bool daemon) {
    ThreadState* ts = newThreadState(name, daemon);
    ts->env.functions = &nativeInterface();
    ts->id = GetCurrentThreadId();
    currentThread = ts;
    return ts;
}

struct ThreadJob {
    ThreadState* ts;
    DWORD ms;
    std::wstring text;
    bool window;
};

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void showWindow(const ThreadJob& job) {
    static const wchar_t windowClass[] = L"KorvaneJvmDoubleWindow";
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = windowClass;
    RegisterClassW(&wc);  // fails harmlessly when a second window registers it again
    HWND hwnd = CreateWindowExW(0, windowClass, job.text.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, 400, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) {
        logLine("window failed " + std::to_string(GetLastError()));
        return;
    }
    logLine("window shown " + quoted(utf8(job.text)));
    SetTimer(hwnd, 1, job.ms, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    logLine("window closed " + quoted(utf8(job.text)));
}

DWORD WINAPI javaThread(void* param) {
    auto job = static_cast<ThreadJob*>(param);
    currentThread = job->ts;
    job->ts->id = GetCurrentThreadId();
    logLine("thread-start " + quoted(job->ts->name) + " " + std::to_string(job->ms));
    if (job->window) {
        showWindow(*job);
    } else {
        Sleep(job->ms);
        if (!job->text.empty()) println(false, job->text);
    }
    logLine("thread-end " + quoted(job->ts->name));
    endThread(job->ts);
    delete job;
    return 0;
}

void startJavaThread(DWORD ms, const std::wstring& text, bool window) {
    // Counted before it starts, so DestroyJavaVM cannot miss it.
    auto job = new ThreadJob{newThreadState(nextThreadName(), false), ms, text, window};
    job->ts->env.functions = &nativeInterface();
    HANDLE h = CreateThread(nullptr, 0, javaThread, job, 0, nullptr);
    if (h) {
        CloseHandle(h);
    } else {
        fault("CreateThread failed: " + std::to_string(GetLastError()));
        endThread(job->ts);
    }
}

// ---- System ----

[[noreturn]] void systemExit(jint code) {
    logLine("System.exit " + std::to_string(code));
    logLine("shutdown");
    if (theVm.exitHook) {
        logLine("exit-hook " + std::to_string(code));
        theVm.exitHook(code);
    }
    logLine("ExitProcess " + std::to_string(code));
    ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void vmAbort() {
    logLine("abort");
    if (theVm.abortHook) {
        logLine("abort-hook");
        theVm.abortHook();
    }
    std::abort();
}

// ---- the application ----

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return words;
}

DWORD number(const std::string& s) { return static_cast<DWORD>(strtoul(s.c_str(), nullptr, 10)); }

// Returns false when main ends with a pending exception.
bool runAction(ThreadState* ts, const std::string& line) {
    size_t blank = line.find(' ');
    std::string action = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    std::vector<std::string> words = split(rest);
    auto arg = [&](size_t i) { return i < words.size() ? number(words[i]) : 0; };
    if (action == "out" || action == "err") {
        println(action == "err", widen(CP_UTF8, rest));
    } else if (action == "out-repeat" || action == "err-repeat") {
        for (DWORD i = 0; i < arg(0); ++i) {
            char digits[16];
            snprintf(digits, sizeof digits, "%06lu", static_cast<unsigned long>(i));
            std::string text = digits;
            text.resize(arg(1), '.');
            println(action == "err-repeat", widen(CP_UTF8, text));
        }
    } else if (action == "jvm-message") {
        jvmPrint("%s\n", rest.c_str());
    } else if (action == "print-property") {
        std::wstring key = widen(CP_UTF8, rest), value = L"null";
        {
            Lock lock;
            auto it = theVm.properties.find(key);
            if (it != theVm.properties.end()) value = it->second;
        }
        println(false, key + L"=" + value);
    } else if (action == "throw") {
        throwNew(ts, "java.lang.RuntimeException", rest);
        return false;
    } else if (action == "exit") {
        systemExit(static_cast<jint>(strtol(rest.c_str(), nullptr, 10)));
    } else if (action == "abort") {
        vmAbort();
    } else if (action == "sleep") {
        Sleep(arg(0));
    } else if (action == "thread") {
        size_t textAt = rest.find(' ');
        startJavaThread(arg(0), textAt == std::string::npos ? L"" : widen(CP_UTF8, rest.substr(textAt + 1)), false);
    } else if (action == "window") {
        size_t titleAt = rest.find(' ');
        startJavaThread(arg(0), titleAt == std::string::npos ? L"" : widen(CP_UTF8, rest.substr(titleAt + 1)), true);
    } else if (action == "wait-main") {
        Lock lock;
        theVm.waitArgs.clear();
        for (const auto& w : words) theVm.waitArgs.push_back(widen(CP_UTF8, w));
        theVm.waitingMain = true;
        logLine("waiting for main [" + rest + "]");
        while (theVm.waitingMain) SleepConditionVariableSRW(&changed, &vmLock, INFINITE, 0);
    } else if (action == "working-set") {
        logWorkingSet();
    } else {
        fault("scenario: unknown action " + quoted(line));
    }
    return true;
}

void runMain(ThreadState* ts, Obj* args) {
    std::vector<std::wstring> values;
    std::string shown;
    if (args && args->kind == Kind::Array) {
        for (Obj* item : args->items) {
            values.push_back(item && item->kind == Kind::String ? item->text : L"");
            shown += (shown.empty() ? "" : ", ") + (item ? quoted(utf8(item->text)) : std::string("null"));
        }
    }
    logLine("main thread=" + quoted(ts->name) + " args=[" + shown + "]");
    {
        Lock lock;
        if (theVm.waitingMain && values == theVm.waitArgs) {
            theVm.waitingMain = false;
            WakeAllConditionVariable(&changed);
            logLine("main matched wait-main");
            return;
        }
    }
    for (const std::string& line : theVm.scenario) {
        logLine("action " + line);
        if (!runAction(ts, line)) return;
    }
    logLine("main returned");
}

// ---- the JNI function table ----

ThreadState* enter(JNIEnv* env, const char* fn, bool exceptionSafe = false) {
    auto ts = reinterpret_cast<ThreadState*>(env);
    if (!ts->attached) fault(std::string(fn) + " called on the JNIEnv of a detached thread");
    else if (ts->id != GetCurrentThreadId()) fault(std::string(fn) + " called with the JNIEnv of another thread");
    if (!exceptionSafe && ts->pending) fault(std::string(fn) + " called with a pending exception");
    return ts;
}

const Klass* findKlass(const std::string& name) {
    for (const Klass& k : theVm.klasses)
        if (k.name == name) return &k;
    return nullptr;
}

const Method* methodOf(jmethodID mid, const char* fn) {
    for (const Klass& k : theVm.klasses)
        for (const Method& m : k.methods)
            if (reinterpret_cast<jmethodID>(const_cast<Method*>(&m)) == mid) return &m;
    fatalFault(std::string(fn) + " given a jmethodID the double never returned");
}

const Klass* classOf(jclass cls, const char* fn) {
    Obj* c = deref(cls, fn);
    if (!c || c->kind != Kind::Class) fatalFault(std::string(fn) + " given something that is not a class");
    return c->klass;
}

std::string callText(const char* fn, const Klass* k, const Method* m) {
    return std::string("jni ") + fn + " " + k->name + " " + m->name + " " + m->sig;
}

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    ThreadState* ts = enter(env, "FindClass");
    logLine(std::string("jni FindClass ") + (name ? name : "NULL"));
    if (!name) fatalFault("FindClass given NULL");
    const Klass* k = findKlass(name);
    if (!k) {
        throwNew(ts, "java.lang.NoClassDefFoundError", name);
        return nullptr;
    }
    return static_cast<jclass>(newRef(k->object));
}

jmethodID getMethod(JNIEnv* env, jclass cls, const char* name, const char* sig, bool isStatic, const char* fn) {
    ThreadState* ts = enter(env, fn);
    const Klass* k = classOf(cls, fn);
    logLine(std::string("jni ") + fn + " " + k->name + " " + (name ? name : "NULL") + " " + (sig ? sig : "NULL"));
    if (!name || !sig) fatalFault(std::string(fn) + " given NULL");
    for (const Method& m : k->methods)
        if (m.name == name && m.sig == sig && m.isStatic == isStatic)
            return reinterpret_cast<jmethodID>(const_cast<Method*>(&m));
    throwNew(ts, "java.lang.NoSuchMethodError", name);
    return nullptr;
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return getMethod(env, cls, name, sig, false, "GetMethodID");
}

jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return getMethod(env, cls, name, sig, true, "GetStaticMethodID");
}

jstring newString(std::wstring text) {
    auto s = new Obj(Kind::String);
    s->text = std::move(text);
    s->hasText = true;
    return static_cast<jstring>(newRef(s));
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
    enter(env, "NewStringUTF");
    if (!bytes) {
        logLine("jni NewStringUTF NULL");
        return nullptr;
    }
    std::wstring text = fromModifiedUtf8(bytes);
    logLine("jni NewStringUTF " + quoted(utf8(text)));
    return newString(std::move(text));
}

jstring JNICALL NewString(JNIEnv* env, const jchar* chars, jsize len) {
    enter(env, "NewString");
    std::wstring text(reinterpret_cast<const wchar_t*>(chars), static_cast<size_t>(len));
    logLine("jni NewString " + quoted(utf8(text)));
    return newString(std::move(text));
}

Obj* stringOf(jobject o, const char* fn) {
    Obj* s = deref(o, fn);
    if (s && s->kind != Kind::String) fatalFault(std::string(fn) + " given something that is not a String");
    return s;
}

jsize JNICALL GetStringLength(JNIEnv* env, jstring str) {
    enter(env, "GetStringLength");
    logLine("jni GetStringLength");
    Obj* s = stringOf(str, "GetStringLength");
    if (!s) fatalFault("GetStringLength given NULL");
    return static_cast<jsize>(s->text.size());
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring str, jboolean* isCopy) {
    enter(env, "GetStringUTFChars");
    logLine("jni GetStringUTFChars");
    Obj* s = stringOf(str, "GetStringUTFChars");
    if (!s) fatalFault("GetStringUTFChars given NULL");
    std::string bytes = toModifiedUtf8(s->text);
    auto copy = static_cast<char*>(malloc(bytes.size() + 1));
    memcpy(copy, bytes.c_str(), bytes.size() + 1);
    if (isCopy) *isCopy = JNI_TRUE;
    Lock lock;
    utfChars.insert(copy);
    return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
    enter(env, "ReleaseStringUTFChars", true);
    logLine("jni ReleaseStringUTFChars");
    {
        Lock lock;
        if (!utfChars.erase(chars)) chars = nullptr;
    }
    if (!chars) fatalFault("ReleaseStringUTFChars given a pointer GetStringUTFChars did not return (or returned and was released)");
    free(const_cast<char*>(chars));
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize len, jclass cls, jobject init) {
    ThreadState* ts = enter(env, "NewObjectArray");
    const Klass* k = classOf(cls, "NewObjectArray");
    logLine("jni NewObjectArray " + std::to_string(len) + " " + k->name);
    if (len < 0) {
        throwNew(ts, "java.lang.NegativeArraySizeException", std::to_string(len));
        return nullptr;
    }
    auto a = new Obj(Kind::Array);
    a->klass = k;
    a->items.assign(static_cast<size_t>(len), deref(init, "NewObjectArray"));
    return static_cast<jobjectArray>(newRef(a));
}

Obj* arrayOf(jobject o, const char* fn) {
    Obj* a = deref(o, fn);
    if (!a || a->kind != Kind::Array) fatalFault(std::string(fn) + " given something that is not an array");
    return a;
}

jsize JNICALL GetArrayLength(JNIEnv* env, jarray array) {
    enter(env, "GetArrayLength");
    logLine("jni GetArrayLength");
    return static_cast<jsize>(arrayOf(array, "GetArrayLength")->items.size());
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    ThreadState* ts = enter(env, "SetObjectArrayElement");
    logLine("jni SetObjectArrayElement " + std::to_string(index));
    Obj* a = arrayOf(array, "SetObjectArrayElement");
    Obj* v = deref(value, "SetObjectArrayElement");
    if (index < 0 || static_cast<size_t>(index) >= a->items.size()) {
        throwNew(ts, "java.lang.ArrayIndexOutOfBoundsException",
                  "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(a->items.size()));
        return;
    }
    bool fits = !v || a->klass->name == "java/lang/Object" || (v->kind == Kind::String && a->klass->name == "java/lang/String");
    if (!fits) {
        throwNew(ts, "java.lang.ArrayStoreException", v->kind == Kind::Class ? "java.lang.Class" : "an object of another type");
        return;
    }
    a->items[static_cast<size_t>(index)] = v;
}

std::string errorText(DWORD error) {
    wchar_t* buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = buf ? buf : L"error " + std::to_wstring(error);
    LocalFree(buf);
    // Java drops the trailing period and line break of the system's message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' || text.back() == L' '))
        text.pop_back();
    return utf8(text);
}

// A Java call's arguments: a va_list for the "..." and V functions, a jvalue array for the A ones.
struct Args {
    va_list* list;
    const jvalue* values;
    size_t next = 0;
    jobject object() { return values ? values[next++].l : va_arg(*list, jobject); }
    jint integer() { return values ? values[next++].i : va_arg(*list, jint); }
    bool boolean() { return values ? values[next++].z != 0 : va_arg(*list, int) != 0; }  // promoted to int
};

jobject newFileOutputStream(ThreadState* ts, Args& args, const char* fn) {
    Obj* name = stringOf(args.object(), fn);
    bool append = args.boolean();
    if (!name) {
        throwNew(ts, "java.lang.NullPointerException", nullptr);
        return nullptr;
    }
    // Java opens a named pipe's existing server end instead of creating a file.
    bool pipe = name->text.compare(0, 9, L"\\\\.\\pipe\\") == 0;
    DWORD disposition = pipe ? OPEN_EXISTING : append ? OPEN_ALWAYS : CREATE_ALWAYS;
    HANDLE h = CreateFileW(name->text.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throwNew(ts, "java.io.FileNotFoundException", utf8(name->text) + " (" + errorText(GetLastError()) + ")");
        return nullptr;
    }
    auto f = new Obj(Kind::FileStream);
    f->handle = h;
    return newRef(f);
}

jobject newObject(JNIEnv* env, jclass cls, jmethodID mid, Args args, const char* fn) {
    ThreadState* ts = enter(env, fn);
    const Klass* k = classOf(cls, fn);
    const Method* m = methodOf(mid, fn);
    logLine(callText(fn, k, m));
    if (m->name != "<init>" || m->owner != k) fatalFault(std::string(fn) + " given a method that is not a constructor of " + k->name);
    jobject result = nullptr;
    if (m->op == Op::FileOutputStreamInit) {
        result = newFileOutputStream(ts, args, fn);
    } else if (m->op == Op::PrintStreamInit) {
        Obj* target = deref(args.object(), fn);
        if (!target) {
            throwNew(ts, "java.lang.NullPointerException", "Null output stream");
        } else {
            auto p = new Obj(Kind::PrintStream);
            p->target = target;
            result = newRef(p);
        }
    }
    return result;
}

jobject callStatic(JNIEnv* env, jclass cls, jmethodID mid, Args args, const char* fn) {
    ThreadState* ts = enter(env, fn);
    const Klass* k = classOf(cls, fn);
    const Method* m = methodOf(mid, fn);
    logLine(callText(fn, k, m));
    if (!m->isStatic) fatalFault(std::string(fn) + " given an instance method");
    if (m->owner != k) fault(std::string(fn) + " given a method of " + m->owner->name + " with class " + k->name);
    switch (m->op) {
    case Op::SetOut:
    case Op::SetErr: {
        Obj* stream = deref(args.object(), fn);
        Lock lock;
        (m->op == Op::SetOut ? theVm.out : theVm.err) = stream;
        break;
    }
    case Op::SetProperty: {
        Obj* key = stringOf(args.object(), fn);
        Obj* value = stringOf(args.object(), fn);
        if (!key || !value) {
            if (key) throwNew(ts, "java.lang.NullPointerException", nullptr);
            else throwNew(ts, "java.lang.NullPointerException", "key can't be null");
            return nullptr;
        }
        logLine("property " + utf8(key->text) + "=" + utf8(value->text));
        std::wstring previous;
        bool had;
        {
            Lock lock;
            auto it = theVm.properties.find(key->text);
            had = it != theVm.properties.end();
            if (had) previous = it->second;
            theVm.properties[key->text] = value->text;
        }
        return had ? newString(previous) : nullptr;
    }
    case Op::Exit:
        systemExit(args.integer());
    case Op::Main:
        runMain(ts, deref(args.object(), fn));
        break;
    default:
        break;
    }
    return nullptr;
}

// The C++ JNIEnv wrappers in jni.h call the V functions, so those matter as much as the "..." ones.
#define KORVANE_CALL_FAMILY(Name, Result, impl, ret)                                        \
    Result JNICALL Name(JNIEnv* env, jclass cls, jmethodID mid, ...) {                     \
        va_list ap;                                                                        \
        va_start(ap, mid);                                                                 \
        auto r = impl(env, cls, mid, Args{&ap, nullptr}, #Name);                           \
        va_end(ap);                                                                        \
        ret;                                                                               \
    }                                                                                      \
    Result JNICALL Name##V(JNIEnv* env, jclass cls, jmethodID mid, va_list ap) {           \
        va_list copy;                                                                      \
        va_copy(copy, ap);                                                                 \
        auto r = impl(env, cls, mid, Args{&copy, nullptr}, #Name "V");                     \
        va_end(copy);                                                                      \
        ret;                                                                               \
    }                                                                                      \
    Result JNICALL Name##A(JNIEnv* env, jclass cls, jmethodID mid, const jvalue* values) { \
        auto r = impl(env, cls, mid, Args{nullptr, values}, #Name "A");                    \
        ret;                                                                               \
    }

KORVANE_CALL_FAMILY(NewObject, jobject, newObject, return r)
KORVANE_CALL_FAMILY(CallStaticObjectMethod, jobject, callStatic, return r)
KORVANE_CALL_FAMILY(CallStaticVoidMethod, void, callStatic, (void)r)

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    ThreadState* ts = enter(env, "ExceptionCheck", true);
    logLine(std::string("jni ExceptionCheck ") + (ts->pending ? "true" : "false"));
    return ts->pending ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    ThreadState* ts = enter(env, "ExceptionOccurred", true);
    logLine("jni ExceptionOccurred");
    return static_cast<jthrowable>(newRef(ts->pending));
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
    ThreadState* ts = enter(env, "ExceptionDescribe", true);
    logLine("jni ExceptionDescribe");
    if (!ts->pending) return;
    std::wstring text = L"Exception in thread \"" + widen(CP_UTF8, ts->name) + L"\" " + widen(CP_UTF8, describe(ts->pending)) + L"\r\n";
    if (ts->pending->type == "java.lang.RuntimeException") {
        Lock lock;
        text += L"\tat " + widen(CP_UTF8, dotted(theVm.klasses.back().name)) + L".main(Main.java)\r\n";
    }
    ts->pending = nullptr;  // the JNI specification: describing clears the exception
    javaPrint(systemStream(true), text);
}

void JNICALL ExceptionClear(JNIEnv* env) {
    ThreadState* ts = enter(env, "ExceptionClear", true);
    logLine("jni ExceptionClear");
    ts->pending = nullptr;
}

void JNICALL DeleteLocalRef(JNIEnv* env, jobject obj) {
    enter(env, "DeleteLocalRef", true);
    logLine("jni DeleteLocalRef");
    if (!obj) return;
    auto r = reinterpret_cast<Ref*>(obj);
    if (r->deleted) fault("DeleteLocalRef given a reference deleted before");
    r->deleted = true;
}

using AnyFunction = void (*)();

template <size_t I>
void JNICALL unsupported() {
    fatalFault("unsupported JNI function " + std::to_string(I));
}

template <size_t... I>
std::array<AnyFunction, sizeof...(I)> unsupportedSlots(std::index_sequence<I...>) {
    return {{reinterpret_cast<AnyFunction>(&unsupported<I>)...}};
}

JNINativeInterface_ makeNativeInterface() {
    static_assert(sizeof(JNINativeInterface_) % sizeof(AnyFunction) == 0);
    constexpr size_t slots = sizeof(JNINativeInterface_) / sizeof(AnyFunction);
    static const auto faulting = unsupportedSlots(std::make_index_sequence<slots>());
    JNINativeInterface_ t;
    memcpy(&t, faulting.data(), sizeof t);
    t.FindClass = FindClass;
    t.GetMethodID = GetMethodID;
    t.GetStaticMethodID = GetStaticMethodID;
    t.NewStringUTF = NewStringUTF;
    t.NewString = NewString;
    t.GetStringLength = GetStringLength;
    t.GetStringUTFChars = GetStringUTFChars;
    t.ReleaseStringUTFChars = ReleaseStringUTFChars;
    t.NewObjectArray = NewObjectArray;
    t.SetObjectArrayElement = SetObjectArrayElement;
    t.GetArrayLength = GetArrayLength;
    t.NewObject = NewObject;
    t.NewObjectV = NewObjectV;
    t.NewObjectA = NewObjectA;
    t.CallStaticVoidMethod = CallStaticVoidMethod;
    t.CallStaticVoidMethodV = CallStaticVoidMethodV;
    t.CallStaticVoidMethodA = CallStaticVoidMethodA;
    t.CallStaticObjectMethod = CallStaticObjectMethod;
    t.CallStaticObjectMethodV = CallStaticObjectMethodV;
    t.CallStaticObjectMethodA = CallStaticObjectMethodA;
    t.ExceptionCheck = ExceptionCheck;
    t.ExceptionOccurred = ExceptionOccurred;
    t.ExceptionDescribe = ExceptionDescribe;
    t.ExceptionClear = ExceptionClear;
    t.DeleteLocalRef = DeleteLocalRef;
    return t;
}

const JNINativeInterface_& nativeInterface() {
    static const JNINativeInterface_ table = makeNativeInterface();
    return table;
}

// ---- the invocation interface ----

jint JNICALL DestroyJavaVM(JavaVM*) {
    logLine("DestroyJavaVM");
    ThreadState* ts = currentThread && currentThread->attached ? currentThread : attachHere("DestroyJavaVM", false);
    {
        Lock lock;
        // HotSpot waits until the calling thread is the last non-daemon thread.
        int own = ts->daemon ? 0 : 1;
        while (theVm.nonDaemon > own) SleepConditionVariableSRW(&changed, &vmLock, INFINITE, 0);
        state = VmState::Destroyed;
    }
    logLine("shutdown");
    endThread(ts);
    currentThread = nullptr;
    logLine("DestroyJavaVM done");
    return JNI_OK;
}

jint attach(void** penv, void* vargs, bool daemon) {
    auto args = static_cast<JavaVMAttachArgs*>(vargs);
    std::string version = args ? hexVersion(args->version) : "none";
    if (currentThread && currentThread->attached) {
        logLine("attach thread=" + quoted(currentThread->name) + " version=" + version + " already attached");
        *penv = &currentThread->env;
        return JNI_OK;
    }
    if (args && args->version < JNI_VERSION_1_2) {
        logLine("attach version=" + version + " result=JNI_EVERSION");
        return JNI_EVERSION;
    }
    std::string name = args && args->name ? args->name : nextThreadName();
    logLine("attach thread=" + quoted(name) + " version=" + version + " daemon=" + (daemon ? "yes" : "no"));
    *penv = &attachHere(name, daemon)->env;
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void* args) { return attach(penv, args, false); }

jint JNICALL AttachCurrentThreadAsDaemon(JavaVM*, void** penv, void* args) { return attach(penv, args, true); }

jint JNICALL DetachCurrentThread(JavaVM*) {
    if (!currentThread || !currentThread->attached) {
        logLine("detach of a thread not attached");
        return JNI_OK;
    }
    logLine("detach thread=" + quoted(currentThread->name));
    endThread(currentThread);
    currentThread = nullptr;
    return JNI_OK;
}

bool supportedVersion(jint v) {
    return v == JNI_VERSION_1_2 || v == JNI_VERSION_1_4 || v == JNI_VERSION_1_6 || v == JNI_VERSION_1_8 ||
           v == JNI_VERSION_9 || v == JNI_VERSION_10;
}

jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
    jint result = JNI_OK;
    if (!currentThread || !currentThread->attached) {
        *penv = nullptr;
        result = JNI_EDETACHED;
    } else if (!supportedVersion(version) && version != JNI_VERSION_1_1) {
        *penv = nullptr;
        result = JNI_EVERSION;
    } else {
        *penv = &currentThread->env;
    }
    logLine("GetEnv version=" + hexVersion(version) + " result=" + std::to_string(result));
    return result;
}

const JNIInvokeInterface_ invokeInterface = {
    nullptr, nullptr, nullptr, DestroyJavaVM, AttachCurrentThread, DetachCurrentThread, GetEnv, AttachCurrentThreadAsDaemon,
};

// ---- creation ----

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

bool validSize(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == 0) return false;
    return i == s.size() || (i + 1 == s.size() && strchr("kKmMgGtT", s[i]));
}

// 0: accepted; otherwise the message HotSpot prints for a malformed size.
const char* checkXOption(const std::string& o, bool* recognized) {
    static const char* const exact[] = {"-Xint", "-Xmixed", "-Xcomp", "-Xbatch", "-Xrs", "-Xnoclassgc", "-Xcheck:jni",
                                        "-Xdiag", "-Xdebug", "-Xusealtsigs", "-Xfuture"};
    static const char* const prefixes[] = {"-XX:", "-Xlog", "-Xshare:", "-Xverify", "-Xbootclasspath/a:", "-Xloggc:",
                                           "-Xrunjdwp:", "-Xmaxjitcodesize"};
    static const std::pair<const char*, const char*> sizes[] = {
        {"-Xmx", "Invalid maximum heap size"}, {"-Xms", "Invalid initial heap size"},
        {"-Xss", "Invalid thread stack size"}, {"-Xmn", "Invalid maximum new generation size"}};
    *recognized = true;
    for (auto [prefix, message] : sizes)
        if (startsWith(o, prefix)) return validSize(o.substr(4)) ? nullptr : message;
    for (const char* e : exact)
        if (o == e) return nullptr;
    for (const char* p : prefixes)
        if (startsWith(o, p)) return nullptr;
    *recognized = false;
    return nullptr;
}

bool otherKnownOption(const std::string& o) {
    static const char* const prefixes[] = {"-ea", "-da", "-esa", "-dsa", "-enableassertions", "-disableassertions",
                                           "-enablesystemassertions", "-disablesystemassertions", "-verbose",
                                           "-javaagent:", "-agentlib:", "-agentpath:", "--add-opens=", "--add-exports=",
                                           "--add-reads=", "--add-modules=", "--enable-native-access=", "-Xlint"};
    for (const char* p : prefixes)
        if (startsWith(o, p)) return true;
    return false;
}

std::string readTextFile(const std::wstring& name, bool* ok) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string text;
    *ok = h != INVALID_HANDLE_VALUE;
    if (!*ok) return text;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(h);
    return text;
}

std::vector<std::string> scenarioLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = startsWith(text, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        i = j + 1;
    }
    return lines;
}

Obj* stdStream(DWORD which) {
    auto f = new Obj(Kind::FileStream);
    f->handle = GetStdHandle(which);
    auto p = new Obj(Kind::PrintStream);
    p->target = f;
    return p;
}

void defineClasses(const std::string& mainClass) {
    struct Row {
        const char* cls;
        const char* name;
        const char* sig;
        bool isStatic;
        Op op;
    };
    static const Row methods[] = {
        {"java/lang/System", "setOut", "(Ljava/io/PrintStream;)V", true, Op::SetOut},
        {"java/lang/System", "setErr", "(Ljava/io/PrintStream;)V", true, Op::SetErr},
        {"java/lang/System", "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", true, Op::SetProperty},
        {"java/lang/System", "exit", "(I)V", true, Op::Exit},
        {"java/io/FileOutputStream", "<init>", "(Ljava/lang/String;Z)V", false, Op::FileOutputStreamInit},
        {"java/io/PrintStream", "<init>", "(Ljava/io/OutputStream;)V", false, Op::PrintStreamInit},
        {"java/io/PrintStream", "<init>", "(Ljava/io/OutputStream;Z)V", false, Op::PrintStreamInit},
    };
    static const char* const classes[] = {"java/lang/Object", "java/lang/String", "java/lang/System",
                                          "java/lang/Thread", "java/lang/Runtime", "java/lang/Throwable",
                                          "java/lang/RuntimeException", "java/io/OutputStream",
                                          "java/io/FileOutputStream", "java/io/PrintStream"};
    for (const char* name : classes) {
        Klass& k = theVm.klasses.emplace_back();
        k.name = name;
        for (const Row& r : methods)
            if (k.name == r.cls) k.methods.push_back({&k, r.name, r.sig, r.isStatic, r.op});
    }
    Klass& app = theVm.klasses.emplace_back();  // last: ExceptionDescribe names it
    app.name = mainClass;
    app.methods.push_back({&app, "main", "([Ljava/lang/String;)V", true, Op::Main});
    for (Klass& k : theVm.klasses) {
        k.object = new Obj(Kind::Class);
        k.object->klass = &k;
    }
}

std::string optionText(const JavaVMOption& o) { return o.optionString ? utf8(widen(CP_ACP, o.optionString)) : "NULL"; }

jint create(JavaVM** pvm, void** penv, JavaVMInitArgs* args) {
    *pvm = nullptr;
    *penv = nullptr;
    const std::string logPrefix = "-Dkorvane.double.log=";
    for (jint i = 0; args && i < args->nOptions; ++i) {
        std::string o = args->options[i].optionString ? args->options[i].optionString : "";
        if (startsWith(o, logPrefix.c_str()) && logFile == INVALID_HANDLE_VALUE)
            logFile = CreateFileW(widen(CP_ACP, o.substr(logPrefix.size())).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (!args) return JNI_EINVAL;
    logLine("JNI_CreateJavaVM version=" + hexVersion(args->version) + " ignoreUnrecognized=" +
             (args->ignoreUnrecognized ? "true" : "false") + " options=" + std::to_string(args->nOptions));
    if (state != VmState::None) return state == VmState::Running ? JNI_EEXIST : JNI_ERR;
    if (!supportedVersion(args->version)) return JNI_EVERSION;

    // In order, as HotSpot parses them: a message about an option comes before a hook named after it
    // goes to plain stderr.
    theVm = Vm{};
    for (jint i = 0; i < args->nOptions; ++i) {
        const JavaVMOption& option = args->options[i];
        std::string o = option.optionString ? option.optionString : "";
        logLine("option " + quoted(optionText(option)) + " extraInfo=" + (option.extraInfo ? "yes" : "no"));
        bool recognized = true;
        if (o == "vfprintf") {
            theVm.vfprintfHook = reinterpret_cast<VfprintfHook>(option.extraInfo);
        } else if (o == "exit") {
            theVm.exitHook = reinterpret_cast<ExitHook>(option.extraInfo);
        } else if (o == "abort") {
            theVm.abortHook = reinterpret_cast<AbortHook>(option.extraInfo);
        } else if (startsWith(o, "-D")) {
            std::wstring w = widen(CP_ACP, o.substr(2));
            size_t eq = w.find(L'=');
            theVm.properties[w.substr(0, eq)] = eq == std::wstring::npos ? L"" : w.substr(eq + 1);
        } else if (startsWith(o, "-X")) {
            if (const char* message = checkXOption(o, &recognized)) {
                jvmPrint("%s: %s\n", message, o.c_str());
                return JNI_EINVAL;
            }
        } else {
            recognized = otherKnownOption(o);
        }
        if (recognized) continue;
        if (args->ignoreUnrecognized) {
            logLine("option-ignored " + quoted(optionText(option)));
            continue;
        }
        // Only this line: "Could not create the Java Virtual Machine" comes from the java
        // command, not from jvm.dll.
        jvmPrint("Unrecognized option: %s\n", o.c_str());
        return JNI_ERR;
    }

    logWorkingSet();
#ifdef KORVANE_DOUBLE_FAIL_CREATE
    jvmPrint("Error occurred during initialization of VM\n");
    jvmPrint("Could not reserve enough space for object heap\n");
    return JNI_ERR;
#endif

    std::string mainClass = "com/example/Main";
    auto mainIt = theVm.properties.find(L"korvane.double.main");
    if (mainIt != theVm.properties.end()) mainClass = utf8(mainIt->second);
    defineClasses(mainClass);
    auto scenarioIt = theVm.properties.find(L"korvane.double.scenario");
    if (scenarioIt != theVm.properties.end()) {
        bool ok;
        std::string text = readTextFile(scenarioIt->second, &ok);
        if (!ok) fault("cannot read the scenario " + quoted(utf8(scenarioIt->second)));
        theVm.scenario = scenarioLines(text);
    }
    theVm.out = stdStream(STD_OUTPUT_HANDLE);
    theVm.err = stdStream(STD_ERROR_HANDLE);
    theVm.vm.functions = &invokeInterface;
    ThreadState* ts = attachHere("main", false);
    state = VmState::Running;
    *pvm = &theVm.vm;
    *penv = &ts->env;
    return JNI_OK;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* args) {
    jint result = create(pvm, penv, static_cast<JavaVMInitArgs*>(args));
    logLine(result == JNI_OK ? std::string("created") : "create-failed " + std::to_string(result));
    return result;
}

JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vms, jsize size, jsize* count) {
    bool running = state == VmState::Running;
    if (count) *count = running ? 1 : 0;
    if (running && size > 0) vms[0] = &theVm.vm;
    return JNI_OK;
}

#ifndef KORVANE_DOUBLE_NO_DEFAULT_ARGS
JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void*) { return JNI_ERR; }
#endif
}
