// Main window facts (styles, rate, cursor, mouse, shape) and the window menu
// and toolbar over the in-memory menu model.
#include <functional>
#include <vector>

#include "core/system/main_window.h"
#include "core/system/window_menu.h"
#include "core/system/window_proc.h"
#include "platform/user/user_controls.h"
#include "system_fixture.h"

using namespace kztest;

namespace {

// Each case sets the shared slot and flags, then checks both outputs of ComputeWindowStyle. Rows
// that differ from the second row in one flag show what that flag adds: allowModeChange turns
// 0x80CA0000 into 0x80CB0000, visible gives 0x90CA0000, sizable gives 0x80CE0000, and hidden turns
// ex 0x300 into 0x320. The one full-screen row at slot 0 has every flag set and still yields only
// 0x80000000 and 0x8.
TEST(WindowStyle, SlotAndExtraBits) {
    struct Case {
        int slot, windowMode, allowModeChange, visible, sizable, hidden;
        uint32_t style, ex;
    } cases[] = {
        {0, 0, 1, 1, 1, 1, 0x80000000u, 0x8u},   {0, 1, 0, 0, 0, 0, 0x80CA0000u, 0x300u},
        {0, 1, 1, 0, 0, 0, 0x80CB0000u, 0x300u}, {0, 1, 0, 1, 0, 0, 0x90CA0000u, 0x300u},
        {0, 1, 0, 0, 1, 0, 0x80CE0000u, 0x300u}, {0, 1, 0, 0, 0, 1, 0x80CA0000u, 0x320u},
        {4, 1, 0, 0, 0, 0, 0x80080000u, 0x80u},  {5, 0, 0, 0, 0, 0, 0x0u, 0x0u},
        {6, 1, 0, 0, 0, 0, 0x80CA0000u, 0x0u},
    };
    // The streamed values after each EXPECT name the failing row, since the table rows carry no
    // label.
    for (const Case& c : cases) {
        SystemState.WindowStyleIndex = c.slot;
        SystemState.AllowModeChange = c.allowModeChange;
        SystemState.VisibleStyleFlag = c.visible;
        SystemState.SizableWindow = c.sizable;
        SystemState.HiddenWindow = c.hidden;
        uint32_t style = 0, ex = 0;
        ComputeWindowStyle(c.windowMode, &style, &ex);
        EXPECT_EQ(style, c.style) << c.slot << c.windowMode << c.allowModeChange << c.visible << c.sizable;
        EXPECT_EQ(ex, c.ex) << c.slot << c.windowMode << c.hidden;
    }
    // SystemState is process-wide and this is a plain TEST with no fixture, so the flags set by
    // the last row would otherwise reach later tests.
    SystemState.WindowStyleIndex = 0;
    SystemState.AllowModeChange = SystemState.VisibleStyleFlag = SystemState.SizableWindow = SystemState.HiddenWindow =
        0;
}

// Zero and negative stored rates read as 1 and are also written back as 1. A rate of 2 reads as 1
// in full screen (windowMode 0), but the stored 2 is left untouched.
TEST(WindowSizeRate, NonPositiveReadsAsOneAndFullScreenIsOne) {
    struct Case {
        double stored;
        int windowMode;
        double read, after;
    } cases[] = {{0.0, 1, 1.0, 1.0}, {-1.0, 1, 1.0, 1.0}, {2.0, 1, 2.0, 2.0}, {2.0, 0, 1.0, 2.0}};
    for (const Case& c : cases) {
        SystemState.WindowSizeRate = c.stored;
        SystemState.WindowModeFlag = c.windowMode;
        EXPECT_EQ(GetWindowSizeRate(), c.read);
        EXPECT_EQ(SystemState.WindowSizeRate, c.after);
    }
    SystemState.WindowSizeRate = 0;
}

TEST(WindowShape, RegionKeepsEveryPixelWithANonZeroByte) {
    // Two rows of 3 pixels, 3 bytes each, pitch 12 (padding filled to show it is skipped).
    const uint8_t pixels[24] = {255, 0, 0, 0, 0, 0, 0, 0, 9, 0xEE, 0xEE, 0xEE,
                                0,   0, 0, 1, 1, 1, 2, 2, 2, 0xEE, 0xEE, 0xEE};
    // Width 3, height 2, pitch 12 and 3 bytes a pixel. Row 0 is set, clear, set (the 9 sits in the
    // third byte), and row 1 is clear, set, set. That gives the runs [0,1) and [2,3) on row 0 and
    // [1,3) on row 1.
    plat::HRGN r = CreateRegionFromImage(3, 2, pixels, 12, 3);
    std::vector<plat::RECT> rects;
    ASSERT_TRUE(plat::GetRegionRects(r, &rects));
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].right, 1);
    EXPECT_EQ(rects[1].left, 2);  // the run reaching the row end ends at the width
    EXPECT_EQ(rects[1].right, 3);
    EXPECT_EQ(rects[2].left, 1);
    EXPECT_EQ(rects[2].right, 3);
    // The third rectangle's top is 1, so it belongs to the second row and its rows are counted
    // from 0.
    EXPECT_EQ(rects[2].top, 1);
    plat::DeleteObject(r);
    // Index bpp is the first byte of pixel 1 for every width from 1 to 4. The single rectangle
    // starting at 1 shows the pixel stride follows the bytes-per-pixel argument.
    for (int bpp = 1; bpp <= 4; ++bpp) {
        uint8_t row[8] = {};
        row[bpp] = 1;  // second pixel set in its first byte
        plat::HRGN one = CreateRegionFromImage(2, 1, row, 8, bpp);
        ASSERT_TRUE(plat::GetRegionRects(one, &rects));
        ASSERT_EQ(rects.size(), 1u) << bpp;
        EXPECT_EQ(rects[0].left, 1) << bpp;
        plat::DeleteObject(one);
    }
    EXPECT_EQ(CreateRegionFromImage(4, 1, pixels, 8, 3), nullptr);  // pitch shorter than a row
    // Five bytes a pixel is refused as well, while the loop above accepts 1 to 4.
    EXPECT_EQ(CreateRegionFromImage(1, 1, pixels, 8, 5), nullptr);
}

