// Vertex batching and scenes: when the batch reaches the device, when it is
// dropped, the scene bracket, and the index grid.
#include <string>
#include <vector>

#include "core/system_state.h"
#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;
using Lines = std::vector<std::string>;

// TearDown puts SystemState.EndFlag back to 0 because several tests here set it to 1. A flush made
// while the flag is still set drops the batch instead of drawing it, which would change what the
// next test sees.
class D3DBatchTest : public D3DHalTest {
  protected:
    void TearDown() override {
        SystemState.EndFlag = 0;
        D3DHalTest::TearDown();
    }
};

// Trace: ColorVertexCapacity - 6 queued plus 6 asked for fills the array exactly, so nothing is
// drawn. One more committed vertex leaves only 5 places, so the reservation draws
// ColorVertexCapacity - 5 vertices and returns the start of the array.
TEST_F(D3DBatchTest, ReservationDrawsAFullBatchFirst) {
    D3DDeviceEntry& e = Entry();
    ASSERT_EQ(e.VertexKind, D3DVertexColor);
    uint8_t* start = D3DVertexArray(&e, D3DVertexColor);
    // Exactly six places left: no draw.
    QueueVertices(ColorVertexCapacity - 6);
    EXPECT_EQ(G_D3D_ReservePrimitive(device_, plat::D3DPT_TRIANGLELIST, 6), e.WritePtr);
    EXPECT_TRUE(TakeJournal().empty());
    // Five left: the pending vertices go first, whatever the end flag says.
    ASSERT_EQ(G_D3D_CommitVertices(device_, 1), 0);
    // The end flag is set on purpose: the reservation path draws anyway, unlike G_D3D_FlushBatch,
    // which drops the batch under the same flag.
    SystemState.EndFlag = 1;
    EXPECT_EQ(G_D3D_ReservePrimitive(device_, plat::D3DPT_TRIANGLELIST, 6), start);
    // The journal line is the primitive type, the vertex format in hex and the vertex count of the
    // batch being drawn.
    EXPECT_EQ(TakeJournal(), Lines{"DrawPrimitive 4 0x44 " + std::to_string(ColorVertexCapacity - 5)});
    EXPECT_EQ(e.PendingCount, 0);
    // More than an array holds is refused.
    EXPECT_EQ(G_D3D_ReservePrimitive(device_, plat::D3DPT_TRIANGLELIST, ColorVertexCapacity + 1), nullptr);
}

// Committed line-list vertices are drawn as their own batch before a triangle-list reservation is
// handed out, so one batch never holds two primitive types.
TEST_F(D3DBatchTest, AnotherPrimitiveTypeDrawsThePendingOnesFirst) {
    D3DDeviceEntry& e = Entry();
    ASSERT_NE(G_D3D_ReservePrimitive(device_, plat::D3DPT_LINELIST, 2), nullptr);
    ASSERT_EQ(G_D3D_CommitVertices(device_, 2), 0);
    ASSERT_NE(G_D3D_ReservePrimitive(device_, plat::D3DPT_TRIANGLELIST, 6), nullptr);
    EXPECT_EQ(TakeJournal(), Lines{"DrawPrimitive 2 0x44 2"});
    EXPECT_EQ(e.PrimitiveType, static_cast<int32_t>(plat::D3DPT_TRIANGLELIST));
    EXPECT_EQ(e.PendingCount, 0);
}

