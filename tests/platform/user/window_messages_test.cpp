// The window stand-in: queues, send/post/dispatch, destroy, timers, geometry,
// regions, menus, drops and the per-user instance lock across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using namespace plat;

namespace {

// One record per message the procedure ran, in the order they ran; lParam is not kept.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
};
// Global because the window procedure is a plain function with no way to reach the fixture.
std::vector<Seen> Received;
// Returned from WM_CREATE; -1 makes creation fail, as the first test shows.
LRESULT CreateResult = 0;

// Records every message before handling it. WM_USER + 50 answers with twice its wParam, so a
// send's result shows which call served it: 21 gives 42.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Received.push_back({hwnd, msg, wParam});
    if (msg == WM_CREATE) return CreateResult;
    if (msg == WM_USER + 50) return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class UserTest : public ::testing::Test {
  protected:
    // Each test registers a class name not used before in the process. The queue is drained after
    // creation so the window's own start-up messages do not reach the test.
    void SetUp() override {
        plat::testing::ResetTestControls();
        Received.clear();
        CreateResult = 0;
        className_ = "UserTestClass" + std::to_string(counter_++);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = className_.c_str();
        ASSERT_NE(RegisterClassA(&wc), 0);
        hwnd_ =
            CreateWindowExA(0, className_.c_str(), "t", WS_POPUP, 10, 20, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        Received.clear();
    }
    // Tests that destroy the window themselves set hwnd_ to null first.
    void TearDown() override {
        DestroyWindow(hwnd_);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        UnregisterClassA(className_.c_str(), nullptr);
    }
    std::string className_;
    HWND hwnd_ = nullptr;
    // Shared by all tests, it makes the class names unique across the whole run.
    static int counter_;
};
int UserTest::counter_ = 0;

TEST_F(UserTest, CreateSendsCreateAndRefusalDestroys) {
    // Only SetUp's window exists.
    EXPECT_EQ(GetLiveWindowCount(), 1);
    CreateResult = -1;
    Received.clear();
    // A refused window still gets WM_CREATE and then WM_DESTROY, yet creation returns null and the
    // live count is unchanged.
    HWND refused =
        CreateWindowExA(0, className_.c_str(), "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[0].msg, WM_CREATE);
    EXPECT_EQ(Received[1].msg, WM_DESTROY);
    EXPECT_EQ(GetLiveWindowCount(), 1);
    // The injected fault makes exactly the next creation fail.
    plat::testing::InjectFault("CreateWindowEx", 1);
    EXPECT_EQ(CreateWindowExA(0, className_.c_str(), "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(UserTest, PeekFiltersAndKeepsOrder) {
    PostMessageA(hwnd_, WM_USER + 1, 1, 0);
    // A null window posts to the thread's own queue.
    PostMessageA(nullptr, WM_USER + 2, 2, 0);  // to the thread, no window
    PostMessageA(hwnd_, WM_USER + 3, 3, 0);
    MSG m;
    // Thread-only filter sees only the window-less message.
    ASSERT_TRUE(PeekMessageA(&m, HWND_THREAD_ONLY(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    EXPECT_FALSE(PeekMessageA(&m, HWND_THREAD_ONLY(), 0, 0, PM_REMOVE));
    // NOREMOVE leaves the message at the head.
    ASSERT_TRUE(PeekMessageA(&m, hwnd_, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    // Range filter skips over the rest.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 4, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserTest, ChildMessagesMatchTheParentFilter) {
    // A message posted to a child passes a filter naming its parent, and m.hwnd still reports the
    // child.
    HWND child = CreateWindowExA(0, className_.c_str(), "c", WS_CHILD, 0, 0, 5, 5, hwnd_, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    PostMessageA(child, WM_USER + 7, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, child);
    // Destroying the parent takes the child with it.
    DestroyWindow(hwnd_);
    EXPECT_FALSE(IsWindow(child));
    // The handle is dead, so TearDown is kept off it.
    hwnd_ = nullptr;
}

TEST_F(UserTest, PostFromAnotherThreadGoesToTheOwnersQueue) {
    std::thread t([&] {
        // The post goes to the window owner's queue, so this thread's own queue stays empty.
        EXPECT_TRUE(PostMessageA(hwnd_, WM_USER + 5, 42, 0));
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // not this thread's queue
    });
    t.join();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 42u);
    // Dispatch returns the procedure's result, which for an unhandled WM_USER + 5 comes from the
    // default procedure as 0.
    EXPECT_EQ(DispatchMessageA(&m), 0);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].msg, WM_USER + 5u);
}

TEST_F(UserTest, SendIsSynchronousOnTheOwnerAndServedAcrossThreads) {
    // The message is served inside the call: 21 × 2 = 42, recorded once.
    EXPECT_EQ(SendMessageA(hwnd_, WM_USER + 50, 21, 0), 42);
    ASSERT_EQ(Received.size(), 1u);
    std::atomic<LRESULT> result{0};
    // The sender blocks until the owner serves it: 5 × 2 = 10. A result of 0 means "not yet",
    // which only works because the answer is nonzero.
    std::thread t([&] { result = SendMessageA(hwnd_, WM_USER + 50, 5, 0); });
    // The owner runs the sent message from its next look at the queue.
    while (result.load() == 0) {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    t.join();
    EXPECT_EQ(result.load(), 10);
}

TEST_F(UserTest, DestroySendsDestroyInsideTheCallAndKillsTheHandle) {
    PostMessageA(hwnd_, WM_USER + 1, 0, 0);
    SetTimer(hwnd_, 1, 10, nullptr);
    ASSERT_TRUE(DestroyWindow(hwnd_));
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].msg, WM_DESTROY);
    MSG m;
    // The queue comes back empty after the destroy.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // its posted messages went with it
    RECT r;
    POINT p = {0, 0};
    // Every call on the dead handle fails quietly.
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_FALSE(DestroyWindow(hwnd_));
    EXPECT_FALSE(PostMessageA(hwnd_, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(hwnd_, WM_USER + 50, 1, 0), 0);
    EXPECT_FALSE(PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE));
    EXPECT_FALSE(GetWindowRect(hwnd_, &r));
    EXPECT_FALSE(GetClientRect(hwnd_, &r));
    EXPECT_FALSE(ClientToScreen(hwnd_, &p));
    EXPECT_FALSE(ShowWindow(hwnd_, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(hwnd_, nullptr, 0, 0, 1, 1, 0));
    EXPECT_EQ(SetTimer(hwnd_, 2, 10, nullptr), 0u);
    EXPECT_EQ(GetWindowLongPtrA(hwnd_, GWL_STYLE), 0);
    EXPECT_EQ(BeginPaint(hwnd_, nullptr), nullptr);
    EXPECT_EQ(GetDC(hwnd_), nullptr);
    EXPECT_FALSE(SetMenu(hwnd_, nullptr));
    EXPECT_EQ(SetWindowRgn(hwnd_, nullptr, FALSE), 0);
    // None of the calls on the dead handle reached the procedure.
    EXPECT_EQ(Received.size(), 1u);
    hwnd_ = nullptr;
}

TEST_F(UserTest, DestroyFromAnotherThreadIsRefused) {
    BOOL r = TRUE;
    // Only the owning thread may destroy the window; the refusal leaves it alive.
    std::thread t([&] { r = DestroyWindow(hwnd_); });
    t.join();
    EXPECT_FALSE(r);
    EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(UserTest, DefaultProcedureClosesAndDestroys) {
    // The default procedure turns SC_CLOSE into WM_CLOSE, and the default for that destroys the
    // window. The three records are the WM_SYSCOMMAND itself, WM_CLOSE and WM_DESTROY.
    SendMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(Received.size(), 3u);
    EXPECT_EQ(Received[1].msg, WM_CLOSE);
    EXPECT_EQ(Received[2].msg, WM_DESTROY);
    EXPECT_FALSE(IsWindow(hwnd_));
    hwnd_ = nullptr;
    // The default procedure answers a null window with 0.
    EXPECT_EQ(DefWindowProcA(nullptr, WM_SYSCHAR, 13, 0), 0);
}

// Timer procedures get no data pointer, so the count is global.
int TimerProcCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    ++TimerProcCalls;
}

TEST_F(UserTest, TimersFireOnTheClockAndRearm) {
    // A read step of 0 means only AdvanceClock moves time; 17 ms is 17,000,000 ns.
    plat::testing::UseVirtualClock(5000, 0);
    // With a window given, SetTimer returns the id it was passed.
    ASSERT_EQ(SetTimer(hwnd_, 0x7FFF, 17, nullptr), 0x7FFFu);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    plat::testing::AdvanceClock(17'000'000);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 0x7FFFu);
    // The next firing is at 34 ms, which has not come yet.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // re-armed for 17 ms on
    // A timer procedure is called by the dispatch instead of the window.
    TimerProcCalls = 0;
    // Setting the same id again replaces the timer, now with a procedure.
    SetTimer(hwnd_, 0x7FFF, 17, CountingTimerProc);
    plat::testing::AdvanceClock(17'000'000);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&m);
    EXPECT_EQ(TimerProcCalls, 1);
    // With a procedure set, the window never sees the WM_TIMER.
    EXPECT_TRUE(Received.empty());
    EXPECT_TRUE(KillTimer(hwnd_, 0x7FFF));
    EXPECT_FALSE(KillTimer(hwnd_, 0x7FFF));
    // 100 ms on, a killed timer still posts nothing.
    plat::testing::AdvanceClock(100'000'000);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// Each row gives style, extended style, menu flag and the expected rectangle. Since the input
// starts at the origin, the expected values are the frame sizes themselves: the third row adds 4
// on the sides and bottom and 23 on top.
TEST(UserGeometry, AdjustWindowRectAddsTheFrame) {
    struct Case {
        DWORD style, ex;
        BOOL menu;
        RECT want;
    } cases[] = {
        {WS_POPUP, 0, FALSE, {0, 0, 640, 480}},
        {0x80CA0000u, 0x300, FALSE, {-5, -24, 645, 485}},
        {0x80CA0000u | WS_THICKFRAME, 0, FALSE, {-4, -23, 644, 484}},
        {0x80080000u, 0x80, FALSE, {0, 0, 640, 480}},
        {0x80CA0000u, 0, TRUE, {-3, -41, 643, 483}},
    };
    for (const Case& c : cases) {
        RECT r = {0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.ex));
        EXPECT_EQ(r.left, c.want.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.want.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.want.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.want.bottom) << std::hex << c.style;
    }
}

TEST_F(UserTest, MovingSendsMoveAndSizeWithTheClientRectangle) {
    // The window rectangle given below becomes the outer frame. The client area follows from it:
    // 300 - 6 = 294 wide, 200 - 25 = 175 high.
    SetWindowLongPtrA(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(0x80CA0000u));
    ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, -100, 50, 300, 200, 0));
    ASSERT_GE(Received.size(), 2u);
    EXPECT_EQ(Received[0].msg, WM_MOVE);
    EXPECT_EQ(Received[1].msg, WM_SIZE);
    RECT c;
    ASSERT_TRUE(GetClientRect(hwnd_, &c));
    EXPECT_EQ(c.right, 300 - 6);
    EXPECT_EQ(c.bottom, 200 - 25);
    POINT p = {0, 0};
    ClientToScreen(hwnd_, &p);
    // The client origin sits 3 right and 22 down from the window's corner: -100 + 3 = -97 and 50 +
    // 22 = 72.
    EXPECT_EQ(p.x, -97);
    EXPECT_EQ(p.y, 72);
    Received.clear();
    // The same position and size as before produce no messages.
    MoveWindow(hwnd_, -100, 50, 300, 200, TRUE);  // no change, no message
    EXPECT_TRUE(Received.empty());
}

TEST_F(UserTest, RegionsAreOwnedByTheirWindow) {
    HRGN a = CreateRectRgn(0, 0, 2, 1);
    HRGN b = CreateRectRgn(5, 1, 7, 2);
    // The two rectangles do not touch, so the union keeps both and is complex; rects[1] is b's
    // copy, at x = 5.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(DeleteObject(b));
    std::vector<RECT> rects;
    ASSERT_TRUE(GetRegionRects(a, &rects));
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].left, 5);
    // Passing a region to the window hands it over, so deleting it afterwards fails.
    EXPECT_EQ(SetWindowRgn(hwnd_, a, FALSE), 1);
    EXPECT_FALSE(DeleteObject(a));  // the window owns it now
    EXPECT_EQ(SetWindowRgn(hwnd_, nullptr, TRUE), 1);
    EXPECT_FALSE(GetRegionRects(a, &rects));  // released with the change
}

// Whether (x, y) lies in one of the region's rectangles.
bool InRegion(HRGN region, int x, int y) {
    std::vector<RECT> rects;
    if (!GetRegionRects(region, &rects)) return false;
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// A union holds the points of both sources, and only the destination
// changes, whichever of the three handles are the same region.
TEST(UserRegions, UnionHoldsBothSourcesWhateverTheAliasing) {
    enum Dst { Fresh, First, Second, SelfUnion };
    struct Case {
        const char* what;
        Dst dst;
        // The L is two rectangles and b adds one more, giving 3; a union with itself keeps the L's
        // 2.
        int rects;  // in the result
    } cases[] = {
        {"into a third region", Fresh, 3},
        {"into the first source", First, 3},
        {"into the second source", Second, 3},
        {"a region with itself", SelfUnion, 2},
    };
    // a: an L of two rectangles; b: one rectangle overlapping it.
    auto inA = [](int x, int y) { return (x >= 0 && x < 3 && y == 0) || (x >= 0 && x < 1 && y >= 1 && y < 3); };
    auto inB = [](int x, int y) { return x >= 2 && x < 5 && y >= 1 && y < 4; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRGN a = CreateRectRgn(0, 0, 3, 1);
        HRGN leg = CreateRectRgn(0, 1, 1, 3);
        ASSERT_EQ(CombineRgn(a, a, leg, RGN_OR), COMPLEXREGION);
        DeleteObject(leg);
        HRGN b = CreateRectRgn(2, 1, 5, 4);
        // A destination's old contents are replaced, not merged, so the grid check below finds
        // nothing at 7..8.
        HRGN fresh = CreateRectRgn(7, 7, 9, 9);  // its old rectangle goes
        // Picks which handle receives the union; First and SelfUnion both write into a.
        HRGN dst = c.dst == Fresh ? fresh : c.dst == Second ? b : a;
        // SelfUnion passes a as both sources.
        HRGN second = c.dst == SelfUnion ? a : b;
        EXPECT_EQ(CombineRgn(dst, a, second, RGN_OR), COMPLEXREGION);
        std::vector<RECT> rects;
        ASSERT_TRUE(GetRegionRects(dst, &rects));
        EXPECT_EQ(static_cast<int>(rects.size()), c.rects);
        // The grid covers every rectangle plus a one-cell margin, so both missing and extra points
        // show up.
        for (int y = -1; y < 10; ++y)
            for (int x = -1; x < 10; ++x) {
                const bool want = inA(x, y) || (c.dst != SelfUnion && inB(x, y));
                EXPECT_EQ(InRegion(dst, x, y), want) << x << "," << y;
                // The sources that are not the destination stay as they were.
                if (dst != a) { EXPECT_EQ(InRegion(a, x, y), inA(x, y)) << x << "," << y; }
                if (dst != b) { EXPECT_EQ(InRegion(b, x, y), inB(x, y)) << x << "," << y; }
            }
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(fresh);
    }
}

// A region grown run by run from its own rectangles writes each new
// rectangle once: building it is linear in its rectangles.
TEST(UserRegions, GrowingARegionInPlaceCopiesOnlyTheNewRectangles) {
    // It starts empty, so the first union below yields a simple region.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const uint64_t before = GetRegionRectsCopied();
    constexpr int Runs = 3000;
    for (int i = 0; i < Runs; ++i) {
        // Run i is one cell at x = 2·(i % 100), y = i / 100. That makes 100 runs per row over 30
        // rows, with a gap at every odd x.
        HRGN run = CreateRectRgn(2 * (i % 100), i / 100, 2 * (i % 100) + 1, i / 100 + 1);
        ASSERT_EQ(CombineRgn(shape, shape, run, RGN_OR), i == 0 ? SIMPLEREGION : COMPLEXREGION);
        DeleteObject(run);
    }
    // Exactly one rectangle written per run: 3000, with no recopy of earlier ones.
    EXPECT_EQ(GetRegionRectsCopied() - before, static_cast<uint64_t>(Runs));
    // The last run, i = 2999, sits at (198, 29). Cell 199 is a gap, and row 30 is never built.
    EXPECT_TRUE(InRegion(shape, 198, 29));
    EXPECT_FALSE(InRegion(shape, 199, 29));
    EXPECT_FALSE(InRegion(shape, 0, 30));
    DeleteObject(shape);
}

TEST(UserMenus, ItemInfoReadsTypeTextAndSubmenu) {
    HMENU bar = CreateMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 7, "Open"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "File"));
    ASSERT_TRUE(AppendMenuA(bar, MF_SEPARATOR, 0, nullptr));
    // The separator counts as an item.
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    MENUITEMINFOA info = {};
    info.fMask = MIIM_TYPE;
    ASSERT_TRUE(GetMenuItemInfoA(bar, 1, TRUE, &info));
    EXPECT_EQ(info.fType & MFT_SEPARATOR, MFT_SEPARATOR);
    // Three bytes hold two characters and the terminator, so "File" comes back as "Fi".
    char text[3];
    info = {};
    info.fMask = MIIM_TYPE | MIIM_SUBMENU | MIIM_ID;
    info.dwTypeData = text;
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(bar, 0, TRUE, &info));
    EXPECT_STREQ(text, "Fi");  // cut to the buffer
    EXPECT_EQ(info.hSubMenu, sub);
    // Index 2 is past the last item.
    EXPECT_FALSE(GetMenuItemInfoA(bar, 2, TRUE, &info));
    info = {};
    info.fMask = MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoA(bar, 7, FALSE, &info));  // by command id, through the submenu
    EXPECT_EQ(info.wID, 7u);
    ASSERT_TRUE(DestroyMenu(bar));
    // A destroyed menu reports -1.
    EXPECT_EQ(GetMenuItemCount(sub), -1);  // submenus go with their menu
}

