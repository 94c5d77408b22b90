// The operating-system layer of the JNI call sequences on Linux, for the tests against a real
// JVM. There is no capture pipe and no special folder here.
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/settings.h"
#include "base/utf.h"
#include "jvm/host_os.h"

namespace korvane::host {

bool enterWorkingDirectory(bool beforeJvm) {
    const char* folder = !beforeJvm && settings.useStartDirectory ? nullptr : settings.workingDirectory;
    return !folder || folder[0] == '\0' || chdir(folder) == 0;
}

void addConsoleControlHandler() {}
// The rotation is Windows code (jvm/log_rotation_win.cpp); here every log starts afresh.
void prepareLogFiles(const char*, const char*, bool* appendOut, bool* appendErr) { *appendOut = *appendErr = false; }
bool openCapturePipe() { return false; }
const char* capturePipeName() { return ""; }
bool captureClientIsThisProcess() { return false; }
void closeCapturePipe() {}
bool startCaptureReader() { return false; }

bool currentFolder(char* out, std::size_t size) { return getcwd(out, size) != nullptr; }

bool executablePath(char* out, std::size_t size) {
    const ssize_t length = readlink("/proc/self/exe", out, size - 1);
    if (length <= 0) return false;
    out[length] = '\0';
    return true;
}

bool specialFolder(int, char*, std::size_t) { return false; }

jstring newJavaString(JNIEnv* env, const char* text) {
    const std::u16string wide = utf8ToUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
}

} // namespace korvane::host
