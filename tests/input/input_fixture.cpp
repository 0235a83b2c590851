/*
 * Sets up and tears down the input tests on top of the screen tests' fixture. Input is turned on
 * and graphics off, and the input system's block is reset at both ends. Tear-down checks that the
 * live DirectInput device and object counters are back at zero. DirectInput can be refused by
 * failing the creation of both its COM objects.
 */
#include "input_fixture.h"

#include "input/input_system.h"
#include "platform/dinput/dinput_testing.h"

namespace kztest {

void InputTest::SetUp() {
    ScreenTest::SetUp();
    SystemState.NoGraphics = 1;
    SystemState.NoInput = 0;
    SystemState.AlwaysRunFlag = 0;
    InputSystem = InputSystemBlock{};
}

void InputTest::TearDown() {
    ScreenTest::TearDown();
    EXPECT_EQ(plat::dinput_testing::GetCounters().liveDevices, 0) << "input devices left alive";
    EXPECT_EQ(plat::dinput_testing::GetCounters().liveObjects, 0) << "DirectInput objects left alive";
    InputSystem = InputSystemBlock{};
    SystemState.NoGraphics = 0;
    SystemState.AlwaysRunFlag = 0;
}

std::string InputTest::TakeLog() {
    std::string text = ScreenTest::TakeLog();
    // Erases only the CR of each CRLF pair, searching again from the start after each erase; a
    // lone CR stays.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

void InputTest::RefuseDirectInput() {
    plat::testing::InjectFault("CoCreateInstance:DirectInput7", 1);
    plat::testing::InjectFault("CoCreateInstance:DirectInput8", 1);
}

}  // namespace kztest
