// Texture graphs cut into power-of-two pieces: the lengths, the pieces of a
// new graph on each kind of device, derived graphs sharing their parent's
// textures, and the failures that must leave nothing behind.
#include "graphics/d3d/texture_tiling.h"

#include <vector>

#include "d3d_fixture.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw_testing.h"

namespace kztest {
namespace {

struct SplitCase {
    int32_t minSide, maxSide, asTarget, length;
    std::vector<int32_t> sizes;
};

TEST_F(D3DTest, LengthsAreCutIntoTextureSides) {
    // The screen is not set: 640 pixels wide.
    const SplitCase cases[] = {
        {1, 2048, 0, 200, {256}},
        {1, 2048, 0, 300, {512}},
        {1, 2048, 0, 480, {512}},
        {1, 2048, 0, 639, {1024}},
        {1, 2048, 0, 640, {512, 128}},
        {1, 2048, 0, 700, {512, 128, 64}},
        {1, 2048, 0, 1000, {1024}},
        {1, 2048, 0, 1076, {1024, 64}},
        {1, 2048, 0, 1500, {1024, 512}},
        {1, 2048, 1, 640, {1024}},
        {1, 2048, 1, 1500, {2048}},
        {1, 256, 1, 300, {256, 64}},
        {1, 256, 1, 480, {256, 128, 64, 32}},
        {1, 256, 1, 1000, {256, 256, 256, 256}},
        // A screen wider than the device allows: its maximum is the cap.
        {1, 256, 0, 300, {256, 64}},
        {1, 2048, 0, 33, {64}},
        {1, 2048, 0, 32, {32}},
        {1, 2048, 0, 20, {32}},
        {1, 2048, 0, 1, {1}},
        // A larger smallest texture is the floor of short lengths.
        {64, 2048, 0, 20, {64}},
        {1, 2048, 0, 0, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << c.minSide << " max " << c.maxSide << " target " << c.asTarget
                                        << " length " << c.length);
        Direct3DState.MinTextureSize = c.minSide;
        Direct3DState.MaxTextureSize = c.maxSide;
        int32_t sizes[GraphPieceMax] = {};
        const int32_t n = SplitTextureLength(c.length, sizes, c.asTarget);
        EXPECT_EQ(std::vector<int32_t>(sizes, sizes + n), c.sizes);
    }
}

TEST_F(D3DTest, LengthsBeyondSixtyFourPiecesReportMoreAndWriteSixtyFour) {
    Direct3DState.MinTextureSize = 1;
    Direct3DState.MaxTextureSize = 32;
    int32_t sizes[GraphPieceMax + 1] = {};
    sizes[GraphPieceMax] = -7;  // must stay untouched
    EXPECT_EQ(SplitTextureLength(65 * 32, sizes, 1), 65);
    EXPECT_EQ(sizes[GraphPieceMax - 1], 32);
    EXPECT_EQ(sizes[GraphPieceMax], -7);
    // A length far beyond the limit is given up early.
    EXPECT_GT(SplitTextureLength(1 << 30, sizes, 1), GraphPieceMax);
    EXPECT_EQ(sizes[GraphPieceMax], -7);
}

// A piece as it should come out: place, texture sides, visible size.
struct PieceShape {
    int32_t x, y, texWidth, texHeight, width, height;
};

struct GraphCase {
    const char* profile;
    int32_t width, height;
    std::vector<PieceShape> pieces;
};

TEST_F(D3DTest, NewGraphsTileByTheDeviceLimits) {
    const GraphCase cases[] = {
        {"hal", 300, 200, {{0, 0, 512, 256, 300, 200}}},
        {"hal", 640, 480, {{0, 0, 512, 512, 512, 480}, {512, 0, 128, 512, 128, 480}}},
        {"square", 300, 200, {{0, 0, 256, 256, 256, 200}, {256, 0, 256, 256, 44, 200}}},
        // 256 x 32 cut into squares of 32; none would start at x 224.
        {"square",
         200,
         20,
         {{0, 0, 32, 32, 32, 20},
          {32, 0, 32, 32, 32, 20},
          {64, 0, 32, 32, 32, 20},
          {96, 0, 32, 32, 32, 20},
          {128, 0, 32, 32, 32, 20},
          {160, 0, 32, 32, 32, 20},
          {192, 0, 32, 32, 8, 20}}},
        // 192 x 20 (texture 256 x 32): six squares up to x 160; the one that
        // would begin at x 192 lies at the right edge and is not made.
        {"square",
         192,
         20,
         {{0, 0, 32, 32, 32, 20},
          {32, 0, 32, 32, 32, 20},
          {64, 0, 32, 32, 32, 20},
          {96, 0, 32, 32, 32, 20},
          {128, 0, 32, 32, 32, 20},
          {160, 0, 32, 32, 32, 20}}},
        // The same standing up: squares down the taller side.
        {"square",
         20,
         192,
         {{0, 0, 32, 32, 20, 32},
          {0, 32, 32, 32, 20, 32},
          {0, 64, 32, 32, 20, 32},
          {0, 96, 32, 32, 20, 32},
          {0, 128, 32, 32, 20, 32},
          {0, 160, 32, 32, 20, 32}}},
        // Sides of 256 at most: rows and columns in row-major order.
        {"zerolimits",
         300,
         300,
         {{0, 0, 256, 256, 256, 256},
          {256, 0, 64, 256, 44, 256},
          {0, 256, 256, 64, 256, 44},
          {256, 256, 64, 64, 44, 44}}},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << " " << c.width << " x " << c.height);
        ASSERT_EQ(StartWith(c.profile), 0);
        const HandleValue h = CreateBlankGraph(c.width, c.height, 1, 0, 0);
        ASSERT_NE(h, -1);
        const GraphData* g = GetGraphData(h);
        ASSERT_EQ(g->Flags.TextureFlag, 1);
        ASSERT_EQ(g->PieceCount, static_cast<int32_t>(c.pieces.size()));
        for (int32_t i = 0; i < g->PieceCount; ++i) {
            SCOPED_TRACE(i);
            const Surface3DData* p = GetSurface3DData(g->Pieces[i]);
            ASSERT_NE(p, nullptr);
            const SurfaceData* sd = GetSurfaceData(p->DataHandle);
            ASSERT_NE(sd, nullptr);
            const PieceShape& want = c.pieces[static_cast<size_t>(i)];
            EXPECT_EQ(p->GraphX, want.x);
            EXPECT_EQ(p->GraphY, want.y);
            EXPECT_EQ(sd->Width, want.texWidth);
            EXPECT_EQ(sd->Height, want.texHeight);
            EXPECT_EQ(p->Width, want.width);
            EXPECT_EQ(p->Height, want.height);
            EXPECT_EQ(p->SrcX, want.x);
            EXPECT_EQ(p->SrcY, want.y);
            EXPECT_EQ(p->TexU, 0);
            EXPECT_NE(sd->Surface, nullptr);
        }
        ReleaseGraph(h, 0);
        End();
    }
}

TEST_F(D3DHalTest, CornersCarryTheTextureCoordinatesAndTheDiagonalSide) {
    const HandleValue h = CreateBlankGraph(300, 200, 1, 0, 0);
    ASSERT_NE(h, -1);
    ASSERT_EQ(GetGraphData(h)->PieceCount, 1);
    const Surface3DData* p = GetSurface3DData(PieceOf(h, 0));
    ASSERT_NE(p, nullptr);
    struct Corner {
        float x, y, u, v;
        uint8_t side;
    };
    const Corner want[4] = {
        {0, 0, 0, 0, 1}, {300, 0, 0.5859375f, 0, 1}, {0, 200, 0, 0.78125f, 1}, {300, 200, 0.5859375f, 0.78125f, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ScreenVertex& c = p->Corners[i];
        EXPECT_EQ(c.x, want[i].x);
        EXPECT_EQ(c.y, want[i].y);
        EXPECT_EQ(c.u, want[i].u);
        EXPECT_EQ(c.v, want[i].v);
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_EQ(c.rhw, 1.0f);
        EXPECT_EQ(c.diffuse[0] & c.diffuse[1] & c.diffuse[2] & c.diffuse[3], 0xFF);
        EXPECT_EQ(p->CornerSide[i], want[i].side);
    }
    ReleaseGraph(h, 0);
}

TEST_F(D3DTest, TooManyPiecesMakeNothing) {
    // Sides of 256 at most: 2304 needs 9 columns and 2048 eight rows.
    ASSERT_EQ(StartWith("zerolimits"), 0);
    TakeLog();
    const int32_t pieces = Surface3DTable.Count, records = SurfaceDataTable.Count, graphs = GraphTable.Count;
    EXPECT_EQ(CreateBlankGraph(2304, 2048, 1, 0, 0), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "エラー：画像の分割数が最大数の 64 を超えました\n"));
    EXPECT_EQ(Surface3DTable.Count, pieces);
    EXPECT_EQ(SurfaceDataTable.Count, records);
    EXPECT_EQ(GraphTable.Count, graphs);
    // One row fewer fits exactly.
    const HandleValue h = CreateBlankGraph(2048, 2048, 1, 0, 0);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetGraphData(h)->PieceCount, 64);
    ReleaseGraph(h, 0);
    EXPECT_EQ(Surface3DTable.Count, pieces);
}

