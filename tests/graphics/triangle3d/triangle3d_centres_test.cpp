// The 3D triangle's interpolated values are those at pixel centres (the
// first row's values include half a row step, each span's first pixel half
// a column step), and the colour of a vertex that the near clip makes is the
// outside vertex's colour weighted toward the inside one by the truncated
// 8-bit weight. The triangles are chosen so that every gradient is exact in
// single precision; the expectations are the planes evaluated by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/triangle3d/triangle3d.h"
#include "tests/graphics/triangle2d/test_image.h"
#include "tests/graphics/triangle2d/triangle_test_state.h"

namespace {

ScreenVertex Vertex(float x, float y, float z, uint32_t argb) {
    ScreenVertex s;
    s.x = x;
    s.y = y;
    s.z = z;
    s.rhw = 1.0f;
    std::memcpy(s.diffuse, &argb, 4);  // blue, green, red, alpha
    s.u = 0.5f;
    s.v = 0.5f;
    return s;
}

class Triangle3DCentres : public TriangleStateTest {
  protected:
    void SetUp() override { ResetState(4096, 8192); }
};

// Depth planes z(x, y) = (a x + b y) / 256 over a 64-pixel right triangle: the
// stored depth of pixel (x, y) is 2^16 z at its centre, 256 a (x + 0.5) +
// 256 b (y + 0.5). A draw area that cuts the top raises the first row but
// leaves every value where its row puts it.
TEST_F(Triangle3DCentres, DepthIsThePlaneAtEachPixelCentre) {
    struct Case {
        const char* what;
        int a, b;  // z = (a x + b y) / 256
        int areaLeft, areaTop;
    } cases[] = {
        {"down the rows", 0, 2, 0, 0},
        {"along the columns", 2, 0, 0, 0},
        {"both", 1, 2, 0, 0},
        {"both, area cutting top and left", 1, 2, 5, 10},
    };
    for (const Case& c : cases) {
        SetState(0, 0, 0xFFFFFF, c.areaLeft, c.areaTop, 64, 64);
        const ScreenVertex t[3] = {Vertex(0, 0, 0.0f, ~0u), Vertex(64, 0, c.a * 64 / 256.0f, ~0u),
                                   Vertex(0, 64, c.b * 64 / 256.0f, ~0u)};
        TestImage dst = MakeDest(true, 64, 64), z(64, 64, MemImgDepth16, 2);
        z.Fill(0xFFFF);
        DrawMemImgTriangle3D(&dst.Img, &z.Img, nullptr, t, 0, nullptr, 1, 0, 0, 0);
        int checked = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (dst.Get(x, y) == 0) {
                    EXPECT_EQ(z.Get(x, y), 0xFFFFu) << c.what << " at " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(z.Get(x, y), static_cast<uint32_t>(c.a * (256 * x + 128) + c.b * (256 * y + 128)))
                    << c.what << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1000) << c.what;
        EXPECT_EQ(dst.Get(c.areaLeft, c.areaTop), 0xFFFFFFFFu) << c.what << ": the area's first pixel is drawn";
    }
}

// Vertex colours rising by 2 per pixel: the factor at a pixel centre is odd,
// 2 x + 1 (or 2 y + 1), and the untextured vertex-colour draw stores
// floor(255 k / 256) = k - 1, that is 2 x (or 2 y).
TEST_F(Triangle3DCentres, VertexColourIsThePlaneAtEachPixelCentre) {
    SetState(0, 0, 0xFFFFFF, 0, 3, 64, 64);
    // Blue grows along x, green down y, red stays 100.
    const ScreenVertex t[3] = {Vertex(0, 0, 0.5f, 0xFF640000u), Vertex(64, 0, 0.5f, 0xFF640080u),
                               Vertex(0, 64, 0.5f, 0xFF648000u)};
    TestImage dst = MakeDest(true, 64, 64);
    dst.Fill(0xAB000000u);
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 1, 0);
    int checked = 0;
    for (int y = 3; y < 64; ++y) {
        for (int x = 0; x + y < 63; ++x) {  // clear of the long edge
            const uint32_t want =
                0xAB000000u | 99u << 16 | static_cast<uint32_t>(2 * y) << 8 | static_cast<uint32_t>(2 * x);
            ASSERT_EQ(dst.Get(x, y), want) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1500);
}

// The colour a near-clip crossing gets: k = low 8 bits of trunc(t * 255),
// channel = (c_out * 256 + (c_in - c_out) * k) >> 8, from the outside vertex.
int Crossing(int out, int in, int k) {
    return (out * 256 + (in - out) * k) >> 8;
}

// Inside the triangle with at least a pixel to spare from each edge.
bool WellInside(double px, double py, const double tri[3][2]) {
    double area = 0;
    for (int i = 0; i < 3; ++i) {
        const double* a = tri[i];
        const double* b = tri[(i + 1) % 3];
        area += a[0] * b[1] - b[0] * a[1];
    }
    for (int i = 0; i < 3; ++i) {
        const double* a = tri[i];
        const double* b = tri[(i + 1) % 3];
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        const double side = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / len;
        if ((area > 0 ? side : -side) < 1.0) return false;
    }
    return true;
}

// Outside vertex O = (32 - 32 t / (1 - t), 32) in front of the near plane,
// inside vertices (64, 0) and (64, 64), rhw 1 everywhere, depths chosen so
// that the cut lies at the fraction t from O: both crossings fall on x = 32.
// The first piece of the fan is (C1, I1, I2) with C1 = (32, 32 - 32 t); in it
// the colour is c' + (c_in - c') (x - 32) / 32, exact in single precision, so
// each pixel's factor is trunc(c' + (c_in - c') (x + 0.5 - 32) / 32) and the
// stored channel floor(255 k / 256).
TEST_F(Triangle3DCentres, NearClipCrossingTakesTheOutsideColourWeightedByTruncatedT) {
    struct Case {
        const char* what;
        double t;
        float outX, outZ, inZ;
        int k;  // trunc(t * 255)
    } cases[] = {
        {"t 0.75", 0.75, -64.0f, -0.75f, 0.25f, 191},  // 191.25
        {"t 0.5", 0.5, 0.0f, -0.5f, 0.5f, 127},        // 127.5
    };
    const int out[3] = {255, 0, 40}, in[3] = {0, 255, 200};  // blue, green, red
    const uint32_t outColour = 0xFF000000u | out[2] << 16 | out[1] << 8 | out[0];
    const uint32_t inColour = 0xFF000000u | in[2] << 16 | in[1] << 8 | in[0];
    for (const Case& c : cases) {
        const ScreenVertex tri[3] = {Vertex(c.outX, 32, c.outZ, outColour), Vertex(64, 0, c.inZ, inColour),
                                     Vertex(64, 64, c.inZ, inColour)};
        TestImage dst = MakeDest(true, 72, 72);
        DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, tri, 0, nullptr, 0, 0, 0, 1);
        EXPECT_EQ(dst.Get(20, 32), 0u) << c.what << ": the part in front of the near plane is cut";
        const double piece[3][2] = {{32, 32 - 32 * c.t}, {64, 0}, {64, 64}};
        int checked = 0;
        for (int y = 0; y < 72; ++y) {
            for (int x = 32; x < 64; ++x) {
                if (!WellInside(x + 0.5, y + 0.5, piece)) continue;
                uint32_t want = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const int cross = Crossing(out[ch], in[ch], c.k), d = in[ch] - cross;
                    const int value = 16384 * (cross - d) + 512 * d * x + 256 * d;
                    const int factor = value / 16384;
                    want |= static_cast<uint32_t>(255 * factor / 256) << (8 * ch);
                }
                ASSERT_EQ(dst.Get(x, y) & 0xFFFFFF, want) << c.what << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 200) << c.what;
    }
}

}  // namespace
