// Draw-state setters, draw-target selection with its default camera, and the
// matrix helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

// Counts calls through the UpdateDiffuseColor hook, so the test can see when SetBlendMode pushes a
// colour update.
int DiffuseCalls = 0;
int CountDiffuse(int32_t, int32_t) {
    ++DiffuseCalls;
    return 0;
}

// Each test starts a 640x480 screen. TearDown puts DrawStateD3D back to AbsentDrawStateD3D, so a
// hook installed by one test is gone for the next.
class DrawStateTest : public ::testing::Test {
  protected:
    void Start(Output output) {
        ScreenOptions o;
        o.output = output;
        o.width = 640;
        o.height = 480;
        ASSERT_TRUE(screen.Start(o));
    }
    void TearDown() override {
        DrawStateD3D = AbsentDrawStateD3D;
        screen.Stop();
    }
    ScreenFixture screen;
};

bool SameRect(const plat::RECT& r, int l, int t, int rr, int b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

TEST_F(DrawStateTest, BlendModeAndBrightnessAreClamped) {
    Start(Output::Soft);
    DrawStateD3D.UpdateDiffuseColor = CountDiffuse;
    DiffuseCalls = 0;
    struct Case {
        int32_t mode, param, wantParam;
    } cases[] = {{1, 300, 255}, {2, -5, 0}, {1, 128, 128}, {4, 255, 255}};
    for (const Case& c : cases) {
        SetBlendMode(c.mode, c.param);
        EXPECT_EQ(DrawState.BlendMode, c.mode);
        EXPECT_EQ(DrawState.BlendParam, c.wantParam) << c.param;
    }
    const int calls = DiffuseCalls;
    SetBlendMode(4, 255);
    // Setting the pair already in place skips the diffuse update.
    EXPECT_EQ(DiffuseCalls, calls);  // unchanged pair: no call
    SetBlendMode(0, 0);

    struct Bright {
        int32_t r, g, b;
        uint32_t want;
    } bright[] = {{255, 255, 0, 0xFFFF00u}, {255, 0, 255, 0xFF00FFu}, {300, -1, 128, 0xFF0080u}, {0, 0, 0, 0u}};
    for (const Bright& c : bright) {
        SetBrightnessRGBImpl(c.r, c.g, c.b);
        EXPECT_EQ(DrawState.DrawBright, c.want);
    }
    // Only the low 24 bits are kept: 0xAB123456 gives 0x123456.
    SetBrightnessPacked(0xAB123456u);
    EXPECT_EQ(DrawState.DrawBright, 0x123456u);
}

TEST_F(DrawStateTest, ViewportStaysInsideTheTarget) {
    Start(Output::Soft);
    struct Case {
        int32_t l, t, r, b;
        int32_t wl, wt, wr, wb;
        int32_t empty;
    } cases[] = {
        {100, 80, 20, 10, 20, 10, 100, 80, 0},
        {0, 0, 0, 480, 0, 0, 0, 480, 1},
        {-10, -10, 9999, 9999, 0, 0, 640, 480, 0},
        {700, 10, 800, 20, 640, 10, 640, 20, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetDrawViewport(c.l, c.t, c.r, c.b), 0);
        EXPECT_TRUE(SameRect(DrawState.DrawArea, c.wl, c.wt, c.wr, c.wb))
            << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(DrawState.DrawAreaEmpty, c.empty);
        EXPECT_EQ(DrawState.DrawAreaF[2], static_cast<float>(c.wr));
    }
}

TEST_F(DrawStateTest, TargetSelectionSetsSizeAndArea) {
    Start(Output::Soft);
    const HandleValue g = screen.MakeGraph(256, 256, 0);
    ASSERT_NE(g, -1);
    SetDrawViewport(10, 10, 100, 100);
    // Selecting a graph replaces the viewport with the graph's full 256x256 area.
    EXPECT_EQ(SelectDrawTargetImpl(g), 0);
    EXPECT_TRUE(SameRect(DrawState.DrawArea, 0, 0, 256, 256));
    EXPECT_EQ(DrawState.DrawScreenSize[0], 256);
    EXPECT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    SetDrawViewport(10, 20, 30, 40);
    // Switching from back to front screen, which have the same size, keeps the viewport set in
    // between.
    EXPECT_EQ(SelectDrawTargetImpl(FrontScreen), 0);
    EXPECT_TRUE(SameRect(DrawState.DrawArea, 10, 20, 30, 40));  // same size: kept
    EXPECT_EQ(GetDrawTarget(), FrontScreen);

    // A raw slot number with nothing in it.
    EXPECT_EQ(SelectDrawTargetImpl(5), -1);
    EXPECT_EQ(GetDrawTarget(), FrontScreen);
    // An invalid blend graph leaves the settings alone.
    EXPECT_EQ(SelectBlendGraph(static_cast<int32_t>(0x08000005), 10, 20), -1);
    EXPECT_EQ(DrawState.BlendGraph, -1);
    // The border parameters are clamped: 300 becomes 255 and -3 becomes 0.
    EXPECT_EQ(SelectBlendGraph(g, 300, -3), 0);
    EXPECT_EQ(DrawState.BlendGraph, g);
    EXPECT_EQ(DrawState.BlendGraphBorderParam, 255);
    EXPECT_EQ(DrawState.BlendGraphBorderRange, 0);
    EXPECT_EQ(SelectBlendGraph(-1, 0, 0), 0);
}

// The selected graph is released, so the old target no longer exists when the stale handle is
// refused. Selection then falls back to the back screen, with its 640x480 size, full area and back
// MEMIMG.
TEST_F(DrawStateTest, RefusedTargetWithGoneOldTargetEndsOnTheBackScreen) {
    Start(Output::Soft);
    const HandleValue g = screen.MakeGraph(32, 16, 0);
    ASSERT_NE(g, -1);
    ASSERT_EQ(SelectDrawTargetImpl(g), 0);
    // The target graphic dies while selected; then a refused target comes.
    ReleaseGraph(g, 0);
    const HandleValue stale = g;
    EXPECT_EQ(SelectDrawTargetImpl(stale), -1);
    EXPECT_EQ(GetDrawTarget(), BackScreen);
    EXPECT_EQ(DrawState.DrawScreenSize[0], 640);
    EXPECT_TRUE(SameRect(DrawState.DrawArea, 0, 0, 640, 480));
    EXPECT_EQ(DrawTargetState.MemImg, &OutputSurfaceSet.BackMemImg);
}

// While the screen lock flag is set, the setters return 0 but change nothing. The blend mode stays
// 0, the viewport stays {1,2,3,4} and the target stays the back screen.
TEST_F(DrawStateTest, ScreenLockedSettersDoNothing) {
    Start(Output::Soft);
    SetDrawViewport(1, 2, 3, 4);
    SetScreenLockFlag(1);
    EXPECT_EQ(SetBlendMode(2, 100), 0);
    EXPECT_EQ(SetDrawViewport(0, 0, 10, 10), 0);
    EXPECT_EQ(SelectDrawTargetImpl(FrontScreen), 0);
    EXPECT_EQ(DrawState.BlendMode, 0);
    EXPECT_TRUE(SameRect(DrawState.DrawArea, 1, 2, 3, 4));
    EXPECT_EQ(GetDrawTarget(), BackScreen);
    SetScreenLockFlag(0);
}

// The numbers hang together: Projection[0] is Projection[5] times 480/640 (1.7320508 * 0.75 =
// 1.2990381). nearZ is dist/10 (45.836621), and farZ is dist+1000 (1458.3662).
TEST_F(DrawStateTest, DefaultCameraOf640x480) {
    Start(Output::Soft);
    ASSERT_EQ(SelectDrawTargetImpl(FrontScreen), 0);
    const TransformStateBlock& t = TransformState;
    const float dist = 458.36621f;
    // View: translation row holds -(eye . axis); eye = (320, 240, -(dist - 43)).
    EXPECT_NEAR(t.View[12], -320.0f, 1e-3f);
    EXPECT_NEAR(t.View[13], -240.0f, 1e-3f);
    EXPECT_NEAR(t.View[14], dist - 43.0f, 1e-3f);
    EXPECT_NEAR(t.Projection[5], 1.7320508f, 1e-5f);
    EXPECT_NEAR(t.Projection[0], 1.2990381f, 1e-5f);
    const float nearZ = 45.836620f, farZ = 1458.3662f;
    EXPECT_NEAR(t.Projection[10], farZ / (farZ - nearZ), 1e-5f);
    EXPECT_EQ(t.Projection[11], 1.0f);
    EXPECT_NEAR(t.Projection[14], -nearZ * farZ / (farZ - nearZ), 1e-2f);
    // The viewport matrix scales y by -240 and offsets by (320,240), so y is flipped when mapped
    // to pixels.
    EXPECT_EQ(t.Viewport[5], -240.0f);
    EXPECT_EQ(t.Viewport[12], 320.0f);
    EXPECT_EQ(t.Viewport[13], 240.0f);
    EXPECT_EQ(t.Viewport[15], 1.0f);
    // A point on the camera's axis at depth 0 lands in the screen's centre.
    const float* c = t.Combined;
    const float p[4] = {320, 240, 0, 1};
    float out[4];
    // The point is multiplied as a row vector, with the translation in elements 12 to 14. Dividing
    // by w gives the pixel position.
    for (int k = 0; k < 4; ++k) out[k] = p[0] * c[k] + p[1] * c[4 + k] + p[2] * c[8 + k] + p[3] * c[12 + k];
    EXPECT_NEAR(out[0] / out[3], 320.0f, 1e-2f);
    EXPECT_NEAR(out[1] / out[3], 240.0f, 1e-2f);
}

TEST_F(DrawStateTest, MatrixHelpers) {
    Start(Output::Soft);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    float keep[16];
    for (int i = 0; i < 16; ++i) keep[i] = m[i];
    // Near-equal depth limits (10 vs 10.001) and a first value of 0.001 are both refused with -1,
    // and m is left exactly as it was.
    EXPECT_EQ(BuildPerspectiveMatrix(m, 1.0f, 10.0f, 10.001f), -1);
    EXPECT_EQ(BuildPerspectiveMatrix(m, 0.001f, 1.0f, 100.0f), -1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], keep[i]);

    float a[16], b[16], fresh[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<float>(i % 5) - 1.5f;
        b[i] = static_cast<float>((i * 7) % 11) * 0.25f;
    }
    MultiplyMatrix44(fresh, a, b);
    float a2[16], b2[16];
    for (int i = 0; i < 16; ++i) {
        a2[i] = a[i];
        b2[i] = b[i];
    }
    // The output aliases an input here, yet the results must match the separate-output product. So
    // the function must read both inputs fully before writing.
    MultiplyMatrix44(a2, a2, b);
    MultiplyMatrix44(b2, a, b2);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a2[i], fresh[i]);
        EXPECT_EQ(b2[i], fresh[i]);
    }
    // fresh[0] is row 0 of a times column 0 of b, which fixes the product order as a*b.
    EXPECT_EQ(fresh[0], a[0] * b[0] + a[1] * b[4] + a[2] * b[8] + a[3] * b[12]);

    const float zero[3] = {0, 0, 0};
    float n[3] = {9, 9, 9};
    // A zero-length vector returns 0 and writes zeros instead of dividing by zero.
    EXPECT_EQ(NormalizeVec3(n, zero), 0);
    EXPECT_EQ(n[0], 0.0f);
    const float v[3] = {3, 0, 4};
    // {3,0,4} has length 5, so it normalises to {0.6,0,0.8}.
    NormalizeVec3(n, v);
    EXPECT_NEAR(n[0], 0.6f, 1e-6f);
    EXPECT_NEAR(n[2], 0.8f, 1e-6f);
    // Looking along the up vector has no side axis; the result stays finite.
    const float eye[3] = {0, 0, 0}, at[3] = {0, 1, 0}, up[3] = {0, 1, 0};
    BuildLookAtMatrix(m, eye, at, up);
    for (float x : m) EXPECT_TRUE(std::isfinite(x));
}

// These creation settings are global, so the test resets all three at the end.
TEST_F(DrawStateTest, CreationSettings) {
    Start(Output::Dd565);
    SetSystemMemForNewGraphs(0);
    EXPECT_EQ(GetSystemMemForNewGraphs(), 1);  // DirectDraw output always says 1
    SetAlphaChForNewGraphs(1);
    EXPECT_EQ(GetAlphaChForNewGraphs(), 1);
    SetColorBitDepthForNewGraphs(32);
    EXPECT_EQ(GetColorBitDepthForNewGraphs(), 32);
    SetAlphaChForNewGraphs(0);
    SetColorBitDepthForNewGraphs(0);
    SetSystemMemForNewGraphs(0);
}

}  // namespace