// Three flushes are checked in turn. A normal one draws the batch. With EndFlag set, or with the
// entry's NoDraw set, the batch is emptied and nothing reaches the device, as the empty journal at
// the end shows for both.
TEST_F(D3DBatchTest, FlushDropsTheBatchAtTheEndOrWhileNothingShows) {
    D3DDeviceEntry& e = Entry();
    QueueVertices(6);
    EXPECT_EQ(G_D3D_FlushBatch(device_), 0);
    EXPECT_EQ(TakeJournal(), Lines{"DrawPrimitive 4 0x44 6"});

    SystemState.EndFlag = 1;
    QueueVertices(6);
    EXPECT_EQ(G_D3D_FlushBatch(device_), 0);
    EXPECT_EQ(e.PendingCount, 0);
    SystemState.EndFlag = 0;

    e.NoDraw = 1;
    QueueVertices(6);
    EXPECT_EQ(G_D3D_FlushCurrentBatch(), 0);
    EXPECT_EQ(e.PendingCount, 0);
    e.NoDraw = 0;
    EXPECT_TRUE(TakeJournal().empty());
    // After a drop, the write pointer is back at the start of the array for the entry's vertex
    // kind, so the next reservation starts on an empty batch.
    EXPECT_EQ(e.WritePtr, D3DVertexArray(&e, e.VertexKind));
}

// Binding a texture marks the state dirty, and G_D3D_ReserveVertices applies it before handing out
// space. The vertex kind therefore turns textured, the pointer lands in the textured array and
// both dirty flags are clear.
TEST_F(D3DBatchTest, ReserveVerticesAppliesADirtyBlendState) {
    D3DDeviceEntry& e = Entry();
    const HandleValue piece = PlantPiece(16, 0, 0);
    ASSERT_NE(piece, -1);
    G_D3D_SetTexture(TextureOf(piece), device_);
    uint8_t* at = G_D3D_ReserveVertices(device_, 6);
    EXPECT_EQ(e.VertexKind, D3DVertexTex);
    EXPECT_EQ(at, D3DVertexArray(&e, D3DVertexTex));
    EXPECT_EQ(e.BlendDirty, 0);
    EXPECT_EQ(e.TextureDirty, 0);
    ASSERT_EQ(G_D3D_CommitVertices(device_, 6), 0);
    // Committing 6 vertices moves the write pointer by 6 * sizeof(ScreenVertex) from where the
    // reservation began.
    EXPECT_EQ(e.WritePtr, at + 6 * sizeof(ScreenVertex));
}

// A second BeginScene inside a scene, and an EndScene outside one, send nothing. Ending the scene
// draws the 3 pending vertices first, and the drawsOutsideScene counter confirms that draw fell
// inside the bracket.
TEST_F(D3DBatchTest, SceneBracketCallsTheDeviceOncePerChange) {
    D3DDeviceEntry& e = Entry();
    EXPECT_EQ(G_D3D_EndScene(device_), 0);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(G_D3D_BeginScene(device_), 0);
    EXPECT_EQ(G_D3D_BeginScene(device_), 0);
    QueueVertices(3);
    EXPECT_EQ(G_D3D_EndSceneCurrent(), 0);
    EXPECT_EQ(G_D3D_EndSceneCurrent(), 0);
    EXPECT_EQ(TakeJournal(), (Lines{"BeginScene", "DrawPrimitive 4 0x44 3", "EndScene"}));
    EXPECT_EQ(e.InScene, 0);
    EXPECT_EQ(dt::GetCounters().drawsOutsideScene, 0);
}

