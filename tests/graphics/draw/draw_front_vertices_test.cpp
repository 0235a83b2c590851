// Vertex work of the draw front ends: primitive expansion, colour modulation
// and the quad of a thick line.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/blend/blend_tables.h"
#include "graphics/draw/draw_front_vertices.h"

namespace {

// One row of the expansion table, printed by its name.
struct ExpandCase {
    const char* name;
    int32_t kind;
    // Vertex count passed to the expansion; negative and too-short counts must be refused.
    int32_t count;
    std::vector<int32_t> indices;  // empty: refused
};

// Lets gtest print a failing case by its name rather than its bytes.
void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, GivesTheTriangleList) {
    const ExpandCase& c = GetParam();
    // Filled with -7 so a refused expansion can be shown to have written nothing.
    std::vector<int32_t> out(64, -7);
    const int32_t n = ExpandPrimitiveIndices(c.kind, c.count, out.data());
    if (c.indices.empty()) {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(out[0], -7);  // nothing written
        EXPECT_EQ(CountPrimitiveTriangles(c.kind, c.count), -1);
        return;
    }
    // Each triangle contributes three indices; Strip5 gives 3 triangles and 9 indices.
    ASSERT_EQ(n * 3, static_cast<int32_t>(c.indices.size()));
    // The counting entry must agree with the expansion for every accepted case.
    EXPECT_EQ(CountPrimitiveTriangles(c.kind, c.count), n);
    out.resize(c.indices.size());
    EXPECT_EQ(out, c.indices);
}

// Kind 4 is a list (count a multiple of 3), 5 a strip and 6 a fan (count-2 triangles, each fan
// triangle holding vertex 0); kinds 3 and 7 are refused.
INSTANTIATE_TEST_SUITE_P(Kinds, ExpandTest,
                         ::testing::Values(ExpandCase{"List6", 4, 6, {0, 1, 2, 3, 4, 5}}, ExpandCase{"List4", 4, 4, {}},
                                           ExpandCase{"ListNegative", 4, -3, {}}, ExpandCase{"Strip3", 5, 3, {0, 1, 2}},
                                           ExpandCase{"Strip5", 5, 5, {0, 1, 2, 3, 2, 1, 4, 2, 3}},
                                           ExpandCase{"Strip6", 5, 6, {0, 1, 2, 3, 2, 1, 4, 2, 3, 5, 4, 3}},
                                           ExpandCase{"Strip2", 5, 2, {}},
                                           ExpandCase{"Fan5", 6, 5, {0, 1, 2, 3, 0, 2, 4, 0, 3}},
                                           ExpandCase{"Fan2", 6, 2, {}}, ExpandCase{"Kind7", 7, 6, {}},
                                           ExpandCase{"Kind3", 3, 6, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

class VertexColourTest : public ::testing::Test {
  protected:
    // Built once for the suite, before any case scales colours through them.
    static void SetUpTestSuite() { BuildBlendTables(); }
};

TEST_F(VertexColourTest, BrightnessAndBlendParameterScaleTheBytes) {
    const PrimitiveVertex in[2] = {{1.5f, 2.5f, 0.25f, 0.75f, 200, 100, 50, 255},
                                   {-3.0f, 4.0f, 1.0f, 0.0f, 255, 255, 255, 128}};
    struct Case {
        uint32_t bright;
        int32_t mode, param;
        // Expected diffuse bytes: the first input colour byte lands in byte 0 and is scaled by the
        // blue brightness byte.
        uint8_t expect[2][4];  // b, g, r, a
    } cases[] = {
        // White brightness, BlendNone: alpha through row 255 whatever the parameter.
        {0xFFFFFF, 0, 10, {{200, 100, 50, 255}, {255, 255, 255, 128}}},
        // 0x808080 halves each colour channel (floor(128 x c / 255)).
        {0x808080, 0, 0, {{100, 50, 25, 255}, {128, 128, 128, 128}}},
        // Each channel takes its own brightness byte: red 0x40, green 0x80, blue 0xFF.
        {0x4080FF, 0, 0, {{200, 50, 12, 255}, {255, 128, 64, 128}}},
        // A blend mode takes the alpha row of the blend parameter.
        {0xFFFFFF, 1, 128, {{200, 100, 50, 128}, {255, 255, 255, 64}}},
    };
    for (const Case& c : cases) {
        ScreenVertex out[2] = {};
        BuildScreenVertices(in, 2, out, c.bright, c.mode, c.param, 0, 0);
        for (int v = 0; v < 2; ++v) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(out[v].diffuse[k], c.expect[v][k])
                    << std::hex << c.bright << " vertex " << v << " byte " << k;
            }
        }
    }
}

TEST_F(VertexColourTest, PositionsGetTheOffsetAndTheFixedDepth) {
    const PrimitiveVertex in[1] = {{1.5f, 2.5f, 0.25f, 0.75f, 0, 0, 0, 0}};
    ScreenVertex out[1] = {};
    // The offset (100, -20) is added to x and y: 1.5 becomes 101.5 and 2.5 becomes -17.5.
    BuildScreenVertices(in, 1, out, 0xFFFFFF, 0, 0, 100, -20);
    EXPECT_FLOAT_EQ(out[0].x, 101.5f);
    EXPECT_FLOAT_EQ(out[0].y, -17.5f);
    EXPECT_FLOAT_EQ(out[0].z, 0.0f);
    EXPECT_FLOAT_EQ(out[0].rhw, 1.0f);
    EXPECT_FLOAT_EQ(out[0].u, 0.25f);
    EXPECT_FLOAT_EQ(out[0].v, 0.75f);
}

struct QuadCase {
    int32_t x1, y1, x2, y2, thickness;
    float expect[4][2];
};

TEST(LineQuadTest, CornersLieHalfTheThicknessAcrossTheLine) {
    // Corner order: start and end on one side of the line, then start and end on the other.
    const QuadCase cases[] = {
        {0, 0, 10, 0, 3, {{0, -1.5f}, {10, -1.5f}, {0, 1.5f}, {10, 1.5f}}},
        {5, 0, 5, 8, 2, {{6, 0}, {6, 8}, {4, 0}, {4, 8}}},
        // Thickness below 1 counts as 1.
        {0, 0, 0, -4, 0, {{-0.5f, 0}, {-0.5f, -4}, {0.5f, 0}, {0.5f, -4}}},
        {0, 0, 3, 4, 10, {{4, -3}, {7, 1}, {-4, 3}, {-1, 7}}},
    };
    for (const QuadCase& c : cases) {
        PrimitiveVertex q[4] = {};
        ASSERT_EQ(BuildLineQuad(c.x1, c.y1, c.x2, c.y2, 10, 20, 30, c.thickness, q), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q[i].x, c.expect[i][0], 1e-5) << c.x2 << "," << c.y2 << " corner " << i;
            EXPECT_NEAR(q[i].y, c.expect[i][1], 1e-5) << c.x2 << "," << c.y2 << " corner " << i;
            // Every corner takes the given colour with alpha 255.
            EXPECT_EQ(q[i].r, 10);
            EXPECT_EQ(q[i].g, 20);
            EXPECT_EQ(q[i].b, 30);
            EXPECT_EQ(q[i].a, 255);
        }
    }
}

TEST(LineQuadTest, ZeroLengthLineHasNoQuad) {
    PrimitiveVertex q[4] = {};
    // With no direction there is no perpendicular, so -1 is returned.
    EXPECT_EQ(BuildLineQuad(7, 7, 7, 7, 0, 0, 0, 5, q), -1);
}

}  // namespace
