#include <windows.h>

#include <cstring>

#include "base/trace.h"
#include "ui/error_dialog_win.h"
#include "ui/message_format.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"

namespace korvane {

std::atomic<bool> errorReportsEnabled{true};

namespace {

constexpr DWORD informationEventId = 0x40000001;
constexpr DWORD errorEventId = 0xC0000002;
constexpr std::size_t messageSize = 8192;

// The event-log source of the service's reports, while the service main runs.
HANDLE eventSource = nullptr;

OutputMode effectiveOutputMode() {
    return runFlags.runningAsService ? OutputMode::EventLog : launchState.outputMode;
}

void writeEvent(WORD type, DWORD id, const char* text) {
    const char* strings[] = {text};
    ReportEventA(eventSource, type, 0, id, nullptr, 1, 0, strings, nullptr);
}

// The system's text for an error code, at most `size` - 1 characters.
void systemText(DWORD code, char* out, DWORD size) {
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out, size, nullptr);
    if (length == 0) {
        wsprintfA(out, "Error %lu (the system has no description of it).\r\n", static_cast<unsigned long>(code));
    }
}

// One line, then the details; nothing waits for a click on a build server.
void writeToStderr(const char* text, const char* details = nullptr) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const auto put = [&](const char* part) {
        WriteFile(err, part, static_cast<DWORD>(std::strlen(part)), &written, nullptr);
    };
    put(text);
    put("\r\n");
    if (details && *details) {
        put(details);
        const std::size_t length = std::strlen(details);
        if (details[length - 1] != '\n') put("\r\n");
    }
}

} // namespace

bool openEventLog(const char* source) {
    eventSource = RegisterEventSourceA(nullptr, source);
    return eventSource != nullptr;
}

void closeEventLog() {
    HANDLE source = eventSource;
    eventSource = nullptr;
    DeregisterEventSource(source);
}

void deliverMessage(MessageKind kind, const char* text) {
    const bool error = kind == MessageKind::Error;
    traceValue("report", error ? "error" : "information", text);
    if (effectiveOutputMode() == OutputMode::EventLog) {
        writeEvent(error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, error ? errorEventId : informationEventId, text);
    } else if (effectiveOutputMode() == OutputMode::Console) {
        writeToStderr(text);
    } else {
        MessageBoxA(nullptr, text, error ? "Error" : "Information",
                    MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    }
}

void reportInfo(const char* format, const char* argument) {
    char message[messageSize];
    formatMessage(format, argument, message, sizeof message);
    deliverMessage(MessageKind::Information, message);
}

void reportError(const char* format, const char* argument) {
    if (!errorReportsEnabled) return;
    char message[messageSize];
    formatMessage(format, argument, message, sizeof message);
    deliverMessage(MessageKind::Error, message);
}

void reportLastError() {
    if (!errorReportsEnabled) return;
    char text[messageSize];
    systemText(GetLastError(), text, sizeof text);
    deliverMessage(MessageKind::Error, text);
}

void reportErrorWithReason(const char* format, const char* argument) {
    if (!errorReportsEnabled) return;
    // The last error code first: formatting may change it.
    char reason[4001];
    systemText(GetLastError(), reason, sizeof reason);
    reportErrorWithReasonText(format, argument, reason);
}

void reportErrorWithReasonText(const char* format, const char* argument, const char* reason) {
    if (!errorReportsEnabled) return;
    char message[4096];
    formatMessage(format, argument, message, sizeof message);
    char joined[messageSize];
    joinReason(message, reason, joined, sizeof joined);
    deliverMessage(MessageKind::Error, joined);
}

void reportErrorWithDetails(const char* details, const char* format, const char* argument) {
    char message[messageSize];
    formatMessage(format, argument, message, sizeof message);
    traceValue("report", "error", message);
    traceValue("report", "details", details);
    if (effectiveOutputMode() == OutputMode::EventLog) {
        writeEvent(EVENTLOG_ERROR_TYPE, errorEventId, joinDetails(message, details).get());
    } else if (effectiveOutputMode() == OutputMode::Console) {
        writeToStderr(message, details);
    } else {
        showErrorDialog(message, details);
    }
}

} // namespace korvane
