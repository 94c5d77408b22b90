#include "service/service_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct SwitchCase {
    const char* label;
    std::vector<const char*> arguments; // after the reserved slot
    ServiceSwitch expected;
};

TEST(ServiceSwitchTest, MatchesOnlyOneWholeExactArgument) {
    const SwitchCase cases[] = {
        {"install", {"-install"}, ServiceSwitch::Install},
        {"uninstall", {"-uninstall"}, ServiceSwitch::Uninstall},
        {"service mode", {"-run"}, ServiceSwitch::ServiceMode},
        {"no arguments", {}, ServiceSwitch::None},
        {"with a further argument", {"-install", "x"}, ServiceSwitch::None},
        {"other case", {"-Install"}, ServiceSwitch::None},
        {"prefix only", {"-inst"}, ServiceSwitch::None},
        {"longer", {"-install2"}, ServiceSwitch::None},
        {"ordinary argument", {"hello"}, ServiceSwitch::None},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char*> slots{nullptr};
        for (const char* a : c.arguments) slots.push_back(const_cast<char*>(a));
        EXPECT_EQ(matchServiceSwitch(static_cast<int>(slots.size()), slots.data(), "-install", "-uninstall", "-run"),
                  c.expected);
    }
}

TEST(ServiceSwitchTest, EarlierSwitchWinsWhenTwoAreEqual) {
    char argument[] = "-x";
    char* slots[] = {nullptr, argument};
    EXPECT_EQ(matchServiceSwitch(2, slots, "-x", "-x", "-x"), ServiceSwitch::Install);
    EXPECT_EQ(matchServiceSwitch(2, slots, "-i", "-x", "-x"), ServiceSwitch::Uninstall);
}

TEST(ServiceCommandLineTest, QuotesThePathAndAppendsTheSwitch) {
    const HeapText line = serviceCommandLine("C:\\Program Files\\App\\app.exe", "-startlauncherinservicemode");
    EXPECT_STREQ(line.get(), "\"C:\\Program Files\\App\\app.exe\" -startlauncherinservicemode");
}

// The elements as the service control manager reads the list: up to the first empty one.
std::vector<std::string> readList(const char* list) {
    std::vector<std::string> elements;
    for (const char* at = list; *at; at += elements.back().size() + 1) elements.emplace_back(at);
    return elements;
}

