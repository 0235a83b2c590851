// The same draws through the Direct3D back end and through the 2D path of
// DirectDraw output on a 565 display: graphs at a point, clipped, stretched,
// mirrored and in part, lines and rectangles give the same pixels; the blend
// modes and the brightness may differ by one step of the display's channels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "draw_front_test_env.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"

using namespace drawtest;

namespace {

constexpr int32_t ScreenW = 640;
constexpr uint32_t Background = 0x304860;

// A graph made from a picture as the loaders make it (a texture graph
// whenever Direct3D is up), black on every seventh diagonal.
HandleValue MakeDrawnGraph(int32_t width, int32_t height, uint32_t seed) {
    return MakePictureGraph(width, height, KeyedPattern(width, height, seed, 7));
}

// One scene: drawn onto the cleared back screen; the back screen read back.
struct Scene {
    const char* name;
    int32_t steps;  // how far a channel may differ, in steps of the display
    std::function<void(HandleValue graph, bool direct3D)> draw;
};

uint32_t White() {
    return ScreenColorFromRGB(255, 255, 255);
}

// The graph at (10, 12) in a blend mode, which is then set back.
void PutBlended(HandleValue g, int32_t mode, int32_t param, int32_t trans) {
    SetBlendMode(mode, param);
    PutGraphImpl(10, 12, g, trans);
    SetBlendMode(0, 0);
}

const Scene kScenes[] = {
    {"PutGraphInside", 0, [](HandleValue g, bool) { PutGraphImpl(10, 12, g, 1); }},
    {"PutGraphOpaque", 0, [](HandleValue g, bool) { PutGraphImpl(100, 40, g, 0); }},
    {"PutGraphOverTopLeft", 0, [](HandleValue g, bool) { PutGraphImpl(-7, -5, g, 1); }},
    {"PutGraphOverBottomRight", 0, [](HandleValue g, bool) { PutGraphImpl(630, 470, g, 1); }},
    {"Stretched2x", 0, [](HandleValue g, bool) { PutStretchedGraph(20, 20, 68, 52, g, 1); }},
    {"StretchedOverLeft", 0, [](HandleValue g, bool) { PutStretchedGraph(-10, 20, 38, 52, g, 1); }},
    {"Mirrored", 0, [](HandleValue g, bool) { PutMirroredGraph(30, 40, g, 1); }},
    {"Part", 0, [](HandleValue g, bool) { PutGraphPart(50, 60, 4, 2, 12, 10, g, 1, 0); }},
    {"PartMirrored", 0, [](HandleValue g, bool) { PutGraphPart(50, 60, 4, 2, 12, 10, g, 1, 1); }},
    {"Lines", 0,
     [](HandleValue, bool) {
         PutLineImpl(5, 5, 100, 5, White(), 1);
         PutLineImpl(100, 10, 5, 10, ScreenColorFromRGB(200, 40, 40), 1);
         PutLineImpl(7, 20, 7, 90, ScreenColorFromRGB(40, 200, 40), 1);
         PutLineImpl(12, 90, 12, 20, ScreenColorFromRGB(40, 40, 200), 1);
     }},
    {"Rectangles", 0,
     [](HandleValue, bool direct3D) {
         const auto fill = direct3D ? Direct3DDraws.FillRectangle : FillRectangle2D;
         fill(10, 10, 50, 40, ScreenColorFromRGB(248, 128, 0));
         fill(90, 70, 60, 45, ScreenColorFromRGB(0, 200, 80));  // corners in either order
         fill(630, 470, 700, 500, White());                     // cut by the draw area
     }},
    {"AlphaBlend", 1, [](HandleValue g, bool) { PutBlended(g, 1, 128, 1); }},
    {"AddBlend", 1, [](HandleValue g, bool) { PutBlended(g, 2, 200, 1); }},
    // Subtraction is drawn on Direct3D as an addition between two
    // inversions, each rounded to the display: up to two steps from the 2D
    // engine's packed subtraction.
    {"SubtractBlend", 2, [](HandleValue g, bool) { PutBlended(g, 3, 255, 1); }},
    {"MultiplyBlendOpaque", 1, [](HandleValue g, bool) { PutBlended(g, 4, 255, 0); }},
    {"Brightness", 1,
     [](HandleValue g, bool) {
         SetBrightnessRGBImpl(192, 160, 128);
         PutGraphImpl(10, 12, g, 1);
         SetBrightnessRGBImpl(255, 255, 255);
     }},
    {"SubtractedLine", 1,
     [](HandleValue, bool) {
         SetBlendMode(3, 255);
         PutLineImpl(5, 30, 120, 30, ScreenColorFromRGB(64, 128, 32), 1);
         SetBlendMode(0, 0);
     }},
};

// Every scene's picture on one path: a profile name brings Direct3D up.
std::vector<std::vector<uint32_t>> DrawScenes(const char* profile, bool* textured) {
    std::vector<std::vector<uint32_t>> out;
    EXPECT_TRUE(StartDrawLibrary(Output::DirectDraw565, profile));
    SelectDrawTargetImpl(BackScreen);
    const HandleValue g = MakeDrawnGraph(24, 16, 70);
    EXPECT_NE(g, -1);
    *textured = GetGraphData(g) != nullptr && GetGraphData(g)->Flags.TextureFlag != 0;
    for (const Scene& s : kScenes) {
        FillPixels(BackScreen, Background);
        s.draw(g, profile != nullptr);
        out.push_back(ReadPixels(BackScreen));
    }
    EndDrawLibrary();
    return out;
}

// How far two 565 pictures are apart, in steps of the display's channels.
struct Apart {
    int32_t pixels = 0;  // pixels that differ at all
    int32_t steps = 0;   // the largest difference of one channel
    std::string first;   // where the first difference is
};

Apart Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Apart r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        const int32_t shifts[3][2] = {{16, 3}, {8, 2}, {0, 3}};  // channel, bits dropped by 565
        for (const auto& s : shifts) {
            const int32_t ca = static_cast<int32_t>((a[i] >> s[0]) & 255) >> s[1];
            const int32_t cb = static_cast<int32_t>((b[i] >> s[0]) & 255) >> s[1];
            const int32_t d = std::abs(ca - cb);
            if (d > r.steps) r.steps = d;
        }
        if (r.pixels++ == 0) {
            char text[96];
            snprintf(text, sizeof text, "(%zu, %zu): %06X vs %06X", i % ScreenW, i / ScreenW, a[i], b[i]);
            r.first = text;
        }
    }
    return r;
}

