// Load: a rectangle of one texture into another of the same format.
#include <gtest/gtest.h>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using Loading = Direct3DTest;

// Painting gives the source texel (x, y) the value 0x100 + y * 4 + x, so each copied pixel shows
// where it came from.
TEST_F(Loading, CopiesTheRectangleToThePointAndLeavesTheRest) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    IDirectDrawSurface7* src = Texture(4, 4, Fmt565());
    IDirectDrawSurface7* dst = Texture(8, 8, Fmt565());
    Paint(src, [](int x, int y) { return static_cast<uint32_t>(0x100 + y * 4 + x); });
    Fill(dst, 0x7777);
    POINT at = {5, 3};
    // The rectangle is 3 wide by 2 high. Placed at (5, 3), it fills x 5 to 7 and y 3 to 4 of the 8
    // by 8 destination.
    RECT part = {1, 2, 4, 4};
    ASSERT_EQ(device->Load(dst, &at, src, &part, 0), D3D_OK);
    std::vector<uint32_t> px = Pixels(dst);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 5 && y >= 3 && y < 5;
            // Example: destination (5, 3) takes source (1, 2), that is 0x100 + 2 * 4 + 1 = 0x109.
            uint32_t want = inside ? 0x100u + static_cast<uint32_t>((y - 3 + 2) * 4 + (x - 5 + 1)) : 0x7777u;
            EXPECT_EQ(px[y * 8 + x], want) << x << "," << y;
        }
    // No point and no rectangle: the whole source at (0, 0).
    ASSERT_EQ(device->Load(dst, nullptr, src, nullptr, 0), D3D_OK);
    px = Pixels(dst);
    // Copied at (0, 0): (0, 0) holds 0x100 and (3, 3) holds 0x100 + 15 = 0x10F. Row 4 lies below
    // the 4-row source, so it keeps the fill.
    EXPECT_EQ(px[0], 0x100u);
    EXPECT_EQ(px[3 * 8 + 3], 0x10Fu);
    EXPECT_EQ(px[4 * 8 + 0], 0x7777u);
}

// Every case is refused, and the destination keeps its 0x5678 fill throughout.
TEST_F(Loading, RefusesWhatItCannotCopyAndChangesNothing) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    IDirectDrawSurface7* src = Texture(4, 4, Fmt565());
    IDirectDrawSurface7* dst = Texture(4, 4, Fmt565());
    IDirectDrawSurface7* other = Texture(4, 4, Fmt555());
    IDirectDrawSurface7* alpha = Texture(4, 4, Fmt1555());
    IDirectDrawSurface7* plain = Surface(4, 4, Fmt565(), DDSCAPS_OFFSCREENPLAIN);
    Fill(src, 0x1234);
    Fill(dst, 0x5678);
    POINT at = {1, 1};
    POINT negative = {-1, 0};
    // outside ends at 5, past the 4-wide source. empty has left equal to right, so it has no
    // width.
    RECT whole = {0, 0, 4, 4}, outside = {2, 2, 5, 4}, empty = {2, 2, 2, 4};
    struct Case {
        const char* what;
        IDirectDrawSurface7* to;
        POINT* point;
        IDirectDrawSurface7* from;
        RECT* rect;
        HRESULT expected;
    } cases[] = {
        {"runs off the destination", dst, &at, src, &whole, DDERR_INVALIDRECT},
        {"negative point", dst, &negative, src, nullptr, DDERR_INVALIDRECT},
        {"rectangle outside the source", dst, nullptr, src, &outside, DDERR_INVALIDRECT},
        {"empty rectangle", dst, nullptr, src, &empty, DDERR_INVALIDRECT},
        {"other colour masks", other, nullptr, src, nullptr, DDERR_INVALIDPIXELFORMAT},
        {"other alpha mask", alpha, nullptr, other, nullptr, DDERR_INVALIDPIXELFORMAT},
        {"not a texture", plain, nullptr, src, nullptr, DDERR_INVALIDCAPS},
        {"no source", dst, nullptr, nullptr, nullptr, DDERR_INVALIDPARAMS},
    };
    // "runs off the destination" fails because a 4 by 4 copy at (1, 1) reaches past the 4 by 4
    // destination.
    for (const Case& c : cases) EXPECT_EQ(device->Load(c.to, c.point, c.from, c.rect, 0), c.expected) << c.what;
    EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(16, 0x5678));
    // A locked or lost surface cannot take part.
    DDSURFACEDESC2 d = {};
    // 124 is the size of DDSURFACEDESC2.
    d.dwSize = 124;
    ASSERT_EQ(src->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(device->Load(dst, nullptr, src, nullptr, 0), DDERR_SURFACEBUSY);
    src->Unlock(nullptr);
    IDirectDrawSurface7* video = Surface(4, 4, Fmt565(), DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
    ddraw_testing::LoseVideoMemorySurfaces();
    // The video-memory destination is lost, so it is refused, and dst is still untouched.
    EXPECT_EQ(device->Load(video, nullptr, src, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(16, 0x5678));
}

TEST_F(Loading, InjectedBusyAnswersEndAndTheRetrySucceeds) {
    IDirect3DDevice7* device = Device(Target(4, 4));
    IDirectDrawSurface7* src = Texture(4, 4);
    IDirectDrawSurface7* dst = Texture(4, 4);
    Fill(src, 0xABCDEF);
    // Three injected busy answers, so the fourth try succeeds.
    testing::InjectFault("Load:busy", 3);
    // The library's loop: restore, wait, try again, ten tries at most.
    int tries = 0;
    HRESULT hr = DDERR_SURFACEBUSY;
    while (hr == DDERR_SURFACEBUSY && tries < 10) {
        hr = device->Load(dst, nullptr, src, nullptr, 0);
        ++tries;
    }
    EXPECT_EQ(hr, D3D_OK);
    // Three busy answers plus the one success make four tries.
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(Pixels(dst)[0], 0xABCDEFu);
    testing::InjectFault("Load", 1);
    EXPECT_EQ(device->Load(dst, nullptr, src, nullptr, 0), DDERR_GENERIC);
    // Five Load calls: the four tries plus the one that failed with DDERR_GENERIC.
    EXPECT_EQ(d3d_testing::CountCalls(d3d_testing::Call::Load), 5);
}

}  // namespace
}  // namespace plat::test