// Shapes of every kind: the region holds exactly the pixels that are not
// all zero, one rectangle per run of them, and is built in one pass (each
// run's rectangle written once).
TEST(WindowShape, RegionHoldsExactlyTheOpaquePixelsBuiltInOnePass) {
    // The opaque predicate is the mask the image is built from and also the answer the region is
    // compared against.
    struct Shape {
        const char* what;
        int32_t width, height;
        std::function<bool(int32_t, int32_t)> opaque;
    } shapes[] = {
        {"nothing", 5, 3, [](int32_t, int32_t) { return false; }},
        {"everything", 6, 4, [](int32_t, int32_t) { return true; }},
        {"checkerboard", 7, 5, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {"last column", 5, 4, [](int32_t x, int32_t) { return x == 4; }},
        {"ring", 9, 9,
         [](int32_t x, int32_t y) {
             // This is the squared distance from (4,4). Pixels from 2 to 4 away are kept, so (4,4)
             // with d 0 is clear and (8,4) with d 16 is set. Rows through the centre hold two
             // separate runs.
             const int32_t d = (x - 4) * (x - 4) + (y - 4) * (y - 4);
             return d >= 4 && d <= 16;
         }},
        {"noise", 96, 64,
         [](int32_t x, int32_t y) { return ((static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u) >> 29) < 3; }},
    };
    // SCOPED_TRACE adds the shape's name to every failure inside this iteration.
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        // Three bytes a pixel, rows padded to four bytes; an opaque pixel has
        // one non-zero byte, in a place that moves from pixel to pixel.
        const int32_t pitch = (shape.width * 3 + 3) & ~3;
        // For width 7, 21 bytes round up to a pitch of 24. Zero-filling leaves the padding and
        // every clear pixel all zero.
        std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * shape.height, 0);
        uint64_t runs = 0;
        for (int32_t y = 0; y < shape.height; ++y)
            for (int32_t x = 0; x < shape.width; ++x) {
                if (!shape.opaque(x, y)) continue;
                // The set byte moves among the pixel's three bytes with (x+y)%3, so a region
                // builder that tests only one byte of each pixel would lose pixels.
                pixels[static_cast<size_t>(y) * pitch + x * 3 + (x + y) % 3] = 0x40;
                if (x == 0 || !shape.opaque(x - 1, y)) ++runs;  // a run starts here
            }
        // GetRegionRectsCopied is a running total, so the difference across the one call counts
        // the rectangles it wrote. Equality with runs means no run was written twice.
        const uint64_t copiedBefore = plat::GetRegionRectsCopied();
        plat::HRGN r = CreateRegionFromImage(shape.width, shape.height, pixels.data(), pitch, 3);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(plat::GetRegionRectsCopied() - copiedBefore, runs);
        std::vector<plat::RECT> rects;
        ASSERT_TRUE(plat::GetRegionRects(r, &rects));
        EXPECT_EQ(rects.size(), runs);
        // The scan runs from -1 to width and height inclusive, so a rectangle reaching outside the
        // image is caught as well.
        for (int32_t y = -1; y <= shape.height; ++y)
            for (int32_t x = -1; x <= shape.width; ++x) {
                bool inside = false;
                for (const plat::RECT& rect : rects)
                    inside = inside || (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom);
                const bool want = x >= 0 && y >= 0 && x < shape.width && y < shape.height && shape.opaque(x, y);
                EXPECT_EQ(inside, want) << x << "," << y;
            }
        plat::DeleteObject(r);
    }
}

