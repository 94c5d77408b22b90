#include "jvm_double_win.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace korvane::jvmdouble {

namespace {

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
    bool reduceSignals = false;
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
            reduceSignals |= o == "-Xrs";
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
    if (!reduceSignals) addConsoleHandler();
    theVm.vm.functions = &invokeInterface;
    ThreadState* ts = attachHere("main", false);
    state = VmState::Running;
    *pvm = &theVm.vm;
    *penv = &ts->env;
    return JNI_OK;
}

} // namespace

} // namespace korvane::jvmdouble

using namespace korvane::jvmdouble;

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
