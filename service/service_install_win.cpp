#include <windows.h>

#include <cstdint>

#include "base/settings.h"
#include "base/text.h"
#include "service/service_config.h"
#include "service/service_win.h"
#include "ui/report.h"
#include "winbase/win_handles.h"

namespace korvane {

namespace {

constexpr char eventLogKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr char serviceKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr DWORD allEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

// The registry calls return their status instead of setting the last error; carrying it there
// lets the failure report name the registry's own reason.
int registryFailure(LONG status, int result) {
    SetLastError(static_cast<DWORD>(status));
    return result;
}

int writeRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD type, const BYTE* data,
                       DWORD size) {
    RegistryKey key;
    LONG status = RegOpenKeyExA(root, subkey, 0, KEY_WRITE, key.out());
    if (status != ERROR_SUCCESS) return registryFailure(status, -1);
    status = RegSetValueExA(key.get(), valueName, 0, type, data, size);
    if (status != ERROR_SUCCESS) return registryFailure(status, 1);
    return 0;
}

int writeRegistryExpandStringUnder(const char* prefix, const char* name, const char* valueName, const char* text) {
    const HeapText subkey(joinedText(prefix, name));
    return writeRegistryExpandString(HKEY_LOCAL_MACHINE, subkey.get(), valueName, text);
}

int registerEventSource(const char* name, const char* launcherPath) {
    const HeapText subkey(joinedText(eventLogKeyPrefix, name));
    int result = createRegistryKey(HKEY_LOCAL_MACHINE, subkey.get());
    if (result == 0) {
        result = writeRegistryExpandString(HKEY_LOCAL_MACHINE, subkey.get(), "EventMessageFile", launcherPath);
    }
    if (result == 0) result = writeRegistryDword(HKEY_LOCAL_MACHINE, subkey.get(), "TypesSupported", allEventTypes);
    return result;
}

int installFailure() {
    if (const char* message = installFailureMessage(GetLastError(), settings.serviceAdminRightsMessage)) {
        reportErrorWithReason(message);
    } else {
        reportLastError();
    }
    return -1;
}

// The settings the control manager keeps beside the service entry. False with the last error set.
bool configureService(SC_HANDLE service) {
    ServiceConfigSettings wanted;
    wanted.restartDelays = settings.serviceRestartDelays;
    wanted.resetPeriodSeconds = static_cast<std::uint32_t>(settings.serviceResetPeriod);
    wanted.restartOnExitCode = settings.serviceRestartOnExitCode;
    wanted.delayedStart = settings.serviceDelayedStart;
    wanted.manualStart = settings.serviceManualStart;
    wanted.preshutdownTimeoutSeconds = static_cast<std::uint32_t>(settings.servicePreshutdownTimeout);
    const ServiceConfigRecords records = serviceConfigRecords(wanted);
    if (!records.valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (records.setFailureActions) {
        const FailureActionsRecord& record = records.failureActions;
        SC_ACTION actions[maxRestartActions];
        for (std::uint32_t i = 0; i < record.actionCount; ++i) {
            actions[i].Type = static_cast<SC_ACTION_TYPE>(record.actions[i].type);
            actions[i].Delay = record.actions[i].delayMs;
        }
        SERVICE_FAILURE_ACTIONSA failure;
        failure.dwResetPeriod = record.resetPeriodSeconds;
        failure.lpRebootMsg = const_cast<char*>(record.rebootMessage);
        failure.lpCommand = const_cast<char*>(record.command);
        failure.cActions = record.actionCount;
        failure.lpsaActions = actions;
        if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) return false;
    }
    if (records.setFailureActionsFlag) {
        SERVICE_FAILURE_ACTIONS_FLAG flag = {records.failureActionsOnNonCrashFailures ? TRUE : FALSE};
        if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag)) return false;
    }
    if (records.setDelayedAutoStart) {
        SERVICE_DELAYED_AUTO_START_INFO delayed = {records.delayedAutoStart ? TRUE : FALSE};
        if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed)) return false;
    }
    if (records.setPreshutdownInfo) {
        SERVICE_PRESHUTDOWN_INFO preshutdown = {records.preshutdownTimeoutMs};
        if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown)) return false;
    }
    return true;
}