// The base setup runs first, then a main window is made with MainWindowProc. hwnd_ is the window
// GetMenu and SendMessageA use below.
class MainWindowTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        hwnd_ = MakeMainWindow(MainWindowProc);
    }
    plat::HWND hwnd_ = nullptr;
};

TEST_F(MainWindowTest, StyleSlotOutsideTheTableIsRefused) {
    SystemState.WindowStyleIndex = 2;
    // The style-table test used slots up to 6, so 7 and -1 lie outside it. Both are refused
    // without touching the stored index 2.
    EXPECT_EQ(SelectWindowStyle(7), -1);
    EXPECT_EQ(SelectWindowStyle(-1), -1);
    EXPECT_EQ(SystemState.WindowStyleIndex, 2);
    SystemState.WindowStyleIndex = 0;
    EXPECT_EQ(ChangeWindowMode(1), 0);  // already in window mode
    // Even when no change is needed, the call still writes its log line.
    EXPECT_NE(TakeLog().find("ChangeWindowMode実行 "), std::string::npos);
}

TEST_F(MainWindowTest, MousePositionInClientUnitsAndMovedOrigin) {
    SystemState.ClientRect = {100, 50, 740, 530};
    SystemState.WindowSizeRate = 2.0;
    plat::SetCursorPosition(301, 151);
    int32_t x = 0, y = 0;
    GetMouseClientPos(&x, &y);
    EXPECT_EQ(x, 100);  // 201 / 2 truncated
    // (151 − 50) / 2 is 50.5, which truncates to 50.
    EXPECT_EQ(y, 50);
    // Both out-pointers may be null.
    GetMouseClientPos(nullptr, nullptr);
    // In full screen neither the client origin nor the rate is applied, so x is the raw 301.
    SystemState.WindowModeFlag = 0;
    GetMouseClientPos(&x, &y);
    EXPECT_EQ(x, 301);
    SystemState.WindowModeFlag = 1;
    SystemState.WindowSizeRate = 0.0;  // never a division by zero
    GetMouseClientPos(&x, &y);
    // A zero rate acts as 1, as in WindowSizeRate, so x is 301 − 100.
    EXPECT_EQ(x, 201);
    // MAKELPARAM packs −20 and −5 into 16-bit words. Reading them back as −20 and −5 shows both
    // words are taken as signed.
    OnWindowMoved(plat::MAKELPARAM(-20, -5));
    EXPECT_EQ(SystemState.ClientRect.left, -20);
    EXPECT_EQ(SystemState.ClientRect.top, -5);
}

