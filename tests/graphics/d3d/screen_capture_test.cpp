// Screen captures into texture graphs: every method fills the graph's own
// block of its texture with the screen's pixels and leaves every other texel
// alone (a cell shares its parent's texture); the remembered method, the
// refusals and the busy texture of the device load.
#include <cstdint>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/screen_capture.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/surface_data.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

// The back screen's 565 value at (x, y): distinct along both axes, never
// black (the colour key).
uint16_t BackPixel(int32_t x, int32_t y) {
    return static_cast<uint16_t>(((x * 37 + y * 101) & 0xFFFF) | 0x0821);
}

uint32_t Widen(uint32_t v, int32_t from, int32_t to) {
    uint32_t wide = 0;
    for (int32_t filled = 0; filled < to; filled += from) wide = (wide << from) | v;
    return wide >> (((to + from - 1) / from) * from - to);
}

// A 565 screen value in a texture format: channels widened by repeating
// their bits and cut to the texture's width, alpha full.
uint32_t InTextureFormat(uint16_t screen, const PixelFormatDesc& f) {
    const uint32_t r = Widen(screen >> 11, 5, 8) >> (8 - f.RW);
    const uint32_t g = Widen((screen >> 5) & 63, 6, 8) >> (8 - f.GW);
    const uint32_t b = Widen(screen & 31, 5, 8) >> (8 - f.BW);
    return (r << f.RL) | (g << f.GL) | (b << f.BL) | f.AM | f.NM;
}

class ScreenCaptureTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        plat::IDirectDrawSurface7* back = GetDrawTargetSurface();
        ASSERT_NE(back, nullptr);
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        ASSERT_EQ(back->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr), plat::DD_OK);
        ASSERT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
        for (uint32_t y = 0; y < desc.dwHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch);
            for (uint32_t x = 0; x < desc.dwWidth; ++x)
                row[x] = BackPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
        back->Unlock(nullptr);
        // Without transparency the texture has the screen's format, and
        // even a plain blit copies it right.
        MakeGraphs(0);
        TakeLog();
    }
    // A 64 x 32 texture graph and its cell at (16, 8), 16 x 8, on the same
    // texture.
    void MakeGraphs(int32_t alphaTest) {
        ReleaseGraph(cell_, 0);
        ReleaseGraph(parent_, 0);
        GraphCreateSettings.AlphaTest = alphaTest;
        parent_ = CreateBlankGraph(64, 32, 1, 0, 0);
        GraphCreateSettings.AlphaTest = 1;
        ASSERT_NE(parent_, -1);
        cell_ = DeriveGraph(16, 8, 16, 8, parent_);
        ASSERT_NE(cell_, -1);
        ASSERT_EQ(GetGraphData(cell_)->Flags.TextureFlag, 1);
        const Surface3DData* piece = GetSurface3DData(PieceOf(cell_, 0));
        ASSERT_EQ(piece->TexU, 16);
        ASSERT_EQ(piece->TexV, 8);
        format_ = GetTextureColorFormat(GetSurfaceData(piece->DataHandle)->FormatIndex);
        ASSERT_NE(format_, nullptr);
        texWidth_ = TextureWidth(PieceOf(cell_, 0));
    }
    void TearDown() override {
        plat::testing::ClearFaults();
        ReleaseGraph(cell_, 0);
        ReleaseGraph(parent_, 0);
        D3DHalTest::TearDown();
    }
    // The whole texture after a fill with a colour the capture never writes.
    std::vector<uint32_t> Prefill() {
        EXPECT_EQ(FillGraph(parent_, 200, 100, 48, 255), 0);
        return TextureTexels(PieceOf(parent_, 0));
    }
    // Texels inside the cell's block that do not hold the screen at
    // (x1, y1) onward, and texels outside it that changed.
    void CountWrong(const std::vector<uint32_t>& before, int32_t x1, int32_t y1, int32_t* inside, int32_t* outside) {
        const std::vector<uint32_t> after = TextureTexels(PieceOf(parent_, 0));
        *inside = *outside = 0;
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const int32_t x = static_cast<int32_t>(i) % texWidth_, y = static_cast<int32_t>(i) / texWidth_;
            if (x >= 16 && x < 32 && y >= 8 && y < 16) {
                *inside += after[i] != InTextureFormat(BackPixel(x1 + x - 16, y1 + y - 8), *format_);
            } else {
                *outside += after[i] != before[i];
            }
        }
    }
    HandleValue parent_ = -1, cell_ = -1;
    const PixelFormatDesc* format_ = nullptr;
    int32_t texWidth_ = 0;
};

