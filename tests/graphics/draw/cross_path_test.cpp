// One scene of fills, lines and keyed and blended blits, onto the back
// screen and onto a graphic, drawn in software rendering and through
// DirectDraw output on 565 and 555 displays with the surfaces placed in
// video or system memory: the pictures must be the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/surface2d.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::Rgb16;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

enum class Placement { VideoSurface, SystemSurface, MemImg };

// Source picture: black (the default transparent colour) on a diagonal
// pattern, else colours whose 6-bit green has a clear low bit, so that a 555
// display holds them exactly.
uint16_t SourcePixel(int x, int y) {
    static const uint16_t colours[] = {0xF800, 0x07C0, 0x001F, 0x8410, 0xFFDF, 0x4208};
    if ((x + y) % 5 == 0) return 0;
    return colours[(x * 3 + y) % 6];
}

struct Picture {
    std::vector<uint32_t> back;     // 0x00RRGGBB per pixel
    std::vector<uint32_t> graphic;  // the graphic target's pixels
};

std::vector<uint32_t> ToRgb(const std::vector<uint16_t>& v, bool is555) {
    std::vector<uint32_t> out;
    out.reserve(v.size());
    for (uint16_t p : v) out.push_back(Rgb16(p, is555));
    return out;
}

uint32_t C(int r, int g, int b) {
    return ScreenColorFromRGB(r, g, b);
}

bool DrawScene(ScreenFixture& s, Placement placement, Picture* out) {
    const bool is555 = s.opt.output == Output::Dd555;
    // The source graphic.
    if (placement == Placement::SystemSurface) plat::testing::InjectFault("CreateSurface:offscreen", 1);
    const HandleValue src = s.MakeGraph(16, 12, placement == Placement::MemImg ? 1 : 0);
    plat::testing::ClearFaults();
    if (src == -1) return false;
    std::vector<uint16_t> pixels(16 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) pixels[static_cast<size_t>(y * 16 + x)] = SourcePixel(x, y);
    GraphImage image{};
    BuildPixelFormatFromMasks(&image.Format, 16, 0xF800, 0x07E0, 0x001F, 0);
    image.Width = 16;
    image.Height = 12;
    image.Pitch = 32;
    image.Pixels = pixels.data();
    if (TransferImageToGraph2D(nullptr, nullptr, nullptr, 0, 0, GetGraphData(src), 0, &image, nullptr) != 0)
        return false;
    GraphData* sg = GetGraphData(src);

    // A graphic drawn into, then drawn onto the back screen.
    const HandleValue target = s.MakeGraph(24, 12, placement == Placement::MemImg ? 1 : 0);
    if (target == -1 || SelectDrawTargetImpl(target) != 0) return false;
    bool ok = FillRectangle2D(0, 0, 24, 12, C(0, 64, 128)) == 0;
    SetBlendMode(1, 96);
    ok = ok && FillRectangle2D(12, 0, 24, 12, C(248, 128, 0)) == 0;
    SetBlendMode(0, 0);
    ok = ok && PutGraph2D(-4, 2, sg, 1, 1) == 0;

    if (SelectDrawTargetImpl(BackScreen) != 0) return false;
    ok = ok && FillRectangle2D(0, 0, 64, 48, C(16, 128, 200)) == 0;
    ok = ok && FillRectangle2D(20, 14, 2, 2, C(248, 0, 0)) == 0;  // corners in either order
    SetBlendMode(1, 128);
    ok = ok && FillRectangle2D(30, 2, 50, 14, C(0, 248, 80)) == 0;
    SetBlendMode(2, 200);
    ok = ok && DrawLineSegment2D(2, 16, 60, 18, C(64, 64, 64)) == 0;
    SetBlendMode(0, 0);
    ok = ok && DrawLineSegment2D(2, 40, 60, 47, C(248, 248, 248)) == 0;
    ok = ok && PutGraph2D(5, 24, sg, 1, 1) == 0;
    SetBlendMode(1, 128);
    ok = ok && PutGraph2D(40, 24, sg, 1, 1) == 0;
    SetBlendMode(3, 255);
    ok = ok && PutGraph2D(56, 2, sg, 1, 1) == 0;  // partly outside the screen
    SetBlendMode(0, 0);
    SetBrightnessRGBImpl(192, 160, 128);
    ok = ok && FillRectangle2D(22, 24, 38, 30, C(248, 248, 248)) == 0;
    ok = ok && PutGraph2D(22, 30, sg, 1, 1) == 0;
    SetBrightnessRGBImpl(255, 255, 255);
    ok = ok && PutGraph2D(30, 36, GetGraphData(target), 0, 1) == 0;
    if (!ok) return false;
    out->back = ToRgb(s.BackPixels(), is555);
    // A MEMIMG graphic holds 565 values whatever the display.
    out->graphic = ToRgb(s.GraphPixels(target), is555 && placement != Placement::MemImg);
    return true;
}

std::string Describe(Output o, int backInVideo, Placement p) {
    std::string s = o == Output::Dd555 ? "555" : "565";
    s += backInVideo ? " back in video" : " back in system";
    s += p == Placement::VideoSurface
             ? ", graphics in video"
             : (p == Placement::SystemSurface ? ", graphics as system surfaces" : ", graphics as MEMIMGs");
    return s;
}

// Differences of two pictures at the 555 display's precision when asked.
int CountDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool fiveBitGreen,
                     std::string* first) {
    if (a.size() != b.size()) return -1;
    const uint32_t mask = fiveBitGreen ? 0xF8F8F8u : 0xFFFFFFu;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] & mask) != (b[i] & mask)) {
            if (n == 0 && first != nullptr) {
                char buf[96];
                snprintf(buf, sizeof buf, "first at index %zu: %06X vs %06X", i, a[i], b[i]);
                *first = buf;
            }
            ++n;
        }
    }
    return n;
}

TEST(CrossPathTest, DirectDrawOutputDrawsWhatSoftwareRenderingDraws) {
    ScreenFixture s;
    Picture reference;
    {
        ScreenOptions o;
        o.output = Output::Soft;
        ASSERT_TRUE(s.Start(o));
        ASSERT_TRUE(DrawScene(s, Placement::MemImg, &reference));
        s.Stop();
    }
    // The scene is not trivially uniform.
    int distinct = 0;
    for (size_t i = 1; i < reference.back.size(); ++i) distinct += reference.back[i] != reference.back[i - 1];
    EXPECT_GT(distinct, 100);

    for (Output output : {Output::Dd565, Output::Dd555}) {
        for (int backInVideo = 0; backInVideo <= 1; ++backInVideo) {
            for (Placement p : {Placement::VideoSurface, Placement::SystemSurface, Placement::MemImg}) {
                SCOPED_TRACE(Describe(output, backInVideo, p));
                ScreenOptions o;
                o.output = output;
                o.backInVideo = backInVideo;
                ASSERT_TRUE(s.Start(o));
                Picture got;
                ASSERT_TRUE(DrawScene(s, p, &got));
                const bool is555 = output == Output::Dd555;
                std::string first;
                EXPECT_EQ(CountDifferences(reference.back, got.back, is555, &first), 0) << first;
                EXPECT_EQ(CountDifferences(reference.graphic, got.graphic, is555, &first), 0) << first;
                s.Stop();
            }
        }
    }
}

}  // namespace