TEST_F(MainWindowTest, CursorStaysVisibleWhileTheMenuIsShown) {
    SystemState.CursorShownFlag = 1;
    // Hiding drops the platform display count below zero and clears the flag.
    SetMouseCursorVisible(0);
    EXPECT_EQ(SystemState.CursorShownFlag, 0);
    EXPECT_LT(plat::GetCursorDisplayCount(), 0);
    ASSERT_EQ(EnableWindowMenu(1), 0);
    // With the menu enabled, the same hide request leaves the flag at 1 and the count at zero or
    // above.
    SetMouseCursorVisible(0);
    EXPECT_EQ(SystemState.CursorShownFlag, 1);
    EXPECT_GE(plat::GetCursorDisplayCount(), 0);
    EnableWindowMenu(0);
}

TEST_F(MainWindowTest, AutoMenuInFullScreenFollowsTheMouse) {
    SystemState.WindowModeFlag = 0;
    SystemState.MouseVisibleFlag = 0;  // the cursor is not asked for
    ASSERT_EQ(EnableWindowMenu(1), 0);
    plat::HMENU menu = SystemState.WindowMenu;
    // A second enable keeps the menu already made.
    EXPECT_EQ(EnableWindowMenu(1), 0);
    EXPECT_EQ(SystemState.WindowMenu, menu);  // one menu only
    // At y 59 the menu is attached and the cursor shown. At y 60 both are taken away, so 60 is the
    // first row that hides them.
    plat::SetCursorPosition(10, 59);
    UpdateAutoMenu();
    EXPECT_EQ(plat::GetMenu(hwnd_), menu);
    EXPECT_EQ(SystemState.CursorShownFlag, 1);
    plat::SetCursorPosition(10, 60);
    UpdateAutoMenu();
    EXPECT_EQ(plat::GetMenu(hwnd_), nullptr);
    EXPECT_EQ(SystemState.CursorShownFlag, 0);
    EnableWindowMenu(0);
    // Disabling also clears the stored handle.
    EXPECT_EQ(SystemState.WindowMenu, nullptr);
}

TEST_F(MainWindowTest, MenuTableSearchAndCommands) {
    ASSERT_EQ(EnableWindowMenu(1), 0);
    plat::HMENU bar = SystemState.WindowMenu;
    plat::HMENU file = plat::CreatePopupMenu();
    plat::AppendMenuA(file, plat::MF_STRING, 3, "Open");
    plat::AppendMenuA(file, plat::MF_SEPARATOR, 0, nullptr);
    plat::AppendMenuA(file, plat::MF_STRING, 4, "Save");
    // Under MF_POPUP the submenu handle is passed as the item id.
    plat::AppendMenuA(bar, plat::MF_POPUP, reinterpret_cast<plat::UINT_PTR>(file), "File");
    plat::AppendMenuA(bar, plat::MF_STRING, 5, "Help");
    // The walk descends into the popup, and the separator gets no record.
    ASSERT_EQ(CollectMenuItems(bar), 0);
    ASSERT_EQ(SystemState.MenuItemCount, 4);  // File, Open, Save (separator skipped), Help
    EXPECT_STREQ(SystemState.MenuItems[1].name, "Open");
    EXPECT_STREQ(SystemState.MenuItems[3].name, "Help");
    plat::HMENU where = nullptr;
    int32_t pos = -1;
    // The search found the item inside the popup and returns that menu. Position 2 counts the
    // separator: Open is 0 and the separator is 1.
    EXPECT_EQ(SearchMenuItem("Save", 0, bar, &where, &pos), 1);
    EXPECT_EQ(where, file);
    EXPECT_EQ(pos, 2);
    // With a null name the search matches by id, here Help's 5.
    EXPECT_EQ(SearchMenuItem(nullptr, 5, bar, &where, &pos), 1);
    EXPECT_EQ(SearchMenuItem("None", 0, bar, &where, &pos), 0);
    // Ids 3, 4 and 5 taken with four records: the free id after the count.
    RemoveMenuItemRecord("File", 0);
    // Removing a record shifts the later ones down and lowers the count.
    EXPECT_EQ(SystemState.MenuItemCount, 3);
    EXPECT_STREQ(SystemState.MenuItems[0].name, "Open");  // the gap closed
    // Counting from the record count of 3, ids 3, 4 and 5 are taken, so 6 is the first free one.
    EXPECT_EQ(FindUnusedMenuItemId(), 6);
    char name[128];
    // 0 means found, and the name is copied into the caller's buffer.
    EXPECT_EQ(LookupMenuItemName(4, name), 0);
    EXPECT_STREQ(name, "Save");
    // It is static so the captureless lambda below can reach it.
    static int lastCommand;
    lastCommand = 0;  // also on a repeated run
    SystemState.MenuCallback = [](int32_t id) { lastCommand = id; };
    // i % 66 sends ids 0 to 65 and then 0 to 3 again: 66 distinct ids, more than the cap, mixed
    // with repeats.
    for (int i = 0; i < 70; ++i) SendMessageA(hwnd_, plat::WM_COMMAND, static_cast<plat::WPARAM>(i % 66), 0);
    SendMessageA(hwnd_, plat::WM_COMMAND, 3, 0);
    // The callback sees the last command sent.
    EXPECT_EQ(lastCommand, 3);
    EXPECT_EQ(SystemState.ChosenCommandCount, 64);  // each id once, at most 64
    SystemState.MenuCallback = nullptr;
    EnableWindowMenu(0);
}

