// The on-screen log: refusal before the display exists, scrolling, line
// breaks by bytes and pixels, tabs and double-byte characters.
#include <cstring>

#include "core/numbers.h"
#include "core/strings.h"
#include "core/system/screen_log.h"
#include "core/system/window_proc.h"
#include "system_fixture.h"

using namespace kztest;

namespace {

class ScreenLogTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        EndScreenLog();
        Subsystems.HasDirectDrawObject = [] { return 1; };
        Subsystems.CreateFontToHandle = [](const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                           int32_t) { return 5; };
        Subsystems.GetFontStringWidth = [](const char*, int32_t length, int32_t) { return 8 * length; };
        Subsystems.IsLeadByte = [](const char* p, int32_t) { return IsSjisLeadByte(static_cast<unsigned char>(*p)); };
        SystemState.CharSetIndex = 1;
    }
    void TearDown() override {
        EndScreenLog();
        SystemTest::TearDown();
    }
    const char* Line(int i) { return SystemState.ScreenLog.lines[i]; }
};

TEST_F(ScreenLogTest, NothingBeforeTheDisplayAndWindowExist) {
    EXPECT_EQ(InitScreenLog(), -1);  // no main window yet
    EXPECT_EQ(ScreenLogPrint("abc"), 0);
    EXPECT_EQ(SystemState.ScreenLog.initialised, 0);
    EXPECT_EQ(ScreenLogAddChar("a"), 0);
}

TEST_F(ScreenLogTest, ThirtyVisibleLinesThenScrolling) {
    MakeMainWindow(plat::DefWindowProcA);
    ASSERT_EQ(InitScreenLog(), 0);
    EXPECT_EQ(IsScreenLogDrawn(), 0);
    char text[8];
    for (int i = 0; i < 31; ++i) {
        FormatStringN(text, sizeof text, "L%d\n", i);
        ScreenLogPrint(text);
    }
    // 480 / 16 = 30 lines: the first has scrolled away.
    EXPECT_STREQ(Line(0), "L2");
    EXPECT_STREQ(Line(28), "L30");
    EXPECT_EQ(SystemState.ScreenLog.currentLine, 29);
    ScreenLogClear();
    EXPECT_STREQ(Line(0), "");
    EXPECT_EQ(SystemState.ScreenLog.currentLine, 0);
}

TEST_F(ScreenLogTest, TabsControlCodesAndLineBreaks) {
    MakeMainWindow(plat::DefWindowProcA);
    ScreenLogPrint("a\tb?\a\r");
    EXPECT_STREQ(Line(0), "a    b?");
    ScreenLogClear();
    // 80 characters of 8 pixels reach the 640-pixel width: the 80th starts line 2.
    std::string wide(80, 'x');
    ScreenLogPrint(wide.c_str());
    EXPECT_EQ(std::strlen(Line(0)), 79u);
    EXPECT_STREQ(Line(1), "x");
    ScreenLogClear();
    // A double-byte character is never split: after 253 bytes it would reach 255.
    Subsystems.GetFontStringWidth = [](const char*, int32_t, int32_t) { return 1; };
    std::string bytes(253, 'y');
    bytes += "\x82\xA0";
    ScreenLogPrint(bytes.c_str());
    EXPECT_EQ(std::strlen(Line(0)), 253u);
    EXPECT_STREQ(Line(1), "\x82\xA0");
}

}  // namespace