// The control manager does not check every account it is given (Wine's takes any name), so an
// account that is neither built in nor made with the service is looked up first. False with the
// system's reason as the last error.
bool accountExists(const char* account) {
    if (accountCheck(account, settings.serviceName) != AccountCheck::LookUp) return true;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    char domain[256];
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    return LookupAccountNameA(nullptr, accountLookupName(account), sid, &sidSize, domain, &domainSize, &use) != 0;
}

// Nothing of a failed installation stays behind; the first failure's reason is the one reported.
int removeHalfInstalled(SC_HANDLE service) {
    const DWORD error = GetLastError();
    DeleteService(service);
    SetLastError(error);
    return installFailure();
}

} // namespace

int createRegistryKey(HKEY root, const char* subkey) {
    RegistryKey key;
    const LONG status = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                        key.out(), nullptr);
    return status == ERROR_SUCCESS ? 0 : registryFailure(status, -1);
}

int writeRegistryExpandString(HKEY root, const char* subkey, const char* valueName, const char* text) {
    // The terminating NUL is part of the stored data.
    return writeRegistryValue(root, subkey, valueName, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>(lstrlenA(text) + 1));
}

int writeRegistryDword(HKEY root, const char* subkey, const char* valueName, DWORD number) {
    return writeRegistryValue(root, subkey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof number);
}

int queryServiceInstalled(const char* name) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return -1;
    ServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_QUERY_CONFIG));
    if (service) return 1;
    return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : -1;
}

int installService(const char* name, const char* description) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return installFailure();

    char launcherPath[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, launcherPath, sizeof launcherPath);
    if (length == 0 || length >= sizeof launcherPath) return installFailure();

    // No password: the built-in, virtual and managed accounts have none the launcher could know.
    const char* account = settings.serviceAccount && *settings.serviceAccount ? settings.serviceAccount : nullptr;
    if (!accountExists(account)) return installFailure();

    const HeapText dependencies = serviceDependencyList(settings.serviceDependencies);
    const HeapText commandLine = serviceCommandLine(launcherPath, settings.serviceModeSwitch);
    const DWORD serviceType =
        SERVICE_WIN32_OWN_PROCESS | (settings.serviceInteractive ? SERVICE_INTERACTIVE_PROCESS : 0);
    const DWORD startType = settings.serviceManualStart ? SERVICE_DEMAND_START : SERVICE_AUTO_START;
    ServiceHandle service(CreateServiceA(manager.get(), name, name, SERVICE_ALL_ACCESS, serviceType, startType,
                                         SERVICE_ERROR_NORMAL, commandLine.get(), nullptr, nullptr, dependencies.get(),
                                         account, nullptr));
    if (!service) return installFailure();
    if (!configureService(service.get())) return removeHalfInstalled(service.get());
    service.reset();
    manager.reset();

    // A registry failure leaves the service installed: nothing is rolled back.
    if (registerEventSource(name, launcherPath) != 0) return installFailure();
    if (description && *description &&
        writeRegistryExpandStringUnder(serviceKeyPrefix, name, "Description", description) != 0) {
        return installFailure();
    }
    return 0;
}

int uninstallService(const char* name) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return installFailure();
    ServiceHandle service(OpenServiceA(manager.get(), name, DELETE));
    if (!service) return installFailure();
    // Not stopped first: the control manager removes a running service once it has stopped.
    if (!DeleteService(service.get())) return installFailure();
    return 0;
}

bool dispatchServiceSwitch(int count, char** arguments) {
    switch (matchServiceSwitch(count, arguments, settings.installSwitch, settings.uninstallSwitch,
                               settings.serviceModeSwitch)) {
    case ServiceSwitch::None:
        return false;
    case ServiceSwitch::Install:
        switch (queryServiceInstalled(settings.serviceName)) {
        case 1:
            reportError(settings.serviceAlreadyInstalledMessage, settings.serviceName);
            break;
        case 0:
            if (installService(settings.serviceName, settings.serviceDescription) == 0) {
                reportInfo(settings.serviceInstalledMessage, settings.serviceName);
            }
            break;
        default:
            // Without administrator rights the control manager cannot even be opened.
            installFailure();
            break;
        }
        return true;
    case ServiceSwitch::Uninstall:
        if (uninstallService(settings.serviceName) == 0) {
            reportInfo(settings.serviceUninstalledMessage, settings.serviceName);
        }
        return true;
    case ServiceSwitch::ServiceMode:
        runAsService();
        return true;
    }
    return false;
}

} // namespace korvane
