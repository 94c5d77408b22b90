#include "jvm/runtime_report_win.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/runtime_discovery_win.h"
#include "jvm/runtime_sources.h"
#include "jvm/runtime_verdicts.h"
#include "ui/message_format.h"
#include "ui/report.h"
#include "winbase/trace_win.h"

namespace korvane {

namespace {

// Keys below Software, named without that part: "JavaSoft\JDK, ...".
void appendKeys(TextBuffer* places, bool& first, const char* const* keys, int count,
                const char* roots = " below HKLM\\Software: ") {
    static const char software[] = "Software\\";
    for (int i = 0; i < count; ++i) {
        appendText(places, first ? roots : ", ");
        first = false;
        const char* key = keys[i];
        appendText(places, std::strncmp(key, software, sizeof software - 1) == 0 ? key + sizeof software - 1 : key);
    }
}

// One line per search of jreSearchOrder, naming what it looked in.
void appendSearchedPlaces(TextBuffer* places) {
    bool seen[9] = {};
    for (const char* p = settings.jreSearchOrder ? settings.jreSearchOrder : ""; *p; ++p) {
        if (*p < '0' || *p > '8' || seen[*p - '0']) continue;
        const int strategy = *p - '0';
        seen[strategy] = true;
        appendText(places, searchName(strategy));
        bool first = true;
        switch (strategy) {
        case 0:
            appendText(places, settings.jvmPathList && *settings.jvmPathList ? ": " : ": (none)");
            appendText(places, settings.jvmPathList ? settings.jvmPathList : "");
            break;
        case 1: appendKeys(places, first, runtimeRegistryKeys, 3); break;
        case 2:
            appendKeys(places, first, runtimeRegistryKeys + 3, 1);
            appendKeys(places, first, runtimeRegistryKeys + 5, 1);
            break;
        case 3: appendKeys(places, first, runtimeRegistryKeys + 3, 1); break;
        case 4: appendKeys(places, first, runtimeRegistryKeys + 3, 2); break;
        case 5: appendKeys(places, first, modernJavaSoftKeys, modernJavaSoftKeyCount); break;
        case 6:
            for (const VendorKey& vendor : vendorKeys) {
                appendKeys(places, first, &vendor.key, 1, " below HKLM\\Software, then HKCU\\Software: ");
            }
            break;
        case 7:
        case 8: {
            const char* name = strategy == 7 ? "JAVA_HOME" : "ProgramFiles";
            char value[MAX_PATH];
            const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
            if (length == 0 || length >= sizeof value) {
                appendText(places, ": (not set)");
                break;
            }
            appendText(places, strategy == 7 ? ": " : " ");
            appendText(places, value);
            for (int i = 0; strategy == 8 && i < vendorFolderCount; ++i) {
                appendText(places, i == 0 ? ": " : ", ");
                appendText(places, vendorFolders[i]);
            }
            break;
        }
        default: break;
        }
        appendText(places, "\n");
    }
}

} // namespace

void reportRuntimeNotFound() {
    TextBuffer places;
    if (runtimeCandidates.count == 0) appendSearchedPlaces(&places);
    if (tracing() && places.text) {
        char* copy = copyText(places.text);
        char* cursor = nullptr;
        for (char* place = nextToken(copy, "\n", &cursor); place; place = nextToken(copy, "\n", &cursor)) {
            traceValue("runtime", "searched", place);
        }
        std::free(copy);
    }
    char tracePath[MAX_PATH];
    if (!tracePathBesideLauncher(tracePath)) std::strcpy(tracePath, "<launcher>.trace.log");
    char hint[1024];
    formatMessage(settings.traceHintMessage ? settings.traceHintMessage : "", tracePath, hint, sizeof hint);
    char* details = runtimeNotFoundDetails(runtimeCandidates, places.text ? places.text : "", hint);
    releaseText(&places);
    reportErrorWithDetails(details, settings.runtimeNotFoundMessage);
    std::free(details);
}

} // namespace korvane
