// The main window procedure's cases, driven through the window stand-in.
#include "core/system/window_proc.h"
#include "core/system/main_window.h"
#include "platform/user/user_controls.h"
#include "system_fixture.h"

using namespace kztest;

namespace {

// Every test runs against a window whose procedure is MainWindowProc, made after the base SetUp
// has reset the state and installed the recorders.
class WindowProcTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        hwnd_ = MakeMainWindow(MainWindowProc);
    }
    // Sending is synchronous, so the procedure has finished and its state changes are visible when
    // Send returns.
    plat::LRESULT Send(plat::UINT msg, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0) {
        return plat::SendMessageA(hwnd_, msg, wParam, lParam);
    }
    plat::HWND hwnd_ = nullptr;
};

// Each case starts from rate 1.0 and a proposed client size; the dragged edge decides which
// dimension is kept. For WMSZ_RIGHT at 800 by 480 the width leads, the height becomes 800 × 480 /
// 640 = 600 and the rate 800 / 640 = 1.25. For WMSZ_TOPLEFT at 700 by 900 the height leads, giving
// a width of 1200 and a rate of 1.875.
TEST(WindowAspect, DraggedEdgeDecidesWhichSideFollows) {
    struct Case {
        plat::WPARAM edge;
        int w, h;  // proposed client size
        int wantW, wantH;
        double rate;
    } cases[] = {
        {plat::WMSZ_RIGHT, 800, 480, 800, 600, 1.25},
        {plat::WMSZ_LEFT, 641, 480, 641, 480, 641.0 / 640},  // 480.75 truncated
        {plat::WMSZ_BOTTOM, 640, 600, 800, 600, 1.25},
        {plat::WMSZ_TOP, 640, 240, 320, 240, 0.5},
        {plat::WMSZ_BOTTOMRIGHT, 960, 500, 960, 720, 1.5},  // width leads
        {plat::WMSZ_TOPLEFT, 700, 900, 1200, 900, 1.875},   // height leads
        {plat::WMSZ_RIGHT, 0, 480, 16, 12, 0.025},          // never below the smallest client
    };
    for (const Case& c : cases) {
        SystemState.WindowSizeRate = 1.0;
        // Outer coordinates: the client size plus the 6 by 25 frame passed below, placed at 100,50
        // so only the differences are checked.
        plat::RECT r = {100, 50, 100 + c.w + 6, 50 + c.h + 25};
        KeepWindowAspect(c.edge, &r, 6, 25);
        EXPECT_EQ(r.right - r.left - 6, c.wantW) << c.edge << " " << c.w;
        EXPECT_EQ(r.bottom - r.top - 25, c.wantH) << c.edge << " " << c.w;
        EXPECT_DOUBLE_EQ(SystemState.WindowSizeRate, c.rate) << c.edge << " " << c.w;
    }
    plat::RECT r = {0, 0, 10, 10};
    SystemState.WindowSizeRate = 1.0;
    KeepWindowAspect(9, &r, 0, 0);  // not an edge: nothing changes
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(SystemState.WindowSizeRate, 1.0);
}

// With NoDestroyOnClose and phase 0, each close keeps the window and sets the phase to 4. Once the
// phase is 1, a close destroys the window, leaves the phase at 1, sets EndFlag and
// WindowDestroyed, logs two lines and posts a quit.
TEST_F(WindowProcTest, CloseOutsideShutdownMarksPhaseFourAndDestroys) {
    SystemState.NoDestroyOnClose = 1;
    EXPECT_EQ(Send(plat::WM_CLOSE), 0);
    EXPECT_EQ(SystemState.ShutdownPhase, 4);
    EXPECT_TRUE(plat::IsWindow(hwnd_));  // kept outside shut-down
    Send(plat::WM_CLOSE);
    EXPECT_EQ(SystemState.ShutdownPhase, 4);
    SystemState.ShutdownPhase = 1;  // in shut-down the window always goes
    Send(plat::WM_CLOSE);
    EXPECT_FALSE(plat::IsWindow(hwnd_));
    EXPECT_EQ(SystemState.ShutdownPhase, 1);
    EXPECT_EQ(SystemState.EndFlag, 1);
    EXPECT_EQ(SystemState.WindowDestroyed, 1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("ウインドウが破棄されようとしています"), std::string::npos);
    EXPECT_NE(log.find("ソフトを終了する準備が整いました"), std::string::npos);
    plat::MSG m;
    // The quit goes to the thread's queue, not the window, so the thread-only handle is used to
    // find it.
    ASSERT_TRUE(plat::PeekMessageA(&m, plat::HWND_THREAD_ONLY(), 0, 0, plat::PM_REMOVE));
    EXPECT_EQ(m.message, plat::WM_QUIT);
    // The window is already gone, so TearDown must not destroy it again.
    SystemState.MainWindow = nullptr;
}

