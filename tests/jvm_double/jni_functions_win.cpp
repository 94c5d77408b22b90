#include "jvm_double_win.h"

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace korvane::jvmdouble {

namespace {

std::set<const char*> utfChars;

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
    ts->pending = nullptr;  // as in JNI's contract: describing clears the exception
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

} // namespace

const JNINativeInterface_& nativeInterface() {
    static const JNINativeInterface_ table = makeNativeInterface();
    return table;
}

} // namespace korvane::jvmdouble