TEST(UserDrops, QueryCountLengthAndBoundedName) {
    HDROP d = CreateDropHandle({"C:\\a\\first.png", "C:\\b.txt"});
    // An index of 0xFFFFFFFF asks for the file count.
    EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0), 2u);
    // A null buffer returns the name's length without its terminator: "C:\b.txt" is 8.
    EXPECT_EQ(DragQueryFileA(d, 1, nullptr, 0), 8u);
    char small[5];
    // Five bytes take four characters plus the terminator, and the result counts the characters
    // copied.
    EXPECT_EQ(DragQueryFileA(d, 0, small, sizeof small), 4u);
    EXPECT_STREQ(small, "C:\\a");
    // Index 2 is past the last file.
    EXPECT_EQ(DragQueryFileA(d, 2, small, sizeof small), 0u);
    DragFinish(d);
    // After DragFinish the handle answers 0.
    EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST(UserCursor, ShowCursorCountsAndScreenSaverIsKept) {
    // Comparing against base keeps the test independent of the count it starts with; ShowCursor
    // returns the new count.
    const int base = GetCursorDisplayCount();
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(ShowCursor(TRUE), base);
    BOOL active = 0;
    // The value being set is passed in uiParam, while the get call writes through the pointer.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_EQ(active, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, SPIF_SENDCHANGE);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_EQ(active, 1);
}

