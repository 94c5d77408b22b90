#include "jvm/jvm_create_win.h"

#include <cstdlib>
#include <cstring>

#include <jni.h>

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

namespace korvane {

namespace {

// The runtime library in use, from its loading until the JVM is released.
struct JvmLibrary {
    char libraryPath[MAX_PATH] = {};
    // Plain, not a ModuleHandle: freed at exit, it would unload the JVM under its own exit hook.
    HMODULE libraryHandle = nullptr;
    std::uint32_t featureRelease = 0; // 0: unknown, to be treated as an old runtime
    // JNI does not promise that a JVM copies its options: they stay while the JVM may read them.
    ArgumentList optionWords;
};

JvmLibrary jvmLibrary;

using CreateJavaVmFn = jint(JNICALL*)(JavaVM**, void**, void*);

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
    initializeCaptureLock();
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
    ArgumentList& words = jvmLibrary.optionWords;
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