TEST_F(WindowProcTest, DestroyPostsNoQuitWhenAsked) {
    // Destroying the window still sets EndFlag, but no quit message is posted.
    SystemState.NoQuitMessage = 1;
    plat::DestroyWindow(hwnd_);
    SystemState.MainWindow = nullptr;
    plat::MSG m;
    EXPECT_FALSE(plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE));
    EXPECT_EQ(SystemState.EndFlag, 1);
}

// Kept as globals because the entries installed below are lambdas that cannot capture.
int Pushed[8];
int PushCount;
int RingFull;

TEST_F(WindowProcTest, KeysAndCharactersGoIntoTheRing) {
    PushCount = 0;
    RingFull = 0;
    // Capped at eight so extra pushes cannot write past Pushed.
    Subsystems.PushInputChar = [](int32_t c) {
        if (PushCount < 8) Pushed[PushCount++] = c;
        return 0;
    };
    Subsystems.IsInputRingFull = [] { return RingFull; };
    // Five of these keys push the codes listed in want; 'A' on key-down pushes nothing, so six
    // key-downs give five pushes.
    const plat::WPARAM keys[] = {plat::VK_DELETE, plat::VK_LEFT, plat::VK_RIGHT, plat::VK_UP, plat::VK_DOWN, 'A'};
    for (plat::WPARAM k : keys) Send(plat::WM_KEYDOWN, k);
    ASSERT_EQ(PushCount, 5);
    const int want[] = {0x10, 0x1D, 0x1C, 0x1E, 0x1F};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Pushed[i], want[i]);
    // With the ring reported full, a key-down pushes nothing, yet the WM_CHAR below is still
    // pushed.
    RingFull = 1;
    Send(plat::WM_KEYDOWN, plat::VK_LEFT);
    EXPECT_EQ(PushCount, 5);
    Send(plat::WM_CHAR, 0x82);  // a code-page byte goes through as it is
    ASSERT_EQ(PushCount, 6);
    EXPECT_EQ(Pushed[5], 0x82);
}

TEST_F(WindowProcTest, SystemCommandsCharsAndWheel) {
    // The result is 1 in both window and full-screen mode.
    EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE), 1);
    SystemState.WindowModeFlag = 0;
    EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE), 1);
    // With SystemKeyLock set, SC_CLOSE returns 0 and the window stays.
    SystemState.SystemKeyLock = 1;
    EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_CLOSE), 0);
    EXPECT_TRUE(plat::IsWindow(hwnd_));
    SystemState.SystemKeyLock = 0;
    // A mode change is requested only once AllowModeChange is set.
    Send(plat::WM_SYSCHAR, 13);
    EXPECT_EQ(SystemState.ModeChangeRequest, 0);
    SystemState.AllowModeChange = 1;
    EXPECT_EQ(Send(plat::WM_SYSCHAR, 13), 0);
    EXPECT_EQ(SystemState.ModeChangeRequest, 1);
    // The counter moves one step per message in the delta's direction, whatever its size: 240
    // takes it from 1 to 2, -360 from 1 to 0, and a zero delta leaves it unchanged.
    const struct { int delta, counter; } wheel[] = {{120, 1}, {240, 2}, {0, 2}, {-120, 1}, {-360, 0}};
    for (const auto& w : wheel) {
        // Masking to 16 bits keeps a negative delta within the high word of wParam.
        Send(plat::WM_MOUSEWHEEL, static_cast<plat::WPARAM>((w.delta & 0xFFFF) << 16));
        EXPECT_EQ(SystemState.WheelCounter, w.counter) << w.delta;
    }
}

// Of 1200 dropped names only the first 1000 are kept. A later drop whose allocation fails leaves
// the two names from the previous drop in place.
TEST_F(WindowProcTest, DroppedFilesStopAtOneThousandAndOnAllocationFailure) {
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i) names.push_back("C:\\drop\\file" + std::to_string(i) + ".png");
    Send(plat::WM_DROPFILES, reinterpret_cast<plat::WPARAM>(plat::CreateDropHandle(names)));
    ASSERT_EQ(SystemState.DroppedFileCount, 1000);
    EXPECT_STREQ(SystemState.DroppedFileNames[999], "C:\\drop\\file999.png");
    ClearDroppedFileNames();
    EXPECT_EQ(SystemState.DroppedFileCount, 0);
    Send(plat::WM_DROPFILES, reinterpret_cast<plat::WPARAM>(plat::CreateDropHandle({"C:\\a", "C:\\b"})));
    // Only the next heap allocation fails, the one made for the third drop.
    plat::testing::InjectFault("HeapAlloc", 1);
    Send(plat::WM_DROPFILES, reinterpret_cast<plat::WPARAM>(plat::CreateDropHandle({"C:\\c", "C:\\d"})));
    ASSERT_EQ(SystemState.DroppedFileCount, 2);
    EXPECT_STREQ(SystemState.DroppedFileNames[1], "C:\\b");
    ClearDroppedFileNames();
}