TEST(ServiceDependencyListTest, SemicolonsBecomeElementsUntilTheFirstEmptyOne) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } const cases[] = {
        {"Tcpip", {"Tcpip"}},
        {"Tcpip;Dhcp", {"Tcpip", "Dhcp"}},
        {"Tcpip;", {"Tcpip"}},
        {";Tcpip", {}},
        {"Tcpip;;Dhcp", {"Tcpip"}},
        {" Tcpip ; Dhcp", {" Tcpip ", " Dhcp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HeapText list = serviceDependencyList(c.text);
        ASSERT_TRUE(list);
        EXPECT_EQ(readList(list.get()), c.expected);
        const std::size_t length = std::string(c.text).size();
        EXPECT_EQ(list[length], '\0');
        EXPECT_EQ(list[length + 1], '\0');
    }
    EXPECT_FALSE(serviceDependencyList(""));
    EXPECT_FALSE(serviceDependencyList(nullptr));
}

using namespace serviceValues;

struct Expected {
    std::uint32_t state, win32Exit, specificExit, waitHint;
};

void expectRecord(const ServiceStatusRecord& r, Expected e) {
    EXPECT_EQ(r.serviceType, ownProcess);
    EXPECT_EQ(r.currentState, e.state);
    EXPECT_EQ(r.controlsAccepted, acceptStopAndShutdown);
    EXPECT_EQ(r.win32ExitCode, e.win32Exit);
    EXPECT_EQ(r.serviceSpecificExitCode, e.specificExit);
    EXPECT_EQ(r.checkPoint, 0u);
    EXPECT_EQ(r.waitHint, e.waitHint);
}

TEST(ServiceStatusTest, RecordAtEachReport) {
    struct Case {
        const char* label;
        std::vector<StatusReport> before;
        StatusReport report;
        Expected expected;
    } const cases[] = {
        {"running", {}, StatusReport::Running, {4, 0, 0, 0}},
        {"stop pending", {StatusReport::Running}, StatusReport::StopPending, {3, 0, 0, 40000}},
        {"stopped after stop pending", {StatusReport::Running, StatusReport::StopPending}, StatusReport::Stopped,
         {1, 0, 0, 0}},
        {"stopped from running", {StatusReport::Running}, StatusReport::Stopped, {1, 0, 0, 0}},
        {"failed from running", {StatusReport::Running}, StatusReport::Failed, {1, 1066, 1013, 0}},
        {"failed after stop pending", {StatusReport::Running, StatusReport::StopPending}, StatusReport::Failed,
         {1, 1066, 1013, 0}},
        {"interrogate while pending", {StatusReport::Running, StatusReport::StopPending}, StatusReport::Unchanged,
         {3, 0, 0, 40000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServiceStatusRecord record;
        for (StatusReport r : c.before) ASSERT_TRUE(applyStatusReport(record, r));
        EXPECT_TRUE(applyStatusReport(record, c.report));
        expectRecord(record, c.expected);
    }
}

TEST(ServiceStatusTest, NothingIsReportedAfterTheStoppedStateOrBeforeTheFirstReport) {
    struct Case {
        const char* label;
        std::vector<StatusReport> before;
        StatusReport report;
    } const cases[] = {
        {"interrogate before running", {}, StatusReport::Unchanged},
        {"stop before running", {}, StatusReport::StopPending},
        {"stopped before running", {}, StatusReport::Stopped},
        {"second stop request", {StatusReport::Running, StatusReport::StopPending}, StatusReport::StopPending},
        {"interrogate after stopped", {StatusReport::Running, StatusReport::Stopped}, StatusReport::Unchanged},
        {"stop after stopped", {StatusReport::Running, StatusReport::Stopped}, StatusReport::StopPending},
        {"stopped twice", {StatusReport::Running, StatusReport::Failed}, StatusReport::Stopped},
        {"running after stopped", {StatusReport::Running, StatusReport::Stopped}, StatusReport::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServiceStatusRecord record;
        for (StatusReport r : c.before) ASSERT_TRUE(applyStatusReport(record, r));
        const ServiceStatusRecord before = record;
        EXPECT_FALSE(applyStatusReport(record, c.report));
        EXPECT_EQ(record.currentState, before.currentState);
        EXPECT_EQ(record.win32ExitCode, before.win32ExitCode);
        EXPECT_EQ(record.waitHint, before.waitHint);
    }
}

TEST(ServiceStatusTest, StopPendingCoversTheStopTimeoutAndItsCheckPointsIncrease) {
    ServiceStatusRecord record;
    ASSERT_TRUE(applyStatusReport(record, StatusReport::Running, 20));
    ASSERT_TRUE(applyStatusReport(record, StatusReport::StopPending, 20));
    EXPECT_EQ(record.waitHint, 30000u);
    for (std::uint32_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(applyStatusReport(record, StatusReport::StopProgress, 20));
        EXPECT_EQ(record.checkPoint, expected);
        EXPECT_EQ(record.currentState, stopPending);
        EXPECT_EQ(record.waitHint, 30000u);
    }
    ASSERT_TRUE(applyStatusReport(record, StatusReport::Stopped, 20));
    EXPECT_EQ(record.checkPoint, 0u);
    EXPECT_EQ(record.waitHint, 0u);
    EXPECT_FALSE(applyStatusReport(record, StatusReport::StopProgress, 20));
}

TEST(ServiceStatusTest, ProgressOnlyWhileAStopIsPending) {
    ServiceStatusRecord record;
    EXPECT_FALSE(applyStatusReport(record, StatusReport::StopProgress));
    ASSERT_TRUE(applyStatusReport(record, StatusReport::Running));
    EXPECT_FALSE(applyStatusReport(record, StatusReport::StopProgress));
    EXPECT_EQ(record.checkPoint, 0u);
}

TEST(ServiceStatusTest, ExitCodesAndEventOfTheFinalReport) {
    constexpr ServiceEndEvent stoppedEvent = ServiceEndEvent::Stopped;
    constexpr ServiceEndEvent failedToStart = ServiceEndEvent::FailedToStart;
    constexpr ServiceEndEvent failure = ServiceEndEvent::EndedWithFailure;
    struct Case {
        const char* label;
        bool stopRequested;
        bool stopCallOk;
        ApplicationEnd end;
        int exitCode;
        std::uint32_t win32Exit, specificExit;
        ServiceEndEvent event;
    } const cases[] = {
        {"stop request, main returned", true, true, ApplicationEnd::Returned, 0, 0, 0, stoppedEvent},
        {"stop request through System.exit(0)", true, true, ApplicationEnd::Exited, 0, 0, 0, stoppedEvent},
        {"stop request answered with exit code 3", true, true, ApplicationEnd::Exited, 3, 0, 0, stoppedEvent},
        {"stop call failed", true, false, ApplicationEnd::Returned, 0, 1066, 1013, failedToStart},
        {"main returned on its own", false, true, ApplicationEnd::Returned, 0, 0, 0, stoppedEvent},
        {"System.exit(0) on its own", false, true, ApplicationEnd::Exited, 0, 0, 0, stoppedEvent},
        {"System.exit(7) on its own", false, true, ApplicationEnd::Exited, 7, 1066, 7, failure},
        {"System.exit(1013) on its own", false, true, ApplicationEnd::Exited, 1013, 1066, 1013, failure},
        {"System.exit(-1) on its own", false, true, ApplicationEnd::Exited, -1, 1066, 0xFFFFFFFFu, failure},
        {"abort", false, true, ApplicationEnd::Aborted, 0, 1067, 0, failure},
        {"abort during a stop", true, true, ApplicationEnd::Aborted, 0, 1067, 0, failure},
        {"main threw", false, true, ApplicationEnd::MainFailed, 0, 1066, 1, failure},
        {"JVM not created", false, true, ApplicationEnd::StartFailed, 0, 1066, 1013, failedToStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ServiceEndReport report = serviceEndReport(c.stopRequested, c.stopCallOk, c.end, c.exitCode);
        const ServiceExitCodes codes = report.codes;
        EXPECT_EQ(codes.win32ExitCode, c.win32Exit);
        EXPECT_EQ(codes.serviceSpecificExitCode, c.specificExit);
        EXPECT_EQ(report.event, c.event);
        ServiceStatusRecord record;
        ASSERT_TRUE(applyStatusReport(record, StatusReport::Running));
        ASSERT_TRUE(applyStoppedReport(record, codes));
        expectRecord(record, {stopped, c.win32Exit, c.specificExit, 0});
        EXPECT_FALSE(applyStoppedReport(record, {}));
        EXPECT_EQ(record.win32ExitCode, c.win32Exit);
    }
}

TEST(ServiceStatusTest, FailureEventNamesTheExitCodeTheServiceManagerShows) {
    struct Case {
        const char* label;
        ServiceExitCodes codes;
        std::size_t size;
        const char* expected;
    } const cases[] = {
        {"System.exit(7)", {1066, 7}, 256, "The App service has stopped with a failure.\n\nExit code: 7"},
        {"System.exit(-1)", {1066, 0xFFFFFFFFu}, 256,
         "The App service has stopped with a failure.\n\nExit code: 4294967295"},
        {"abort", {1067, 0}, 256, "The App service has stopped with a failure.\n\nWin32 exit code: 1067"},
        {"cut to fit", {1066, 7}, 50, "The App service has stopped with a failure.\n\nExit"},
        {"no room for the code", {1066, 7}, 20, "The App service has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char text[256];
        std::memset(text, 'x', sizeof text);
        serviceEndFailureText("The %s service has stopped with a failure.", "App", c.codes, text, c.size);
        EXPECT_STREQ(text, c.expected);
    }
}

// The SERVICE_ACCEPT_ bit under which the service manager sends each stopping control.
std::uint32_t acceptBit(std::uint32_t control) {
    switch (control) {
    case 1: return 0x1;
    case 5: return 0x4;
    case 15: return 0x100;
    }
    return 0;
}

TEST(ServiceControlTest, WhatTheHandlerDoesWithEachControl) {
    constexpr ControlAction stop = ControlAction::Stop;
    constexpr ControlAction report = ControlAction::Report;
    constexpr ControlAction notHandled = ControlAction::NotHandled;
    // Stop timeout 30 s; preshutdown timeout 0 (not accepted), 120 s or 10 s.
    struct Case {
        const char* label;
        std::uint32_t control;
        std::uint32_t preshutdownSeconds;
        ControlAction action;
        std::uint32_t result;
        std::uint32_t stopSeconds;
    } const cases[] = {
        {"stop", 1, 0, stop, 0, 30},
        {"stop with preshutdown", 1, 120, stop, 0, 30},
        {"shutdown", 5, 0, stop, 0, 30},
        {"shutdown after preshutdown was accepted", 5, 120, stop, 0, 30},
        {"preshutdown gets its own longer time", 15, 120, stop, 0, 120},
        {"preshutdown never gets less than a stop", 15, 10, stop, 0, 30},
        {"preshutdown not accepted", 15, 0, notHandled, 120, 0},
        {"interrogate", 4, 0, report, 0, 0},
        {"interrogate with preshutdown", 4, 120, report, 0, 0},
        {"pause", 2, 0, notHandled, 120, 0},
        {"continue", 3, 120, notHandled, 120, 0},
        {"parameter change", 6, 0, notHandled, 120, 0},
        {"session change", 14, 120, notHandled, 120, 0},
        {"user-defined", 200, 120, notHandled, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ControlDecision decision = controlDecision(c.control, 30, c.preshutdownSeconds);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.handlerResult, c.result);
        if (c.action == stop) EXPECT_EQ(decision.stopTimeoutSeconds, c.stopSeconds);
        // A control the handler acts on is one the running service says it accepts.
        if (c.action == stop) EXPECT_NE(acceptedControls(c.preshutdownSeconds > 0) & acceptBit(c.control), 0u);
    }
}

TEST(ServiceConfigTest, RestartActionsFromTheDelayList) {
    struct Case {
        const char* label;
        const char* text;
        bool valid;
        std::vector<std::uint32_t> delaysMs;
    } const cases[] = {
        {"none", "", true, {}},
        {"one", "60", true, {60000}},
        {"three", "60;60;300", true, {60000, 60000, 300000}},
        {"immediate restart", "0", true, {0}},
        {"trailing separator", "5;", true, {5000}},
        {"largest", "4294967", true, {4294967000u}},
        {"too large for milliseconds", "4294968", false, {}},
        {"not a number", "60;soon", false, {}},
        {"negative", "-5", false, {}},
        {"empty element", "60;;300", false, {}},
        {"blank", "60; 300", false, {}},
        {"sixteen", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16", true,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000, 16000}},
        {"seventeen", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RestartActions actions = restartActions(c.text);
        EXPECT_EQ(actions.valid, c.valid);
        ASSERT_EQ(actions.count, c.delaysMs.size());
        for (std::size_t i = 0; i < c.delaysMs.size(); ++i) EXPECT_EQ(actions.delaysMs[i], c.delaysMs[i]);
    }
}

struct ExpectedRecords {
    bool valid;
    bool failureActions;
    std::uint32_t resetSeconds;
    std::vector<std::uint32_t> delaysMs;
    bool flagCall;
    bool delayedCall;
    bool preshutdownCall;
    std::uint32_t preshutdownMs;
};

TEST(ServiceConfigTest, RecordsOfTheConfigurationCalls) {
    struct Case {
        const char* label;
        ServiceConfigSettings settings; // delays, reset, on exit code, delayed, manual, preshutdown
        ExpectedRecords expected;
    } const cases[] = {
        {"defaults: no call at all", {"", 86400, true, false, false, 0}, {true, false, 0, {}, false, false, false, 0}},
        {"recovery", {"60;60;300", 3600, true, false, false, 0},
         {true, true, 3600, {60000, 60000, 300000}, true, false, false, 0}},
        {"recovery of crashes only", {"5", 86400, false, false, false, 0},
         {true, true, 86400, {5000}, false, false, false, 0}},
        {"immediate restart, no reset", {"0", 0, true, false, false, 0}, {true, true, 0, {0}, true, false, false, 0}},
        {"reset period without delays", {"", 3600, true, false, false, 0},
         {true, false, 0, {}, false, false, false, 0}},
        {"delay list that is no list of seconds", {"60;soon", 3600, true, true, false, 120},
         {false, false, 0, {}, false, false, false, 0}},
        {"delayed automatic start", {"", 0, true, true, false, 0}, {true, false, 0, {}, false, true, false, 0}},
        {"delayed start with manual start", {"", 0, true, true, true, 0}, {true, false, 0, {}, false, false, false, 0}},
        {"preshutdown", {"", 0, true, false, false, 120}, {true, false, 0, {}, false, false, true, 120000}},
        {"longest preshutdown", {"", 0, true, false, false, 3600}, {true, false, 0, {}, false, false, true, 3600000}},
        {"everything", {"1;2", 60, true, true, false, 30}, {true, true, 60, {1000, 2000}, true, true, true, 30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ServiceConfigRecords r = serviceConfigRecords(c.settings);
        const ExpectedRecords& e = c.expected;
        EXPECT_EQ(r.valid, e.valid);
        ASSERT_EQ(r.setFailureActions, e.failureActions);
        if (r.setFailureActions) {
            const FailureActionsRecord& f = r.failureActions;
            EXPECT_EQ(f.resetPeriodSeconds, e.resetSeconds);
            EXPECT_EQ(f.rebootMessage, nullptr);
            EXPECT_EQ(f.command, nullptr);
            ASSERT_EQ(f.actionCount, e.delaysMs.size());
            for (std::size_t i = 0; i < e.delaysMs.size(); ++i) {
                EXPECT_EQ(f.actions[i].type, 1u) << i; // SC_ACTION_RESTART
                EXPECT_EQ(f.actions[i].delayMs, e.delaysMs[i]) << i;
            }
        }
        EXPECT_EQ(r.setFailureActionsFlag, e.flagCall);
        EXPECT_EQ(r.failureActionsOnNonCrashFailures, e.flagCall);
        EXPECT_EQ(r.setDelayedAutoStart, e.delayedCall);
        EXPECT_EQ(r.delayedAutoStart, e.delayedCall);
        EXPECT_EQ(r.setPreshutdownInfo, e.preshutdownCall);
        EXPECT_EQ(r.preshutdownTimeoutMs, e.preshutdownMs);
    }
}

TEST(ServiceConfigTest, WhichAccountsAreLookedUpBeforeTheServiceIsCreated) {
    struct Case {
        const char* account;
        AccountCheck expected;
    } const cases[] = {
        {"", AccountCheck::LocalSystem},
        {"LocalSystem", AccountCheck::LocalSystem},
        {"localsystem", AccountCheck::LocalSystem},
        {".\\LocalSystem", AccountCheck::LocalSystem},
        {"NT AUTHORITY\\LocalService", AccountCheck::BuiltIn},
        {"nt authority\\networkservice", AccountCheck::BuiltIn},
        {"NT AUTHORITY\\NetworkService2", AccountCheck::LookUp},
        {"NT AUTHORITY\\SYSTEM", AccountCheck::LookUp},
        {"NT SERVICE\\KvApp", AccountCheck::OwnVirtual},
        {"nt service\\kvapp", AccountCheck::OwnVirtual},
        {"NT SERVICE\\OtherService", AccountCheck::LookUp},
        {"NT SERVICE\\KvApp2", AccountCheck::LookUp},
        {"NT SERVICE\\", AccountCheck::LookUp},
        {"NT SERVICEKvApp", AccountCheck::LookUp},
        {"DOMAIN\\gmsa$", AccountCheck::LookUp},
        {"LocalSystem2", AccountCheck::LookUp},
        {"KvApp", AccountCheck::LookUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(accountCheck(c.account, "KvApp"), c.expected);
    }
    EXPECT_EQ(accountCheck(nullptr, "KvApp"), AccountCheck::LocalSystem);
}

TEST(ServiceConfigTest, TheLocalDomainIsLeftOutOfTheLookedUpName) {
    const struct {
        const char* account;
        const char* expected;
    } cases[] = {
        {".\\korvane", "korvane"},
        {"HOST\\korvane", "HOST\\korvane"},
        {"korvane", "korvane"},
        {".korvane", ".korvane"},
        {".", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_STREQ(accountLookupName(c.account), c.expected);
    }
}

TEST(ServiceConfigTest, OnlyAccessDeniedIsReportedAsMissingAdministratorRights) {
    const char* message = "installing a service needs administrator rights";
    struct Case {
        const char* label;
        std::uint32_t error;
        const char* expected;
    } const cases[] = {
        {"access denied", 5, message},
        {"service exists", 1073, nullptr},
        {"invalid account", 1057, nullptr},
        {"invalid parameter", 87, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(installFailureMessage(c.error, message), c.expected);
    }
}

TEST(ServiceStatusTest, PreshutdownIsAcceptedOnlyWhenItHasATimeout) {
    EXPECT_EQ(acceptedControls(false), 5u);
    EXPECT_EQ(acceptedControls(true), 0x105u);
}

TEST(ServiceStatusTest, StoppedBeforeStartCarriesTheSystemError) {
    const ServiceStatusRecord r = stoppedBeforeStart(1722);
    EXPECT_EQ(r.serviceType, ownProcess);
    EXPECT_EQ(r.currentState, stopped);
    EXPECT_EQ(r.controlsAccepted, 0u);
    EXPECT_EQ(r.win32ExitCode, 1722u);
    EXPECT_EQ(r.serviceSpecificExitCode, 0u);
    EXPECT_EQ(r.waitHint, 0u);
}

} // namespace
} // namespace korvane
