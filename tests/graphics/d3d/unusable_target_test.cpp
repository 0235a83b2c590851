// While the draw target is a system-memory graph Direct3D cannot render
// into: a rectangle is filled in software into that graph, and a texture
// graph's fill goes on, harmless also while the display is lost.
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_display_loss.h"
#include "graphics/d3d/d3d_shapes.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

class UnusableTargetTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        GraphCreateSettings.SystemMem = 1;
        memory_ = CreateBlankGraph(16, 12, 0, 0, 0);
        GraphCreateSettings.SystemMem = 0;
        ASSERT_NE(memory_, -1);
        ASSERT_EQ(GetGraphData(memory_)->Flags.TextureFlag, 0);
        // Blue all over, through the 2D fill.
        ASSERT_EQ(FillGraph(memory_, 0, 0, 255, 255), 0);
        ASSERT_EQ(SelectDrawTargetImpl(memory_), 0);
        ASSERT_EQ(Direct3DState.TargetUnusable, 1);
    }
    void TearDown() override {
        plat::testing::ClearFaults();
        SelectDrawTargetImpl(BackScreen);
        ReleaseGraph(memory_, 0);
        D3DHalTest::TearDown();
    }
    // The 16-bit pixels of the memory graph, row by row.
    std::vector<uint16_t> MemoryPixels() {
        std::vector<uint16_t> out;
        int32_t pitch = 0;
        void* pixels = nullptr;
        const PixelFormatDesc* format = nullptr;
        if (LockGraphPixels(memory_, &pitch, &pixels, &format) < 0) return out;
        if (format->ColorBitDepth == 16)
            for (int32_t y = 0; y < 12; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    out.push_back(
                        reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(pixels) + y * pitch)[x]);
        UnlockGraphPixels(memory_);
        return out;
    }
    HandleValue memory_ = -1;
};

TEST_F(UnusableTargetTest, ARectangleIsFilledInSoftwareIntoTheTarget) {
    const uint16_t blue = 0x001F, colour = 0xFC01;  // 5-6-5: F8 80 08
    ASSERT_EQ(MemoryPixels(), std::vector<uint16_t>(16 * 12, blue));
    const int32_t pending = Entry().PendingCount;
    TakeJournal();
    EXPECT_EQ(G_D3D_FillRectangle(4, 6, 12, 9, colour), 0);
    // Nothing went to the device, now or later.
    EXPECT_EQ(Entry().PendingCount, pending);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
    const std::vector<uint16_t> px = MemoryPixels();
    ASSERT_EQ(px.size(), 16u * 12u);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(px[static_cast<size_t>(y * 16 + x)], x >= 4 && x < 12 && y >= 6 && y < 9 ? colour : blue)
                << x << ", " << y;
}

// A fill writes only the graph's own textures, whatever the draw target:
// while the display is lost it meets lost or missing textures and leaves
// them as they are.
TEST_F(UnusableTargetTest, AFillDuringADisplayLossTouchesNothing) {
    // Plain, in the screen's 5-6-5 format.
    const auto alphaTest = GraphCreateSettings.AlphaTest;
    GraphCreateSettings.AlphaTest = 0;
    const HandleValue h = CreateBlankGraph(16, 16, 1, 0, 0);
    GraphCreateSettings.AlphaTest = alphaTest;
    ASSERT_NE(h, -1);
    ASSERT_EQ(GetGraphData(h)->PieceCount, 1);
    const HandleValue piece = PieceOf(h, 0);
    GraphData* g = GetGraphData(h);

    // Lost textures refuse the fill; the fill neither fails nor restores them.
    plat::ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(FillGraph(h, 0x10, 0x20, 0x30, 255), 0);
    EXPECT_EQ(TextureOf(piece)->IsLost(), plat::DDERR_SURFACELOST);
    EXPECT_EQ(RestoreGraphSurface3Ds(g), -1);
    RestoreLostOutputSurfaces();

    // Direct3D released for the rebuild: refused.
    ASSERT_EQ(ReleaseDirect3D(), 0);
    ASSERT_EQ(TextureOf(piece), nullptr);
    EXPECT_EQ(FillGraph(h, 0x10, 0x20, 0x30, 255), -1);

    // The device could not be made again: no texture to fill.
    plat::testing::InjectFault("CreateDevice", 1);
    ASSERT_EQ(ReacquireDirect3D(), -1);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    ASSERT_EQ(TextureOf(piece), nullptr);
    EXPECT_EQ(FillGraph(h, 0x10, 0x20, 0x30, 255), 0);

    // Back again: the fill lands.
    ASSERT_EQ(ReleaseDirect3D(), 0);
    ASSERT_EQ(ReacquireDirect3D(), 0);
    ASSERT_EQ(Direct3DState.TargetUnusable, 1);
    EXPECT_EQ(FillGraph(h, 0x10, 0x20, 0x30, 255), 0);
    const std::vector<uint32_t> texels = TextureTexels(piece);
    ASSERT_EQ(texels.size(), 16u * 16u);
    EXPECT_EQ(texels[5 * 16 + 5] & 0xFFFFu, 0x1106u);  // 5-6-5 of 10 20 30
    ReleaseGraph(h, 0);
}

}  // namespace
}  // namespace kztest