TEST_F(WindowProcTest, ActivationTable) {
    // Static so the non-capturing lambdas can read them; reset at every run.
    static int fullFlag, ddObject, restoreFn;
    fullFlag = ddObject = restoreFn = 0;
    Subsystems.GetFullScreenFlag = [] { return fullFlag; };
    Subsystems.HasDirectDrawObject = [] { return ddObject; };
    Subsystems.HasRestoreCallback = [] { return restoreFn; };
    Subsystems.IsDirectDrawOutput = [] { return 1; };
    // Each row gives the window-mode, initialised and creating flags, the activation wParam and
    // the three subsystem answers, then the recorded calls in order. While a window is being
    // created nothing is called. A full-screen activation rebuilds the display unless the high
    // word is set. Windowed mode plays or pauses movies. A full-screen deactivation without a
    // restore callback calls nothing.
    struct Case {
        int windowMode, initialised, creating;
        plat::WPARAM wParam;
        int full, dd, restore;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 1, 1, plat::WA_ACTIVE, 0, 0, 0, {}},
        {0, 1, 0, plat::WA_ACTIVE, 1, 1, 1, {"rebuild", "reacquire", "vibration"}},
        {0, 1, 0, plat::WA_ACTIVE | 0x10000, 1, 1, 1, {"reacquire", "vibration"}},  // minimised
        {1, 1, 0, plat::WA_ACTIVE, 0, 0, 0, {"play", "reacquire", "vibration"}},
        {1, 1, 0, plat::WA_INACTIVE, 0, 0, 0, {"pause", "reacquire", "vibration"}},
        {0, 1, 0, plat::WA_INACTIVE, 1, 1, 1, {"reacquire", "vibration"}},
        {0, 1, 0, plat::WA_INACTIVE, 1, 1, 0, {}},  // no restore function: orderly close
    };
    for (const Case& c : cases) {
        Calls.clear();
        SystemState.WindowModeFlag = c.windowMode;
        SystemState.Initialised = c.initialised;
        SystemState.CreatingWindow = c.creating;
        SystemState.CloseRequested = 0;
        fullFlag = c.full;
        ddObject = c.dd;
        restoreFn = c.restore;
        // The journal lists what the procedure sends or posts, so a posted WM_CLOSE can be counted
        // without being handled.
        plat::SetMessageJournal(1);
        Send(plat::WM_ACTIVATE, c.wParam);
        auto journal = plat::TakeMessageJournal();
        plat::SetMessageJournal(0);
        // ActiveFlag follows the low word of wParam in every row, the creating row included.
        EXPECT_EQ(SystemState.ActiveFlag, plat::LOWORD(c.wParam) ? 1 : 0);
        EXPECT_EQ(Calls, c.calls) << c.windowMode << " " << c.wParam << " " << c.restore;
        int closes = 0;
        for (const auto& j : journal) closes += j.posted && j.message == plat::WM_CLOSE;
        // A close is posted only when the full and dd answers are set, restore is not, and the low
        // word is 0.
        EXPECT_EQ(closes, (c.full && c.dd && !c.restore && !plat::LOWORD(c.wParam)) ? 1 : 0);
    }
    EXPECT_NE(TakeLog().find("復元関数が登録されていないため終了します"), std::string::npos);
    plat::MSG m;
    // Removes the posted close messages before TearDown runs.
    while (plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
}

