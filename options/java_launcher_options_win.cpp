#include "options/java_launcher_options_win.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "options/java_launcher_options.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"

namespace korvane {

namespace {

constexpr const char* variableName = "JDK_JAVA_OPTIONS";

// A heap copy of the variable's value; null when it is not set or empty.
char* environmentText(const char* name) {
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size <= 1) return nullptr;
    char* text = static_cast<char*>(std::malloc(size));
    if (!text) return nullptr;
    if (GetEnvironmentVariableA(name, text, size) + 1 != size) {
        std::free(text);
        return nullptr;
    }
    return text;
}

// java writes this reminder on its stderr; only a console launcher has one the user sees.
void noteVariable(const char* text) {
    if (runFlags.runningAsService || launchState.outputMode != OutputMode::Console) return;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const char* const parts[] = {"NOTE: Picked up ", variableName, ": ", text, "\r\n"};
    for (const char* part : parts) WriteFile(err, part, static_cast<DWORD>(std::strlen(part)), &written, nullptr);
}

bool addEnvironmentOptions(ArgumentList& front) {
    char* text = environmentText(variableName);
    if (!text) return true;
    noteVariable(text);
    char* refused = nullptr;
    const EnvironmentOptionsStatus status = appendEnvironmentOptions(text, front, &refused);
    std::free(text);
    switch (status) {
    case EnvironmentOptionsStatus::Ok: break;
    case EnvironmentOptionsStatus::UnmatchedQuote:
        reportError("Unmatched quote in environment variable JDK_JAVA_OPTIONS");
        break;
    case EnvironmentOptionsStatus::NotAllowed:
        reportError("Option %s is not allowed in environment variable JDK_JAVA_OPTIONS", refused);
        break;
    case EnvironmentOptionsStatus::MainClass:
        reportError("Cannot specify main class in environment variable JDK_JAVA_OPTIONS");
        break;
    case EnvironmentOptionsStatus::ArgumentFile:
        reportError("Argument files (%s) are not read from environment variable JDK_JAVA_OPTIONS", refused);
        break;
    }
    std::free(refused);
    return status == EnvironmentOptionsStatus::Ok;
}

} // namespace

bool addJavaLauncherOptions(std::uint32_t featureRelease, ArgumentList& words) {
    ArgumentList front;
    appendManifestOptions(featureRelease, {settings.addOpens, settings.addExports, settings.enableNativeAccess}, front);
    if (settings.useJdkJavaOptions && featureRelease >= moduleOptionsRelease && !addEnvironmentOptions(front)) {
        freeArguments(front);
        return false;
    }
    prependArguments(words, front);
    return true;
}

} // namespace korvane