TEST_F(D3DHalTest, AFailedTextureUndoesThePiecesBeforeIt) {
    // Room in video memory for the first texture of a 640 x 480 graph
    // (512 x 512) but not for the second (128 x 512).
    plat::DDSCAPS2 caps{};
    plat::DWORD total = 0, free = 0;
    ASSERT_EQ(GetDirectDrawObject()->GetAvailableVidMem(&caps, &total, &free), plat::DD_OK);
    plat::ddraw_testing::SetVideoMemorySize(total - free + 512 * 512 * 2 + 64 * 1024);
    const int32_t pieces = Surface3DTable.Count, records = SurfaceDataTable.Count;
    const int32_t surfaces = plat::ddraw_testing::GetCounters().liveSurfaces;
    EXPECT_EQ(CreateBlankGraph(640, 480, 1, 0, 0), -1);
    const std::string log = TakeLog();
    EXPECT_TRUE(LogHas(log, "テクスチャサーフェスの作成に失敗しました\n"));
    EXPECT_TRUE(LogHas(log, "グラフィックの作成に失敗しました\n"));
    EXPECT_EQ(Surface3DTable.Count, pieces);
    EXPECT_EQ(SurfaceDataTable.Count, records);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, surfaces);
    plat::ddraw_testing::SetVideoMemorySize(64u << 20);
}

