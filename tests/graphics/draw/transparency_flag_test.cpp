// The transparency flag of the graph draws reads the same on both paths:
// 0 draws the transparent colour, any other value (1, or 2 as the 2D blit
// takes it) leaves it out.
#include <gtest/gtest.h>

#include <vector>

#include "draw_front_test_env.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"

using namespace drawtest;

namespace {

// The back screen is 640 pixels wide, so read-back rows are indexed by ScreenW.
constexpr int32_t ScreenW = 640;
constexpr int32_t GraphW = 16, GraphH = 12;
constexpr uint32_t Background = 0x406080;

// Black, the transparent colour, on every fourth diagonal.
std::vector<uint32_t> Picture() {
    return KeyedPattern(GraphW, GraphH, 31, 4);
}

// Black pixels inside (x, y, w, h) of the back screen.
int32_t BlackIn(const std::vector<uint32_t>& screen, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Counts pixels that read back as exactly 0, which is how the transparent black shows when
    // drawn.
    int32_t n = 0;
    for (uint32_t c : Region(screen, ScreenW, x, y, w, h)) n += c == 0 ? 1 : 0;
    return n;
}

// One draw call: it takes the graph and the transparency flag and returns 0 on success, as the
// checks expect.
struct Draw {
    const char* name;
    int (*draw)(HandleValue graph, int32_t trans);
};

// Every draw covers x 20 to 52 and y 10 to 34, which falls inside the 33 x 25 window that BlackIn
// scans.
const Draw kDraws[] = {
    {"at a point", [](HandleValue g, int32_t t) { return PutGraphImpl(20, 10, g, t); }},
    {"stretched", [](HandleValue g, int32_t t) { return PutStretchedGraph(20, 10, 52, 34, g, t); }},
    {"on corners", [](HandleValue g, int32_t t) { return PutGraphByCorners(24, 10, 52, 14, 48, 34, 20, 30, g, t); }},
    {"triangle list",
     [](HandleValue g, int32_t t) {
         const PrimitiveVertex v[3] = {{20, 10, 0, 0, 255, 255, 255, 255},
                                       {52, 10, 1, 0, 255, 255, 255, 255},
                                       {20, 34, 0, 1, 255, 255, 255, 255}};
         return DrawVertexPrimitive(v, 3, PrimitiveTriangleList, g, t);
     }},
};

// A null profile keeps the graph on the 2D path, and "hal" makes it a texture graph. The assertion
// checks which path was taken before anything is compared.
void CheckPath(const char* profile) {
    ASSERT_TRUE(StartDrawLibrary(Output::DirectDraw565, profile));
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    const std::vector<uint32_t> picture = Picture();
    const HandleValue g = MakePictureGraph(GraphW, GraphH, picture);
    ASSERT_NE(g, -1);
    ASSERT_EQ(GetGraphData(g)->Flags.TextureFlag == 1, profile != nullptr) << "the graph took the other path";
    const uint32_t background = Quantize(Background);

    // At a point, pixel for pixel.
    for (int32_t trans : {0, 1, 2}) {
        SCOPED_TRACE(trans);
        FillPixels(BackScreen, Background);
        ASSERT_EQ(PutGraphImpl(20, 10, g, trans), 0);
        const std::vector<uint32_t> got = Region(ReadPixels(BackScreen), ScreenW, 20, 10, GraphW, GraphH);
        ASSERT_EQ(got.size(), picture.size());
        for (size_t i = 0; i < picture.size(); ++i) {
            // Non-black pixels arrive quantized. Black shows the background when the flag is
            // nonzero and stays 0 when the flag is 0.
            const uint32_t want = picture[i] != 0 ? Quantize(picture[i]) : trans != 0 ? background : 0;
            ASSERT_EQ(got[i], want) << "pixel " << i % GraphW << ", " << i / GraphW;
        }
    }
    // Every draw: black shows only when the flag is 0.
    for (const Draw& d : kDraws) {
        // Flag 2 stands in the loop for nonzero values other than 1, which must still count as
        // transparent.
        for (int32_t trans : {0, 2}) {
            SCOPED_TRACE(testing::Message() << d.name << ", flag " << trans);
            FillPixels(BackScreen, Background);
            ASSERT_EQ(d.draw(g, trans), 0);
            const int32_t black = BlackIn(ReadPixels(BackScreen), 20, 10, 33, 25);
            if (trans == 0) {
                EXPECT_GT(black, 0);
            } else {
                EXPECT_EQ(black, 0);
            }
        }
    }
    // Released before the library ends so the next path starts with no graphs left over.
    ReleaseGraph(g, 0);
    EndDrawLibrary();
}

TEST(TransparencyFlagTest, AnyFlagButZeroLeavesTheTransparentColourOutOnThe2DPath) {
    CheckPath(nullptr);
}

TEST(TransparencyFlagTest, AnyFlagButZeroLeavesTheTransparentColourOutThroughDirect3D) {
    CheckPath("hal");
}

}  // namespace