TEST(MenuRecords, TableFillsAtOneHundredTwentyEightAndFreeIdsFollowTheCount) {
    SystemState.MenuItemCount = 0;
    // Ids run from 65408 to 65535, none of which fall in the range the free-id search counts
    // through.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(AddMenuItemRecord(nullptr, i, 65408 + i, "x"), 0);
    // The 129th record is refused with -1.
    EXPECT_EQ(AddMenuItemRecord(nullptr, 0, 1, "y"), -1);
    // Ids 65408..65535 taken: counting from 128 finds 128 at once.
    EXPECT_EQ(FindUnusedMenuItemId(), 128);
    SystemState.MenuItemCount = 0;
    for (int i = 0; i < 3; ++i) AddMenuItemRecord(nullptr, i, 3 + i, "z");
    EXPECT_EQ(FindUnusedMenuItemId(), 6);  // from the count 3 past the taken 3, 4, 5
    // Later tests start from an empty table.
    SystemState.MenuItemCount = 0;
}

// This reports a 160 by 16, 24-bit bitmap with no pixel data and returns a constant non-null
// handle. 160 across 10 buttons gives the 16-pixel pictures checked below.
plat::HBITMAP FakeBitmap(const char*, int32_t* w, int32_t* h, int32_t* bits, const uint8_t** pixels) {
    *w = 160;
    *h = 16;
    *bits = 24;
    *pixels = nullptr;
    return reinterpret_cast<plat::HBITMAP>(0x5150);
}

TEST_F(MainWindowTest, ToolbarPicturesAreTheBitmapWidthByTheCount) {
    Subsystems.CreateDIBGraphFromFile = FakeBitmap;
    EXPECT_EQ(CreateToolBarFromBitmap("tool.bmp", 0), -1);  // no division by zero
    SystemState.WindowModeFlag = 0;
    EXPECT_EQ(CreateToolBarFromBitmap("tool.bmp", 10), 0);  // full screen: nothing
    EXPECT_EQ(SystemState.ToolBarExists, 0);
    SystemState.WindowModeFlag = 1;
    ASSERT_EQ(CreateToolBarFromBitmap("tool.bmp", 10), 0);
    plat::ToolbarRecord rec;
    ASSERT_TRUE(plat::GetToolbarRecord(SystemState.ToolBarWindow, &rec));
    // Each button record the toolbar is given is 20 bytes.
    EXPECT_EQ(rec.buttonStructSize, 20u);
    EXPECT_EQ(rec.bitmapButtons, 10);
    EXPECT_EQ(rec.bitmapWidth, 16);
    EXPECT_EQ(rec.bitmapHeight, 16);
    // Making the toolbar switches the window to style slot 6.
    EXPECT_EQ(SystemState.WindowStyleIndex, 6);
    // A null name with a count of 0 removes the toolbar. It returns 0 rather than the −1 a zero
    // count gives with a file name.
    EXPECT_EQ(CreateToolBarFromBitmap(nullptr, 0), 0);
    EXPECT_EQ(SystemState.ToolBarExists, 0);
    SystemState.WindowStyleIndex = 0;
}

}  // namespace
