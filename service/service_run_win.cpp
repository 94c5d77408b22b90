#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "base/internal_errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "jvm/invocation.h"
#include "jvm/jvm_create_win.h"
#include "jvm/jvm_hooks_win.h"
#include "service/service_config.h"
#include "service/service_win.h"
#include "ui/report.h"
#include "winbase/launch_state.h"
#include "winbase/run_flags.h"
#include "winbase/scoped_lock_win.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

// The running service, between its threads: the control handler, the service main, the worker that
// runs the application, the stopper and the watchdog, and the thread that ends the application.
struct ServiceState {
    HANDLE stopEvent = nullptr;             // signalled to end the service
    HANDLE finalStatusEvent = nullptr;      // signalled once the service has reported its final status
    std::atomic<bool> runOk{false};         // the application runs under the service
    std::atomic<bool> stopRequested{false}; // a stop, shutdown or preshutdown control arrived
    std::atomic<bool> startFailed{false};   // the JVM, the stop event or the worker could not be created
    std::atomic<bool> mainFailed{false};    // main could not be called or threw
    std::atomic<bool> javaExited{false};
    std::atomic<int> javaExitCode{0};
    std::atomic<bool> jvmAborted{false};
};

ServiceState serviceState;

// How often the watchdog tells the control manager that the stop is still in progress.
constexpr DWORD stopProgressMs = 1000;

// The control handler (main thread) and the service main thread both report; the lock keeps
// each update and its report together, and the record refuses everything after the stopped state.
CRITICAL_SECTION statusLock;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
ServiceStatusRecord statusRecord;
// The time the stop in progress gives the application: set by the control that started it.
std::uint32_t stopTimeoutSeconds = serviceValues::defaultStopTimeoutSeconds;

void setStatus(const ServiceStatusRecord& record) {
    SERVICE_STATUS status;
    status.dwServiceType = record.serviceType;
    status.dwCurrentState = record.currentState;
    status.dwControlsAccepted = record.controlsAccepted;
    status.dwWin32ExitCode = record.win32ExitCode;
    status.dwServiceSpecificExitCode = record.serviceSpecificExitCode;
    status.dwCheckPoint = record.checkPoint;
    status.dwWaitHint = record.waitHint;
    SetServiceStatus(statusHandle, &status);
}

bool reportStatus(StatusReport report) {
    ScopedCriticalSection lock(statusLock);
    bool reported = applyStatusReport(statusRecord, report, stopTimeoutSeconds);
    if (reported && report == StatusReport::Running) {
        statusRecord.controlsAccepted = acceptedControls(settings.servicePreshutdownTimeout > 0);
    }
    if (reported) setStatus(statusRecord);
    return reported;
}

bool reportStopped(ServiceExitCodes codes) {
    ScopedCriticalSection lock(statusLock);
    const bool reported = applyStoppedReport(statusRecord, codes);
    if (reported) setStatus(statusRecord);
    return reported;
}

ServiceEndReport finalReport() {
    ApplicationEnd end = ApplicationEnd::Returned;
    if (serviceState.jvmAborted) {
        end = ApplicationEnd::Aborted;
    } else if (serviceState.startFailed) {
        end = ApplicationEnd::StartFailed;
    } else if (serviceState.mainFailed) {
        end = ApplicationEnd::MainFailed;
    } else if (serviceState.javaExited) {
        end = ApplicationEnd::Exited;
    }
    return serviceEndReport(serviceState.stopRequested, serviceState.runOk, end, serviceState.javaExitCode);
}

bool serviceStopped() {
    ScopedCriticalSection lock(statusLock);
    return statusRecord.currentState == serviceValues::stopped;
}

// True for the first stop request while the service runs, which sets the time the stop gives the
// application; a repeated request while the first one is pending starts nothing more.
bool beginStop(std::uint32_t timeoutSeconds) {
    ScopedCriticalSection lock(statusLock);
    const bool first = statusRecord.currentState == serviceValues::running;
    if (first) stopTimeoutSeconds = timeoutSeconds;
    return first;
}

DWORD stopTimeoutMs() {
    ScopedCriticalSection lock(statusLock);
    return stopTimeoutSeconds * 1000;
}

bool startThread(LPTHREAD_START_ROUTINE routine) {
    DWORD id;
    KernelHandle thread(CreateThread(nullptr, 0, routine, nullptr, 0, &id));
    return static_cast<bool>(thread);
}

DWORD WINAPI serviceWorker(void*) {
    serviceState.runOk = true;
    serviceState.runOk = createJvm();
    if (!serviceState.runOk) {
        serviceState.startFailed = true;
        SetEvent(serviceState.stopEvent);
        return 0;
    }
    ArgumentList arguments = splitArguments(settings.serviceStartArguments, false);
    serviceState.runOk = runMainClass(arguments.count, arguments.slots, false);
    if (!serviceState.runOk) {
        // The control manager sees the failure before the process ends as java.exe would.
        serviceState.mainFailed = true;
        SetEvent(serviceState.stopEvent);
        WaitForSingleObject(serviceState.finalStatusEvent, INFINITE);
        std::exit(-1);
    }
    releaseJvm();
    endLaunch(LaunchEnding::returned, 0);
    SetEvent(serviceState.stopEvent);
    return 0;
}

