#include "jvm/jvm_create_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jni.h>

#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/trace.h"
#include "classarchive/class_data_sharing_win.h"
#include "jvm/capture_win.h"
#include "jvm/invocation.h"
#include "jvm/jvm_c_runtime_win.h"
#include "jvm/jvm_hooks_win.h"
#include "jvm/jvm_options.h"
#include "options/jvm_inputs_win.h"
#include "runtime/runtime_discovery_win.h"
#include "runtime/runtime_release_win.h"
#include "runtime/runtime_report_win.h"
#include "runtime/runtime_verdicts.h"
#include "ui/report.h"
#include "winbase/dll_search_win.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"

namespace korvane {

namespace {

// The runtime library in use, from its loading until the JVM is released.
struct JvmLibrary {
    char libraryPath[MAX_PATH] = {};
    HMODULE libraryHandle = nullptr;
    std::uint32_t featureRelease = 0; // 0: unknown, to be treated as an old runtime
};

JvmLibrary jvmLibrary;

using CreateJavaVmFn = jint(JNICALL*)(JavaVM**, void**, void*);

bool detectPlatform() {
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
            reportErrorWithReason(internalError::systemVersion);
            return false;
        }
    }
    jvmSession.runningOnWin9x = version.dwPlatformId != VER_PLATFORM_WIN32_NT;
    return true;
}

struct ConsoleSearch {
    const char* title;
    bool found;
};

BOOL CALLBACK hideConsoleWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ConsoleSearch*>(parameter);
    char text[1025];
    GetWindowTextA(window, text, 1024);
    if (std::strcmp(text, search->title) != 0) return TRUE;
    ShowWindowAsync(window, SW_HIDE);
    search->found = true;
    return FALSE;
}

// Windows 9x gives a windowed process no console; the JVM's output needs one, kept hidden.
bool createHiddenConsole() {
    if (!LockWindowUpdate(GetDesktopWindow())) {
        reportErrorWithReason(internalError::consoleLock);
        return false;
    }
    AllocConsole();
    char title[32];
    wsprintfA(title, "kvc%u", static_cast<unsigned>(GetCurrentProcessId()));
    if (!SetConsoleTitleA(title)) {
        LockWindowUpdate(nullptr);
        reportErrorWithReason(internalError::consoleTitle);
        return false;
    }
    Sleep(50);
    ConsoleSearch search{title, false};
    EnumWindows(hideConsoleWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        LockWindowUpdate(nullptr);
        reportErrorWithReason(internalError::consoleWindow);
        return false;
    }
    LockWindowUpdate(nullptr);
    std::freopen("CONIN$", "r", stdin);
    std::freopen("CONOUT$", "a", stdout);
    std::freopen("CONOUT$", "a", stderr);
    return true;
}

// The runtime's bin folder (two levels above bin\server\jvm.dll) joins the folders libraries
// load from by name, so that those the JVM loads later (awt.dll and what they import, such as
// the runtime's own C runtime) resolve from the runtime.
void useRuntimeDllFolder(const char* libraryPath) {
    char folder[MAX_PATH];
    std::strcpy(folder, libraryPath);
    for (int level = 0; level < 2; ++level) {
        char* slash = std::strrchr(folder, '\\');
        if (!slash) return;
        *slash = '\0';
    }
    addDllSearchFolder(folder);
}

// Every option word in the order JNI_CreateJavaVM receives them, and the class path alone.
void traceJvmOptions(const JavaVMInitArgs& initArgs) {
    if (!tracing()) return;
    static const char classPathOption[] = "-Djava.class.path=";
    for (int i = 0; i < initArgs.nOptions; ++i) {
        const char* word = initArgs.options[i].optionString;
        if (std::strncmp(word, classPathOption, sizeof classPathOption - 1) == 0) {
            traceValue("options", "class path", word + sizeof classPathOption - 1);
        }
    }
    trace("options", "%d option words, in order:", static_cast<int>(initArgs.nOptions));
    for (int i = 0; i < initArgs.nOptions; ++i) {
        char label[48];
        wsprintfA(label, initArgs.options[i].extraInfo ? "word %d (a hook)" : "word %d", i + 1);
        traceValue("options", label, initArgs.options[i].optionString);
    }
}

} // namespace

bool createJvm() {
    if (!detectPlatform()) return false;
    if (!jvmSession.runningOnWin9x) initializeCaptureLock();
    if (jvmSession.runningOnWin9x) {
        if ((settings.stdoutMode != 0 || settings.stderrMode != 0 || runFlags.runningAsService) && !createHiddenConsole()) {
            return false;
        }
        installConsoleQuitHook();
    }
    if (!findRuntime(jvmLibrary.libraryPath, &jvmLibrary.featureRelease)) return false;
    useRuntimeDllFolder(jvmLibrary.libraryPath);
    jvmLibrary.libraryHandle = loadLibraryFromFolder(jvmLibrary.libraryPath);
    if (!jvmLibrary.libraryHandle) {
        if (tracing()) {
            const DWORD error = GetLastError();
            char reason[512];
            if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                                sizeof reason, nullptr)) {
                wsprintfA(reason, "error %lu", static_cast<unsigned long>(error));
            }
            noteLoadFailed(jvmLibrary.libraryPath, reason);
        }
        reportError(settings.jvmLoadMessage, jvmLibrary.libraryPath);
        return false;
    }
    traceValue("runtime", "loaded", jvmLibrary.libraryPath);
    findJvmCRuntime(jvmLibrary.libraryHandle);
    auto create = reinterpret_cast<CreateJavaVmFn>(
        reinterpret_cast<void*>(GetProcAddress(jvmLibrary.libraryHandle, "JNI_CreateJavaVM")));
    FARPROC defaults = GetProcAddress(jvmLibrary.libraryHandle, "JNI_GetDefaultJavaVMInitArgs");
    if (!create || !defaults) {
        reportError(settings.jniInterfacesMessage, jvmLibrary.libraryPath);
        return false;
    }
    traceStep("library load");
    ArgumentList words;
    if (!jvmOptionWords(jvmLibrary.featureRelease, &words)) return false;
    withClassDataSharing(words, jvmLibrary.libraryPath, jvmLibrary.featureRelease);
    static JavaVMInitArgs initArgs;
    buildJvmInitArgs(words,
                     {reinterpret_cast<void*>(jvmVfprintfHook), reinterpret_cast<void*>(jvmAbortHook),
                      reinterpret_cast<void*>(jvmExitHook)},
                     initArgs);
    traceJvmOptions(initArgs);
    void* env = nullptr;
    if (create(&jvmSession.vm, &env, &initArgs) != JNI_OK) {
        trace("jvm", "JNI_CreateJavaVM failed");
        reportWithCapturedOutput(settings.jvmCreateMessage, jvmLibrary.libraryPath);
        return false;
    }
    traceStep("JVM creation");
    jvmSession.env = static_cast<JNIEnv*>(env);
    checkClassDataSharing(jvmSession.env);
    return true;
}

std::uint32_t chosenRuntimeRelease() { return jvmLibrary.featureRelease; }

void releaseJvm() {
    jvmSession.vm->DetachCurrentThread();
    trace("end", "waiting in DestroyJavaVM for the application's last thread");
    jvmSession.vm->DestroyJavaVM();
    trace("end", "DestroyJavaVM returned");
    FreeLibrary(jvmLibrary.libraryHandle);
}

} // namespace korvane
