// A cell of a larger graphic used as draw target: every kind of draw into it
// lands inside the cell. The same draw into a graphic of the cell's size
// gives the reference; the cell must hold exactly that picture and nothing
// beside the cell may change, on the 2D path and through Direct3D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_front_test_env.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"

using namespace drawtest;

namespace {

constexpr int32_t ParentW = 64, ParentH = 32;
constexpr int32_t CellX = 16, CellY = 8, CellW = 32, CellH = 16;
constexpr uint32_t Background = 0x203040;

struct Sources {
    HandleValue graph = -1;  // 12 x 8, no transparent pixel
    HandleValue blend = -1;  // a blend graph over it
    bool direct3D = false;
};

PrimitiveVertex Vertex(float x, float y, float u, float v, uint8_t r, uint8_t g, uint8_t b) {
    return PrimitiveVertex{x, y, u, v, b, g, r, 255};
}

uint32_t Colour(int r, int g, int b) {
    return ScreenColorFromRGB(r, g, b);
}

// One draw, in draw-target coordinates of the cell; several cross its edges,
// where only the draw area (and on Direct3D the viewport) keeps them in.
struct Draw {
    const char* name;
    void (*draw)(const Sources& s);
};

const Draw kDraws[] = {
    {"graph at a point", [](const Sources& s) { PutGraphImpl(3, 2, s.graph, 1); }},
    {"graph over the top-left edges", [](const Sources& s) { PutGraphImpl(-5, -4, s.graph, 1); }},
    {"graph over the bottom-right edges", [](const Sources& s) { PutGraphImpl(24, 10, s.graph, 1); }},
    {"stretched", [](const Sources& s) { PutStretchedGraph(2, 1, 30, 15, s.graph, 1); }},
    {"stretched over the edges", [](const Sources& s) { PutStretchedGraph(-8, -3, 40, 20, s.graph, 1); }},
    {"corners of a parallelogram",
     [](const Sources& s) { PutGraphByCorners(6, 1, 26, 3, 24, 15, 4, 13, s.graph, 1); }},
    {"corners of a bent quad", [](const Sources& s) { PutGraphByCorners(2, 1, 28, 2, 30, 15, 1, 12, s.graph, 1); }},
    {"corners through a blend graph",
     [](const Sources& s) {
         SelectBlendGraph(s.blend, 0, 0);
         PutGraphByCorners(6, 1, 26, 3, 24, 15, 4, 13, s.graph, 1);
         SelectBlendGraph(-1, 0, 0);
     }},
    {"triangle list",
     [](const Sources&) {
         const PrimitiveVertex v[3] = {Vertex(-6, -4, 0, 0, 250, 60, 20), Vertex(40, 6, 0, 0, 250, 60, 20),
                                       Vertex(10, 30, 0, 0, 250, 60, 20)};
         DrawVertexPrimitive(v, 3, PrimitiveTriangleList, PrimitiveNoGraph, 0);
     }},
    {"textured triangle list",
     [](const Sources& s) {
         const PrimitiveVertex v[3] = {Vertex(1, 1, 0, 0, 255, 255, 255), Vertex(29, 3, 0.5f, 0, 255, 255, 255),
                                       Vertex(4, 14, 0, 0.5f, 255, 255, 255)};
         DrawVertexPrimitive(v, 3, PrimitiveTriangleList, s.graph, 0);
     }},
    {"line across the cell", [](const Sources&) { PutLineImpl(-4, 3, 40, 12, Colour(255, 255, 255), 1); }},
    {"thick line", [](const Sources&) { PutLineImpl(2, 2, 28, 13, Colour(40, 220, 90), 3); }},
    {"rectangle over the edges",
     [](const Sources& s) {
         const auto fill = s.direct3D ? Direct3DDraws.FillRectangle : FillRectangle2D;
         fill(-3, 4, 20, 30, Colour(248, 128, 0));
     }},
    {"text", [](const Sources&) { PutStringImpl(2, 1, "Ab", Colour(255, 255, 255), 0); }},
};

void CheckPath(const char* profile, int32_t textureTarget) {
    ASSERT_TRUE(StartDrawLibrary(Output::DirectDraw565, profile));
    Sources s;
    s.graph = MakePictureGraph(12, 8, Pattern(12, 8, 5));
    s.blend = MakePictureGraph(12, 8, Pattern(12, 8, 9));
    ASSERT_NE(s.graph, -1);
    ASSERT_NE(s.blend, -1);
    s.direct3D = GetGraphData(s.graph)->Flags.TextureFlag == 1;
    ASSERT_EQ(s.direct3D, profile != nullptr) << "the graph took the other path";
    SetDrawValidForNewGraphs(1);
    // Targets Direct3D can render into: a texture made to be drawn into, or
    // a surface in video memory.
    const HandleValue parent = CreateBlankGraph(ParentW, ParentH, textureTarget, 0, 0);
    const HandleValue alone = CreateBlankGraph(CellW, CellH, textureTarget, 0, 0);
    SetDrawValidForNewGraphs(0);
    ASSERT_NE(parent, -1);
    ASSERT_NE(alone, -1);
    const HandleValue cell = DeriveGraph(CellX, CellY, CellW, CellH, parent);
    ASSERT_NE(cell, -1);
    const uint32_t background = QuantizeFor(parent, Background);

    for (const Draw& d : kDraws) {
        SCOPED_TRACE(d.name);
        FillPixels(parent, Background);
        FillPixels(alone, Background);
        ASSERT_EQ(SelectDrawTargetImpl(alone), 0);
        d.draw(s);
        ASSERT_EQ(SelectDrawTargetImpl(cell), 0);
        d.draw(s);
        SelectDrawTargetImpl(BackScreen);
        const std::vector<uint32_t> want = ReadPixels(alone);
        const std::vector<uint32_t> got = ReadPixels(parent);
        ASSERT_EQ(want.size(), static_cast<size_t>(CellW * CellH));
        ASSERT_EQ(got.size(), static_cast<size_t>(ParentW * ParentH));
        EXPECT_GT(ChangedOutside(want, CellW, 0, 0, 0, 0, background), 0) << "the draw left no mark";
        EXPECT_EQ(Region(got, ParentW, CellX, CellY, CellW, CellH), want);
        EXPECT_EQ(ChangedOutside(got, ParentW, CellX, CellY, CellW, CellH, background), 0);
    }
    ReleaseGraph(cell, 0);
    ReleaseGraph(alone, 0);
    ReleaseGraph(parent, 0);
    EndDrawLibrary();
}

TEST(CellTargetTest, DrawsLandInTheCellOnThe2DPath) {
    CheckPath(nullptr, 0);
}

TEST(CellTargetTest, DrawsLandInTheCellOfATextureThroughDirect3D) {
    CheckPath("hal", 1);
}

// A 2D graphic in video memory is a render target too: its cell lies at its
// piece's place in the shared surface.
TEST(CellTargetTest, DrawsLandInTheCellOfASurfaceThroughDirect3D) {
    CheckPath("hal", 0);
}

}  // namespace
