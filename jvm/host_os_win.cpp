// The operating-system layer of the JNI call sequences, for the launcher.
#include <windows.h>

#include <cstdlib>

#include "base/settings.h"
#include "base/text.h"
#include "jvm/host_os.h"
#include "jvm/log_rotation_win.h"
#include "options/jvm_inputs_win.h"
#include "winbase/safe_files_win.h"

namespace korvane::host {

namespace {

BOOL WINAPI consoleControlHandler(DWORD event) { return event == CTRL_LOGOFF_EVENT ? TRUE : FALSE; }

} // namespace

bool enterWorkingDirectory(bool beforeJvm) { return enterApplicationFolder(beforeJvm); }

void addConsoleControlHandler() { SetConsoleCtrlHandler(consoleControlHandler, TRUE); }

void prepareLogFiles(const char* outLog, const char* errLog, bool* appendOut, bool* appendErr) {
    rotateLogFiles(outLog, errLog, settings.logFilesKept, appendOut, appendErr);
}

bool currentFolder(char* out, std::size_t size) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
    return length > 0 && length < size;
}

bool executablePath(char* out, std::size_t size) {
    const DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
    return length > 0 && length < size;
}

bool specialFolder(int csidl, char* out, std::size_t size) { return specialFolderPath(csidl, out, size); }

jstring newJavaString(JNIEnv* env, const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return env->NewStringUTF(text);
    const HeapPointer<wchar_t> wide(
        static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(length))));
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.get(), length);
    return env->NewString(reinterpret_cast<const jchar*>(wide.get()), length - 1);
}

} // namespace korvane::host