TEST_F(ScreenCaptureTest, EveryMethodFillsOnlyTheCellsOwnTexels) {
    const struct {
        const char* name;
        ScreenCaptureMethod method;
    } methods[] = {{"Function5", G_D3D_GetDrawScreenGraphFunction5},
                   {"Function1", G_D3D_GetDrawScreenGraphFunction1},
                   {"Function3", G_D3D_GetDrawScreenGraphFunction3},
                   {"Function2", G_D3D_GetDrawScreenGraphFunction2},
                   {"Function4", G_D3D_GetDrawScreenGraphFunction4}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        const std::vector<uint32_t> before = Prefill();
        ASSERT_EQ(m.method(100, 50, 116, 58, GetGraphData(cell_), 1), 0);
        int32_t inside = 0, outside = 0;
        CountWrong(before, 100, 50, &inside, &outside);
        EXPECT_EQ(inside, 0) << "texels of the cell not captured";
        EXPECT_EQ(outside, 0) << "texels of other cells overwritten";
    }
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(ScreenCaptureTest, TheMethodThatWorkedIsRememberedAndRefusalsChangeNothing) {
    GraphData* g = GetGraphData(cell_);
    std::vector<uint32_t> before = Prefill();
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, -1);
    ASSERT_EQ(G_D3D_GetDrawScreenGraph(200, 100, 216, 108, g, 1), 0);
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, 0);
    EXPECT_EQ(Direct3DState.CaptureMethodAlpha, -1);
    int32_t inside = 0, outside = 0;
    CountWrong(before, 200, 100, &inside, &outside);
    EXPECT_EQ(inside + outside, 0);

    // A rectangle larger than the graph, or without a size: every method
    // refuses, nothing is written or logged, and nothing is remembered.
    const struct {
        int32_t x1, y1, x2, y2;
    } refused[] = {{0, 0, 17, 9}, {10, 10, 10, 18}, {10, 10, 26, 10}, {-1, 0, 15, 8}};
    for (const auto& r : refused) {
        before = Prefill();
        EXPECT_EQ(G_D3D_GetDrawScreenGraph(r.x1, r.y1, r.x2, r.y2, g, 1), -1);
        EXPECT_EQ(TextureTexels(PieceOf(parent_, 0)), before);
        EXPECT_EQ(Direct3DState.CaptureMethodPlain, -1);
    }
    EXPECT_EQ(TakeLog(), "");

    // Starting at the frame's right edge: every piece is cut to nothing.
    before = Prefill();
    EXPECT_EQ(G_D3D_GetDrawScreenGraph(640, 0, 656, 8, g, 1), 0);
    EXPECT_EQ(TextureTexels(PieceOf(parent_, 0)), before);

    // A draw target Direct3D cannot use has nothing to capture: a failure.
    Direct3DState.TargetUnusable = 1;
    EXPECT_EQ(G_D3D_GetDrawScreenGraph(0, 0, 16, 8, g, 1), -1);
    Direct3DState.TargetUnusable = 0;
    EXPECT_EQ(TextureTexels(PieceOf(parent_, 0)), before);
}

// The methods through GDI begin with the source's DC: refused, each says
// so in its own words and fails, and nothing is written.
TEST_F(ScreenCaptureTest, ARefusedSourceDcIsLoggedByEachGdiMethod) {
    const struct {
        ScreenCaptureMethod method;
        const char* message;
    } cases[] = {
        {G_D3D_GetDrawScreenGraphFunction2,
         "Error  G_D3D_GetDrawScreenGraphFunction2  ＤＣ取得に失敗しました  GetDC ReturnValue:"},
        {G_D3D_GetDrawScreenGraphFunction3,
         "Error  G_D3D_GetDrawScreenGraphFunction3 　ＤＣ取得に失敗しました  GetDC  ReturnValue:"},
        {G_D3D_GetDrawScreenGraphFunction4,
         "Error  G_D3D_GetDrawScreenGraphFunction4 　ＤＣ取得に失敗しました  GetDC  ReturnValue:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<uint32_t> before = Prefill();
        plat::testing::InjectFault("GetDC", 1);
        EXPECT_EQ(c.method(0, 0, 16, 8, GetGraphData(cell_), 1), -1);
        EXPECT_TRUE(LogHas(TakeLog(), c.message));
        EXPECT_EQ(TextureTexels(PieceOf(parent_, 0)), before);
    }
}

// A graph with transparency has a texture with alpha: the capture converts
// the screen's pixels into it, opaque, and is remembered for that kind.
TEST_F(ScreenCaptureTest, AGraphWithTransparencyGetsOpaqueTexelsInItsOwnFormat) {
    MakeGraphs(1);
    ASSERT_NE(format_->AW, 0);
    const std::vector<uint32_t> before = Prefill();
    ASSERT_EQ(G_D3D_GetDrawScreenGraph(30, 40, 46, 48, GetGraphData(cell_), 1), 0);
    EXPECT_EQ(Direct3DState.CaptureMethodAlpha, 0);
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, -1);
    int32_t inside = 0, outside = 0;
    CountWrong(before, 30, 40, &inside, &outside);
    EXPECT_EQ(inside + outside, 0);
}

TEST_F(ScreenCaptureTest, ADeviceLoadRetriesABusyTextureNineTimes) {
    GraphData* g = GetGraphData(cell_);
    std::vector<uint32_t> before = Prefill();
    plat::testing::InjectFault("Load:busy", 9);
    ASSERT_EQ(G_D3D_GetDrawScreenGraphFunction4(0, 0, 16, 8, g, 1), 0);
    int32_t inside = 0, outside = 0;
    CountWrong(before, 0, 0, &inside, &outside);
    EXPECT_EQ(inside + outside, 0);
    EXPECT_EQ(TakeLog(), "");

    before = Prefill();
    plat::testing::InjectFault("Load:busy", 10);
    EXPECT_EQ(G_D3D_GetDrawScreenGraphFunction4(0, 0, 16, 8, g, 1), -1);
    EXPECT_EQ(TextureTexels(PieceOf(parent_, 0)), before);
    const std::string log = TakeLog();
    EXPECT_TRUE(LogHas(log,
                       "hr:-2005532242  W:640  H:480  FullMode:1  Point x:16 y:8   Rect top:8 bottom:16 "
                       "left:16 right:32\n"))
        << log;
    EXPECT_TRUE(LogHas(log, "AlphaCh:0  AlphaTest:0  ColorBitDepth:16\n")) << log;
    EXPECT_TRUE(LogHas(log,
                       "ScreenColor:16  SizeX:16  SizeY:8  DrawPointX:0  DrawPointY:0  WndRect.left:0  "
                       "WndRect.top:0  left:0  top:0\n"))
        << log;
}

}  // namespace
}  // namespace kztest
