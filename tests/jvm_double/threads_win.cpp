#include "jvm_double_win.h"

namespace korvane::jvmdouble {

namespace {

ThreadState* newThreadState(const std::string& name, bool daemon) {
    auto ts = new ThreadState;
    ts->env.functions = nullptr;  // set by the caller, which knows the table
    ts->name = name;
    ts->daemon = daemon;
    Lock lock;
    if (!daemon) ++theVm.nonDaemon;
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

} // namespace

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

ThreadState* attachHere(const std::string& name, bool daemon) {
    ThreadState* ts = newThreadState(name, daemon);
    ts->env.functions = &nativeInterface();
    ts->id = GetCurrentThreadId();
    currentThread = ts;
    return ts;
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

} // namespace korvane::jvmdouble
