// Before the 2D back end touches a surface (locks, blits into or presents
// it), the pending Direct3D batch reaches the device and the open scene ends,
// so queued vertices are drawn before the 2D work and never after it.
#include <functional>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/surface2d.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

TEST_F(D3DTest, EveryTwoDimensionalOperationDrawsTheBatchAndEndsTheScene) {
    // A plain D3DTest, so the library is started on the HAL profile here.
    ASSERT_EQ(StartWith("hal"), 0);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    const HandleValue handle = CreateBlankGraph(32, 32, 0, 0, 0);
    ASSERT_NE(handle, -1);
    GraphData* g = GetGraphData(handle);
    // The graph has no texture; the graph cases draw from it and its first piece.
    ASSERT_EQ(g->Flags.TextureFlag, 0);
    const MemImgVertex2D triangle[3] = {{0, 0, 0, 0}, {20, 0, 31, 0}, {0, 20, 0, 31}};
    ScreenVertex polygon[3] = {};
    polygon[1].x = 20;
    polygon[2].y = 20;

    struct Case {
        const char* name;
        std::function<int()> run;
    };
    // One 2D operation per case; GetDrawTargetPixel returns a pixel value, so any non-negative
    // result counts as success.
    const Case cases[] = {
        {"FillRectangle2D", [] { return FillRectangle2D(0, 0, 10, 10, 0xFFFF); }},
        {"DrawLineSegment2D", [] { return DrawLineSegment2D(0, 0, 10, 10, 0xFFFF); }},
        {"ClearTargetScreen2D", [] { return ClearTargetScreen2D(); }},
        {"GetDrawTargetPixel", [] { return GetDrawTargetPixel(1, 1) >= 0 ? 0 : -1; }},
        {"DrawSurface2D", [g] { return DrawSurface2D(0, 0, g->Pieces[0], 1); }},
        {"PutGraph2D", [g] { return PutGraph2D(0, 0, g, 1, 1); }},
        {"PutStretchedGraph2D", [g] { return PutStretchedGraph2D(0, 0, 64, 64, g, 1, 1, -1); }},
        {"PutTriangleGraph2D", [g, &triangle] { return PutTriangleGraph2D(triangle, g, 1, 0); }},
        {"DrawPolygonList2D", [&polygon] { return DrawPolygonList2D(polygon, 1, nullptr, 0, 1, 0); }},
        {"GetDrawScreenGraph2D", [g] { return GetDrawScreenGraph2D(0, 0, 32, 32, g); }},
        {"FillGraphSurface2Ds", [g] { return FillGraphSurface2Ds(g, 1, 2, 3, 255); }},
        {"PresentFrame", [] { return PresentFrame(); }},
        {"PresentByCopy", [] { return PresentByCopy(); }},
    };
    const int32_t device = Direct3DState.CurrentDevice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens a scene and queues six vertices, then drops the journal, so only what
        // the operation itself sends is checked.
        ASSERT_EQ(G_D3D_BeginScene(device), 0);
        QueueVertices(6);
        TakeJournal();
        EXPECT_EQ(c.run(), 0);
        const std::vector<std::string> sent = TakeJournal();
        ASSERT_GE(sent.size(), 2u);
        // The waiting batch must reach the device first, as a triangle list (type 4) of the six
        // vertices, with the scene ended right after it.
        EXPECT_EQ(sent[0], "DrawPrimitive 4 0x44 6");
        EXPECT_EQ(sent[1], "EndScene");
        // Nothing stays queued and no scene stays open for the next round.
        EXPECT_EQ(Entry().PendingCount, 0);
        EXPECT_EQ(Entry().InScene, 0);
    }
    // Across all cases the device saw no draw outside a scene.
    EXPECT_EQ(dt::GetCounters().drawsOutsideScene, 0);
    ReleaseGraph(handle, 0);
}

}  // namespace
}  // namespace kztest
