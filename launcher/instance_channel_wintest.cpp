// The running instance's channel under Wine: one instance of its derived name, for this account
// only; a name someone made first; what a second start sends and how it takes the answer.
// Each case runs in a process of its own (tests/e2e/launcher/test_forward_instance.py): the
// channel is the process's.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/text.h"
#include "launcher/forwarded_start.h"
#include "launcher/instance_channel_win.h"
#include "winbase/launch_state.h"
#include "tests/support/test_support_win.h"
#include "winbase/win_handles.h"

using namespace korvane;

namespace {

std::string channel() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    char name[256];
    return instanceChannelName(settings.mainClass, session, name, sizeof name) ? name : "";
}

class InstanceChannel : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string mainClass = "com.example.Channel" + std::to_string(GetCurrentProcessId());
        settings.mainClass = copyText(mainClass.c_str());
        settings.instanceMethod = copyText("");
        settings.forwardToRunningInstance = true;
        wcscpy(launchState.startupFolderWide, L"C:\\Gr\u00FC\u00DFe folder");
    }
};

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// This process's arguments as the system splits its UTF-16 command line, the program left out.
std::vector<std::string> ownArguments() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(utf8(words[i]));
    LocalFree(words);
    return out;
}

} // namespace

TEST_F(InstanceChannel, OneInstanceOfTheDerivedNameForThisAccountOnly) {
    ASSERT_TRUE(openInstanceChannel()) << GetLastError();
    const std::string name = channel();
    SetLastError(0xdeadbeef);
    FileHandle second(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096,
                                       4096, 0, nullptr));
    EXPECT_FALSE(second) << "a second instance of the channel";
    FileHandle client(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << GetLastError();
    wintest::expectOwnAccountOnly(client.get());
}

TEST_F(InstanceChannel, ANameSomeoneMadeFirstIsNotJoined) {
    FileHandle squatter(CreateNamedPipeA(channel().c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(squatter) << GetLastError();
    EXPECT_FALSE(openInstanceChannel());
}

TEST_F(InstanceChannel, ASecondStartIsTakenByTheListener) {
    ASSERT_TRUE(openInstanceChannel());
    startInstanceListener();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(forwardToRunningInstance()) << i;
    closeInstanceChannel();
}

// A running instance played by the test: it reads what the second start sends and answers.
TEST_F(InstanceChannel, TheStartCarriesTheFolderAndTheUtf16ArgumentsAndNeedsTheAnswer) {
    const struct {
        const char* label;
        int answer; // -1: the pipe is closed without one
        bool handed;
    } cases[] = {
        {"accepted", forwardedStartAccepted, true},
        {"refused", forwardedStartRefused, false},
        {"no answer", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FileHandle server(CreateNamedPipeA(channel().c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE, 1, 4096, 256 * 1024, 0, nullptr));
        ASSERT_TRUE(server) << GetLastError();
        std::vector<std::string> received;
        std::thread running([&] {
            if (!ConnectNamedPipe(server.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            unsigned char header[forwardedStartHeaderSize];
            DWORD read = 0;
            if (!ReadFile(server.get(), header, sizeof header, &read, nullptr) || read != sizeof header) return;
            std::vector<unsigned char> body(forwardedStartBodyLength(header, sizeof header));
            for (DWORD at = 0; at < body.size(); at += read) {
                if (!ReadFile(server.get(), body.data() + at, static_cast<DWORD>(body.size() - at), &read, nullptr))
                    return;
            }
            ForwardedStart start;
            if (!readForwardedStart(body.data(), body.size(), &start)) return;
            received.emplace_back(start.folder.text, start.folder.length);
            for (std::uint32_t i = 0; i < start.count; ++i) {
                const ForwardedText argument = takeForwardedArgument(&start);
                received.emplace_back(argument.text, argument.length);
            }
            if (c.answer >= 0) {
                const auto answer = static_cast<unsigned char>(c.answer);
                WriteFile(server.get(), &answer, 1, &read, nullptr);
                FlushFileBuffers(server.get());
            }
            DisconnectNamedPipe(server.get());
        });
        EXPECT_EQ(forwardToRunningInstance(), c.handed);
        running.join();
        std::vector<std::string> expected{"C:\\Gr\xC3\xBC\xC3\x9F"
                                          "e folder"};
        for (const std::string& argument : ownArguments()) expected.push_back(argument);
        EXPECT_EQ(received, expected);
    }
}