TEST_F(WindowProcTest, DisplayChangeRebuildsOrCloses) {
    static int restoreFn;
    Subsystems.HasRestoreCallback = [] { return restoreFn; };
    Subsystems.GetScreenSizeAndDepth = [](int32_t* w, int32_t* h, int32_t* b) {
        *w = 640;
        *h = 480;
        // The depth pointer may be null, so it is written only when given.
        if (b) *b = 16;
        return 0;
    };
    // The screen entry always reports 640 by 480 at 16 bits. Only 32 bits at 1024 by 768 with a
    // restore callback rebuilds. 24 or 8 bits, 600 by 480 at 16 bits, or a missing callback
    // request a close and leave DisplayChanged at 0.
    struct Case {
        int depth, w, h, restore;
        bool rebuild, close, changed;
    } cases[] = {
        {16, 640, 480, 1, false, false, true},  {32, 1024, 768, 1, true, false, true},
        {24, 1024, 768, 1, false, true, false}, {8, 1024, 768, 1, false, true, false},
        {16, 600, 480, 1, false, true, false},  {32, 1024, 768, 0, false, true, false},
    };
    for (const Case& c : cases) {
        Calls.clear();
        SystemState.DisplayChanged = 0;
        SystemState.CloseRequested = 0;
        restoreFn = c.restore;
        // Depth goes in wParam; the new width and height are the low and high words of lParam.
        Send(plat::WM_DISPLAYCHANGE, static_cast<plat::WPARAM>(c.depth), plat::MAKELPARAM(c.w, c.h));
        EXPECT_EQ(CountCalls("rebuild"), c.rebuild ? 1 : 0) << c.depth << " " << c.w;
        EXPECT_EQ(SystemState.CloseRequested, c.close ? 1 : 0) << c.depth << " " << c.w;
        EXPECT_EQ(SystemState.DisplayChanged, c.changed ? 1 : 0) << c.depth << " " << c.w;
    }
    plat::MSG m;
    while (plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
}

// Before initialisation a paint fills with the background colour and presents nothing. After it,
// the paint presents by copy with the vertical-blank wait turned off, then restores the earlier
// setting and clears PaintingFlag.
TEST_F(WindowProcTest, PaintFillsBeforeStartAndPresentsAfter) {
    static int vblank, presentedWith;
    vblank = 1;  // set on every run: the lambdas below cannot capture
    presentedWith = -1;
    Subsystems.GetDrawTarget = [] { return -2; };
    Subsystems.GetWaitVBlankOnPresent = [] { return vblank; };
    Subsystems.SetWaitVBlankOnPresent = [](int32_t on) {
        vblank = on;
        return 0;
    };
    Subsystems.PresentByCopy = [] {
        presentedWith = vblank;
        return 0;
    };
    SystemState.BackgroundColorSet = 1;
    SystemState.BackgroundRed = 10;
    SystemState.BackgroundGreen = 20;
    SystemState.BackgroundBlue = 30;
    // Reset so the colour checked below can only come from this paint.
    plat::ResetLastFillColor();
    Send(plat::WM_PAINT);
    EXPECT_EQ(plat::GetLastFillColor(), plat::RGB(10, 20, 30));
    EXPECT_EQ(presentedWith, -1);
    SystemState.Initialised = 1;
    Send(plat::WM_PAINT);
    EXPECT_EQ(presentedWith, 0);  // no vertical-blank wait inside the paint
    EXPECT_EQ(vblank, 1);         // and restored after it
    EXPECT_EQ(SystemState.PaintingFlag, 0);
}

TEST_F(WindowProcTest, SocketMessageReturnsTheNetworkResult) {
    // The handler's value is returned from SendMessage unchanged: wParam 5 plus 7 gives 12.
    Subsystems.HandleNetWorkEvent = [](plat::WPARAM w, plat::LPARAM) { return static_cast<plat::LRESULT>(w + 7); };
    EXPECT_EQ(Send(0x505, 5), 12);
}

// Without the input subsystem an IME message gets the default result: the
// user's procedure's in user-window mode, else the default window
// procedure's. A message sent to the window while another is handled (here
// from a menu command) has its own default and leaves the outer one as it was.
TEST_F(WindowProcTest, ImeMessagesWithoutInputGetTheDefaultResult) {
    EXPECT_EQ(Send(plat::WM_IME_NOTIFY, 3), plat::DefWindowProcA(hwnd_, plat::WM_IME_NOTIFY, 3, 0));

    // Static so the non-capturing callbacks below can reach the window and keep the nested result.
    static plat::HWND window;
    static plat::LRESULT nested;
    window = hwnd_;
    nested = 0;
    SystemState.UserWindowFlag = 1;
    // A distinct value per message shows which call produced each result: 55 for the nested IME
    // message, 66 for the command, 77 for anything else.
    SystemState.UserWindowProc = [](plat::HWND, plat::UINT msg, plat::WPARAM, plat::LPARAM) -> plat::LRESULT {
        return msg == plat::WM_IME_SETCONTEXT ? 55 : msg == plat::WM_COMMAND ? 66 : 77;
    };
    EXPECT_EQ(Send(plat::WM_IME_NOTIFY, 3), 77);
    SystemState.MenuEnabled = 1;
    // The IME message is sent while WM_COMMAND is still being handled, so the inner 55 and the
    // outer 66 must not overwrite each other.
    SystemState.MenuCallback = [](int32_t) { nested = plat::SendMessageA(window, plat::WM_IME_SETCONTEXT, 0, 0); };
    EXPECT_EQ(Send(plat::WM_COMMAND, 9), 66);
    EXPECT_EQ(nested, 55);
    SystemState.MenuEnabled = 0;
    SystemState.MenuCallback = nullptr;
    SystemState.UserWindowFlag = 0;
    SystemState.UserWindowProc = nullptr;
}

}  // namespace
