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
//   exit-once N FILE             System.exit(N) when FILE does not exist, which it then makes; else go on
//   abort                        the abort hook, then abort()
//   sleep MS
//   thread MS [TEXT]             a non-daemon thread that lives MS ms, then println TEXT on System.out
//   wait-main [ARG ...]          wait for another call of main with exactly these arguments
//                                (blank-separated); that call returns at once, this one goes on
//   window MS TITLE              a visible top-level window on a non-daemon thread, closed after MS ms
//   working-set                  log the peak working set
//   ready FILE                   create FILE (empty): a test waiting for the application goes on
//   dpi-awareness                log the DPI awareness of the thread running main
//
// Like HotSpot, the double adds a console control handler when it is created (not with -Xrs):
// Ctrl+C ends it with System.exit(130), closing the console with System.exit(143); Ctrl+Break
// prints "Full thread dump (test double)" on System.out and it runs on.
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
//   dpi-awareness N process-aware=yes|no    GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()):
//                                           0 unaware, 1 system, 2 per monitor; IsProcessDPIAware
//   console-control CTRL_C_EVENT|CTRL_BREAK_EVENT|...  each event the console handler receives
//   exit-once: FILE exists                  exit-once went on
//   System.exit N | shutdown | exit-hook N | ExitProcess N | abort | abort-hook
//   DestroyJavaVM | DestroyJavaVM done
//   FAULT: WHAT                             a launcher mistake, just before the line of the call
//                                           that made it; also printed on stderr
// A call of a JNI function the double does not implement logs "FAULT: unsupported JNI function I"
// (I counts the table's slots from reserved0 = 0) and ends the process with exit code 70.
//
// This header is what the double's parts share; each part is a file of its own (text, log, Java
// objects, threads, the application, the JNI functions, the invocation interface, and creation
// with the exports in jvm_double_win.cpp).
#pragma once

#define _JNI_IMPLEMENTATION_
#include <jni.h>

#include <windows.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace korvane::jvmdouble {

inline constexpr UINT faultExitCode = 70;

// Text.
std::wstring widen(UINT codePage, const std::string& s);
std::string utf8(const std::wstring& w);
std::string toModifiedUtf8(const std::wstring& w);
std::wstring fromModifiedUtf8(const char* s); // reports a fault for bytes that are not modified UTF-8
std::string quoted(const std::string& s);
std::string hexVersion(jint v);
bool startsWith(const std::string& s, const char* prefix);

// The log.
extern HANDLE logFile;
void logLine(const std::string& line);
void writeHandle(HANDLE h, const std::string& s);
void fault(const std::string& what);
[[noreturn]] void fatalFault(const std::string& what);

// Java objects.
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


extern thread_local ThreadState* currentThread;
extern Vm theVm;
extern VmState state;
extern SRWLOCK vmLock; // guards theVm's mutable parts and the thread states
extern CONDITION_VARIABLE changed;

struct Lock {
    Lock() { AcquireSRWLockExclusive(&vmLock); }
    ~Lock() { ReleaseSRWLockExclusive(&vmLock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

jobject newRef(Obj* obj);
Obj* deref(jobject o, const char* fn);
std::string dotted(std::string name);
std::string describe(const Obj* t);
void throwNew(ThreadState* ts, const std::string& type, const std::wstring* message);
void throwNew(ThreadState* ts, const std::string& type, const std::string& message);
void javaPrint(Obj* stream, const std::wstring& text);
Obj* systemStream(bool err);
void println(bool err, const std::wstring& text);
void jvmPrint(const char* format, ...);
void logWorkingSet();

// Threads.
void endThread(ThreadState* ts);
std::string nextThreadName();
ThreadState* attachHere(const std::string& name, bool daemon);
void startJavaThread(DWORD ms, const std::wstring& text, bool window);

// System and the application.
[[noreturn]] void systemExit(jint code);
[[noreturn]] void vmAbort();
void addConsoleHandler();
void runMain(ThreadState* ts, Obj* args);

// The JNI function table and the invocation interface.
const JNINativeInterface_& nativeInterface();
extern const JNIInvokeInterface_ invokeInterface;
bool supportedVersion(jint v);

} // namespace korvane::jvmdouble
