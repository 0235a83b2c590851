// A graph made from a decoded picture, drawn with transparency: the pixels of
// the transparent colour (black) leave the screen as it was, whatever the
// picture's pixel layout and whichever output draws it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw_front_test_env.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/pixel_format.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"

using namespace drawtest;

namespace {

constexpr int32_t ScreenW = 640, Size = 16;
constexpr uint32_t Background = 0x304860;
constexpr int32_t DrawX = 40, DrawY = 30;

// The picture's pixels as 0x00RRGGBB: black on every fifth diagonal and in
// the top-left corner.
std::vector<uint32_t> Picture() {
    return KeyedPattern(Size, Size, 7, 5);
}

enum class Layout { Xrgb32, Rgb24 };

const char* LayoutName(Layout l) {
    return l == Layout::Xrgb32 ? "Xrgb32" : "Rgb24";
}

// The picture as a decoded image in one layout; `bytes` holds its pixels.
GraphImage ImageOf(Layout layout, const std::vector<uint32_t>& rgb, std::vector<uint8_t>* bytes) {
    GraphImage image{};
    const int32_t pixelBytes = layout == Layout::Rgb24 ? 3 : 4;
    image.Width = image.Height = Size;
    image.Pitch = (Size * pixelBytes + 3) & ~3;
    bytes->assign(static_cast<size_t>(image.Pitch) * Size, 0);
    if (layout == Layout::Rgb24) {
        BuildPixelFormatFromMasks(&image.Format, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0);
    } else {
        BuildPixelFormatFromMasks(&image.Format, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0);
    }
    for (int32_t y = 0; y < Size; ++y) {
        for (int32_t x = 0; x < Size; ++x) {
            const uint32_t v = rgb[static_cast<size_t>(y * Size + x)];
            uint8_t* p = bytes->data() + y * image.Pitch + x * pixelBytes;
            for (int32_t b = 0; b < pixelBytes; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    image.Pixels = bytes->data();
    return image;
}

// Makes the graph from the picture in `layout` (a texture graph exactly in
// Direct3D output), draws it with transparency on the filled back screen and
// checks every pixel; then drawn opaque, its key pixels are black.
void DrawAndCheckKeyed(Output output, Layout layout) {
    EXPECT_EQ(IsSoftwareRenderingOn() != 0, output == Output::Software);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    const std::vector<uint32_t> rgb = Picture();
    std::vector<uint8_t> bytes;
    GraphImage image = ImageOf(layout, rgb, &bytes);
    const HandleValue graph = CreateGraphFromSingleImage(&image, 1, 0, 0);
    ASSERT_NE(graph, -1);
    ASSERT_NE(GetGraphData(graph), nullptr);
    EXPECT_EQ(GetGraphData(graph)->Flags.TextureFlag != 0, output == Output::Direct3D565);

    FillPixels(BackScreen, Background);
    ASSERT_EQ(PutGraphImpl(DrawX, DrawY, graph, 1), 0);
    const std::vector<uint32_t> screen = ReadPixels(BackScreen);
    ASSERT_EQ(screen.size(), static_cast<size_t>(ScreenW) * 480);
    const uint32_t bg = Quantize(Background);
    int32_t keyed = 0, wrong = 0;
    for (int32_t y = 0; y < Size; ++y) {
        for (int32_t x = 0; x < Size; ++x) {
            const uint32_t src = rgb[static_cast<size_t>(y * Size + x)];
            keyed += src == 0;
            const uint32_t want = src == 0 ? bg : Quantize(QuantizeFor(graph, src));
            const uint32_t got = screen[static_cast<size_t>((DrawY + y) * ScreenW + DrawX + x)];
            if (got != want && wrong++ == 0)
                ADD_FAILURE() << "first at " << x << "," << y << ": " << got << " not " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(keyed, 0);
    EXPECT_EQ(ChangedOutside(screen, ScreenW, DrawX, DrawY, Size, Size, bg), 0);

    ASSERT_EQ(PutGraphImpl(DrawX, DrawY, graph, 0), 0);
    EXPECT_EQ(ReadPixel(BackScreen, DrawX, DrawY), 0u);
}

struct Case {
    Output output;
    Layout layout;
    int32_t screenDepth;
};

class KeyedImageGraphTest : public ::testing::TestWithParam<Case> {
  protected:
    void TearDown() override { EndDrawLibrary(); }
};

TEST_P(KeyedImageGraphTest, KeyPixelsStayTransparent) {
    ASSERT_TRUE(StartDrawLibrary(GetParam().output, nullptr, GetParam().screenDepth));
    DrawAndCheckKeyed(GetParam().output, GetParam().layout);
}

std::vector<Case> Cases() {
    std::vector<Case> out;
    for (Output o : {Output::Software, Output::DirectDraw565, Output::Direct3D565})
        for (Layout l : {Layout::Xrgb32, Layout::Rgb24})
            for (int32_t depth : {16, 32}) out.push_back({o, l, depth});
    return out;
}

INSTANTIATE_TEST_SUITE_P(OutputsAndLayouts, KeyedImageGraphTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(OutputName(info.param.output)) + LayoutName(info.param.layout) +
                                    "OnScreen" + std::to_string(info.param.screenDepth);
                         });

}  // namespace

namespace {

// Two starts of the library in one process, the first drawing in one output
// and the second in another: the second start draws as a first one would.
struct Restart {
    Output first, second;
    int32_t screenDepth;
};

class RestartedLibraryTest : public ::testing::TestWithParam<Restart> {
  protected:
    void TearDown() override { EndDrawLibrary(); }
};

TEST_P(RestartedLibraryTest, KeyPixelsStayTransparentAfterTheRestart) {
    ASSERT_TRUE(StartDrawLibrary(GetParam().first, nullptr, GetParam().screenDepth));
    DrawAndCheckKeyed(GetParam().first, Layout::Xrgb32);
    ASSERT_TRUE(RestartDrawLibrary(GetParam().second, nullptr, GetParam().screenDepth));
    DrawAndCheckKeyed(GetParam().second, Layout::Xrgb32);
}

INSTANTIATE_TEST_SUITE_P(OutputPairs, RestartedLibraryTest,
                         ::testing::Values(Restart{Output::Software, Output::Direct3D565, 16},
                                           Restart{Output::Software, Output::Direct3D565, 32},
                                           Restart{Output::Software, Output::DirectDraw565, 16},
                                           Restart{Output::Direct3D565, Output::Software, 16},
                                           Restart{Output::Direct3D565, Output::Direct3D565, 16}),
                         [](const ::testing::TestParamInfo<Restart>& info) {
                             return std::string(OutputName(info.param.first)) + "Then" + OutputName(info.param.second) +
                                    "OnScreen" + std::to_string(info.param.screenDepth);
                         });

}  // namespace
