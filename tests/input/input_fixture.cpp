#include "input_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "core/library_lock.h"
#include "core/numbers.h"
#include "core/system/startup.h"
#include "input/input_registration.h"
#include "input/input_system.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/user/user_controls.h"

namespace kztest {

void InputTest::SetUp() {
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzinputXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    plat::SetInstanceLockDirectory(dir);
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
    FormatStringN(SystemState.LogFileName, sizeof SystemState.LogFileName, "Log.txt");
    SystemState.NoLogFile = 0;
    SystemState.LogLineContinues = 0;
    SystemState.WindowModeFlag = 0;
    SystemState.NoWindow = 0;
    SystemState.NoGraphics = 1;
    SystemState.NoSound = 1;
    SystemState.NoInput = 0;
    SystemState.AlwaysRunFlag = 0;
    SystemState.WindowText[0] = '\0';
    SystemState.WindowClassName[0] = '\0';
    SystemState.EndFlag = 0;
    SystemState.MainWindow = nullptr;
    InputSystem = InputSystemBlock{};
    Subsystems = AbsentSubsystems;
    RegisterInputSubsystem();
    plat::testing::StartDebugCapture();
}

void InputTest::TearDown() {
    End();
    plat::testing::StopDebugCapture();
    EXPECT_EQ(plat::dinput_testing::GetCounters().liveDevices, 0) << "input devices left alive";
    EXPECT_EQ(plat::dinput_testing::GetCounters().liveObjects, 0) << "DirectInput objects left alive";
    ASSERT_EQ(chdir(oldDir_), 0);
    plat::SetInstanceLockDirectory(nullptr);
    std::string cleanup = "rm -rf " + dir_;
    (void)!std::system(cleanup.c_str());
    Subsystems = AbsentSubsystems;
    InputSystem = InputSystemBlock{};
    plat::testing::ResetTestControls();
    SystemState.NoGraphics = SystemState.NoSound = 0;
    SystemState.AlwaysRunFlag = 0;
    SystemState.StartDirectory[0] = '\0';
}

int InputTest::Start(int windowMode) {
    SystemState.WindowModeFlag = windowMode;
    const int r = StartLibrary();
    started_ = r == 0;
    if (started_) LockLibrary();
    return r;
}

void InputTest::End() {
    if (!started_) return;
    UnlockLibrary();
    EndLibrary();
    started_ = false;
}

std::string InputTest::TakeLog() {
    std::string text = plat::testing::TakeDebugCapture();
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

void InputTest::RefuseDirectInput() {
    plat::testing::InjectFault("CoCreateInstance:DirectInput7", 1);
    plat::testing::InjectFault("CoCreateInstance:DirectInput8", 1);
}

}  // namespace kztest
