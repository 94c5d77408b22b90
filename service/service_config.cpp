#include "service/service_config.h"

#include <cstdlib>
#include <cstring>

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

char* serviceCommandLine(const char* launcherPath, const char* serviceModeSwitch) {
    const std::size_t pathLength = std::strlen(launcherPath);
    const std::size_t switchLength = std::strlen(serviceModeSwitch);
    char* line = static_cast<char*>(std::malloc(pathLength + switchLength + 4));
    if (!line) return nullptr;
    char* at = line;
    *at++ = '"';
    std::memcpy(at, launcherPath, pathLength);
    at += pathLength;
    *at++ = '"';
    *at++ = ' ';
    std::memcpy(at, serviceModeSwitch, switchLength + 1);
    return line;
}

char* serviceDependencyList(const char* semicolonList) {
    if (!semicolonList || !*semicolonList) return nullptr;
    const std::size_t length = std::strlen(semicolonList);
    char* list = static_cast<char*>(std::calloc(length + 2, 1));
    if (!list) return nullptr;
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

ServiceExitCodes serviceExitCodes(bool stopRequested, bool stopCallOk, ApplicationEnd end, int exitCode) {
    using namespace serviceValues;
    switch (end) {
    case ApplicationEnd::StartFailed:
        return {serviceSpecificError, failedToStart};
    case ApplicationEnd::Aborted:
        return {processAborted, 0};
    case ApplicationEnd::MainFailed:
        return {serviceSpecificError, mainFailedExitCode};
    case ApplicationEnd::Returned:
    case ApplicationEnd::Exited:
        break;
    }
    if (stopRequested) return stopCallOk ? ServiceExitCodes{} : ServiceExitCodes{serviceSpecificError, failedToStart};
    if (end == ApplicationEnd::Returned || exitCode == 0) return {};
    return {serviceSpecificError, static_cast<std::uint32_t>(exitCode)};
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
