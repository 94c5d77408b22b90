#include "jvm/invocation.h"

#include <cstring>

#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/host_os.h"
#include "ui/report.h"
#include "winbase/run_flags.h"

namespace korvane {

JvmSession jvmSession;
OutputModes outputModes;

namespace {

constexpr char mainSignature[] = "([Ljava/lang/String;)V";
constexpr char mainName[] = "main(java/lang/String[])";
constexpr char stopThreadName[] = "Korvane stopper thread";
constexpr char instanceThreadName[] = "Korvane instance thread";
constexpr char instanceMethodSignature[] = "(Ljava/lang/String;[Ljava/lang/String;)V";
constexpr char javafxApplication[] = "javafx/application/Application";
constexpr char launchSignature[] = "(Ljava/lang/Class;[Ljava/lang/String;)V";
constexpr char launchName[] = "javafx.application.Application.launch(java/lang/Class, java/lang/String[])";
// java's own words, so that what people search for finds the same answers.
constexpr char javafxMissingText[] = "Error: JavaFX runtime components are missing, and are required to run this application";

bool fails(JNIEnv* env, const void* result) { return checkJavaException(env) || result == nullptr; }

// The result of a JNI call, or null after the failure was reported with the message given.
template <typename T>
T checked(JNIEnv* env, T result, const char* message, const char* argument) {
    if (!fails(env, result)) return result;
    reportError(message, argument);
    return nullptr;
}

jstring newString(JNIEnv* env, const char* text) {
    return checked(env, host::newJavaString(env, text), settings.instantiateMessage, "java/lang/String");
}

jclass findClass(JNIEnv* env, const char* name) {
    return checked(env, env->FindClass(name), settings.classNotFoundMessage, name);
}

bool setProperties(JNIEnv* env) {
    char text[261];
    if (!host::currentFolder(text, sizeof text)) {
        reportErrorWithReason(settings.fileAccessMessage, "CURRENT_DIR");
        return false;
    }
    if (!setSystemProperty(env, "user.dir", text)) return false;
    if (!host::executablePath(text, sizeof text)) {
        reportErrorWithReason(settings.fileAccessMessage, "CURRENT_EXE");
        return false;
    }
    if (!setSystemProperty(env, "korvane.exe.path", text)) return false;
    if (host::specialFolder(0x1A, text, sizeof text) && !setSystemProperty(env, "korvane.csidl.appdata", text))
        return false;
    if (host::specialFolder(0x1C, text, sizeof text) && !setSystemProperty(env, "korvane.csidl.local.appdata", text)) {
        return false;
    }
    return true;
}

// Sets up log files and the capture channel; false only for a failure that ends the launch.
bool prepareStreams(JNIEnv* env) {
    const char* outLog = settings.stdoutMode == StreamMode::logFile ? settings.stdoutLogFile : nullptr;
    const char* errLog = settings.stderrMode == StreamMode::logFile ? settings.stderrLogFile : nullptr;
    bool appendOut = false, appendErr = false;
    if (outLog || errLog) host::prepareLogFiles(outLog, errLog, &appendOut, &appendErr);
    if (!redirectStandardStreams(env, outLog, errLog, appendOut, appendErr)) return false;
    if (settings.stdoutMode != StreamMode::captured && settings.stderrMode != StreamMode::captured) return true;
    if (!host::openCapturePipe()) {
        outputModes.captureFailed = true;
        return true;
    }
    const char* target = host::capturePipeName();
    bool redirected;
    {
        // Capturing is optional: a failure here falls back quietly to no capture.
        QuietErrorReports quiet;
        redirected = redirectStandardStreams(env, settings.stdoutMode == StreamMode::captured ? target : nullptr,
                                             settings.stderrMode == StreamMode::captured ? target : nullptr);
    }
    // The JVM opened the pipe once; a client of another process in its place is refused, and the
    // output then goes uncaptured, as when the pipe cannot be made: waiting for another client
    // would wait for ever, and reading this one would take another process's words for the JVM's.
    if (redirected && !host::captureClientIsThisProcess()) {
        trace("streams", "the capture pipe's client is another process: output not captured");
        redirected = false;
    }
    if (!redirected) {
        host::closeCapturePipe();
        outputModes.captureFailed = true;
        return true;
    }
    if (!host::startCaptureReader()) {
        reportErrorWithReason(internalError::captureReader);
        return false;
    }
    return true;
}

// Describes and clears the pending exception; true when its message is exactly message. No JNI
// call is made while it is pending.
bool describeExceptionSaying(JNIEnv* env, const char* message) {
    jthrowable thrown = env->ExceptionOccurred();
    checkJavaException(env);
    if (!thrown) return false;
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = throwable ? env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;") : nullptr;
    if (!getMessage) {
        env->ExceptionClear();
        return false;
    }
    auto text = static_cast<jstring>(env->CallObjectMethod(thrown, getMessage));
    if (env->ExceptionCheck() || !text) {
        env->ExceptionClear();
        return false;
    }
    const char* utf = env->GetStringUTFChars(text, nullptr);
    if (!utf) {
        env->ExceptionClear();
        return false;
    }
    const bool says = std::strcmp(utf, message) == 0;
    env->ReleaseStringUTFChars(text, utf);
    return says;
}

// What starts the application: main(String[]) of the main class or, as java starts a main class
// that extends JavaFX's Application and has no main of its own, Application.launch(Class, String[]).
struct EntryPoint {
    jclass owner = nullptr;
    jmethodID method = nullptr;
    bool javafx = false;
};

bool findEntryPoint(JNIEnv* env, jclass mainClass, EntryPoint* entry) {
    entry->owner = mainClass;
    entry->method = env->GetStaticMethodID(mainClass, "main", mainSignature);
    if (entry->method) return true;
    jthrowable noMain = env->ExceptionOccurred();
    env->ExceptionClear();
    // From the main class's own loader, with the class path and the runtime's modules alike.
    jclass application = env->FindClass(javafxApplication);
    if (!application) env->ExceptionClear();
    if (application && env->IsAssignableFrom(mainClass, application)) {
        entry->method = env->GetStaticMethodID(application, "launch", launchSignature);
        if (fails(env, entry->method)) {
            reportWithCapturedOutput(settings.methodNotFoundMessage, launchName);
            return false;
        }
        entry->owner = application;
        entry->javafx = true;
        return true;
    }
    if (noMain) env->Throw(noMain);
    checkJavaException(env);
    reportWithCapturedOutput(settings.methodNotFoundMessage, mainName);
    return false;
}

bool callMain(JNIEnv* env, int count, char** arguments) {
    if (!setProperties(env)) return false;
    jclass mainClass = env->FindClass(settings.mainClass);
    if (!mainClass || env->ExceptionCheck()) {
        // A main class that extends JavaFX's Application cannot be loaded without JavaFX: its
        // NoClassDefFoundError names the superclass.
        if (describeExceptionSaying(env, javafxApplication)) {
            reportWithCapturedOutput(javafxMissingText, nullptr);
        } else {
            reportWithCapturedOutput(settings.classNotFoundMessage, settings.mainClass);
        }
        return false;
    }
    EntryPoint entry;
    if (!findEntryPoint(env, mainClass, &entry)) return false;
    ArgumentList defaults;
    if (count == 0) {
        defaults = splitArguments(settings.appOptions, false);
        count = defaults.count;
        arguments = defaults.slots;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray array = stringClass ? env->NewObjectArray(count, stringClass, nullptr) : nullptr;
    if (fails(env, array)) {
        reportError(settings.instantiateMessage, "java/lang/String[]");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        jstring argument = newString(env, arguments[i]);
        if (!argument) return false;
        env->SetObjectArrayElement(array, i, argument);
        if (checkJavaException(env)) {
            reportError(settings.stringArgumentMessage, arguments[i]);
            return false;
        }
    }
    traceStep("properties, main class and arguments");
    if (entry.javafx) {
        trace("main", "%s has no main: JavaFX's Application.launch with %d arguments", settings.mainClass, count);
        env->CallStaticVoidMethod(entry.owner, entry.method, mainClass, array);
    } else {
        trace("main", "calling %s.main with %d arguments", settings.mainClass, count);
        env->CallStaticVoidMethod(entry.owner, entry.method, array);
    }
    trace("main", "main returned%s", env->ExceptionCheck() ? " with an exception" : "");
    if (checkJavaException(env)) {
        reportWithCapturedOutput(settings.invokeMessage, entry.javafx ? launchName : mainName);
        return false;
    }
    return true;
}

JNIEnv* attachThread(const char* name) {
    JavaVMAttachArgs attach;
    // A JNI version, not a Java version: HotSpot ignores the thread's name unless the version
    // is one it knows (a Java version such as 1.5 or 17 is not).
    attach.version = JNI_VERSION_1_2;
    attach.name = const_cast<char*>(name);
    attach.group = nullptr;
    void* env = nullptr;
    if (jvmSession.vm->AttachCurrentThread(&env, &attach) != JNI_OK || !env) return nullptr;
    return static_cast<JNIEnv*>(env);
}

JNIEnv* attachStopperThread() {
    JNIEnv* env = attachThread(stopThreadName);
    if (!env) reportError(settings.attachThreadMessage);
    return env;
}

// The pending exception, if any, as its toString() in the trace; cleared.
bool traceJavaException(JNIEnv* env, const char* what) {
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown) return false;
    env->ExceptionClear();
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID toString = throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
    jstring text = toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr;
    const char* chars = text && !env->ExceptionCheck() ? env->GetStringUTFChars(text, nullptr) : nullptr;
    env->ExceptionClear();
    trace("instance", "%s threw an exception", what);
    if (chars) {
        traceValue("instance", "exception", chars);
        env->ReleaseStringUTFChars(text, chars);
    }
    return true;
}

// The class through the system class loader: FindClass on an attached thread asks the bootstrap
// loader, which does not know the application's classes.
jclass applicationClass(JNIEnv* env, const char* binaryName) {
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    jmethodID systemLoader =
        loaderClass ? env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;")
                    : nullptr;
    jobject loader = systemLoader ? env->CallStaticObjectMethod(loaderClass, systemLoader) : nullptr;
    jmethodID loadClass =
        loader ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
    jstring name = loadClass ? env->NewStringUTF(binaryName) : nullptr;
    if (!name) return nullptr;
    return static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
}

bool callInstanceMethodOn(JNIEnv* env, const char* className, const char* methodName, const jchar* const* texts,
                          const jsize* lengths, jsize count) {
    jclass target = applicationClass(env, className);
    if (!target) {
        if (!traceJavaException(env, "loading the class")) trace("instance", "class %s not found", className);
        return false;
    }
    jmethodID method = env->GetStaticMethodID(target, methodName, instanceMethodSignature);
    if (!method) {
        traceJavaException(env, "looking up the method");
        trace("instance", "no static method %s%s in %s", methodName, instanceMethodSignature, className);
        return false;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    jstring folder = stringClass ? env->NewString(texts[0], lengths[0]) : nullptr;
    jobjectArray arguments = folder ? env->NewObjectArray(count - 1, stringClass, nullptr) : nullptr;
    for (jsize i = 1; arguments && i < count; ++i) {
        jstring argument = env->NewString(texts[i], lengths[i]);
        if (!argument)
            arguments = nullptr;
        else {
            env->SetObjectArrayElement(arguments, i - 1, argument);
            env->DeleteLocalRef(argument);
        }
    }
    if (!arguments) {
        traceJavaException(env, "making the arguments");
        return false;
    }
    trace("instance", "calling %s.%s with %d arguments", className, methodName, static_cast<int>(count - 1));
    env->CallStaticVoidMethod(target, method, folder, arguments);
    return !traceJavaException(env, methodName);
}

} // namespace

bool checkJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

bool runMainClass(int count, char** arguments, bool stopCall) {
    if (stopCall) {
        JNIEnv* env = attachStopperThread();
        if (!env) return false;
        const bool ok = callMain(env, count, arguments);
        jvmSession.vm->DetachCurrentThread();
        return ok;
    }
    JNIEnv* env = jvmSession.env;
    if (!settings.workingDirectoryFirst && !host::enterWorkingDirectory(false)) return false;
    if (runFlags.runningAsService) host::addConsoleControlHandler();
    if (!prepareStreams(env)) return false;
    traceStep("streams");
    return callMain(env, count, arguments);
}

bool callSystemExit() {
    JNIEnv* env = attachStopperThread();
    if (!env) return false;
    bool ok = false;
    if (jclass system = findClass(env, "java/lang/System")) {
        if (jmethodID exit = checked(env, env->GetStaticMethodID(system, "exit", "(I)V"),
                                     settings.methodNotFoundMessage, "exit(int)")) {
            env->CallStaticVoidMethod(system, exit, 0);
            ok = !checkJavaException(env);
            if (!ok) reportError(settings.invokeMessage, "exit(int)");
        }
    }
    jvmSession.vm->DetachCurrentThread();
    return ok;
}

bool callInstanceMethod(const char* qualifiedName, const jchar* const* texts, const jsize* lengths, jsize count) {
    char className[512];
    const char* dot = std::strrchr(qualifiedName, '.');
    const std::size_t classLength = dot ? static_cast<std::size_t>(dot - qualifiedName) : 0;
    if (classLength == 0 || classLength >= sizeof className || dot[1] == '\0' || count < 1) {
        trace("instance", "instanceMethod names no class and method");
        return false;
    }
    std::memcpy(className, qualifiedName, classLength);
    className[classLength] = '\0';
    JNIEnv* env = attachThread(instanceThreadName);
    if (!env) {
        trace("instance", "no thread attached to the JVM");
        return false;
    }
    const bool ok = callInstanceMethodOn(env, className, dot + 1, texts, lengths, count);
    jvmSession.vm->DetachCurrentThread();
    return ok;
}

bool redirectStandardStreams(JNIEnv* env, const char* outTarget, const char* errTarget, bool appendOut,
                             bool appendErr) {
    if (!outTarget && !errTarget) return true;
    jclass system = findClass(env, "java/lang/System");
    if (!system) return false;
    jobject out = nullptr;
    if (outTarget) {
        out = openPrintStream(env, outTarget, appendOut);
        if (!out || !setSystemStream(env, system, out, "setOut")) return false;
    }
    if (errTarget) {
        // Equal targets share one print stream, so both streams write through one file handle.
        jobject err = out && std::strcmp(outTarget, errTarget) == 0 ? out : openPrintStream(env, errTarget, appendErr);
        if (!err || !setSystemStream(env, system, err, "setErr")) return false;
    }
    return true;
}

jobject openPrintStream(JNIEnv* env, const char* target, bool append) {
    jstring name = newString(env, target);
    jclass fileStreamClass = name ? findClass(env, "java/io/FileOutputStream") : nullptr;
    if (!fileStreamClass) return nullptr;
    jmethodID fileStreamInit = checked(env, env->GetMethodID(fileStreamClass, "<init>", "(Ljava/lang/String;Z)V"),
                                       settings.methodNotFoundMessage, "java/io/FileOutputStream(String, boolean)");
    if (!fileStreamInit) return nullptr;
    // FileOutputStream(name, false) empties the file; its earlier content was moved aside, if kept.
    jobject fileStream =
        checked(env, env->NewObject(fileStreamClass, fileStreamInit, name, append ? JNI_TRUE : JNI_FALSE),
                settings.instantiateMessage, "java/io/FileOutputStream");
    jclass printStreamClass = fileStream ? findClass(env, "java/io/PrintStream") : nullptr;
    if (!printStreamClass) return nullptr;
    jmethodID printStreamInit = checked(env, env->GetMethodID(printStreamClass, "<init>", "(Ljava/io/OutputStream;)V"),
                                        settings.methodNotFoundMessage, "java/io/PrintStream(java/io/OutputStream)");
    if (!printStreamInit) return nullptr;
    return checked(env, env->NewObject(printStreamClass, printStreamInit, fileStream), settings.instantiateMessage,
                   "java/io/PrintStream");
}

bool setSystemStream(JNIEnv* env, jclass system, jobject stream, const char* method) {
    jmethodID set = checked(env, env->GetStaticMethodID(system, method, "(Ljava/io/PrintStream;)V"),
                            settings.methodNotFoundMessage, method);
    if (!set) return false;
    env->CallStaticVoidMethod(system, set, stream);
    if (checkJavaException(env)) {
        reportError(settings.invokeMessage, method);
        return false;
    }
    return true;
}

bool setSystemProperty(JNIEnv* env, const char* key, const char* value) {
    traceValue("properties", key, value);
    jstring javaKey = newString(env, key);
    jstring javaValue = javaKey ? newString(env, value) : nullptr;
    jclass system = javaValue ? findClass(env, "java/lang/System") : nullptr;
    if (!system) return false;
    jmethodID set = checked(
        env, env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
        settings.methodNotFoundMessage, "setProperty");
    if (!set) return false;
    env->CallStaticObjectMethod(system, set, javaKey, javaValue);
    if (checkJavaException(env)) {
        reportError(settings.invokeMessage, "setProperty");
        return false;
    }
    return true;
}

} // namespace korvane