DWORD WINAPI serviceStopper(void*) {
    if (settings.stopServiceWithExit) {
        serviceState.runOk = callSystemExit();
        return 0;
    }
    ArgumentList arguments = splitArguments(settings.serviceStopArguments, false);
    serviceState.runOk = runMainClass(arguments.count, arguments.slots, true);
    return 0;
}

DWORD WINAPI stopWatchdog(void*) {
    const DWORD timeoutMs = stopTimeoutMs();
    for (DWORD waited = 0; waited < timeoutMs; waited += stopProgressMs) {
        const DWORD step = timeoutMs - waited < stopProgressMs ? timeoutMs - waited : stopProgressMs;
        if (WaitForSingleObject(serviceState.finalStatusEvent, step) == WAIT_OBJECT_0) return 0;
        reportStatus(StatusReport::StopProgress);
    }
    if (serviceStopped()) return 0;
    reportError(settings.serviceStopTimeoutMessage, settings.serviceName);
    SetEvent(serviceState.stopEvent);
    return 0;
}

// The extended handler: the plain one is not given preshutdown, an extended control.
DWORD WINAPI serviceControlHandler(DWORD control, DWORD, void*, void*) {
    const ControlDecision decision =
        controlDecision(control, static_cast<std::uint32_t>(settings.serviceStopTimeout),
                        static_cast<std::uint32_t>(settings.servicePreshutdownTimeout));
    if (decision.action == ControlAction::Report) reportStatus(StatusReport::Unchanged);
    if (decision.action != ControlAction::Stop) return decision.handlerResult;
    serviceState.stopRequested = true;
    if (!beginStop(decision.stopTimeoutSeconds) || !reportStatus(StatusReport::StopPending)) {
        return decision.handlerResult;
    }
    if (!startThread(serviceStopper)) reportLastError();
    if (!startThread(stopWatchdog)) {
        reportLastError();
        SetEvent(serviceState.stopEvent);
    }
    return decision.handlerResult;
}

void reportEnd(const ServiceEndReport& report) {
    switch (report.event) {
    case ServiceEndEvent::Stopped:
        reportInfo(settings.serviceStoppedMessage, settings.serviceName);
        break;
    case ServiceEndEvent::FailedToStart:
        reportError(settings.serviceFailedMessage, settings.serviceName);
        break;
    case ServiceEndEvent::EndedWithFailure: {
        char text[4096];
        serviceEndFailureText(settings.serviceExitFailureMessage, settings.serviceName, report.codes, text,
                              sizeof text);
        reportError("%s", text);
        break;
    }
    }
}

// Without an event source nothing can be written to the event log, but the control manager
// must still see the service stop; the exit code carries the reason instead.
void stopWithoutEventSource(DWORD error) {
    statusHandle = RegisterServiceCtrlHandlerExA(settings.serviceName, serviceControlHandler, nullptr);
    if (statusHandle) {
        ScopedCriticalSection lock(statusLock);
        statusRecord = stoppedBeforeStart(error);
        setStatus(statusRecord);
    }
    SetEvent(serviceState.finalStatusEvent);
}

void WINAPI serviceMain(DWORD, LPSTR*) {
    if (!openEventLog(settings.serviceName)) {
        stopWithoutEventSource(GetLastError());
        return;
    }
    statusHandle = RegisterServiceCtrlHandlerExA(settings.serviceName, serviceControlHandler, nullptr);
    reportInfo(settings.serviceStartedMessage, settings.serviceName);
    reportStatus(StatusReport::Running);

    // Never closed: the watchdog and the JVM's exit and abort hooks may signal it after the wait.
    serviceState.stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!serviceState.stopEvent) {
        serviceState.startFailed = true;
        reportErrorWithReason(internalError::serviceStopEvent);
    } else if (!startThread(serviceWorker)) {
        serviceState.startFailed = true;
        reportErrorWithReason(internalError::serviceWorker);
    } else {
        WaitForSingleObject(serviceState.stopEvent, INFINITE);
    }

    const ServiceEndReport report = finalReport();
    reportEnd(report);
    reportStopped(report.codes);
    closeEventLog();
    SetEvent(serviceState.finalStatusEvent);
}

} // namespace

void serviceApplicationEnded(bool aborted, int exitCode) {
    if (aborted) {
        serviceState.jvmAborted = true;
    } else {
        serviceState.javaExitCode = exitCode;
        serviceState.javaExited = true;
    }
    if (runFlags.runningAsService && serviceState.runOk) {
        // The service's final status must be reported before the process goes.
        SetEvent(serviceState.stopEvent);
        if (serviceState.finalStatusEvent) WaitForSingleObject(serviceState.finalStatusEvent, INFINITE);
    }
}

void runAsService() {
    InitializeCriticalSection(&statusLock);
    // Never closed: the JVM's exit hook may wait on it until the process ends.
    serviceState.finalStatusEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    runFlags.runningAsService = true;
    SERVICE_TABLE_ENTRYA table[] = {{settings.serviceName, serviceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        // No service thread has started, and without an event source the report would be lost:
        // it goes to the person who started the launcher with the service switch by hand.
        runFlags.runningAsService = false;
        reportErrorWithReason(internalError::serviceDispatcher);
    }
}

} // namespace korvane