TEST_F(D3DBatchTest, GridIndicesJoinTheBandsAndSplitBetweenCalls) {
    // 8 x 8: one call; bands of 16 indices, joined by a repeated last index
    // and a repeated first index of the next band's lower row.
    std::vector<plat::WORD> indices(GridIndexLimit);
    int32_t band = 0;
    const int32_t count = GridStripIndices(8, 8, &band, indices.data());
    // 124 = 7 bands x 16 indices + 6 joins x 2 repeated indices. band is left at 7, so the next
    // call with the same band returns 0.
    ASSERT_EQ(count, 124);
    EXPECT_EQ(band, 7);
    std::vector<plat::WORD> want;
    // Band r alternates the lower row ((r + 1) * 8 + c) with the upper row (r * 8 + c). Repeating
    // the last index of one band and the first index of the next gives the degenerate triangles
    // that join the bands into one strip.
    for (int r = 0; r < 7; ++r) {
        if (r > 0) want.push_back(static_cast<plat::WORD>((r + 1) * 8));
        for (int c = 0; c < 8; ++c) {
            want.push_back(static_cast<plat::WORD>((r + 1) * 8 + c));
            want.push_back(static_cast<plat::WORD>(r * 8 + c));
        }
        if (r < 6) want.push_back(want.back());
    }
    indices.resize(count);
    EXPECT_EQ(indices, want);
    EXPECT_EQ(GridStripIndices(8, 8, &band, indices.data()), 0);

    // 100 x 10: 202 indices a band; four bands fill a call, the rest follow.
    band = 0;
    std::vector<int32_t> calls;
    indices.assign(GridIndexLimit, 0);
    // 807 = 4 x 202 - 1: a call that starts fresh has no leading repeat. The last call is band 8
    // alone, 200 indices with no repeat on either side, which makes 9 bands for 10 rows.
    for (int32_t n; (n = GridStripIndices(100, 10, &band, indices.data())) != 0;) {
        calls.push_back(n);
        // Every call starts a fresh strip on its first band's lower row.
        EXPECT_EQ(indices[0], indices[1] + 100);
        EXPECT_NE(indices[0], indices[2]);
    }
    EXPECT_EQ(calls, (std::vector<int32_t>{807, 807, 200}));
}

TEST_F(D3DBatchTest, GridDrawsThroughTheDevice) {
    std::vector<ScreenVertex> grid(8 * 8);
    for (int i = 0; i < 64; ++i) {
        grid[i] = ScreenVertex{static_cast<float>(i % 8 * 10),
                               static_cast<float>(i / 8 * 10),
                               0.0f,
                               1.0f,
                               {255, 255, 255, 255},
                               0.0f,
                               0.0f};
    }
    QueueVertices(3);
    EXPECT_EQ(G_D3D_DrawVertexGrid(grid.data(), 8, 8, device_), 0);
    // The 3 queued colour vertices are drawn first, then one indexed strip (type 5) over 64
    // vertices with the 124 indices traced above.
    EXPECT_EQ(TakeJournal(), (Lines{"DrawPrimitive 4 0x44 3", "DrawIndexedPrimitive 5 0x144 64 124"}));

    std::vector<ScreenVertex> wide(500 * 2);
    struct Case {
        int32_t columns, rows;
    };
    QueueVertices(3);
    // One column or one row is refused. So are 500 columns by 2 rows, while 499 by 2 is accepted
    // at the end.
    for (Case c : {Case{1, 8}, Case{8, 1}, Case{500, 2}}) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(G_D3D_DrawVertexGrid(wide.data(), c.columns, c.rows, device_), -1);
    }
    // Refused grids leave the batch alone.
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(Entry().PendingCount, 3);
    EXPECT_EQ(G_D3D_DrawVertexGrid(wide.data(), 499, 2, device_), 0);
}

// With the Direct3D state reset, the current-device forms return -1 or nullptr. The two Alt flush
// forms return 0 all the same.
TEST(D3DBatchOff, CurrentFormsWithoutDirect3D) {
    ResetDirect3DState();
    EXPECT_EQ(G_D3D_FlushCurrentBatch(), -1);
    EXPECT_EQ(G_D3D_FlushCurrentBatchAlt(5), 0);
    EXPECT_EQ(G_D3D_FlushCurrentBatchAlt2(5), 0);
    EXPECT_EQ(G_D3D_EndSceneCurrent(), -1);
    EXPECT_EQ(G_D3D_BeginScene(0), -1);
    EXPECT_EQ(G_D3D_ReserveVertices(0, 6), nullptr);
    EXPECT_EQ(G_D3D_GetCurrentDevice(), nullptr);
    EXPECT_EQ(G_D3D_SetTextureFilterCurrent(0), -1);
}

}  // namespace
}  // namespace kztest
