// The parts of installing and running a service that need no Windows: which switch a command
// line holds, the service's command line and dependency list, and its status record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace korvane {

enum class ServiceSwitch { None, Install, Uninstall, ServiceMode };

// `count` includes the reserved program-name slot, so one argument means a count of 2.
ServiceSwitch matchServiceSwitch(int count, char* const* slots, const char* installSwitch,
                                 const char* uninstallSwitch, const char* serviceModeSwitch);

// "\"PATH\" SWITCH".
HeapText serviceCommandLine(const char* launcherPath, const char* serviceModeSwitch);

// The double-NUL-terminated list CreateServiceA takes; null for an empty text.
// Elements keep their characters; an empty element ends the list, as the list format says.
HeapText serviceDependencyList(const char* semicolonList);

// The fields of SERVICE_STATUS, in its order.
struct ServiceStatusRecord {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// StopProgress: one more check point while a stop is pending.
enum class StatusReport { Running, StopPending, StopProgress, Stopped, Failed, Unchanged };

namespace serviceValues {
constexpr std::uint32_t controlStop = 1;
constexpr std::uint32_t controlInterrogate = 4;
constexpr std::uint32_t controlShutdown = 5;
constexpr std::uint32_t controlPreshutdown = 15;
constexpr std::uint32_t noError = 0;
constexpr std::uint32_t callNotImplemented = 120;
constexpr std::uint32_t actionRestart = 1; // SC_ACTION_RESTART
constexpr std::uint32_t ownProcess = 0x10;
constexpr std::uint32_t stopped = 1;
constexpr std::uint32_t stopPending = 3;
constexpr std::uint32_t running = 4;
constexpr std::uint32_t acceptStopAndShutdown = 1 | 4;
constexpr std::uint32_t acceptPreshutdown = 0x100;
constexpr std::uint32_t accessDenied = 5;
constexpr std::uint32_t serviceSpecificError = 1066;
constexpr std::uint32_t processAborted = 1067;
constexpr std::uint32_t failedToStart = 1013;
// The exit code java.exe ends with when main cannot be run or throws.
constexpr std::uint32_t mainFailedExitCode = 1;
constexpr std::uint32_t defaultStopTimeoutSeconds = 30;
// Beyond the stop timeout: the time the process takes to end once the watchdog has given up.
constexpr std::uint32_t stopWaitMarginMs = 10000;
} // namespace serviceValues

// The wait hint of every stop-pending report: the whole stop timeout and the margin.
std::uint32_t stopWaitHint(std::uint32_t stopTimeoutSeconds);

// Moves the record to the state of `report`. False when there is nothing to report: the record
// is final (stopped), has never been reported, or is already stop pending for a stop request
// (StopProgress: is not stop pending).
bool applyStatusReport(ServiceStatusRecord& record, StatusReport report,
                       std::uint32_t stopTimeoutSeconds = serviceValues::defaultStopTimeoutSeconds);

// How the application under the service came to an end.
enum class ApplicationEnd {
    Returned,    // main returned and the JVM's non-daemon threads ended
    Exited,      // System.exit with `exitCode`
    Aborted,     // the JVM aborted
    MainFailed,  // main could not be called or threw
    StartFailed, // the JVM, the stop event or the worker could not be created
};

struct ServiceExitCodes {
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
};

// Which event-log entry the end of the service writes: serviceStoppedMessage, serviceFailedMessage,
// or serviceExitFailureMessage followed by the exit code.
enum class ServiceEndEvent { Stopped, FailedToStart, EndedWithFailure };

struct ServiceEndReport {
    ServiceExitCodes codes;
    ServiceEndEvent event = ServiceEndEvent::Stopped;
};

// The exit codes of the final stopped report and the event that goes with them. A requested stop
// that went through, and an application that ends with code 0, are clean; every other end is a
// failure the service manager sees (and its recovery actions count). `stopCallOk`: the stop call
// of a requested stop succeeded.
ServiceEndReport serviceEndReport(bool stopRequested, bool stopCallOk, ApplicationEnd end, int exitCode);

// The event text of EndedWithFailure: the formatted message, an empty line and the exit code the
// service manager shows ("Exit code: 7", or "Win32 exit code: 1067" without a service-specific one).
void serviceEndFailureText(const char* format, const char* serviceName, ServiceExitCodes codes, char* out,
                           std::size_t size);

// The stopped report with these exit codes; false as applyStatusReport.
bool applyStoppedReport(ServiceStatusRecord& record, ServiceExitCodes codes);

// What the control handler does with a control code.
enum class ControlAction {
    Stop,         // the orderly stop: stop pending, the stopper and the watchdog
    Report,       // the record is reported again, unchanged
    NotHandled,   // the handler answers that it does not implement the control
};
struct ControlDecision {
    ControlAction action;
    std::uint32_t handlerResult;      // what the extended handler returns to the dispatcher
    std::uint32_t stopTimeoutSeconds; // Stop: how long the application gets before the watchdog ends it
};
// Preshutdown is accepted when it has a timeout of its own; the stop it starts gets that time
// when it is longer than the stop timeout.
ControlDecision controlDecision(std::uint32_t control, std::uint32_t stopTimeoutSeconds,
                                std::uint32_t preshutdownTimeoutSeconds);

// The controls the running service accepts.
std::uint32_t acceptedControls(bool preshutdown);

// The restart actions of serviceRestartDelays: one restart per ";"-separated number of seconds.
constexpr std::uint32_t maxRestartActions = 16;
struct RestartActions {
    bool valid = true; // false: an element is not a number of seconds, or there are too many
    std::uint32_t count = 0;
    std::uint32_t delaysMs[maxRestartActions] = {};
};
RestartActions restartActions(const char* delaysText);

// The fields of SC_ACTION and SERVICE_FAILURE_ACTIONSA, in their order. No reboot message and no
// command: null leaves them unset, as a new service has them.
struct ScActionRecord {
    std::uint32_t type = 0;
    std::uint32_t delayMs = 0;
};
struct FailureActionsRecord {
    std::uint32_t resetPeriodSeconds = 0;
    const char* rebootMessage = nullptr;
    const char* command = nullptr;
    std::uint32_t actionCount = 0;
    ScActionRecord actions[maxRestartActions];
};

// The records ChangeServiceConfig2A is called with after the service is created, each with
// whether the call is made at all. A new service has no failure actions, the non-crash flag
// false, no delayed start and the system's preshutdown time, so only what differs is written.
struct ServiceConfigRecords {
    bool valid = true; // false: serviceRestartDelays is not a list of seconds
    bool setFailureActions = false;
    FailureActionsRecord failureActions;
    bool setFailureActionsFlag = false;
    bool failureActionsOnNonCrashFailures = false; // SERVICE_FAILURE_ACTIONS_FLAG
    bool setDelayedAutoStart = false;
    bool delayedAutoStart = false;                 // SERVICE_DELAYED_AUTO_START_INFO
    bool setPreshutdownInfo = false;
    std::uint32_t preshutdownTimeoutMs = 0;        // SERVICE_PRESHUTDOWN_INFO
};

struct ServiceConfigSettings {
    const char* restartDelays = "";
    std::uint32_t resetPeriodSeconds = 0;
    bool restartOnExitCode = false;
    bool delayedStart = false;
    bool manualStart = false;
    std::uint32_t preshutdownTimeoutSeconds = 0;
};
ServiceConfigRecords serviceConfigRecords(const ServiceConfigSettings& settings);

// How installation treats serviceAccount. LocalSystem: none is given (empty, or the control
// manager's own name for it). BuiltIn: "NT AUTHORITY\LocalService" or "NT AUTHORITY\NetworkService",
// which every system has. OwnVirtual: "NT SERVICE\<serviceName>", the virtual account the control
// manager makes with the service, which cannot be looked up before. LookUp: any other name, which
// must name an account that exists already.
enum class AccountCheck { LocalSystem, BuiltIn, OwnVirtual, LookUp };
AccountCheck accountCheck(const char* account, const char* serviceName);
// The name LookupAccountNameA is given: without the ".\" that names the local machine's domain.
const char* accountLookupName(const char* account);

// The message an install or uninstall failure with this system error is reported with, before the
// system's own text: `adminRightsMessage` for access denied, else null (the system's text alone).
const char* installFailureMessage(std::uint32_t systemError, const char* adminRightsMessage);

// The one report of a service that cannot start at all: stopped, with the system's error code.
ServiceStatusRecord stoppedBeforeStart(std::uint32_t systemError);

} // namespace korvane
