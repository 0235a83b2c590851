// The software-draw bridge: when a draw is a single BltFast, where the
// destination and source are locked, the 555 conversion, and lock balance.
#include <gtest/gtest.h>

#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

// Counts locks still outstanding in the test DirectDraw layer. Tests read it before and after to
// check that Begin and End balance.
int32_t LocksHeld() {
    return plat::ddraw_testing::GetCounters().locksHeld;
}

// The first piece of the graph, the surface handed to the bridge as its source.
Surface2D* PieceOf(HandleValue graph) {
    return GetSurface2DFast(GetGraphData(graph)->Pieces[0]);
}

class BridgeTest : public ::testing::Test {
  protected:
    // backInVideo chooses whether the back screen lives in video or system memory, which decides
    // the memory-kind match the bridge checks.
    void Start(Output output, int backInVideo) {
        ScreenOptions o;
        o.output = output;
        o.backInVideo = backInVideo;
        ASSERT_TRUE(screen.Start(o));
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    }
    // Resets to no blend, full brightness 0xFFFFFF and no blend graph, so a test's state does not
    // carry into the next one.
    void TearDown() override {
        SetBlendMode(0, 0);
        SetBrightnessPacked(0xFFFFFF);
        SelectBlendGraph(-1, 0, 0);
        screen.Stop();
    }
    ScreenFixture screen;
};

enum class Source { VideoSurface, SystemSurface, MemImg, AlphaMemImg };

TEST_F(BridgeTest, DirectBltOnlyWithoutBlendingAndInOneMemoryKind) {
    // A direct BltFast (wantDirect 1) needs all of these: no blend or alpha 255, brightness
    // 0xFFFFFF, no blend graph, a surface source of the same memory kind as the target, and
    // allowDirect nonzero. Breaking any one gives 0.
    struct Case {
        const char* name;
        int backInVideo;
        Source source;
        int32_t mode, param;
        uint32_t bright;
        bool blendGraph;
        int32_t allowDirect;
        int32_t wantDirect;
    } cases[] = {
        {"plain video to video", 1, Source::VideoSurface, 0, 0, 0xFFFFFF, false, 1, 1},
        {"alpha 255 counts as none", 1, Source::VideoSurface, 1, 255, 0xFFFFFF, false, 1, 1},
        {"alpha 128", 1, Source::VideoSurface, 1, 128, 0xFFFFFF, false, 1, 0},
        {"add", 1, Source::VideoSurface, 2, 255, 0xFFFFFF, false, 1, 0},
        {"brightness", 1, Source::VideoSurface, 0, 0, 0xFEFFFF, false, 1, 0},
        {"blend graph", 1, Source::VideoSurface, 0, 0, 0xFFFFFF, true, 1, 0},
        {"MEMIMG source", 1, Source::MemImg, 0, 0, 0xFFFFFF, false, 1, 0},
        {"alpha-channel source", 1, Source::AlphaMemImg, 0, 0, 0xFFFFFF, false, 1, 0},
        {"video source, system target", 0, Source::VideoSurface, 0, 0, 0xFFFFFF, false, 1, 0},
        {"system source, system target", 0, Source::SystemSurface, 0, 0, 0xFFFFFF, false, 1, 1},
        {"system source, video target", 1, Source::SystemSurface, 0, 0, 0xFFFFFF, false, 1, 0},
        {"caller forbids it", 1, Source::VideoSurface, 0, 0, 0xFFFFFF, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Output::Dd565, c.backInVideo);
        // With offscreen surface creation refused once, the graph made next takes the
        // system-memory surface this case needs.
        if (c.source == Source::SystemSurface) plat::testing::InjectFault("CreateSurface:offscreen", 1);
        const int systemMem = (c.source == Source::MemImg) ? 1 : 0;
        const HandleValue g = screen.MakeGraph(8, 8, systemMem, c.source == Source::AlphaMemImg ? 1 : 0);
        ASSERT_NE(g, -1);
        // Cleared before the blend graph is made, so the fault touches only the source.
        plat::testing::ClearFaults();
        // A 4 x 4 graph, selected only in the blend-graph case.
        const HandleValue bg = screen.MakeGraph(4, 4, 1);
        SetBlendMode(c.mode, c.param);
        SetBrightnessPacked(c.bright);
        if (c.blendGraph) { ASSERT_EQ(SelectBlendGraph(bg, 0, 0), 0); }
        const plat::RECT src{0, 0, 8, 8};
        const plat::RECT dst{10, 10, 18, 18};
        const int32_t held = LocksHeld();
        ASSERT_EQ(BeginSoftDrawOnSurfaces(PieceOf(g), c.allowDirect, &src, &dst, 0, nullptr, nullptr), 0);
        EXPECT_EQ(SoftDrawBridge.DirectBlt, c.wantDirect);
        // A direct blt locks nothing and keeps the rectangles and source surface for the blit. The
        // other path locks and exposes both images until End releases them.
        if (c.wantDirect) {
            EXPECT_EQ(LocksHeld(), held);
            EXPECT_EQ(SoftDrawBridge.DstRect.left, 10);
            EXPECT_EQ(SoftDrawBridge.SrcSurface, GetSurfaceData(PieceOf(g)->DataHandle)->Surface);
        } else {
            EXPECT_GT(LocksHeld(), held);
            EXPECT_NE(SoftDrawBridge.DstImage, nullptr);
            EXPECT_NE(SoftDrawBridge.SrcImage, nullptr);
            EXPECT_EQ(EndSoftDrawOnSurfaces(), 0);
            EXPECT_EQ(LocksHeld(), held);
        }
        SetBlendMode(0, 0);
        SetBrightnessPacked(0xFFFFFF);
        SelectBlendGraph(-1, 0, 0);
        // Each case stops the screen, so memory placement and draw state begin fresh in the next
        // one.
        screen.Stop();
    }
    // Restarted so TearDown finds a running screen to reset and stop.
    Start(Output::Dd565, 1);
}

