// The multimedia joystick functions over scripted pads: ids in order, the
// capabilities, and positions on 0..0xFFFF.
#include <gtest/gtest.h>

#include "platform/testing/testing.h"
#include "platform/winmm/joystick.h"

using namespace plat;

namespace {

// Resets the shared test controls before and after each test, so pads attached or axes set in one
// test never carry into the next.
class JoystickTest : public ::testing::Test {
  protected:
    void SetUp() override { plat::testing::ResetTestControls(); }
    void TearDown() override { plat::testing::ResetTestControls(); }
};

// The ids count the attached pads: the first id without one fails.
TEST_F(JoystickTest, IdsCountTheAttachedPads) {
    JOYCAPSA caps;
    // With no pad attached, even id 0 already fails.
    EXPECT_NE(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
    // Pads put in slots 2 and 5 come out as ids 0 and 1 in slot order, so an id counts attached
    // pads rather than naming a slot.
    plat::testing::AttachScriptedPad(2, "Second");
    plat::testing::AttachScriptedPad(5, "Third");
    ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Second");
    // Masking with both flags checks that Z and R are each reported, whatever other capability
    // bits are set.
    EXPECT_EQ(caps.wCaps & (JOYCAPS_HASZ | JOYCAPS_HASR), JOYCAPS_HASZ | JOYCAPS_HASR);
    EXPECT_EQ(caps.wXmax, 0xFFFFu);
    ASSERT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Third");
    // Id 2 lies just past the two attached pads and reads as unplugged, while an id of 16 is
    // refused as a bad device id instead.
    EXPECT_EQ(joyGetDevCapsA(2, &caps, sizeof caps), JOYERR_UNPLUGGED);
    EXPECT_EQ(joyGetDevCapsA(16, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    // A size one byte short of the structure is refused as an invalid parameter before any pad is
    // looked at.
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
}

TEST_F(JoystickTest, PositionsRunFromZeroToFfff) {
    plat::testing::AttachScriptedPad(0, "Pad");
    struct Case {
        int axis;  // the pad's axis
        int32_t raw;
        // A pointer to the JOYINFOEX member that the case's axis should fill, read back through
        // info.*field.
        DWORD JOYINFOEX::*field;
        DWORD position;
    };
    // Each expected position is raw + 32768: -32768 gives 0, 0 gives 0x8000, -1 gives 0x7FFF, and
    // 100 gives 32868, which is 0x8064.
    const Case cases[] = {
        {0, -32768, &JOYINFOEX::dwXpos, 0},  {0, 32767, &JOYINFOEX::dwXpos, 0xFFFF}, {1, 0, &JOYINFOEX::dwYpos, 0x8000},
        {2, -1, &JOYINFOEX::dwZpos, 0x7FFF}, {5, 100, &JOYINFOEX::dwRpos, 0x8064},  // the rudder is the pad's Rz
    };
    for (const Case& c : cases) {
        // Each case sets one axis and checks only its own field, so values left on other axes by
        // earlier cases do not matter.
        plat::testing::SetScriptedPadAxis(0, c.axis, c.raw);
        JOYINFOEX info = {};
        info.dwSize = sizeof info;
        info.dwFlags = JOY_RETURNALL;
        ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
        EXPECT_EQ(info.*c.field, c.position) << "axis " << c.axis << " raw " << c.raw;
    }
    // Buttons 0 and 23 set bits 0 and 23 of dwButtons, and dwButtonNumber counts the pressed ones,
    // here 2.
    plat::testing::SetScriptedPadButton(0, 0, true);
    plat::testing::SetScriptedPadButton(0, 23, true);
    // The hat value arrives in dwPOV unchanged.
    plat::testing::SetScriptedPadHat(0, 27000);
    JOYINFOEX info = {};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwButtons, (1u << 23) | 1u);
    EXPECT_EQ(info.dwButtonNumber, 2u);
    EXPECT_EQ(info.dwPOV, 27000u);
    // After the only pad is detached, id 0 reports unplugged again.
    plat::testing::DetachScriptedPad(0);
    EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
}

}  // namespace
