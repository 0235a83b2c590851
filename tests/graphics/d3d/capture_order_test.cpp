// The order in which a screen capture tries its methods: the one that last
// worked for the graph's kind first, the whole table from the start only
// when that one fails.
#include <cstdint>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/screen_capture.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

// The back screen's 5-6-5 value at (x, y), never black.
uint16_t ScreenAt(int32_t x, int32_t y) {
    return static_cast<uint16_t>(((x * 53 + y * 211) & 0xFFFF) | 0x0841);
}

class CaptureOrderTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        plat::IDirectDrawSurface7* back = GetBackSurface();
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        ASSERT_EQ(back->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr), plat::DD_OK);
        const bool is565 = desc.ddpfPixelFormat.dwRGBBitCount == 16 && desc.ddpfPixelFormat.dwGBitMask == 0x07E0u;
        for (uint32_t y = 0; is565 && y < desc.dwHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch);
            for (uint32_t x = 0; x < desc.dwWidth; ++x)
                row[x] = ScreenAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
        back->Unlock(nullptr);
        ASSERT_TRUE(is565);
        // A plain 16 x 8 graph: one texture of exactly its size, in the
        // screen's format, so each texel is the screen pixel it was taken from.
        const auto alphaTest = GraphCreateSettings.AlphaTest;
        GraphCreateSettings.AlphaTest = 0;
        graph_ = CreateBlankGraph(16, 8, 1, 0, 0);
        GraphCreateSettings.AlphaTest = alphaTest;
        ASSERT_NE(graph_, -1);
        ASSERT_EQ(GetGraphData(graph_)->PieceCount, 1);
        ASSERT_EQ(TextureWidth(PieceOf(graph_, 0)), 16);
        TakeLog();
    }
    void TearDown() override {
        plat::testing::ClearFaults();
        ReleaseGraph(graph_, 0);
        D3DHalTest::TearDown();
    }
    int Capture(int32_t x, int32_t y) { return G_D3D_GetDrawScreenGraph(x, y, x + 16, y + 8, GetGraphData(graph_), 1); }
    // Texels that do not hold the screen from (x, y) on.
    int WrongTexels(int32_t x, int32_t y) {
        const std::vector<uint32_t> texels = TextureTexels(PieceOf(graph_, 0));
        if (texels.size() != 16 * 8) return -1;
        int wrong = 0;
        for (int32_t i = 0; i < 16 * 8; ++i) wrong += texels[i] != ScreenAt(x + i % 16, y + i / 16);
        return wrong;
    }
    HandleValue graph_ = -1;
};

TEST_F(CaptureOrderTest, TheRememberedMethodIsTriedFirstAndTheTableOnlyAfterItFails) {
    ASSERT_EQ(Direct3DState.CaptureMethodPlain, -1);
    // The first method locks the screen work surface: refused once, the
    // direct blit (second in the table) does the capture and is remembered.
    plat::testing::InjectFault("Lock", 1);
    ASSERT_EQ(Capture(100, 50), 0);
    EXPECT_EQ(plat::testing::PendingFaults("Lock"), 0);
    EXPECT_TRUE(LogHas(TakeLog(),
                       "Error  G_D3D_GetDrawScreenGraphFunction5 　作業用テクスチャサーフェスのロックに失敗しました"));
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, 1);
    EXPECT_EQ(WrongTexels(100, 50), 0);

    // Next time the direct blit goes first: the refusal waiting for the
    // first method is never asked for, and nothing is logged.
    plat::testing::InjectFault("Lock", 1);
    ASSERT_EQ(Capture(200, 100), 0);
    EXPECT_EQ(plat::testing::PendingFaults("Lock"), 1);
    plat::testing::ClearFaults();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, 1);
    EXPECT_EQ(WrongTexels(200, 100), 0);

    // The remembered method fails: the table from its start, whose first
    // method works again and is remembered in its place.
    plat::testing::InjectFault("BltFast", 1);
    ASSERT_EQ(Capture(300, 150), 0);
    EXPECT_EQ(plat::testing::PendingFaults("BltFast"), 0);
    EXPECT_TRUE(LogHas(TakeLog(), "Error G_D3D_GetDrawScreenGraphFunction1  BltFast ReturnValue:"));
    EXPECT_EQ(Direct3DState.CaptureMethodPlain, 0);
    EXPECT_EQ(WrongTexels(300, 150), 0);
    EXPECT_EQ(Direct3DState.CaptureMethodAlpha, -1);
}

}  // namespace
}  // namespace kztest
