#include "jvm_double_win.h"

namespace korvane::jvmdouble {

namespace {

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

} // namespace

bool supportedVersion(jint v) {
    return v == JNI_VERSION_1_2 || v == JNI_VERSION_1_4 || v == JNI_VERSION_1_6 || v == JNI_VERSION_1_8 ||
           v == JNI_VERSION_9 || v == JNI_VERSION_10;
}

const JNIInvokeInterface_ invokeInterface = {
    nullptr, nullptr, nullptr, DestroyJavaVM, AttachCurrentThread, DetachCurrentThread, GetEnv, AttachCurrentThreadAsDaemon,
};

} // namespace korvane::jvmdouble
