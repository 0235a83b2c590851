// A real key press on a real window: the library runs on the SDL back end in
// an X server of its own (Xvfb), xdotool presses the game's keys, and the key
// queries see them by DirectInput code, through DirectInput and through the
// window system's key states.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/system/message_pump.h"
#include "input/input_system.h"
#include "input/keyboard_state.h"
#include "input_fixture.h"
#include "platform/user/user_controls.h"

using kztest::InputTest;

namespace {

pid_t ServerPid = -1;
std::string ServerDisplay;
std::string ServerProblem;

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Starts Xvfb on a display it finds free itself; the display's name, or "".
std::string StartServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        ServerProblem = "no pipe";
        return "";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The server writes its display number to descriptor 3.
        if (fds[0] != 3) close(fds[0]);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        ServerProblem = "fork failed";
        return "";
    }
    ServerPid = pid;
    std::string number;
    const double until = Seconds() + 20.0;
    while (Seconds() < until) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;  // the server ended
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        ServerProblem = "Xvfb did not start (is the xvfb package installed?)";
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        ServerPid = -1;
        return "";
    }
    return ":" + number;
}

// The output of a shell command, or "" when it fails.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    if (pclose(p) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool Xdotool(const std::string& arguments) {
    return std::system(("DISPLAY=" + ServerDisplay + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class XvfbKeysTest : public InputTest {
  protected:
    static void SetUpTestSuite() {
        ServerDisplay = StartServer();
        if (ServerDisplay.empty()) return;
        setenv("DISPLAY", ServerDisplay.c_str(), 1);
        setenv("KZ_BACKEND", "sdl", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    static void TearDownTestSuite() {
        if (ServerPid > 0) {
            kill(ServerPid, SIGTERM);
            waitpid(ServerPid, nullptr, 0);
        }
        ServerPid = -1;
    }
    void SetUp() override {
        if (ServerDisplay.empty()) GTEST_SKIP() << "no X server for the real-window test: " << ServerProblem;
        InputTest::SetUp();
        plat::testing::UseRealClock();
        SystemState.AlwaysRunFlag = 1;  // the keys are read whatever the window's focus
        StrCopyTitle("KzXvfbKeys");
    }
    void TearDown() override {
        if (ServerDisplay.empty()) return;
        InputTest::TearDown();
        SystemState.WindowText[0] = '\0';
    }
    static void StrCopyTitle(const char* title) {
        std::snprintf(SystemState.WindowText, sizeof SystemState.WindowText, "%s", title);
    }

    // Starts the library in a window and gives the window the keyboard.
    void StartInWindow() {
        ASSERT_EQ(Start(1), 0);
        ASSERT_STREQ(plat::GetUserBackendName(), "sdl");
        std::string window;
        for (double until = Seconds() + 10.0; window.empty() && Seconds() < until;) {
            ProcessMessageImpl();
            window =
                Output("DISPLAY=" + ServerDisplay + " xdotool search --name '^KzXvfbKeys$' 2>/dev/null | head -n 1");
        }
        ASSERT_FALSE(window.empty()) << "the library's window did not appear on " << ServerDisplay;
        ASSERT_TRUE(Xdotool("windowfocus --sync " + window)) << "xdotool could not focus the window";
        ProcessMessageImpl();
    }

    // Presses or releases a key with xdotool and waits (real time) for the
    // key query to agree.
    ::testing::AssertionResult KeyReaches(const char* name, int32_t code, bool down) {
        if (!Xdotool(std::string(down ? "keydown " : "keyup ") + name))
            return ::testing::AssertionFailure() << "xdotool could not press " << name;
        for (double until = Seconds() + 5.0; Seconds() < until;) {
            if (CheckKeyDownImpl(code) == (down ? 1 : 0)) {
                char keys[256];
                GetAllKeyStatesImpl(keys);
                int others = 0;
                for (int i = 0; i < 256; ++i) others += i != code && keys[i];
                if (keys[code] == (down ? 1 : 0) && others == 0) return ::testing::AssertionSuccess();
            }
            usleep(2000);
        }
        return ::testing::AssertionFailure() << name << (down ? " down" : " up") << " never reached code " << code;
    }
};

struct GameKey {
    const char* name;  // the X key name
    int32_t code;      // the DirectInput code
};
constexpr GameKey GameKeys[] = {{"space", 0x39}, {"p", 0x19},    {"Escape", 0x01}, {"Up", 0xC8},
                                {"Down", 0xD0},  {"Left", 0xCB}, {"Right", 0xCD}};

TEST_F(XvfbKeysTest, RealKeysReachTheKeyQueriesThroughDirectInput) {
    StartInWindow();
    ASSERT_NE(InputSystem.keyboard, nullptr);
    for (const GameKey& k : GameKeys) {
        EXPECT_TRUE(KeyReaches(k.name, k.code, true));
        EXPECT_TRUE(KeyReaches(k.name, k.code, false));
    }
}

TEST_F(XvfbKeysTest, RealKeysReachTheKeyQueriesThroughTheWindowKeyStates) {
    RefuseDirectInput();
    StartInWindow();
    ASSERT_EQ(InputSystem.directInput, NoDirectInputObject);
    for (const GameKey& k : GameKeys) {
        EXPECT_TRUE(KeyReaches(k.name, k.code, true));
        EXPECT_TRUE(KeyReaches(k.name, k.code, false));
    }
}

}  // namespace