TEST_F(BridgeTest, WorkSurfaceUseAndColourConversion) {
    // A work copy is used for blending onto a 565 video target, and on 555 output whenever the
    // draw blends or the caller writes software values. wantConvert marks when the caller's colour
    // must be rewritten.
    struct Case {
        const char* name;
        Output output;
        int backInVideo;
        int32_t mode, param;
        int32_t writesScreenFormat;
        int32_t wantWork;
        int32_t wantConvert;
    } cases[] = {
        {"565 video target blended", Output::Dd565, 1, 1, 128, 1, 1, 0},
        {"565 system target blended", Output::Dd565, 0, 1, 128, 1, 0, 0},
        {"565 video target plain", Output::Dd565, 1, 0, 0, 1, 0, 0},
        {"555 blended fill", Output::Dd555, 0, 1, 128, 1, 1, 1},
        {"555 plain screen-format fill", Output::Dd555, 1, 0, 0, 1, 0, 0},
        {"555 plain, caller writes software values", Output::Dd555, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.output, c.backInVideo);
        SetBlendMode(c.mode, c.param);
        const uint32_t screenRed = ScreenColorFromRGB(255, 0, 0);
        uint32_t colour = screenRed;
        const plat::RECT dst{5, 5, 9, 9};
        // No source and no direct permission make this a fill, whose colour the bridge may rewrite
        // through the pointer.
        ASSERT_EQ(BeginSoftDrawOnSurfaces(nullptr, 0, nullptr, &dst, c.writesScreenFormat, &colour, nullptr), 0);
        EXPECT_EQ(SoftDrawBridge.DstUseWork, c.wantWork);
        // Convert depends on the output alone: it is set on 555 whatever the other fields say.
        EXPECT_EQ(SoftDrawBridge.Convert, c.output == Output::Dd555 ? 1 : 0);
        // Converted colours are in the 565 software format.
        EXPECT_EQ(colour, (c.wantWork && c.wantConvert) ? 0xF800u : screenRed);
        // The software side always sees 565 images, also on 555 output.
        EXPECT_EQ(SoftDrawBridge.DstImage->Kind, MemImgRGB565);
        EndSoftDrawOnSurfaces();
        EXPECT_EQ(LocksHeld(), 0);
        SetBlendMode(0, 0);
        screen.Stop();
    }
    Start(Output::Dd565, 1);
}

TEST_F(BridgeTest, RefusalsLeaveNothingLocked) {
    Start(Output::Dd565, 1);
    const HandleValue g = screen.MakeGraph(8, 8, 0);
    // Alpha 128 rules out the direct blt, so each case would have to lock.
    SetBlendMode(1, 128);
    const plat::RECT src{0, 0, 8, 8};
    struct Case {
        const char* name;
        plat::RECT dst;
        plat::RECT src;
        int faults;
    } cases[] = {
        {"wholly outside the draw area", {100, 100, 108, 108}, {0, 0, 8, 8}, 0},
        {"empty rectangle", {10, 10, 10, 18}, {0, 0, 8, 8}, 0},
        {"source outside the piece", {10, 10, 18, 18}, {4, 4, 12, 12}, 0},
        {"lock refused", {10, 10, 18, 18}, {0, 0, 8, 8}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t locks = plat::ddraw_testing::GetCounters().locks;
        // Refuses the first Lock call the bridge makes.
        if (c.faults) plat::testing::InjectFault("Lock", c.faults);
        EXPECT_EQ(BeginSoftDrawOnSurfaces(PieceOf(g), 1, &c.src, &c.dst, 0, nullptr, nullptr), -1);
        EXPECT_EQ(LocksHeld(), 0);
        EXPECT_EQ(SoftDrawBridge.DstLocked, 0);
        EXPECT_EQ(SoftDrawBridge.SrcLocked, 0);
        // The geometric refusals are found before any Lock is tried, so the lock count does not
        // move.
        if (!c.faults) { EXPECT_EQ(plat::ddraw_testing::GetCounters().locks, locks); }
        plat::testing::ClearFaults();
    }
    (void)src;
    // The 2D fill reports the refusal.
    EXPECT_EQ(FillRectangle2D(10, 10, 10, 20, 0), -1);
    // A line whose two ends coincide still returns 0.
    EXPECT_EQ(DrawLineSegment2D(3, 3, 3, 3, 0), 0);
}

// Under software output Begin and End both return 0 for a fill, even one reaching past the 480
// screen rows.
TEST_F(BridgeTest, SoftwareRenderingNeedsNoBridge) {
    Start(Output::Soft, 1);
    const plat::RECT dst{500, 500, 600, 600};
    EXPECT_EQ(BeginSoftDrawOnSurfaces(nullptr, 0, nullptr, &dst, 1, nullptr, nullptr), 0);
    EXPECT_EQ(EndSoftDrawOnSurfaces(), 0);
}

}  // namespace
