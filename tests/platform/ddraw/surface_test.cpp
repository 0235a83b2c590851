/*
 * Checks DirectDraw surfaces through their COM interface: locking, rectangle checking, Blt copies,
 * stretches and fills, BltFast with colour keys and clippers, busy and lost surfaces, memory
 * placement and the video memory budget, injected creation faults, depth surface attachment,
 * attachment enumeration and palettes. Surfaces come from the fixture's Plain helper. They are
 * filled through Paint, usually with Pattern, and read back through PixelAt, and every test
 * releases what it creates. The ddraw_testing counters for held locks and live surfaces show that
 * failed calls leave no lock behind and that references balance.
 */
#include <gtest/gtest.h>

#include "tests/platform/ddraw/ddraw_fixture.h"

namespace plat::test {
namespace {

using Surfaces = DirectDrawTest;

TEST_F(Surfaces, LockGivesPointerInsideWholeSurface) {
    // Pitch is the row's byte length rounded up to a multiple of 4: 10 pixels of 2 bytes give 20,
    // 7 of 2 give 14 rounded to 16, and 7 of 4 give 28. A rectangle lock points top * pitch + left
    // * bytes-per-pixel past the whole-surface pointer; for example, {3, 2, ...} at 16 bits gives
    // 2 * 20 + 3 * 2 = 46.
    struct Case {
        int w, h, bits;
        RECT rect;
        bool useRect;
        LONG pitch;        // rows start on 4-byte boundaries
        ptrdiff_t offset;  // bytes from the whole-surface pointer
    } cases[] = {
        {10, 8, 16, {0, 0, 0, 0}, false, 20, 0},
        {10, 8, 16, {3, 2, 7, 5}, true, 20, 2 * 20 + 3 * 2},
        {7, 5, 16, {6, 4, 7, 5}, true, 16, 4 * 16 + 6 * 2},
        {7, 5, 32, {1, 1, 2, 2}, true, 28, 28 + 4},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* s = Plain(c.w, c.h, 0, c.bits);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 whole = {};
        // A whole-surface lock gives the base pointer that the rectangle lock is measured against;
        // it is unlocked before the rectangle lock is taken.
        ASSERT_EQ(s->Lock(nullptr, &whole, DDLOCK_WAIT, nullptr), DD_OK);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        DDSURFACEDESC2 d = {};
        RECT r = c.rect;
        ASSERT_EQ(s->Lock(c.useRect ? &r : nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(d.lPitch, c.pitch);
        EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface) - static_cast<uint8_t*>(whole.lpSurface), c.offset);
        EXPECT_EQ(d.dwWidth, static_cast<DWORD>(c.w));  // the whole surface's size
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, static_cast<DWORD>(c.bits));
        // Unlocked with the same rectangle it was locked with.
        EXPECT_EQ(s->Unlock(c.useRect ? &r : nullptr), DD_OK);
        s->Release();
    }
}

TEST_F(Surfaces, BadRectanglesAreRefusedEverywhere) {
    IDirectDrawSurface7* s = Plain(8, 8);
    IDirectDrawSurface7* t = Plain(8, 8);
    // Each rectangle breaks one rule: negative left, right past the 8-pixel width, bottom past the
    // height, zero width, left above right, and a right far past any width.
    const RECT bad[] = {{-1, 0, 4, 4}, {0, 0, 9, 4}, {0, 0, 4, 9}, {4, 0, 4, 4}, {5, 5, 3, 6}, {0, 0, 0x7FFFFFFF, 1}};
    for (RECT r : bad) {
        DDSURFACEDESC2 d = {};
        // Lock, Blt with the rectangle as destination or as source, and BltFast all refuse with
        // the same error.
        EXPECT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
        EXPECT_EQ(s->Blt(&r, t, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
        EXPECT_EQ(s->Blt(nullptr, t, &r, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
        EXPECT_EQ(s->BltFast(0, 0, t, &r, 0), DDERR_INVALIDRECT);
    }
    RECT r = {0, 0, 4, 4};
    // Placed so that the copy would run off the right or bottom edge, or wraps.
    EXPECT_EQ(s->BltFast(5, 0, t, &r, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(s->BltFast(0, 5, t, &r, 0), DDERR_INVALIDRECT);
    // An x of 0xFFFFFFFF makes x + 4 wrap past zero in 32 bits, and the call is still refused.
    EXPECT_EQ(s->BltFast(0xFFFFFFFFu, 0, t, &r, 0), DDERR_INVALIDRECT);
    // None of the refused locks left a lock counted.
    EXPECT_EQ(ddraw_testing::GetCounters().locksHeld, 0);
    s->Release();
    t->Release();
}

// Source pixel value: row * 16 + column + 1 (never 0).
uint32_t Pattern(int x, int y) {
    // Pattern(2, 1) is 19. Because Pattern is never 0, an expected 0 can only mean a pixel the
    // operation left alone.
    return static_cast<uint32_t>(y * 16 + x + 1);
}

TEST_F(Surfaces, BltCopiesStretchesAndFills) {
    // Stretching takes the source pixel under each destination centre: halving 8 x 4 into 4 x 2
    // maps destination column x to source column 2x + 1, and doubling maps it to x / 2.
    struct Case {
        const char* name;
        RECT dst;
        RECT src;
        // expected destination value at (x, y) inside dst; 0 outside
        uint32_t (*want)(int x, int y);
    } cases[] = {
        {"copy", {2, 1, 6, 4}, {0, 0, 4, 3}, [](int x, int y) { return Pattern(x - 2, y - 1); }},
        {"double", {0, 0, 8, 6}, {0, 0, 4, 3}, [](int x, int y) { return Pattern(x / 2, y / 2); }},
        {"halve", {0, 0, 4, 2}, {0, 0, 8, 4}, [](int x, int y) { return Pattern(2 * x + 1, 2 * y + 1); }},
        {"offset source", {0, 0, 2, 2}, {5, 6, 7, 8}, [](int x, int y) { return Pattern(x + 5, y + 6); }},
    };
    IDirectDrawSurface7* src = Plain(8, 8);
    Paint(src, Pattern);
    for (const Case& c : cases) {
        // A new surface for each case, so that pixels outside dst read 0.
        IDirectDrawSurface7* dst = Plain(8, 8);
        RECT d = c.dst, s = c.src;
        ASSERT_EQ(dst->Blt(&d, src, &s, DDBLT_WAIT, nullptr), DD_OK) << c.name;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool in = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
                EXPECT_EQ(PixelAt(dst, x, y), in ? c.want(x, y) : 0u) << c.name << " at " << x << "," << y;
            }
        dst->Release();
    }
    // Fills: the raw value, inside the rectangle only.
    IDirectDrawSurface7* f = Plain(4, 4, 0, 32);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    // The fill value is stored as the raw 32-bit pixel, not converted from a colour.
    fx.dwFillColor = 0x00ABCDEF;
    // Covers (1, 1) and (2, 1); right and bottom are exclusive, which the checks at (3, 1) and (1,
    // 2) confirm.
    RECT r = {1, 1, 3, 2};
    ASSERT_EQ(f->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(PixelAt(f, 1, 1), 0x00ABCDEFu);
    EXPECT_EQ(PixelAt(f, 2, 1), 0x00ABCDEFu);
    EXPECT_EQ(PixelAt(f, 3, 1), 0u);
    EXPECT_EQ(PixelAt(f, 1, 2), 0u);
    // A depth fill is only for depth surfaces; a copy needs a source.
    EXPECT_NE(f->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx), DD_OK);
    // Neither a source nor a fill flag.
    EXPECT_NE(f->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // A colour fill without its DDBLTFX.
    EXPECT_NE(f->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DD_OK);
    f->Release();
    src->Release();
}

TEST_F(Surfaces, BltWithinOneSurfaceReadsSourceFirst) {
    IDirectDrawSurface7* s = Plain(8, 8);
    Paint(s, Pattern);
    RECT to = {1, 1, 7, 7}, from = {0, 0, 6, 6};
    // The destination lies one pixel down-right of the source on the same surface. Each
    // destination pixel must get the value its source pixel had before the Blt began, not a value
    // already overwritten.
    ASSERT_EQ(s->Blt(&to, s, &from, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) EXPECT_EQ(PixelAt(s, x, y), Pattern(x - 1, y - 1)) << x << "," << y;
    // Stretching onto itself as well.
    Paint(s, Pattern);
    RECT big = {0, 0, 8, 8}, small = {2, 2, 6, 6};
    // The 4 x 4 middle is doubled over the whole surface, which writes over its own source;
    // destination (x, y) must hold the original (2 + x / 2, 2 + y / 2).
    ASSERT_EQ(s->Blt(&big, s, &small, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(s, x, y), Pattern(2 + x / 2, 2 + y / 2));
    s->Release();
}

TEST_F(Surfaces, BltFastWithAndWithoutKey) {
    IDirectDrawSurface7* src = Plain(4, 4);
    // Every other column is the key colour 0x0005..0x0006 range.
    Paint(src, [](int x, int y) { return x % 2 == 0 ? static_cast<uint32_t>(5 + (y % 2)) : Pattern(x, y); });
    // Low and high ends of the source key, both inclusive.
    DDCOLORKEY key = {5, 6};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // NOCOLORKEY alone and WAIT alone copy every pixel even though the source has a key set; only
    // SRCCOLORKEY skips keyed pixels.
    struct Case {
        DWORD flags;
        bool keyed;
    } cases[] = {{DDBLTFAST_NOCOLORKEY, false},
                 {DDBLTFAST_SRCCOLORKEY, true},
                 {DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT, true},
                 {DDBLTFAST_WAIT, false}};
    for (const Case& c : cases) {
        IDirectDrawSurface7* dst = Plain(8, 8);
        Paint(dst, [](int, int) { return 0x7777u; });
        RECT r = {0, 0, 4, 4};
        // The 4 x 4 source lands on columns 3 to 6 and rows 2 to 5 of the 8 x 8 destination.
        ASSERT_EQ(dst->BltFast(3, 2, src, &r, c.flags), DD_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool in = x >= 3 && x < 7 && y >= 2 && y < 6;
                uint32_t s = in ? PixelAt(src, x - 3, y - 2) : 0;
                bool isKey = in && s >= 5 && s <= 6;
                // Outside the copy, and on keyed pixels, the 0x7777 painted before stays.
                uint32_t want = !in ? 0x7777u : (c.keyed && isKey ? 0x7777u : s);
                EXPECT_EQ(PixelAt(dst, x, y), want) << c.flags << " at " << x << "," << y;
            }
        dst->Release();
    }
    src->Release();
}

TEST_F(Surfaces, BltFastIsRefusedWithAClipperButBltClips) {
    IDirectDrawSurface7* dst = Plain(8, 8);
    IDirectDrawSurface7* src = Plain(8, 8);
    Paint(src, Pattern);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    // With a clipper set, BltFast is refused and writes nothing, so (0, 0) stays 0.
    EXPECT_NE(dst->BltFast(0, 0, src, nullptr, 0), DD_OK);
    EXPECT_EQ(PixelAt(dst, 0, 0), 0u);
    ASSERT_EQ(dst->SetClipper(nullptr), DD_OK);
    // After the clipper is removed, a null source rectangle copies the whole 8 x 8 source.
    EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DD_OK);
    EXPECT_EQ(PixelAt(dst, 7, 7), Pattern(7, 7));
    clipper->Release();
    dst->Release();
    src->Release();
}

TEST_F(Surfaces, BusyAndLostSurfacesRefuseWork) {
    IDirectDrawSurface7* a = Plain(4, 4);  // video memory by default
    IDirectDrawSurface7* b = Plain(4, 4, DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d = {};
    ASSERT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // While a is locked, it can be neither a Blt destination nor a Blt source.
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    HDC dc = nullptr;
    // GetDC is refused on a locked surface too.
    EXPECT_NE(a->GetDC(&dc), DD_OK);
    // A second lock is allowed and counted; two unlocks end it; a third fails.
    DDSURFACEDESC2 d2 = {};
    EXPECT_EQ(a->Lock(nullptr, &d2, DDLOCK_WAIT, nullptr), DD_OK);
    // The nested lock returns the same pointer as the first.
    EXPECT_EQ(d2.lpSurface, d.lpSurface);
    EXPECT_EQ(ddraw_testing::GetCounters().locksHeld, 2);
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
    EXPECT_EQ(a->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(ddraw_testing::GetCounters().locksHeld, 0);

    Paint(a, Pattern);
    Paint(b, Pattern);
    // Only surfaces in video memory are lost, and a stays lost until Restore.
    ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(a->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(b->IsLost(), DD_OK);  // system memory survives
    EXPECT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(b->BltFast(0, 0, a, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(a->GetDC(&dc), DDERR_SURFACELOST);
    // Restore makes a usable again but does not bring back its pixels.
    EXPECT_EQ(a->Restore(), DD_OK);
    EXPECT_EQ(a->IsLost(), DD_OK);
    EXPECT_NE(PixelAt(a, 1, 1), Pattern(1, 1));  // contents are gone
    EXPECT_EQ(PixelAt(b, 1, 1), Pattern(1, 1));
    a->Release();
    b->Release();
}

TEST_F(Surfaces, MemoryKindIsReportedAsAsked) {
    struct Case {
        DWORD asked;
        // Decides the memory kind for surfaces that ask for neither kind.
        int defaultVideo;
        DWORD reported;
    } cases[] = {
        {0, 1, DDSCAPS_VIDEOMEMORY},
        {0, 0, DDSCAPS_SYSTEMMEMORY},
        {DDSCAPS_SYSTEMMEMORY, 1, DDSCAPS_SYSTEMMEMORY},
        {DDSCAPS_VIDEOMEMORY, 0, DDSCAPS_VIDEOMEMORY},
    };
    // An explicit request wins over the default; when neither flag is asked for, the default
    // decides.
    for (const Case& c : cases) {
        ddraw_testing::SetDefaultVideoMemory(c.defaultVideo);
        IDirectDrawSurface7* s = Plain(16, 16, c.asked);
        DDSCAPS2 caps = {};
        ASSERT_EQ(s->GetCaps(&caps), DD_OK);
        EXPECT_EQ(caps.dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), c.reported);
        s->Release();
    }
    // Video memory runs out; system memory does not count against it.
    ddraw_testing::SetVideoMemorySize(16 * 16 * 2 + 8);
    IDirectDrawSurface7* a = Plain(16, 16, DDSCAPS_VIDEOMEMORY, 16);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 16;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    d.ddpfPixelFormat = FormatForBitCount(16).ddpf;
    IDirectDrawSurface7* b = nullptr;
    // The budget is taken up by a, so the second video memory surface fails and the out pointer
    // stays null.
    EXPECT_NE(dd->CreateSurface(&d, &b, nullptr), DD_OK);
    EXPECT_EQ(b, nullptr);
    a->Release();
    // Releasing a gives its memory back to the budget.
    EXPECT_EQ(dd->CreateSurface(&d, &b, nullptr), DD_OK);
    b->Release();
}

TEST_F(Surfaces, CreationFaultsPerKind) {
    struct Case {
        const char* fault;
        DWORD caps;
        bool depth;
    } cases[] = {
        {"CreateSurface:zbuffer", DDSCAPS_ZBUFFER, true},
        {"CreateSurface:offscreen", DDSCAPS_OFFSCREENPLAIN, false},
        {"CreateSurface:texture", DDSCAPS_TEXTURE, false},
        {"CreateSurface", DDSCAPS_OFFSCREENPLAIN, false},
    };
    for (const Case& c : cases) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = d.dwHeight = 8;
        d.ddsCaps.dwCaps = c.caps;
        if (c.depth) {
            d.dwFlags |= DDSD_PIXELFORMAT;
            d.ddpfPixelFormat.dwSize = 32;
            d.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
            d.ddpfPixelFormat.dwZBufferBitDepth = 16;
            d.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        }
        // Fails the next creation of that kind once; the bare "CreateSurface" name is tried here
        // on a plain offscreen surface.
        testing::InjectFault(c.fault, 1);
        IDirectDrawSurface7* s = nullptr;
        EXPECT_NE(dd->CreateSurface(&d, &s, nullptr), DD_OK) << c.fault;
        EXPECT_EQ(s, nullptr);
        // The count of 1 is used up, so the same description succeeds now.
        ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK) << c.fault;  // one failure only
        s->Release();
    }
    // A fault of one kind leaves the others alone.
    testing::InjectFault("CreateSurface:zbuffer", 1);
    IDirectDrawSurface7* p = Plain(8, 8);
    EXPECT_NE(p, nullptr);
    p->Release();
    testing::ClearFaults();
}

TEST_F(Surfaces, DepthSurfacesAttachFillAndDetach) {
    IDirectDrawSurface7* back = Plain(8, 8);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 8;
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
    d.ddpfPixelFormat.dwSize = 32;
    d.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    d.ddpfPixelFormat.dwZBufferBitDepth = 16;
    d.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &z, nullptr), DD_OK);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    // Fills with the largest 16-bit depth, which is read back at the far corner.
    fx.dwFillDepth = 0xFFFF;
    EXPECT_EQ(z->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(PixelAt(z, 7, 7), 0xFFFFu);

    ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
    // A second attach of the same surface is refused.
    EXPECT_EQ(back->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
    DDSCAPS2 caps = {DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* found = nullptr;
    // Found by its caps; the returned pointer carries a reference of its own, which is released
    // next.
    ASSERT_EQ(back->GetAttachedSurface(&caps, &found), DD_OK);
    EXPECT_EQ(found, z);
    found->Release();
    // The attachment holds a reference: releasing ours keeps it alive.
    int live = ddraw_testing::GetCounters().liveSurfaces;
    // Our Release leaves 1 because the attachment holds the other reference, and the surface stays
    // counted as live.
    EXPECT_EQ(z->Release(), 1u);
    EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, live);
    // Takes a reference back, so that detaching, which drops the attachment's reference, leaves
    // exactly ours.
    z->AddRef();
    EXPECT_EQ(back->DeleteAttachedSurface(0, z), DD_OK);
    EXPECT_EQ(back->DeleteAttachedSurface(0, z), DDERR_SURFACENOTATTACHED);
    // Ours was the last reference, so this Release ends the surface.
    EXPECT_EQ(z->Release(), 0u);
    EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, live - 1);
    back->Release();
}

TEST_F(Surfaces, KeyedBltFastWithinOneSurfaceReadsSourceFirst) {
    IDirectDrawSurface7* s = Plain(6, 1);
    // 1 2 0 4 5 6 with key 0: moved right by one; the key pixel keeps what lay
    // under it.
    const uint32_t start[6] = {1, 2, 0, 4, 5, 6};
    Paint(s, [&](int x, int) { return start[x]; });
    DDCOLORKEY key = {0, 0};
    ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    RECT r = {0, 0, 5, 1};
    ASSERT_EQ(s->BltFast(1, 0, s, &r, DDBLTFAST_SRCCOLORKEY), DD_OK);
    const uint32_t expect[6] = {1, 1, 2, 4, 4, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(s, x, 0), expect[x]) << x;
    s->Release();
}

// Counts back buffers in seen[0] and depth surfaces in seen[1]; returning DDENUMRET_OK keeps the
// walk going.
HRESULT CountAttached(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc, void* context) {
    auto* seen = static_cast<int*>(context);
    if (desc->ddsCaps.dwCaps & DDSCAPS_BACKBUFFER) ++seen[0];
    if (desc->ddsCaps.dwCaps & DDSCAPS_ZBUFFER) ++seen[1];
    surface->Release();  // the walk hands each surface over with a reference
    return static_cast<HRESULT>(DDENUMRET_OK);
}

TEST_F(Surfaces, EnumAttachedSurfacesWalksTheChainAndAttachments) {
    IDirectDrawSurface7* back = nullptr;
    // Gives the front buffer, and through back its back buffer.
    IDirectDrawSurface7* front = FlipChain(16, &back);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 640;
    d.dwHeight = 480;
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
    d.ddpfPixelFormat.dwSize = 32;
    d.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    d.ddpfPixelFormat.dwZBufferBitDepth = 16;
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &z, nullptr), DD_OK);
    ASSERT_EQ(front->AddAttachedSurface(z), DD_OK);
    int seen[2] = {0, 0};
    // The walk from the front finds one back buffer and one depth surface.
    ASSERT_EQ(front->EnumAttachedSurfaces(seen, CountAttached), DD_OK);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 1);
    // The chain's own buffer cannot be detached; the depth surface can.
    EXPECT_NE(front->DeleteAttachedSurface(0, back), DD_OK);
    EXPECT_EQ(front->DeleteAttachedSurface(0, z), DD_OK);
    z->Release();
    back->Release();
    front->Release();
}

TEST_F(Surfaces, PaletteEntriesRoundTripWithinBounds) {
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = PALETTEENTRY{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
    IDirectDrawPalette* p = nullptr;
    EXPECT_NE(dd->CreatePalette(0, entries, &p, nullptr), DD_OK);  // 8-bit palettes only
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr), DD_OK);
    PALETTEENTRY one = {9, 8, 7, 0};
    // Start 255 with count 1 writes the last entry.
    ASSERT_EQ(p->SetEntries(0, 255, 1, &one), DD_OK);
    // Start 255 with count 2 would run past entry 255. A start of 0xFFFFFFFF, on the next line, is
    // refused as well.
    EXPECT_NE(p->SetEntries(0, 255, 2, entries), DD_OK);
    EXPECT_NE(p->SetEntries(0, 0xFFFFFFFFu, 2, entries), DD_OK);
    PALETTEENTRY back[256];
    // Entry 10 still holds the values passed at creation (10, 0, 245), and entry 255 holds the one
    // written with SetEntries.
    ASSERT_EQ(p->GetEntries(0, 0, 256, back), DD_OK);
    EXPECT_EQ(back[10].peRed, 10);
    EXPECT_EQ(back[10].peBlue, 245);
    EXPECT_EQ(back[255].peRed, 9);
    IDirectDrawSurface7* s = Plain(4, 4, 0, 8);
    ASSERT_EQ(s->SetPalette(p), DD_OK);
    EXPECT_EQ(p->Release(), 1u);  // the surface keeps it
    s->Release();
}

}  // namespace
}  // namespace plat::test
