/* Prints a service's configuration as the service control manager gives it (QueryServiceConfigA),
 * one "key=value" line each, and its dependencies one per "dependency=" line, up to the list's end.
 * Wine 8's QueryServiceConfigA returns no dependencies, so they are read from the service's
 * DependOnService registry value, where the control manager keeps them.
 *
 *   service_config NAME
 *
 * Then what QueryServiceConfig2A gives for the failure actions ("reset=", one "restart=DELAY_MS" per
 * action, "nonCrash="), delayed start ("delayed=") and preshutdown ("preshutdown=MS"), or
 * "config2 LEVEL failed=ERROR" for a level the control manager does not answer.
 *
 * Last the status QueryServiceStatusEx gives: "state=", "controls=" (the accepted-controls mask),
 * "win32_exit=" and "service_exit=", or "status failed=ERROR".
 *
 * Exit code 1 with the error code on stderr when the service cannot be opened or queried. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void* queryConfig2(SC_HANDLE service, DWORD level) {
    static BYTE buffer[8192];
    DWORD needed = 0;
    if (QueryServiceConfig2A(service, level, buffer, sizeof buffer, &needed)) return buffer;
    printf("config2 %lu failed=%lu\n", level, GetLastError());
    return NULL;
}

static void printConfig2(SC_HANDLE service) {
    SERVICE_FAILURE_ACTIONSA* failure = (SERVICE_FAILURE_ACTIONSA*)queryConfig2(service, SERVICE_CONFIG_FAILURE_ACTIONS);
    SERVICE_FAILURE_ACTIONS_FLAG* flag;
    SERVICE_DELAYED_AUTO_START_INFO* delayed;
    SERVICE_PRESHUTDOWN_INFO* preshutdown;
    DWORD i;
    if (failure) {
        printf("reset=%lu\n", failure->dwResetPeriod);
        for (i = 0; i < failure->cActions; ++i) {
            if (failure->lpsaActions[i].Type == SC_ACTION_RESTART) printf("restart=%lu\n", failure->lpsaActions[i].Delay);
        }
    }
    flag = (SERVICE_FAILURE_ACTIONS_FLAG*)queryConfig2(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG);
    if (flag) printf("nonCrash=%d\n", flag->fFailureActionsOnNonCrashFailures ? 1 : 0);
    delayed = (SERVICE_DELAYED_AUTO_START_INFO*)queryConfig2(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO);
    if (delayed) printf("delayed=%d\n", delayed->fDelayedAutostart ? 1 : 0);
    preshutdown = (SERVICE_PRESHUTDOWN_INFO*)queryConfig2(service, SERVICE_CONFIG_PRESHUTDOWN_INFO);
    if (preshutdown) printf("preshutdown=%lu\n", preshutdown->dwPreshutdownTimeout);
}

static void printStatus(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, (BYTE*)&status, sizeof status, &needed)) {
        printf("status failed=%lu\n", GetLastError());
        return;
    }
    printf("state=%lu\ncontrols=%lu\nwin32_exit=%lu\nservice_exit=%lu\n", status.dwCurrentState,
           status.dwControlsAccepted, status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
}

int main(int argc, char** argv) {
    SC_HANDLE manager, service;
    QUERY_SERVICE_CONFIGA* config;
    DWORD needed = 0;
    const char* dependency;
    char key[400];
    char list[4096] = {0}; /* zeros past the value end the list even when it lacks its final NUL */
    DWORD size = sizeof list - 2, type = 0;
    HKEY services;
    if (argc != 2 || strlen(argv[1]) > 256) return 2;
    manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    service = manager ? OpenServiceA(manager, argv[1], SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) : NULL;
    if (!service) {
        fprintf(stderr, "open failed: %lu\n", GetLastError());
        return 1;
    }
    QueryServiceConfigA(service, NULL, 0, &needed);
    config = (QUERY_SERVICE_CONFIGA*)malloc(needed);
    if (!config || !QueryServiceConfigA(service, config, needed, &needed)) {
        fprintf(stderr, "query failed: %lu\n", GetLastError());
        return 1;
    }
    printf("type=%lu\nstart=%lu\nerror_control=%lu\n", config->dwServiceType, config->dwStartType,
           config->dwErrorControl);
    printf("binary=%s\ndisplay=%s\naccount=%s\n", config->lpBinaryPathName, config->lpDisplayName,
           config->lpServiceStartName ? config->lpServiceStartName : "");
    snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Services\\%s", argv[1]);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &services) == ERROR_SUCCESS) {
        if (RegQueryValueExA(services, "DependOnService", NULL, &type, (BYTE*)list, &size) == ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            for (dependency = list; *dependency; dependency += strlen(dependency) + 1) {
                printf("dependency=%s\n", dependency);
            }
        }
        RegCloseKey(services);
    }
    printConfig2(service);
    printStatus(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}
