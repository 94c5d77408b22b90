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

// A copy of the variable's value; none when it is not set or empty.
HeapText environmentText(const char* name) {
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size <= 1) return HeapText();
    HeapText text(static_cast<char*>(std::malloc(size)));
    if (text && GetEnvironmentVariableA(name, text.get(), size) + 1 != size) text.reset();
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
    const HeapText text = environmentText(variableName);
    if (!text) return true;
    noteVariable(text.get());
    HeapText refused;
    const EnvironmentOptionsStatus status = appendEnvironmentOptions(text.get(), front, &refused);
    switch (status) {
    case EnvironmentOptionsStatus::Ok: break;
    case EnvironmentOptionsStatus::UnmatchedQuote:
        reportError("Unmatched quote in environment variable JDK_JAVA_OPTIONS");
        break;
    case EnvironmentOptionsStatus::NotAllowed:
        reportError("Option %s is not allowed in environment variable JDK_JAVA_OPTIONS", refused.get());
        break;
    case EnvironmentOptionsStatus::MainClass:
        reportError("Cannot specify main class in environment variable JDK_JAVA_OPTIONS");
        break;
    case EnvironmentOptionsStatus::ArgumentFile:
        reportError("Argument files (%s) are not read from environment variable JDK_JAVA_OPTIONS", refused.get());
        break;
    }
    return status == EnvironmentOptionsStatus::Ok;
}

} // namespace

bool addJavaLauncherOptions(std::uint32_t featureRelease, ArgumentList& words) {
    ArgumentList front;
    appendManifestOptions(featureRelease, {settings.addOpens, settings.addExports, settings.enableNativeAccess}, front);
    if (settings.useJdkJavaOptions && featureRelease >= moduleOptionsRelease && !addEnvironmentOptions(front)) {
        return false;
    }
    prependArguments(words, front);
    return true;
}

} // namespace korvane
