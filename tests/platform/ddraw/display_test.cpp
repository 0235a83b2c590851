/*
 * Tests the display side of the emulated DirectDraw object: mode setting against a mode list, the
 * pixel formats a mode reports, cooperative levels, flip chains, surface loss when the display
 * changes, clipped blits to a windowed primary, vertical-blank timing on the virtual clock, and
 * caps through the first-version interface. Each test runs on a fresh object from DirectDrawTest,
 * whose TearDown fails the test if any surface or DirectDraw object is still alive, so every
 * surface, interface and extra object a test makes must be released before it ends. Controls in
 * ddraw_testing and testing change the emulated display, inject faults or script answers between
 * calls, and the fixture calls ResetTestControls before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/timing.h"

#include "tests/platform/ddraw/ddraw_fixture.h"

namespace plat::test {
namespace {

using DisplayModes = DirectDrawTest;
// A handle no window was made for; the tests pass it where a non-null window is all that exclusive
// mode needs.
const HWND kFakeWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000));

TEST_F(DisplayModes, ModeListDecidesWhatIsSet) {
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);  // needs exclusive
    ASSERT_EQ(dd->SetCooperativeLevel(kFakeWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    // Each row is a requested mode and whether it must succeed: the default list takes 640x480 at
    // 16 or 32 bits with rate 0 or 60, and refuses 24 and 8 bits, 800x600, rate 75 and a width of
    // 0xFFFFFFFF.
    struct Case {
        DWORD w, h, bits, rate;
        bool ok;
    } cases[] = {
        {640, 480, 16, 0, true}, {640, 480, 32, 0, true},  {640, 480, 16, 60, true},  {640, 480, 24, 0, false},
        {640, 480, 8, 0, false}, {800, 600, 16, 0, false}, {640, 480, 16, 75, false}, {0xFFFFFFFF, 480, 16, 0, false},
    };
    for (const Case& c : cases) {
        HRESULT hr = dd->SetDisplayMode(c.w, c.h, c.bits, c.rate, 0);
        // The mode is streamed so a failing row names itself, for example "640x480x24@0".
        EXPECT_EQ(hr == DD_OK, c.ok) << c.w << "x" << c.h << "x" << c.bits << "@" << c.rate;
        if (c.ok) {
            DDSURFACEDESC2 d = {};
            d.dwSize = 108;  // the short size some callers pass
            // GetDisplayMode must accept the 108-byte size and still fill the width and the bit
            // count.
            ASSERT_EQ(dd->GetDisplayMode(&d), DD_OK);
            EXPECT_EQ(d.dwWidth, c.w);
            EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bits);
        }
    }
    // 24 bits stay refused even when listed; an added mode becomes settable.
    const ddraw_testing::DisplayMode modes[] = {{640, 480, 24}, {800, 600, 16}};
    // With this list, 800x600x16 becomes settable while 640x480x24 is still refused.
    ddraw_testing::SetModeList(modes, 2);
    EXPECT_NE(dd->SetDisplayMode(640, 480, 24, 0, 0), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    // The armed fault makes this call fail even though the same mode was just set.
    testing::InjectFault("SetDisplayMode", 1);
    EXPECT_NE(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    // Restoring returns to the desktop, 1024 wide and not full screen, whatever modes were set
    // before.
    EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(Display().width, 1024);
    EXPECT_EQ(Display().fullScreen, 0);
}

TEST_F(DisplayModes, DisplayFormatFollowsSettings) {
    // is555 picks the 16-bit mask layout and isBgr swaps the red and blue masks at 32 bits; each
    // row gives the masks GetDisplayMode must report for that pair.
    struct Case {
        int is555, isBgr;
        DWORD bits, r, g, b;
    } cases[] = {
        {0, 0, 16, 0xF800, 0x07E0, 0x001F},
        {1, 0, 16, 0x7C00, 0x03E0, 0x001F},
        {0, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF},
        {0, 1, 32, 0x0000FF, 0x00FF00, 0xFF0000},
    };
    ASSERT_EQ(dd->SetCooperativeLevel(kFakeWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    for (const Case& c : cases) {
        // Both settings are applied before SetDisplayMode, so the mode set next is the one whose
        // format is checked.
        ddraw_testing::SetSixteenBitFormat(c.is555);
        ddraw_testing::SetThirtyTwoBitFormat(c.isBgr);
        ASSERT_EQ(dd->SetDisplayMode(640, 480, c.bits, 0, 0), DD_OK);
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        ASSERT_EQ(dd->GetDisplayMode(&d), DD_OK);
        EXPECT_EQ(d.ddpfPixelFormat.dwFlags & DDPF_RGB, DDPF_RGB);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bits);
        EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.r);
        EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.g);
        EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, c.b);
        // A plain surface without a format takes the display's.
        IDirectDrawSurface7* s = Plain(4, 4);
        DDPIXELFORMAT pf = {};
        ASSERT_EQ(s->GetPixelFormat(&pf), DD_OK);
        EXPECT_EQ(pf.dwRBitMask, c.r);
        // Released inside the loop so TearDown's live-surface count stays at zero.
        s->Release();
    }
}

TEST_F(DisplayModes, CooperativeLevelAnswers) {
    // A non-zero injected value arms FailCooperativeLevel, and that call must return the injected
    // error whatever its flags; rows with zero check the parameters: EXCLUSIVE without FULLSCREEN,
    // FULLSCREEN with no window and no flags at all are refused, while NORMAL with a null window
    // is accepted.
    struct Case {
        HRESULT injected;
        DWORD flags;
        HWND window;
        HRESULT want;
    } cases[] = {
        {0, DDSCL_NORMAL, nullptr, DD_OK},
        {0, DDSCL_NORMAL | DDSCL_MULTITHREADED, kFakeWindow, DD_OK},
        {0, DDSCL_EXCLUSIVE, kFakeWindow, DDERR_INVALIDPARAMS},
        {0, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, nullptr, DDERR_INVALIDPARAMS},
        {0, 0, kFakeWindow, DDERR_INVALIDPARAMS},
        {DDERR_EXCLUSIVEMODEALREADYSET, DDSCL_NORMAL, kFakeWindow, DDERR_EXCLUSIVEMODEALREADYSET},
        {DDERR_HWNDALREADYSET, DDSCL_NORMAL, kFakeWindow, DDERR_HWNDALREADYSET},
        {DDERR_HWNDSUBCLASSED, DDSCL_NORMAL, kFakeWindow, DDERR_HWNDSUBCLASSED},
    };
    for (const Case& c : cases) {
        if (c.injected != 0) ddraw_testing::FailCooperativeLevel(c.injected, 1);
        EXPECT_EQ(dd->SetCooperativeLevel(c.window, c.flags), c.want) << std::hex << c.flags;
    }
    // A second object cannot take exclusive mode from the first.
    ASSERT_EQ(dd->SetCooperativeLevel(kFakeWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    // A second object made the same way the fixture makes its own.
    IDirectDraw7* other = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&other)),
        S_OK);
    ASSERT_EQ(other->Initialize(nullptr), DD_OK);
    // The first object holds exclusive mode, so the second is refused it but may still take the
    // normal level.
    EXPECT_EQ(other->SetCooperativeLevel(kFakeWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE),
              DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(other->SetCooperativeLevel(kFakeWindow, DDSCL_NORMAL), DD_OK);
    other->Release();
    // Initialize twice, and a failing Initialize.
    EXPECT_EQ(dd->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    // The armed fault still lets COM creation succeed; the Initialize that follows is the call
    // that fails.
    testing::InjectFault("Initialize", 1);
    ASSERT_EQ(
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&other)),
        S_OK);
    EXPECT_NE(other->Initialize(nullptr), DD_OK);
    // The object whose Initialize failed still counts as live until released.
    other->Release();
}

TEST_F(DisplayModes, FlipSwapsStorageAndShowsTheNewFront) {
    IDirectDrawSurface7* back = nullptr;
    // FlipChain sets 640x480 at 16 bits full screen and returns the front with its one back
    // buffer.
    IDirectDrawSurface7* front = FlipChain(16, &back);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    DDSCAPS2 caps = {};
    front->GetCaps(&caps);
    EXPECT_TRUE(caps.dwCaps & DDSCAPS_FRONTBUFFER);
    back->GetCaps(&caps);
    EXPECT_TRUE(caps.dwCaps & DDSCAPS_BACKBUFFER);

    // Different values in each buffer let the reads after Flip show which storage each surface now
    // has.
    Paint(back, [](int x, int y) { return 0xF800u; });
    Paint(front, [](int x, int y) { return 0x001Fu; });
    // The lock only records the back buffer's memory block, which the display must show after the
    // flip.
    DDSURFACEDESC2 before = {};
    ASSERT_EQ(back->Lock(nullptr, &before, DDLOCK_WAIT, nullptr), DD_OK);
    back->Unlock(nullptr);
    // The counter is compared relative to its value here, so flips made elsewhere do not matter.
    int flips = ddraw_testing::GetCounters().flips;
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(ddraw_testing::GetCounters().flips, flips + 1);
    // Storage has swapped: the front reads what was painted in the back and the back what was in
    // the front.
    EXPECT_EQ(PixelAt(front, 10, 10), 0xF800u);
    EXPECT_EQ(PixelAt(back, 10, 10), 0x001Fu);
    // The screen shows the old back buffer's block.
    EXPECT_EQ(Display().visible->pixels, before.lpSurface);
    // A second flip, without waiting for the blank, swaps them back.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
    EXPECT_EQ(PixelAt(front, 10, 10), 0x001Fu);
    EXPECT_NE(back->Flip(nullptr, DDFLIP_WAIT), DD_OK);  // only the front flips

    // A locked back buffer stops the flip.
    DDSURFACEDESC2 d = {};
    // While the back buffer is locked, Flip returns DDERR_SURFACEBUSY; the lock stays until
    // Unlock.
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    back->Unlock(nullptr);
    // The back buffer's reference is dropped first so the front's Release can reach zero.
    back->Release();
    EXPECT_EQ(front->Release(), 0u);  // the chain goes with its front
}

TEST_F(DisplayModes, FlipChainNeedsExclusiveModeAndOnePrimary) {
    // The normal level accepts a null window.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* s = nullptr;
    // A flip chain asked for in normal mode is refused with DDERR_NOEXCLUSIVEMODE.
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_NOEXCLUSIVEMODE);
    // The same description without DDSD_BACKBUFFERCOUNT and DDSCAPS_FLIP asks for a single
    // primary.
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    DDSURFACEDESC2 desc = {};
    ASSERT_EQ(s->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 1024u);  // the desktop in window mode
    // In window mode the primary takes the desktop's 32 bits.
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    IDirectDrawSurface7* second = nullptr;
    // A second primary is refused while the first exists.
    EXPECT_NE(dd->CreateSurface(&d, &second, nullptr), DD_OK);
    // The fault is armed before the first primary goes, so this create fails through the fault;
    // second stays null in both failures and needs no release.
    testing::InjectFault("CreateSurface:primary", 1);
    s->Release();
    EXPECT_NE(dd->CreateSurface(&d, &second, nullptr), DD_OK);
}

TEST_F(DisplayModes, DisplayChangeLosesSurfacesAndStrandsOldPrimaries) {
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = CreatePrimary(dd);
    ASSERT_NE(primary, nullptr);
    // A system-memory surface, to set against the primary when video memory is lost.
    IDirectDrawSurface7* sys = Plain(8, 8, DDSCAPS_SYSTEMMEMORY);

    // Same mode back again: restorable.
    ddraw_testing::LoseVideoMemorySurfaces();
    // Only the primary is lost; the system-memory surface is not.
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(sys->IsLost(), DD_OK);
    EXPECT_EQ(primary->Restore(), DD_OK);

    // A new desktop format: every surface lost, the old primary cannot come back.
    ddraw_testing::ChangeDisplay(1024, 768, 16);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(sys->IsLost(), DDERR_SURFACELOST);
    // After the format change the old primary refuses to come back with DDERR_WRONGMODE, while the
    // system-memory surface restores.
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(sys->Restore(), DD_OK);
    primary->Release();
    // A new primary takes the 16 bits of the changed desktop.
    primary = CreatePrimary(dd);
    ASSERT_NE(primary, nullptr);
    DDPIXELFORMAT pf = {};
    primary->GetPixelFormat(&pf);
    EXPECT_EQ(pf.dwRGBBitCount, 16u);
    primary->Release();
    sys->Release();
}

// A popup window with the client area (100, 50)-(140, 80), the cooperative
// level in normal mode and the primary surface clipped to the window.
struct ClippedPrimary {
    HWND window = nullptr;
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;

    // Order matters: the window exists before the cooperative level names it, and the clipper is
    // bound to the window before it is attached to the primary. A failed ASSERT returns only from
    // Open, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Open(IDirectDraw7* dd, const char* className) {
        window = MakePopupWindow(className, "t", 100, 50, 40, 30);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        primary = CreatePrimary(dd);
        ASSERT_NE(primary, nullptr);
        ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
        ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    }
    // Each member is checked for null, so whatever Open made before a failed check is still
    // released.
    ~ClippedPrimary() {
        if (primary != nullptr) primary->Release();
        if (clipper != nullptr) clipper->Release();
        if (window != nullptr) DestroyWindow(window);
    }
};

TEST_F(DisplayModes, BltToWindowPrimaryIsClippedToClientArea) {
    ClippedPrimary clipped;
    ASSERT_NO_FATAL_FAILURE(clipped.Open(dd, "DdClipTest"));
    IDirectDrawSurface7* primary = clipped.primary;
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x123456;
    RECT r = {90, 40, 150, 90};  // reaches past the client area on every side
    ASSERT_EQ(primary->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // The inside probes are the first and last client pixels; each outside probe is one pixel past
    // one edge: left, right, bottom, top.
    struct Probe {
        int x, y;
        bool inside;
    } probes[] = {{100, 50, true},  {139, 79, true},  {99, 50, false},
                  {140, 60, false}, {120, 80, false}, {120, 49, false}};
    // PixelAt returns 0xDEADBEEF on a failed lock, which matches neither expected value.
    for (const Probe& p : probes) EXPECT_EQ(PixelAt(primary, p.x, p.y), p.inside ? 0x123456u : 0u) << p.x << "," << p.y;
}

// A copy onto a clipped primary writes only the client area; every pixel it
// writes holds the source pixel that the whole, unclipped rectangle maps to
// it (the source is cut with the destination, not squeezed into what is
// left), both at the same size and stretched to twice the size.
TEST_F(DisplayModes, BltCopyToWindowPrimaryIsClippedToClientArea) {
    ClippedPrimary clipped;
    ASSERT_NO_FATAL_FAILURE(clipped.Open(dd, "DdClipCopyTest"));
    IDirectDrawSurface7* primary = clipped.primary;
    // Every source pixel differs from the others and from 0.
    auto pattern = [](int x, int y) { return static_cast<uint32_t>(y * 64 + x + 1); };
    struct Case {
        const char* what;
        int srcW, srcH, scale;
    } cases[] = {{"same size", 60, 50, 1}, {"stretched twice", 30, 25, 2}};
    for (const Case& c : cases) {
        IDirectDrawSurface7* src = Plain(c.srcW, c.srcH);
        ASSERT_NE(src, nullptr);
        Paint(src, pattern);
        // The primary is cleared for each case so the previous case's pixels do not count as
        // writes outside the client area.
        Paint(primary, [](int, int) { return 0u; });
        RECT to = {90, 40, 150, 90};  // reaches past the client area on every side
        RECT from = {0, 0, c.srcW, c.srcH};
        EXPECT_EQ(primary->Blt(&to, src, &from, DDBLT_WAIT, nullptr), DD_OK) << c.what;
        int wrong = 0;
        // The scanned area, 80..159 by 30..99, surrounds the destination rectangle with a 10-pixel
        // margin.
        for (int y = 30; y < 100; ++y) {
            for (int x = 80; x < 160; ++x) {
                const bool inside = x >= 100 && x < 140 && y >= 50 && y < 80;
                // The expected pixel comes from the unclipped mapping: at scale 2, pixel (100, 50)
                // maps to source ((100-90)/2, (50-40)/2) = (5, 5), whose value is 5*64+5+1 = 326.
                const uint32_t want = inside ? pattern((x - 90) / c.scale, (y - 40) / c.scale) : 0u;
                const uint32_t got = PixelAt(primary, x, y);
                // Only the first mismatch is reported; wrong still counts all of them.
                if (got != want && wrong++ == 0)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << ": " << got << " for " << want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.what;
        src->Release();
    }
}

TEST_F(DisplayModes, VerticalBlankFollowsTheClock) {
    // Scripted answers first.
    const ddraw_testing::RasterAnswer script[] = {{0, 100}, {1, 490}, {0, 7}};
    ddraw_testing::SetRasterScript(script, 3);
    BOOL blank = TRUE;
    DWORD line = 0;
    EXPECT_EQ(dd->GetVerticalBlankStatus(&blank), DD_OK);
    EXPECT_EQ(blank, FALSE);
    EXPECT_EQ(dd->GetScanLine(&line), DDERR_VERTICALBLANKINPROGRESS);
    EXPECT_EQ(line, 490u);
    EXPECT_EQ(dd->GetScanLine(&line), DD_OK);
    EXPECT_EQ(line, 7u);
    // All three answers are used up, so the queries below follow the clock.
    EXPECT_EQ(ddraw_testing::RasterScriptLeft(), 0);

    // On the virtual clock: a wait ends at the start of a blank, and blanks
    // are a 60th of a second apart.
    testing::SetClockReadStep(0);
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    uint64_t t0 = testing::ClockPeekNanoseconds();
    ASSERT_EQ(dd->GetVerticalBlankStatus(&blank), DD_OK);
    EXPECT_EQ(blank, TRUE);
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    uint64_t t1 = testing::ClockPeekNanoseconds();
    // One frame is 1e9/60, about 16,666,667 ns; the wait must land within 2 ns of it.
    EXPECT_NEAR(static_cast<double>(t1 - t0), 1e9 / 60, 2.0);
    // Half a frame later the beam is in the picture.
    testing::AdvanceClock(static_cast<uint64_t>(1e9 / 120));
    ASSERT_EQ(dd->GetVerticalBlankStatus(&blank), DD_OK);
    EXPECT_EQ(blank, FALSE);
    EXPECT_EQ(dd->GetScanLine(&line), DD_OK);
    EXPECT_LT(line, 480u);
    EXPECT_GT(line, 200u);
}

TEST_F(DisplayModes, PollingTheBlankMeasuresSixtyHertzOnTheVirtualClock) {
    // The frame-time measurement's loop: leave the blank, wait for the next
    // one, and read the millisecond clock; each read moves the clock a step.
    BOOL blank = FALSE;
    // No read step is set here, so each clock read moves the virtual clock as the loop polls.
    std::vector<DWORD> trials;
    for (int i = 0; i < 6; ++i) {
        DWORD start = timeGetTime();
        do dd->GetVerticalBlankStatus(&blank);
        while (blank);
        do dd->GetVerticalBlankStatus(&blank);
        while (!blank);
        trials.push_back(timeGetTime() - start);
    }
    // The first trial is skipped because it starts wherever SetUp left the clock; later trials
    // start at a blank, and one frame of about 16.67 ms reads as 16 or 17 on the millisecond
    // clock.
    for (size_t i = 1; i < trials.size(); ++i) EXPECT_TRUE(trials[i] == 16 || trials[i] == 17) << trials[i];
}

TEST_F(DisplayModes, CapsAndTheFirstVersionOverlayProbe) {
    DDCAPS caps;
    memset(&caps, 0, sizeof(caps));  // dwSize 0, as the old interface is called
    IDirectDraw* v1 = nullptr;
    // The first-version interface holds its own reference on the same object.
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&v1)), S_OK);
    ASSERT_EQ(v1->GetCaps(&caps, nullptr), DD_OK);
    // The caps report 64 MiB of video memory in total.
    EXPECT_EQ(caps.dwVidMemTotal, 64u << 20);
    EXPECT_TRUE(caps.ddsCaps.dwCaps & DDSCAPS_TEXTURE);

    struct Case {
        // support 0 refuses overlays with DDERR_NOOVERLAYHW; 1 gives the overlay in system memory
        // although video memory was asked for; 2 keeps video memory.
        int support;
        HRESULT want;
        DWORD memory;
    } cases[] = {{0, DDERR_NOOVERLAYHW, 0}, {1, DD_OK, DDSCAPS_SYSTEMMEMORY}, {2, DD_OK, DDSCAPS_VIDEOMEMORY}};
    for (const Case& c : cases) {
        ddraw_testing::SetOverlaySupport(c.support);
        // The first-version description, passed at its 108-byte size.
        DDSURFACEDESC d = {};
        d.dwSize = 108;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = d.dwHeight = 16;
        d.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
        IDirectDrawSurface* s = nullptr;
        ASSERT_EQ(v1->CreateSurface(&d, &s, nullptr), c.want);
        if (s != nullptr) {
            DDSCAPS sc = {};
            ASSERT_EQ(s->GetCaps(&sc), DD_OK);
            EXPECT_EQ(sc.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY), c.memory);
            s->Release();
        }
    }
    // The object outlives its own release while the old interface is held.
    dd->Release();
    dd = nullptr;
    // v1 keeps the object alive; dd is nulled so TearDown does not release it again.
    EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 1);
    v1->Release();
    EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 0);

    // This object is never initialised, yet GetDeviceIdentifier must answer with the identity set
    // after its creation.
    DDDEVICEIDENTIFIER2 id;
    IDirectDraw7* again = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&again)),
        S_OK);
    ddraw_testing::SetDeviceIdentity("drv", "desc", 0x00070008, 0x00090001);
    ASSERT_EQ(again->GetDeviceIdentifier(&id, 0), DD_OK);
    EXPECT_STREQ(id.szDriver, "drv");
    // The driver version's high part carries the first number given to SetDeviceIdentity.
    EXPECT_EQ(static_cast<DWORD>(id.liDriverVersion.u.HighPart), 0x00070008u);
    again->Release();
}

TEST_F(DisplayModes, ComCreationFaultGivesNoObject) {
    testing::InjectFault("CoCreateInstance:DirectDraw7", 1);
    IDirectDraw7* other = nullptr;
    EXPECT_NE(
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&other)),
        S_OK);
    // On the injected failure the out pointer stays null, so there is nothing to release.
    EXPECT_EQ(other, nullptr);
}

}  // namespace
}  // namespace plat::test
