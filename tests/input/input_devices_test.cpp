// The input devices with the library started on the null back end: scripted
// keys through DirectInput and through the window system's key states, the
// poll rules, restarts, the start-up's failures, and scripted joypads with
// their vibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clocks.h"
#include "core/system/message_pump.h"
#include "input/input_system.h"
#include "input/joypad.h"
#include "input/keyboard_state.h"
#include "input_fixture.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using kztest::InputTest;

namespace {

// The game's keys by DirectInput code.
constexpr int32_t GameKeys[] = {0x39, 0x19, 0x01, 0xC8, 0xD0, 0xCB, 0xCD};

class InputDevicesTest : public InputTest {
  protected:
    // Starts the library with the keyboard read through DirectInput or, with
    // DirectInput refused, through the window system's key states.
    void StartKeyboard(bool directInput) {
        InputSystem = InputSystemBlock{};
        if (!directInput) RefuseDirectInput();
        ASSERT_EQ(Start(), 0);
        ASSERT_NE(InputSystem.directInput, nullptr);
        ASSERT_EQ(InputSystem.keyboard != nullptr, directInput);
    }
    // Lets the next poll happen: one millisecond later.
    void NextMillisecond() { plat::Sleep(1); }
    std::vector<int> KeysDown() {
        char buffer[256];
        EXPECT_EQ(GetAllKeyStatesImpl(buffer), 0);
        std::vector<int> down;
        for (int i = 0; i < 256; ++i) {
            EXPECT_TRUE(buffer[i] == 0 || buffer[i] == 1) << i;
            if (buffer[i]) down.push_back(i);
        }
        return down;
    }
    std::string ReadLogFile() {
        std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static uint16_t Motor(int pad, bool low) {
        plat::testing::ScriptedPad p;
        plat::testing::GetScriptedPad(pad, &p);
        return low ? p.lowMotor : p.highMotor;
    }
};

// Every game key, pressed by the script, reaches both key queries by its
// DirectInput code: through DirectInput and, without it, through the window
// system's key states.
TEST_F(InputDevicesTest, ScriptedKeysReachTheKeyQueriesBothWays) {
    for (bool directInput : {true, false}) {
        SCOPED_TRACE(directInput ? "DirectInput" : "window key states");
        ASSERT_NO_FATAL_FAILURE(StartKeyboard(directInput));
        EXPECT_EQ(InputSystem.directInput == NoDirectInputObject, !directInput);
        for (int32_t key : GameKeys) {
            plat::testing::ScriptKey(0, key, true);
            NextMillisecond();
            EXPECT_EQ(CheckKeyDownImpl(key), 1) << "key " << key;
            EXPECT_EQ(KeysDown(), std::vector<int>{key}) << "key " << key;
            plat::testing::ScriptKey(0, key, false);
            NextMillisecond();
            EXPECT_EQ(CheckKeyDownImpl(key), 0) << "key " << key;
            EXPECT_TRUE(KeysDown().empty()) << "key " << key;
        }
        EXPECT_EQ(CheckKeyDownImpl(256), 0);
        EXPECT_EQ(CheckKeyDownImpl(-1), 0);
        End();
        const std::string log = TakeLog();
        EXPECT_NE(
            log.find(directInput ? "DirectInput 関連の初期化は正常に終了しました\n" : "DirectInput を使用しません。\n"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find(directInput ? "DirectInput 関連の終了処理... 完了\n" : "入力関連の終了処理... 完了\n"),
                  std::string::npos);
    }
}

// The key map, virtual key -> DirectInput code, typed from the keyboard's
// layout (a Japanese 106-key keyboard), section by section.
struct MapEntry {
    uint8_t vk, dik;
};
constexpr MapEntry FirstSection[] = {
    // Letters A..Z.
    {0x41, 0x1E},
    {0x42, 0x30},
    {0x43, 0x2E},
    {0x44, 0x20},
    {0x45, 0x12},
    {0x46, 0x21},
    {0x47, 0x22},
    {0x48, 0x23},
    {0x49, 0x17},
    {0x4A, 0x24},
    {0x4B, 0x25},
    {0x4C, 0x26},
    {0x4D, 0x32},
    {0x4E, 0x31},
    {0x4F, 0x18},
    {0x50, 0x19},
    {0x51, 0x10},
    {0x52, 0x13},
    {0x53, 0x1F},
    {0x54, 0x14},
    {0x55, 0x16},
    {0x56, 0x2F},
    {0x57, 0x11},
    {0x58, 0x2D},
    {0x59, 0x15},
    {0x5A, 0x2C},
    // Digits 0..9.
    {0x30, 0x0B},
    {0x31, 0x02},
    {0x32, 0x03},
    {0x33, 0x04},
    {0x34, 0x05},
    {0x35, 0x06},
    {0x36, 0x07},
    {0x37, 0x08},
    {0x38, 0x09},
    {0x39, 0x0A},
    // Arrows left, up, right, down.
    {0x25, 0xCB},
    {0x26, 0xC8},
    {0x27, 0xCD},
    {0x28, 0xD0},
    // Punctuation of the Japanese layout.
    {0xBB, 0x27},
    {0xBA, 0x92},
    {0xDB, 0x1A},
    {0xDD, 0x1B},
    {0xC0, 0x91},
    {0xE2, 0x2B},
    {0xBC, 0x33},
    {0xBD, 0x0C},
    {0xDC, 0x7D},
    {0xBE, 0x34},
    {0xBF, 0x35},
    // Delete, Escape, Space, Backspace, Tab, Enter.
    {0x2E, 0xD3},
    {0x1B, 0x01},
    {0x20, 0x39},
    {0x08, 0x0E},
    {0x09, 0x0F},
    {0x0D, 0x1C},
    // Numeric pad 0..9, * + - . /
    {0x60, 0x52},
    {0x61, 0x4F},
    {0x62, 0x50},
    {0x63, 0x51},
    {0x64, 0x4B},
    {0x65, 0x4C},
    {0x66, 0x4D},
    {0x67, 0x47},
    {0x68, 0x48},
    {0x69, 0x49},
    {0x6A, 0x37},
    {0x6B, 0x4E},
    {0x6D, 0x4A},
    {0x6E, 0x53},
    {0x6F, 0xB5},
};
constexpr MapEntry SecondSection[] = {
    // Numeric Enter; left and right Shift, Ctrl; Page Up, Page Down, End,
    // Home, Insert; left and right Alt; Scroll Lock, Caps Lock, Pause.
    {0x0D, 0x9C},
    {0xA0, 0x2A},
    {0xA1, 0x36},
    {0xA2, 0x1D},
    {0xA3, 0x9D},
    {0x21, 0xC9},
    {0x22, 0xD1},
    {0x23, 0xCF},
    {0x24, 0xC7},
    {0x2D, 0xD2},
    {0xA4, 0x38},
    {0xA5, 0xB8},
    {0x91, 0x46},
    {0x14, 0x3A},
    {0x13, 0xC5},
    // F1..F12.
    {0x70, 0x3B},
    {0x71, 0x3C},
    {0x72, 0x3D},
    {0x73, 0x3E},
    {0x74, 0x3F},
    {0x75, 0x40},
    {0x76, 0x41},
    {0x77, 0x42},
    {0x78, 0x43},
    {0x79, 0x44},
    {0x7A, 0x57},
    {0x7B, 0x58},
};
static_assert(std::size(FirstSection) == 72 && std::size(SecondSection) == 27);

// Every entry of both sections, pressed as the key of its DirectInput code,
// reports exactly that code (with the codes of any other entry of the same
// virtual key that the path copies) and nothing else: without DirectInput
// through the window system's key states and both sections; with it through
// the device, the first section's entries laid over it.
TEST_F(InputDevicesTest, EveryKeyMapEntryReportsExactlyItsCode) {
    for (bool directInput : {true, false}) {
        SCOPED_TRACE(directInput ? "DirectInput" : "window key states");
        ASSERT_NO_FATAL_FAILURE(StartKeyboard(directInput));
        for (int section = 1; section <= 2; ++section) {
            for (const MapEntry& e :
                 section == 1 ? std::span<const MapEntry>(FirstSection) : std::span<const MapEntry>(SecondSection)) {
                SCOPED_TRACE(::testing::Message()
                             << "section " << section << std::hex << " vk 0x" << int(e.vk) << " code 0x" << int(e.dik));
                std::vector<int> want;
                if (directInput) want.push_back(e.dik);
                for (const MapEntry& other : FirstSection)
                    if (other.vk == e.vk) want.push_back(other.dik);
                if (!directInput)
                    for (const MapEntry& other : SecondSection)
                        if (other.vk == e.vk) want.push_back(other.dik);
                std::sort(want.begin(), want.end());
                want.erase(std::unique(want.begin(), want.end()), want.end());

                plat::PressKey(nullptr, e.dik, plat::TRUE, plat::FALSE);
                uint8_t virtualKeys[256];
                ASSERT_TRUE(plat::GetKeyboardState(virtualKeys));
                ASSERT_EQ(virtualKeys[e.vk] & 0x80, 0x80) << "the key gives its virtual key";
                NextMillisecond();
                EXPECT_EQ(CheckKeyDownImpl(e.dik), 1);
                EXPECT_EQ(KeysDown(), want);
                plat::PressKey(nullptr, e.dik, plat::FALSE, plat::FALSE);
                NextMillisecond();
                EXPECT_EQ(CheckKeyDownImpl(e.dik), 0);
                EXPECT_TRUE(KeysDown().empty());
            }
        }
        End();
    }
}

// DirectInput 7 first; DirectInput 8 when 7 cannot be had.
TEST_F(InputDevicesTest, DirectInput8StandsInForSeven) {
    plat::testing::InjectFault("CoCreateInstance:DirectInput7", 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(InputSystem.useDirectInput8, 1);
    plat::testing::ScriptKey(0, 0x39, true);
    NextMillisecond();
    EXPECT_EQ(CheckKeyDownImpl(0x39), 1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("DirectInput7 の取得中... 取得に失敗。\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DirectInput8 の取得を試みます...初期化成功\n"), std::string::npos) << log;
}

// At most one read per millisecond, unless the keyboard's event says a key
// changed.
TEST_F(InputDevicesTest, KeyboardIsReadOncePerMillisecondUnlessKeysChanged) {
    ASSERT_EQ(Start(), 0);
    plat::testing::SetClockReadStep(0);  // the clock stands still between sleeps
    NextMillisecond();
    const int before = plat::dinput_testing::GetCounters().keyboardStateReads;
    EXPECT_EQ(UpdateKeyboardState(), 1);
    EXPECT_EQ(UpdateKeyboardState(), 0);
    EXPECT_EQ(CheckKeyDownImpl(0x39), 0);
    EXPECT_EQ(plat::dinput_testing::GetCounters().keyboardStateReads, before + 1);
    plat::PressKey(nullptr, 0x39, plat::TRUE, plat::FALSE);  // sets the event
    EXPECT_EQ(CheckKeyDownImpl(0x39), 1);
    EXPECT_EQ(plat::dinput_testing::GetCounters().keyboardStateReads, before + 2);
    EXPECT_EQ(UpdateKeyboardState(), 0) << "the event was reset by the read";
    NextMillisecond();
    EXPECT_EQ(UpdateKeyboardState(), 1);
    plat::testing::SetClockReadStep(100000);
}

// With DirectInput the first section's keys come from the window system's
// states on the thread that started the library: the numeric pad's Enter also
// shows as Enter there, a toggled key is not down. Elsewhere DirectInput alone.
TEST_F(InputDevicesTest, FirstSectionFollowsTheWindowStatesOnTheStartThreadOnly) {
    ASSERT_EQ(Start(), 0);
    plat::PressKey(nullptr, 0x1E, plat::TRUE, plat::FALSE);  // A: its toggle bit is now set
    plat::PressKey(nullptr, 0x1E, plat::FALSE, plat::FALSE);
    plat::PressKey(nullptr, 0x9C, plat::TRUE, plat::FALSE);  // the numeric pad's Enter
    NextMillisecond();
    ASSERT_EQ(UpdateKeyboardState(), 1);
    EXPECT_EQ(InputSystem.keyStates[0x1E], 0x01) << "the window state's byte is copied whole";
    EXPECT_EQ(CheckKeyDownImpl(0x1E), 0);
    EXPECT_EQ(InputSystem.keyStates[0x9C], 0x80);
    EXPECT_EQ(InputSystem.keyStates[0x1C] & 0x80, 0x80) << "VK_RETURN lays Enter over the first section";

    std::vector<uint8_t> other(256);
    NextMillisecond();
    std::thread([&] {
        UpdateKeyboardState();
        other.assign(InputSystem.keyStates, InputSystem.keyStates + 256);
    }).join();
    EXPECT_EQ(other[0x9C], 0x80);
    EXPECT_EQ(other[0x1C], 0) << "off the start thread the device state stands";
    EXPECT_EQ(other[0x1E], 0);
}

// Without DirectInput both sections give the whole state: the window
// system's Enter sets both Enter codes.
TEST_F(InputDevicesTest, WithoutDirectInputBothSectionsAreUsed) {
    RefuseDirectInput();
    ASSERT_EQ(Start(), 0);
    plat::testing::ScriptKey(0, 0x1C, true);
    plat::testing::ScriptKey(0, 0x2A, true);  // left Shift: a second-section key
    plat::testing::ScriptKey(0, 0x3B, true);  // F1
    NextMillisecond();
    EXPECT_EQ(KeysDown(), (std::vector<int>{0x1C, 0x2A, 0x3B, 0x9C}));
}

// After the input system ended (as a display rebuild ends it) the first
// query restarts it and reports nothing; with a close asked for it stays down.
TEST_F(InputDevicesTest, QueriesRestartAnEndedInputSystem) {
    ASSERT_EQ(Start(), 0);
    plat::testing::ScriptKey(0, 0x39, true);
    EndInputSystem();
    ASSERT_EQ(InputSystem.directInput, nullptr);
    EXPECT_EQ(CheckKeyDownImpl(0x39), 0);
    ASSERT_NE(InputSystem.directInput, nullptr) << "restarted";
    NextMillisecond();
    EXPECT_EQ(CheckKeyDownImpl(0x39), 1);

    EndInputSystem();
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(GetAllKeyStatesImpl(buffer), 0);
    for (char b : buffer) ASSERT_EQ(b, 0) << "a restarting call reports every key up";
    ASSERT_NE(InputSystem.directInput, nullptr);

    EndInputSystem();
    SystemState.CloseRequested = 1;
    EXPECT_EQ(CheckKeyDownImpl(0x39), 0);
    EXPECT_EQ(InputSystem.directInput, nullptr) << "no restart once a close was asked for";
    SystemState.CloseRequested = 0;
}

// A keyboard whose event cannot be set up leaves start-up going on; the
// query that restarts such a system must not report keys as down.
TEST_F(InputDevicesTest, HalfFailedStartReportsNoKeyDown) {
    plat::testing::InjectFault("SetEventNotification:keyboard", 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_NE(TakeLog().find("キーボードイベントのセットアップが失敗しました\n"), std::string::npos);
    EXPECT_EQ(InputSystem.keyboardEvent, nullptr);
    plat::testing::ScriptKey(0, 0x39, true);
    NextMillisecond();
    EXPECT_EQ(CheckKeyDownImpl(0x39), 1) << "the keyboard is acquired by its first read";

    EndInputSystem();
    plat::testing::InjectFault("SetEventNotification:keyboard", 1);
    EXPECT_EQ(InitInputSystem(), 1);
    EndInputSystem();
    plat::testing::InjectFault("SetEventNotification:keyboard", 1);
    EXPECT_EQ(CheckKeyDownImpl(0x19), 0) << "P is not down";
    NextMillisecond();
    EXPECT_EQ(CheckKeyDownImpl(0x19), 0);
    EXPECT_EQ(CheckKeyDownImpl(0x39), 1);
}

// Eight pads at most; a pad that refuses its data format is skipped; every
// pad gets the range, dead zone, effects and event.
TEST_F(InputDevicesTest, JoypadsAreSetUpUpToEight) {
    for (int i = 0; i < 10; ++i) plat::testing::AttachScriptedPad(i, ("Pad " + std::to_string(i)).c_str());
    plat::testing::InjectFault("SetDataFormat:joystick", 1);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(InputSystem.padCount, 8);
    EXPECT_STREQ(InputSystem.pads[0].instanceName, "Pad 1");
    EXPECT_STREQ(InputSystem.pads[7].instanceName, "Pad 8");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n"), std::string::npos);
    size_t added = 0;
    for (size_t at = 0; (at = log.find("ジョイパッドの追加は正常に終了しました", at)) != std::string::npos; ++at)
        ++added;
    EXPECT_EQ(added, 8u);
    for (const plat::dinput_testing::DeviceView& d : plat::dinput_testing::ListDevices()) {
        if (d.kind != plat::dinput_testing::DeviceKind::Joystick) continue;
        EXPECT_EQ(d.rangeMin[0], -1000);
        EXPECT_EQ(d.rangeMax[1], 1000);
        EXPECT_EQ(d.rangeMax[5], 1000);
        EXPECT_EQ(d.rangeMax[3], 65535) << "Rx keeps its own range";
        EXPECT_EQ(d.deadZone[0], 2500u);
        EXPECT_EQ(d.deadZone[2], 2500u);
        EXPECT_EQ(d.effects, 2);
        EXPECT_TRUE(d.acquired);
        EXPECT_EQ(d.cooperativeLevel, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND);
    }
}

// A mouse or keyboard that cannot be made ends the program with the step's message.
TEST_F(InputDevicesTest, DeviceFailuresAreFatal) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes this test's log
    struct Case {
        const char* fault;
        const char* message;
    };
    const Case cases[] = {
        {"CreateDevice:mouse", "マウスデバイスの取得に失敗しました\r\n"},
        {"SetCooperativeLevel:mouse", "マウスデバイスの協調レベルの設定に失敗しました\r\n"},
        {"CreateDevice:keyboard", "キーボードデバイスの取得に失敗しました\r\n"},
        {"SetDataFormat:keyboard", "キーボードデバイスのデータ形式の設定に失敗しました\r\n"},
        {"Acquire:keyboard", "キーボードデバイスの取得に失敗しました\r\n"},
    };
    for (const Case& c : cases) {
        const bool twice = std::string(c.fault) == "Acquire:keyboard";
        EXPECT_EXIT(
            {
                plat::testing::InjectFault(c.fault, twice ? 2 : 1);
                Start();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(255), "")
            << c.fault;
        const std::string log = ReadLogFile();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.fault << "\n" << log;
        EXPECT_NE(log.find("Alloc memory dump"), std::string::npos) << "the shut-down ran";
    }
    // One failed acquisition is tried again.
    plat::testing::InjectFault("Acquire:keyboard", 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_NE(InputSystem.keyboard, nullptr);
}

// The pad's state through its range and dead zone, read once per millisecond.
TEST_F(InputDevicesTest, PollJoypadReadsThePadThroughItsRange) {
    plat::testing::AttachScriptedPad(0, "Pad");
    ASSERT_EQ(Start(), 0);
    plat::testing::SetScriptedPadAxis(0, 0, 32767);
    plat::testing::SetScriptedPadAxis(0, 1, -16384);
    plat::testing::SetScriptedPadAxis(0, 2, 8000);
    plat::testing::SetScriptedPadButton(0, 2, true);
    NextMillisecond();
    ASSERT_EQ(PollJoypad(0), 0);
    const plat::DIJOYSTATE& s = InputSystem.pads[0].state;
    EXPECT_EQ(s.lX, 1000);
    EXPECT_EQ(s.lY, -333);
    EXPECT_EQ(s.lZ, 0) << "inside the dead zone";
    EXPECT_EQ(s.rgbButtons[2], 0x80);
    plat::testing::SetClockReadStep(0);
    const int reads = plat::dinput_testing::GetCounters().padStateReads;
    plat::testing::SetScriptedPadAxis(0, 0, 0);
    EXPECT_EQ(PollJoypad(0), 0);
    EXPECT_EQ(plat::dinput_testing::GetCounters().padStateReads, reads) << "same millisecond";
    NextMillisecond();
    EXPECT_EQ(PollJoypad(0), 0);
    EXPECT_EQ(InputSystem.pads[0].state.lX, 0);
    plat::testing::SetClockReadStep(100000);
    for (int32_t bad : {-1, 1, 8}) EXPECT_EQ(PollJoypad(bad), -1) << bad;
}

TEST_F(InputDevicesTest, WithoutDirectInputPadsAreMultimediaJoysticks) {
    plat::testing::AttachScriptedPad(0, "One");
    plat::testing::AttachScriptedPad(1, "Two");
    RefuseDirectInput();
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(InputSystem.padCount, 2);
    EXPECT_EQ(InputSystem.pads[0].winmmHasZR, 1);
    EXPECT_NE(TakeLog().find("パッドの数は 2 個です\n"), std::string::npos);
    plat::testing::SetScriptedPadAxis(1, 0, 16384);   // 0xC000
    plat::testing::SetScriptedPadAxis(1, 5, -32768);  // the rudder, as Rz
    plat::testing::SetScriptedPadButton(1, 23, true);
    plat::testing::SetScriptedPadButton(1, 24, true);  // beyond the 24 buttons kept
    NextMillisecond();
    ASSERT_EQ(PollJoypad(1), 0);
    const plat::DIJOYSTATE& s = InputSystem.pads[1].state;
    EXPECT_EQ(s.lX, 333);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lRz, -1000);
    EXPECT_EQ(s.rgbButtons[23], 128);
    EXPECT_EQ(s.rgbButtons[24], 0);
    // A joystick that is gone leaves a zeroed state.
    plat::testing::DetachScriptedPad(1);
    NextMillisecond();
    ASSERT_EQ(PollJoypad(1), 0);
    EXPECT_EQ(InputSystem.pads[1].state.lX, 0);
    EXPECT_EQ(InputSystem.pads[1].state.rgbButtons[23], 0);
}

TEST(WinmmAxis, MapsPositionsOntoTheRangeWithADeadBand) {
    struct Case {
        uint32_t position;
        int32_t value;
    };
    const Case cases[] = {{0, -1000},    {0x3000, -500}, {0x5FFF, 0}, {0x6000, 0},   {0x7FFF, 0},
                          {0x8000, 0},   {0xA000, 0},    {0xA001, 0}, {0xC000, 333}, {0xE000, 666},
                          {0xFFFE, 999}, {0xFFFF, 1000}, {1, -999}};
    for (const Case& c : cases) EXPECT_EQ(MapWinmmAxis(c.position), c.value) << std::hex << c.position;
}

// Vibration runs the pad's motors until its time is used up, counted on the
// library's clock; an inactive window stops every effect.
TEST_F(InputDevicesTest, VibrationTimersStopThePadWhenTimeRunsOut) {
    plat::testing::AttachScriptedPad(0, "Pad");
    ASSERT_EQ(Start(), 0);
    JoypadState& pad = InputSystem.pads[0];
    ASSERT_NE(pad.device, nullptr);
    ASSERT_NE(pad.constantForceEffect, nullptr);
    ASSERT_NE(pad.sineEffect, nullptr);
    pad.vibrationOn = 1;
    pad.vibrationPower = 8000;
    pad.vibrationTime = 500;
    pad.elapsed = 0;
    pad.lastTick = static_cast<uint32_t>(GetMilliCountImpl(0)) + 5000;  // a clock that went back
    ASSERT_EQ(UpdateJoypadVibrationTimers(), 0);
    EXPECT_EQ(pad.elapsed, 0) << "the clock going back adds nothing";
    EXPECT_EQ(pad.constantRunning, 1);
    EXPECT_EQ(pad.sineRunning, 1);
    EXPECT_EQ(Motor(0, true), 65535);
    EXPECT_GT(Motor(0, false), 0);

    plat::Sleep(300);
    UpdateJoypadVibrationTimers();
    EXPECT_GE(pad.elapsed, 300);
    EXPECT_LT(pad.elapsed, 500);
    EXPECT_EQ(pad.vibrationOn, 1);

    SystemState.ActiveFlag = 0;
    ApplyJoypadVibration();
    EXPECT_EQ(Motor(0, true), 0);
    EXPECT_EQ(Motor(0, false), 0);
    EXPECT_EQ(pad.constantRunning + pad.sineRunning, 0);
    SystemState.ActiveFlag = 1;
    ApplyJoypadVibration();
    EXPECT_EQ(Motor(0, true), 65535);

    // At most 5000 the periodic effect stays off.
    pad.vibrationPower = 5000;
    ApplyJoypadVibration();
    EXPECT_EQ(pad.sineRunning, 0);
    EXPECT_EQ(Motor(0, false), 0);

    plat::Sleep(250);
    ProcessMessageImpl();  // every pass runs the timers
    EXPECT_EQ(pad.vibrationOn, 0);
    EXPECT_EQ(pad.vibrationPower, 10000);
    EXPECT_EQ(Motor(0, true), 0);

    // An endless vibration is never stopped by the timers; a stop does it.
    pad.vibrationOn = 1;
    pad.vibrationTime = -1;
    plat::Sleep(1000);
    UpdateJoypadVibrationTimers();
    EXPECT_EQ(Motor(0, true), 65535);
    EXPECT_EQ(StopJoypadVibration(1 | 0x1000), 0);
    EXPECT_EQ(Motor(0, true), 0);
    EXPECT_EQ(StopJoypadVibration(9), 0);
}

// Activation takes the pads exclusively again, deactivation gives them back.
TEST_F(InputDevicesTest, ReacquireFollowsTheWindowsActivity) {
    plat::testing::AttachScriptedPad(0, "Pad");
    ASSERT_EQ(Start(), 0);
    auto padLevel = [] {
        for (const plat::dinput_testing::DeviceView& d : plat::dinput_testing::ListDevices())
            if (d.kind == plat::dinput_testing::DeviceKind::Joystick) return d.cooperativeLevel;
        return plat::DWORD{0};
    };
    SystemState.ActiveFlag = 0;
    ReacquireInputDevices();
    EXPECT_EQ(padLevel(), plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND);
    SystemState.ActiveFlag = 1;
    ReacquireInputDevices();
    EXPECT_EQ(padLevel(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND);
    for (const plat::dinput_testing::DeviceView& d : plat::dinput_testing::ListDevices()) {
        if (d.kind != plat::dinput_testing::DeviceKind::Mouse) { EXPECT_TRUE(d.acquired); }
    }
}

TEST_F(InputDevicesTest, WindowMessagesSetTheInputFlags) {
    ASSERT_EQ(Start(), 0);
    plat::SendMessageA(SystemState.MainWindow, InputFlagAMessage, 1, 0);
    plat::SendMessageA(SystemState.MainWindow, InputFlagBMessage, 1, 0);
    EXPECT_EQ(InputSystem.inputFlagA, 1);
    EXPECT_EQ(InputSystem.inputFlagB, 1);
    plat::SendMessageA(SystemState.MainWindow, InputFlagAMessage, 2, 0);
    EXPECT_EQ(InputSystem.inputFlagA, 0);
    EXPECT_EQ(InputSystem.inputFlagB, 1);
}

}  // namespace
