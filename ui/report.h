// The one channel through which the launcher tells people what happened: message boxes and
// the error dialog, or event-log entries while running as a service.
//
// Every message text is a format with at most one argument, always a text: "%s" takes the
// argument and "%%" a percent sign. A text that holds anything else (a stray "%", "%d", a
// "%s" with no argument to take) is shown exactly as it stands, never handed to printf.
#pragma once

#include <atomic>

namespace korvane {

enum class MessageKind { Information, Error };

void reportInfo(const char* format, const char* argument = nullptr);
// These three do nothing while errorReportsEnabled is false.
void reportError(const char* format, const char* argument = nullptr);
void reportLastError();
// The message, an empty line, "Reason: " and the system's text for the last error code.
void reportErrorWithReason(const char* format, const char* argument = nullptr);
// The same with a reason of the launcher's own in place of the system's text.
void reportErrorWithReasonText(const char* format, const char* argument, const char* reason);
// The error dialog with a details text (or one error event that holds both).
void reportErrorWithDetails(const char* details, const char* format, const char* argument = nullptr);

// Sends one finished text; it is never used as a format again.
void deliverMessage(MessageKind kind, const char* text);

// The event-log source that a service's reports go to: false, with the system's error as the last
// error, when it cannot be registered.
bool openEventLog(const char* source);
void closeEventLog();

extern std::atomic<bool> errorReportsEnabled;

// While one exists, error reports are off: for a step whose failure the caller handles quietly.
class QuietErrorReports {
public:
    QuietErrorReports() { errorReportsEnabled = false; }
    ~QuietErrorReports() { errorReportsEnabled = true; }
    QuietErrorReports(const QuietErrorReports&) = delete;
    QuietErrorReports& operator=(const QuietErrorReports&) = delete;
};

} // namespace korvane
