// The 3D piece table as far as Direct3D start-up and shut-down use it: the
// graphics start-up probe and shut-down delete every piece, and a texture
// shared by pieces lives until the last of them goes.
#include "graphics/d3d/surface3d.h"
#include "core/tracked_memory.h"
#include "d3d_fixture.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw_testing.h"

namespace kztest {
namespace {

// Pieces of graphics alive: each texture graph's own (the fonts' caches).
int32_t GraphPieces() {
    int32_t n = 0;
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        const auto* g = static_cast<const GraphData*>(HandleTableRecordAt(&GraphTable, slot));
        if (g != nullptr && g->Flags.TextureFlag == 1) n += g->PieceCount;
    }
    return n;
}

TEST_F(D3DTest, PiecesDropTheirTextureReferenceAndTheLastOneDeletesIt) {
    ASSERT_EQ(StartWith("hal"), 0);
    // The fonts' texture caches hold pieces from start-up on.
    const int32_t count = Surface3DTable.Count, end = Surface3DTable.End;
    const HandleValue first = PlantPiece(32, 0, 0);
    ASSERT_NE(first, -1);
    // A second piece on the same texture, as a derived graph has.
    Surface3DData* shared = GetSurface3DData(first);
    const int32_t slot = HandleTableReserve(&Surface3DTable);
    auto* copy = static_cast<Surface3DData*>(TrackedAllocZeroed(sizeof(Surface3DData), nullptr, 0));
    *copy = *shared;
    IncSurfaceDataRef(shared->DataHandle);
    const HandleValue second = HandleTableInsert(&Surface3DTable, slot, copy);
    const HandleValue data = shared->DataHandle;
    const int32_t surfaces = plat::ddraw_testing::GetCounters().liveSurfaces;

    EXPECT_EQ(DeleteSurface3DData(first), 0);
    EXPECT_EQ(GetSurface3DData(first), nullptr);
    EXPECT_NE(GetSurfaceData(data), nullptr);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, surfaces);
    EXPECT_EQ(DeleteSurface3DData(first), -1);
    EXPECT_EQ(DeleteSurface3DData(second), 0);
    EXPECT_EQ(GetSurfaceData(data), nullptr);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, surfaces - 1);
    EXPECT_EQ(Surface3DTable.Count, count);
    EXPECT_EQ(Surface3DTable.End, end);
}

TEST_F(D3DTest, ModeChangeDeletesEveryPieceAndTheProbeSeesDirect3D) {
    ASSERT_EQ(StartWith("hal"), 0);
    const int32_t records = SurfaceDataTable.Count;
    HandleValue planted[3], data[3];
    for (int i = 0; i < 3; ++i) {
        planted[i] = PlantPiece(16, 0, 0);
        ASSERT_NE(planted[i], -1);
        data[i] = GetSurface3DData(planted[i])->DataHandle;
    }
    ASSERT_EQ(SurfaceDataTable.Count, records + 3);
    ASSERT_EQ(SwitchScreenMode(640, 480, 16, 1, -1), 0);
    // Only the pieces of the graphics made for the new mode (fonts) are left.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetSurface3DData(planted[i]), nullptr);
        EXPECT_EQ(GetSurfaceData(data[i]), nullptr);
    }
    EXPECT_EQ(Surface3DTable.Count, GraphPieces());
    EXPECT_EQ(GraphSystemState.Direct3DUsable, 1);
    End();
    // With Direct3D off the probe says so.
    EXPECT_EQ(DeleteAllSurface3DDataChecked(), -1);
}

}  // namespace
}  // namespace kztest