TEST_F(D3DHalTest, DerivedGraphsShareTheParentsTexture) {
    const HandleValue parent = CreateBlankGraph(300, 200, 1, 0, 0);
    ASSERT_NE(parent, -1);
    ASSERT_EQ(GetGraphData(parent)->PieceCount, 1);
    const Surface3DData* whole = GetSurface3DData(PieceOf(parent, 0));
    ASSERT_NE(whole, nullptr);
    const HandleValue data = whole->DataHandle;
    plat::IDirectDrawSurface7* texture = TextureOf(PieceOf(parent, 0));

    // The right half.
    const HandleValue half = DeriveGraph(150, 0, 150, 200, parent);
    ASSERT_NE(half, -1);
    ASSERT_EQ(GetGraphData(half)->PieceCount, 1);
    const Surface3DData* p = GetSurface3DData(PieceOf(half, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataHandle, data);
    EXPECT_EQ(p->TexU, 150);
    EXPECT_EQ(p->SrcX, 150);
    EXPECT_EQ(p->GraphX, 0);
    EXPECT_EQ(p->Corners[CornerTopLeft].u, 150.0f / 512);
    EXPECT_EQ(p->Corners[CornerTopRight].u, 300.0f / 512);
    EXPECT_EQ(p->Corners[CornerTopRight].x, 150.0f);
    EXPECT_EQ(GetSurfaceData(data)->RefCount, 2);

    // A cell of the cell counts from the cell's own place.
    const HandleValue quarter = DeriveGraph(50, 100, 100, 100, half);
    ASSERT_NE(quarter, -1);
    ASSERT_EQ(GetGraphData(quarter)->PieceCount, 1);
    const Surface3DData* q = GetSurface3DData(PieceOf(quarter, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->TexU, 200);
    EXPECT_EQ(q->TexV, 100);
    EXPECT_EQ(q->SrcY, 100);

    // The texture lives until the last graph on it goes.
    ReleaseGraph(parent, 0);
    ReleaseGraph(half, 0);
    EXPECT_NE(GetSurfaceData(data), nullptr);
    EXPECT_EQ(TextureOf(PieceOf(quarter, 0)), texture);
    ReleaseGraph(quarter, 0);
    EXPECT_EQ(GetSurfaceData(data), nullptr);
}

TEST_F(D3DHalTest, DerivingFromSeveralPiecesTakesTheOverlaps) {
    // Pieces at x 0 (512 wide) and x 512 (128 wide).
    const HandleValue parent = CreateBlankGraph(640, 480, 1, 0, 0);
    ASSERT_NE(parent, -1);
    ASSERT_EQ(GetGraphData(parent)->PieceCount, 2);
    const HandleValue second = PieceOf(parent, 1);
    ASSERT_NE(GetSurface3DData(second), nullptr);

    const HandleValue inside = DeriveGraph(520, 10, 100, 50, parent);
    ASSERT_NE(inside, -1);
    ASSERT_EQ(GetGraphData(inside)->PieceCount, 1);
    const Surface3DData* p = GetSurface3DData(PieceOf(inside, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataHandle, GetSurface3DData(second)->DataHandle);
    EXPECT_EQ(p->TexU, 8);
    EXPECT_EQ(p->TexV, 10);
    EXPECT_EQ(p->Width, 100);
    EXPECT_EQ(p->Height, 50);

    const HandleValue across = DeriveGraph(500, 0, 40, 10, parent);
    ASSERT_NE(across, -1);
    ASSERT_EQ(GetGraphData(across)->PieceCount, 2);
    const Surface3DData* left = GetSurface3DData(PieceOf(across, 0));
    const Surface3DData* right = GetSurface3DData(PieceOf(across, 1));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->GraphX, 0);
    EXPECT_EQ(left->TexU, 500);
    EXPECT_EQ(left->Width, 12);
    EXPECT_EQ(right->GraphX, 12);
    EXPECT_EQ(right->TexU, 0);
    EXPECT_EQ(right->Width, 28);
    // Corner sides follow the derived graph's own diagonal (40 x 10).
    EXPECT_EQ(right->CornerSide[CornerTopLeft], 1);     // (12, 0)
    EXPECT_EQ(right->CornerSide[CornerBottomLeft], 0);  // (12, 10)

    // A parent piece gone half-way: the piece made before it goes too.
    const int32_t pieces = Surface3DTable.Count;
    ASSERT_EQ(DeleteSurface3DData(second), 0);
    TakeLog();
    EXPECT_EQ(DeriveGraph(500, 0, 40, 10, parent), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "グラフィックの派生に失敗しました終了します\n"));
    EXPECT_EQ(Surface3DTable.Count, pieces - 1);
    ReleaseGraph(inside, 0);
    ReleaseGraph(across, 0);
    ReleaseGraph(parent, 0);
}

TEST_F(D3DHalTest, PieceTableRefusesWithoutDirect3DAndWhenFull) {
    const HandleValue h = CreateBlankGraph(32, 32, 1, 0, 0);
    ASSERT_NE(h, -1);
    ASSERT_EQ(GetGraphData(h)->PieceCount, 1);
    const Surface3DData* parent = GetSurface3DData(PieceOf(h, 0));
    ASSERT_NE(parent, nullptr);

    // A stale handle: its slot holds a piece with another check number.
    const HandleValue first = AddSurface3DData(0, 0, 0, 0, 8, 8, 0, 0, parent, 0, 0, nullptr);
    ASSERT_NE(first, -1);
    ASSERT_EQ(DeleteSurface3DData(first), 0);
    const HandleValue again = AddSurface3DData(0, 0, 0, 0, 8, 8, 0, 0, parent, 0, 0, nullptr);
    ASSERT_EQ(HandleSlot(again), HandleSlot(first));
    EXPECT_EQ(GetSurface3DData(first), nullptr);
    EXPECT_EQ(DeleteSurface3DData(first), -1);

    // Every slot taken: the next piece is refused with the message.
    std::vector<HandleValue> made;
    while (Surface3DTable.Count < Surface3DTableSize) {
        const HandleValue m = AddSurface3DData(0, 0, 0, 0, 8, 8, 0, 0, parent, 0, 0, nullptr);
        ASSERT_NE(m, -1);
        made.push_back(m);
    }
    TakeLog();
    EXPECT_EQ(AddSurface3DData(0, 0, 0, 0, 8, 8, 0, 0, parent, 0, 0, nullptr), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "３Ｄグラフィックの数が許容量を越えました。\n"));
    for (HandleValue m : made) DeleteSurface3DData(m);
    DeleteSurface3DData(again);

    // Direct3D released: no piece can be made.
    plat::IDirect3D7* object = Direct3DState.Direct3D;
    Direct3DState.Direct3D = nullptr;
    EXPECT_EQ(AddSurface3DData(0, 0, 0, 0, 8, 8, 0, 0, parent, 0, 0, nullptr), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "３Ｄグラフィックエンジンが初期化されていません\n"));
    Direct3DState.Direct3D = object;
    ReleaseGraph(h, 0);
}

}  // namespace
}  // namespace kztest