// Two real processes: a child holds a window of the class; the parent sees it
// through FindWindowA as a foreign (dead to every call) handle, and no longer
// once the child has gone.
TEST(UserInstanceLock, SecondProcessSeesTheFirstWindowOfItsClass) {
    // mkdtemp fills in the X's; both processes use this directory for the lock.
    char dir[] = "/tmp/kzuserlockXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    SetInstanceLockDirectory(dir);
    // ready carries the child's result to the parent. release keeps the child, and so its window,
    // alive until the parent is done checking.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child sends 'y' only if both class and window were made. It then exits through _exit, so
    // atexit handlers and stdio flushing do not run in the forked copy.
    if (child == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "LockedClass";
        HWND w = RegisterClassA(&wc)
                     ? CreateWindowExA(0, "LockedClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)
                     : nullptr;
        char c = w ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    HWND found = FindWindowA("lockedclass", nullptr);  // class names ignore case
    EXPECT_NE(found, nullptr);
    EXPECT_FALSE(IsWindow(found));
    EXPECT_EQ(FindWindowA("OtherClass", nullptr), nullptr);
    (void)!write(release[1], "x", 1);
    int status = 0;
    // Once the child has exited, its window is no longer found.
    waitpid(child, &status, 0);
    EXPECT_EQ(FindWindowA("LockedClass", nullptr), nullptr);
    // Clears the lock directory setting and removes the temporary directory.
    SetInstanceLockDirectory(nullptr);
    std::string cleanup = std::string("rm -rf ") + dir;
    (void)!std::system(cleanup.c_str());
}

}  // namespace