TEST(Direct3DCrossPathTest, TheDirect3DPathDrawsWhatThe2DPathDraws) {
    bool textured2D = true, textured3D = false;
    const auto flat = DrawScenes(nullptr, &textured2D);
    const auto d3d = DrawScenes("hal", &textured3D);
    ASSERT_FALSE(textured2D);
    ASSERT_TRUE(textured3D) << "the graph did not take the Direct3D path";
    ASSERT_EQ(flat.size(), std::size(kScenes));
    ASSERT_EQ(d3d.size(), std::size(kScenes));
    const uint32_t background = Quantize(Background);
    for (size_t i = 0; i < std::size(kScenes); ++i) {
        SCOPED_TRACE(kScenes[i].name);
        ASSERT_EQ(flat[i].size(), static_cast<size_t>(ScreenW * 480));
        // The scene drew something on the 2D path.
        EXPECT_GT(ChangedOutside(flat[i], ScreenW, 0, 0, 0, 0, background), 0);
        const Apart apart = Compare(flat[i], d3d[i]);
        if (kScenes[i].steps > 0) {
            EXPECT_LE(apart.steps, kScenes[i].steps) << apart.pixels << " pixels differ, first " << apart.first;
        } else {
            EXPECT_EQ(apart.pixels, 0) << "first " << apart.first;
        }
    }
}

}  // namespace
