#include "service/service_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_format.h"
#include "ui/message_format.h"

namespace korvane {

ServiceSwitch matchServiceSwitch(int count, char* const* slots, const char* installSwitch,
                                 const char* uninstallSwitch, const char* serviceModeSwitch) {
    if (count != 2 || !slots[1]) return ServiceSwitch::None;
    const char* argument = slots[1];
    if (std::strcmp(argument, installSwitch) == 0) return ServiceSwitch::Install;
    if (std::strcmp(argument, uninstallSwitch) == 0) return ServiceSwitch::Uninstall;
    if (std::strcmp(argument, serviceModeSwitch) == 0) return ServiceSwitch::ServiceMode;
    return ServiceSwitch::None;
}

HeapText serviceCommandLine(const char* launcherPath, const char* serviceModeSwitch) {
    const std::size_t pathLength = std::strlen(launcherPath);
    const std::size_t switchLength = std::strlen(serviceModeSwitch);
    HeapText line(static_cast<char*>(std::malloc(pathLength + switchLength + 4)));
    if (!line) return line;
    char* at = line.get();
    *at++ = '"';
    std::memcpy(at, launcherPath, pathLength);
    at += pathLength;
    *at++ = '"';
    *at++ = ' ';
    std::memcpy(at, serviceModeSwitch, switchLength + 1);
    return line;
}

HeapText serviceDependencyList(const char* semicolonList) {
    if (!semicolonList || !*semicolonList) return HeapText();
    const std::size_t length = std::strlen(semicolonList);
    HeapText list(static_cast<char*>(std::calloc(length + 2, 1)));
    if (!list) return list;
    for (std::size_t i = 0; i < length; ++i) list[i] = semicolonList[i] == ';' ? '\0' : semicolonList[i];
    return list;
}

std::uint32_t stopWaitHint(std::uint32_t stopTimeoutSeconds) {
    return stopTimeoutSeconds * 1000 + serviceValues::stopWaitMarginMs;
}

bool applyStatusReport(ServiceStatusRecord& record, StatusReport report, std::uint32_t stopTimeoutSeconds) {
    using namespace serviceValues;
    if (record.currentState == stopped) return false;
    switch (report) {
    case StatusReport::Running:
        record = ServiceStatusRecord{};
        record.serviceType = ownProcess;
        record.currentState = running;
        record.controlsAccepted = acceptedControls(false);
        return true;
    case StatusReport::StopPending:
        if (record.currentState != running) return false;
        record.currentState = stopPending;
        record.waitHint = stopWaitHint(stopTimeoutSeconds);
        return true;
    case StatusReport::StopProgress:
        if (record.currentState != stopPending) return false;
        ++record.checkPoint;
        return true;
    case StatusReport::Stopped:
        return applyStoppedReport(record, {});
    case StatusReport::Failed:
        return applyStoppedReport(record, {serviceSpecificError, failedToStart});
    case StatusReport::Unchanged:
        return record.currentState != 0;
    }
    return false;
}

ServiceEndReport serviceEndReport(bool stopRequested, bool stopCallOk, ApplicationEnd end, int exitCode) {
    using namespace serviceValues;
    switch (end) {
    case ApplicationEnd::StartFailed:
        return {{serviceSpecificError, failedToStart}, ServiceEndEvent::FailedToStart};
    case ApplicationEnd::Aborted:
        return {{processAborted, 0}, ServiceEndEvent::EndedWithFailure};
    case ApplicationEnd::MainFailed:
        return {{serviceSpecificError, mainFailedExitCode}, ServiceEndEvent::EndedWithFailure};
    case ApplicationEnd::Returned:
    case ApplicationEnd::Exited:
        break;
    }
    if (stopRequested) {
        if (stopCallOk) return {};
        return {{serviceSpecificError, failedToStart}, ServiceEndEvent::FailedToStart};
    }
    if (end == ApplicationEnd::Returned || exitCode == 0) return {};
    return {{serviceSpecificError, static_cast<std::uint32_t>(exitCode)}, ServiceEndEvent::EndedWithFailure};
}

void serviceEndFailureText(const char* format, const char* serviceName, ServiceExitCodes codes, char* out,
                           std::size_t size) {
    formatMessage(format, serviceName, out, size);
    const bool specific = codes.win32ExitCode == serviceValues::serviceSpecificError;
    const std::size_t used = std::strlen(out);
    if (used + 1 < size) {
        formatText(out + used, size - used, "\n\n%s: %lu", specific ? "Exit code" : "Win32 exit code",
                   static_cast<unsigned long>(specific ? codes.serviceSpecificExitCode : codes.win32ExitCode));
    }
}

bool applyStoppedReport(ServiceStatusRecord& record, ServiceExitCodes codes) {
    if (record.currentState == serviceValues::stopped || record.currentState == 0) return false;
    record.currentState = serviceValues::stopped;
    record.checkPoint = 0;
    record.waitHint = 0;
    record.win32ExitCode = codes.win32ExitCode;
    record.serviceSpecificExitCode = codes.serviceSpecificExitCode;
    return true;
}

std::uint32_t acceptedControls(bool preshutdown) {
    return serviceValues::acceptStopAndShutdown | (preshutdown ? serviceValues::acceptPreshutdown : 0);
}

ControlDecision controlDecision(std::uint32_t control, std::uint32_t stopTimeoutSeconds,
                                std::uint32_t preshutdownTimeoutSeconds) {
    using namespace serviceValues;
    // Preshutdown comes first at system shutdown, with the time installation asked for: the same
    // orderly stop then runs before the system's own shutdown wait, and the watchdog must not end
    // the application before that time is up. Interrogate must answer no error even though it
    // changes nothing.
    if (control == controlStop || control == controlShutdown) return {ControlAction::Stop, noError, stopTimeoutSeconds};
    if (control == controlPreshutdown && preshutdownTimeoutSeconds > 0) {
        const std::uint32_t longer =
            preshutdownTimeoutSeconds > stopTimeoutSeconds ? preshutdownTimeoutSeconds : stopTimeoutSeconds;
        return {ControlAction::Stop, noError, longer};
    }
    if (control == controlInterrogate) return {ControlAction::Report, noError, 0};
    return {ControlAction::NotHandled, callNotImplemented, 0};
}

RestartActions restartActions(const char* delaysText) {
    RestartActions actions;
    if (!delaysText) return actions;
    constexpr std::uint32_t maxSeconds = 0xFFFFFFFFu / 1000;
    const char* at = delaysText;
    while (*at) {
        std::uint32_t seconds = 0;
        const char* start = at;
        while (*at >= '0' && *at <= '9') {
            seconds = seconds * 10 + static_cast<std::uint32_t>(*at - '0');
            if (seconds > maxSeconds) return RestartActions{false};
            ++at;
        }
        if (at == start || (*at && *at != ';') || actions.count == maxRestartActions) return RestartActions{false};
        actions.delaysMs[actions.count++] = seconds * 1000;
        if (*at == ';') ++at;
    }
    return actions;
}

ServiceConfigRecords serviceConfigRecords(const ServiceConfigSettings& settings) {
    ServiceConfigRecords records;
    const RestartActions restarts = restartActions(settings.restartDelays);
    if (!restarts.valid) {
        records.valid = false;
        return records;
    }
    if (restarts.count > 0) {
        records.setFailureActions = true;
        records.failureActions.resetPeriodSeconds = settings.resetPeriodSeconds;
        records.failureActions.actionCount = restarts.count;
        for (std::uint32_t i = 0; i < restarts.count; ++i) {
            records.failureActions.actions[i] = {serviceValues::actionRestart, restarts.delaysMs[i]};
        }
        records.setFailureActionsFlag = settings.restartOnExitCode;
        records.failureActionsOnNonCrashFailures = settings.restartOnExitCode;
    }
    records.setDelayedAutoStart = settings.delayedStart && !settings.manualStart;
    records.delayedAutoStart = records.setDelayedAutoStart;
    records.setPreshutdownInfo = settings.preshutdownTimeoutSeconds > 0;
    records.preshutdownTimeoutMs = settings.preshutdownTimeoutSeconds * 1000;
    return records;
}

namespace {

bool equalIgnoringCase(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool sameName(const char* a, const char* b) {
    const std::size_t length = std::strlen(a);
    return length == std::strlen(b) && equalIgnoringCase(a, b, length);
}

} // namespace

AccountCheck accountCheck(const char* account, const char* serviceName) {
    if (!account || !*account || sameName(account, "LocalSystem") || sameName(account, ".\\LocalSystem")) {
        return AccountCheck::LocalSystem;
    }
    if (sameName(account, "NT AUTHORITY\\LocalService") || sameName(account, "NT AUTHORITY\\NetworkService")) {
        return AccountCheck::BuiltIn;
    }
    constexpr char virtualDomain[] = "NT SERVICE\\";
    constexpr std::size_t domainLength = sizeof virtualDomain - 1;
    if (std::strlen(account) > domainLength && equalIgnoringCase(account, virtualDomain, domainLength) &&
        sameName(account + domainLength, serviceName)) {
        return AccountCheck::OwnVirtual;
    }
    return AccountCheck::LookUp;
}

const char* accountLookupName(const char* account) {
    return account[0] == '.' && account[1] == '\\' ? account + 2 : account;
}

const char* installFailureMessage(std::uint32_t systemError, const char* adminRightsMessage) {
    return systemError == serviceValues::accessDenied ? adminRightsMessage : nullptr;
}

ServiceStatusRecord stoppedBeforeStart(std::uint32_t systemError) {
    ServiceStatusRecord record;
    record.serviceType = serviceValues::ownProcess;
    record.currentState = serviceValues::stopped;
    record.win32ExitCode = systemError;
    return record;
}

} // namespace korvane
