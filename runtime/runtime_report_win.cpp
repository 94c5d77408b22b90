#include "runtime/runtime_report_win.h"

#include <windows.h>

#include <cstring>

#include "base/settings.h"
#include "base/text.h"
#include "base/trace.h"
#include "runtime/runtime_discovery_win.h"
#include "runtime/runtime_system_win.h"
#include "runtime/runtime_verdicts.h"
#include "ui/message_format.h"
#include "ui/report.h"
#include "winbase/trace_win.h"

namespace korvane {

void reportRuntimeNotFound() {
    TextBuffer places;
    if (runtimeCandidates.count == 0) {
        appendSearchedPlaces(Win32RuntimeSystem(), settingsRuntimeRequest(), &places);
    }
    if (tracing() && places.text) {
        const HeapText copy(copyText(places.text));
        char* cursor = nullptr;
        for (char* place = nextToken(copy.get(), "\n", &cursor); place; place = nextToken(copy.get(), "\n", &cursor)) {
            traceValue("runtime", "searched", place);
        }
    }
    char tracePath[MAX_PATH];
    if (!tracePathBesideLauncher(tracePath)) std::strcpy(tracePath, "<launcher>.trace.log");
    char hint[1024];
    formatMessage(settings.traceHintMessage ? settings.traceHintMessage : "", tracePath, hint, sizeof hint);
    const HeapText details = runtimeNotFoundDetails(runtimeCandidates, places.text ? places.text : "", hint);
    reportErrorWithDetails(details.get(), settings.runtimeNotFoundMessage);
}

} // namespace korvane
