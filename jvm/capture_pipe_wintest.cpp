// The capture pipe under Wine: its name, its one inbound instance, its DACL, and the check of
// who its client is. Run by tests/e2e/jvm/test_capture_pipe.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jvm/host_os.h"
#include "tests/support/test_support_win.h"
#include "winbase/win_handles.h"

using namespace korvane;

namespace {

constexpr char clientVariable[] = "KORVANE_CAPTURE_PIPE_CLIENT";

struct OpenPipe {
    OpenPipe() : opened(host::openCapturePipe()) {}
    ~OpenPipe() { host::closeCapturePipe(); }
    const bool opened;
};

FileHandle openClient(const std::string& name, DWORD access) {
    return FileHandle(CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

} // namespace

TEST(CapturePipe, NameIsRandomForEachPipe) {
    const std::string prefix = "\\\\.\\pipe\\korvane-" + std::to_string(GetCurrentProcessId()) + "-";
    std::string names[2];
    for (std::string& name : names) {
        OpenPipe pipe;
        ASSERT_TRUE(pipe.opened) << GetLastError();
        name = host::capturePipeName();
        SCOPED_TRACE(name);
        ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0);
        const std::string random = name.substr(prefix.size());
        EXPECT_EQ(random.size(), 32u);
        EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(names[0], names[1]);
}

TEST(CapturePipe, OneInboundInstanceForThisAccountWithThisProcessAsClient) {
    OpenPipe pipe;
    ASSERT_TRUE(pipe.opened) << GetLastError();
    const std::string name = host::capturePipeName();

    SetLastError(0xdeadbeef);
    FileHandle second(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                       4096, 4096, 0, nullptr));
    EXPECT_FALSE(second) << "a second instance of the capture pipe";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(openClient(name, GENERIC_READ)) << "a client that reads";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    FileHandle client = openClient(name, GENERIC_WRITE);
    ASSERT_TRUE(client) << GetLastError();
    EXPECT_TRUE(host::captureClientIsThisProcess());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(openClient(name, GENERIC_WRITE)) << "a second client";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

    wintest::expectOwnAccountOnly(client.get());
}

// A client in another process (this program again, running the disabled case below) is not the
// JVM's stream: the check refuses it, and no second client gets in beside it.
TEST(CapturePipe, AClientInAnotherProcessIsRefused) {
    OpenPipe pipe;
    ASSERT_TRUE(pipe.opened) << GetLastError();
    const std::string name = host::capturePipeName();
    KernelHandle connected(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    KernelHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SetHandleInformation(connected.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(release.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::string value = name + "|" + std::to_string(reinterpret_cast<std::uintptr_t>(connected.get())) + "|" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(release.get()));
    SetEnvironmentVariableA(clientVariable, value.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string commandLine = std::string("\"") + self + "\" --gtest_also_run_disabled_tests" +
                              " --gtest_filter=CapturePipe.DISABLED_ClientOfAnotherProcess";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(clientVariable, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    KernelHandle childProcess(child.hProcess);
    CloseHandle(child.hThread);
    HANDLE waits[2] = {connected.get(), childProcess.get()};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0) << "the child did not connect";

    EXPECT_FALSE(host::captureClientIsThisProcess());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(openClient(name, GENERIC_WRITE)) << "a client beside the child's";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    SetEvent(release.get());
    WaitForSingleObject(childProcess.get(), 60000);
    DWORD code = 1;
    GetExitCodeProcess(childProcess.get(), &code);
    EXPECT_EQ(code, 0u);
}

TEST(CapturePipe, DISABLED_ClientOfAnotherProcess) {
    const char* value = std::getenv(clientVariable);
    ASSERT_NE(value, nullptr) << "run by CapturePipe.AClientInAnotherProcessIsRefused";
    const std::string text = value;
    const std::size_t first = text.find('|');
    const std::size_t second = text.find('|', first + 1);
    const std::string name = text.substr(0, first);
    auto connected = reinterpret_cast<HANDLE>(std::stoull(text.substr(first + 1, second - first - 1)));
    auto release = reinterpret_cast<HANDLE>(std::stoull(text.substr(second + 1)));
    FileHandle client = openClient(name, GENERIC_WRITE);
    ASSERT_TRUE(client) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(client.get(), "foreign\n", 8, &written, nullptr));
    SetEvent(connected);
    WaitForSingleObject(release, 60000);
}
