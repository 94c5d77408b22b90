#include "options/jvm_inputs_win.h"

#include "archives/runtime_folders.h"
#include "archives/runtime_unpack_win.h"
#include "base/settings.h"
#include "base/text_format.h"
#include "base/trace.h"
#include "runtime/runtime_discovery_win.h"
#include "runtime/runtime_release_win.h"
#include "runtime/runtime_report_win.h"
#include "options/class_path_win.h"
#include "options/java_launcher_options_win.h"
#include "ui/report.h"
#include "winbase/launch_state.h"

namespace korvane {

namespace {

// The home of the runtime findRuntime chose: the one the launcher carries, or the one its search found.
const char* runtimeHome = foundJavaHome;

bool enterFolder(const char* folder) {
    if (SetCurrentDirectoryA(folder)) return true;
    reportErrorWithReason(settings.fileAccessMessage, folder);
    return false;
}

} // namespace

bool enterApplicationFolder(bool beforeJvm) {
    if (!beforeJvm && settings.useStartDirectory) return enterFolder(launchState.startupFolder);
    if (settings.workingDirectory[0] == '\0') return true;
    return enterFolder(settings.workingDirectory);
}

bool findRuntime(char (&libraryPath)[MAX_PATH], std::uint32_t* featureRelease) {
    if (settings.workingDirectoryFirst && !enterApplicationFolder(true)) return false;
    // A runtime the launcher carries is the one it runs: nothing is searched.
    const char* carriedHome = nullptr;
    const CarriedRuntime carried = readyCarriedRuntime(&carriedHome);
    if (carried == CarriedRuntime::failed) return false;
    if (carried == CarriedRuntime::ready) {
        runtimeHome = carriedHome;
        formatText(libraryPath, sizeof libraryPath, "%s\\%s", carriedHome, carriedRuntimeLibrary);
    } else {
        const bool foundRuntime = findRuntimeLibrary(libraryPath);
        traceStep("runtime search");
        if (!foundRuntime) {
            reportRuntimeNotFound();
            return false;
        }
    }
    *featureRelease = installedRuntimeRelease(libraryPath);
    if (*featureRelease) {
        trace("runtime", "feature release %lu (from its release file)", static_cast<unsigned long>(*featureRelease));
    } else {
        trace("runtime", "feature release unknown (no release file)");
    }
    return true;
}

bool jvmOptionWords(std::uint32_t featureRelease, ArgumentList* words) {
    const HeapText optionText = assembleClassPath(runtimeHome);
    if (!optionText) return false;
    traceStep("option text and class path");
    *words = splitArguments(optionText.get(), false);
    return addJavaLauncherOptions(featureRelease, *words);
}

} // namespace korvane
