// The pixel pipeline after coverage: flat and Gouraud colour, the texture
// stage cascade, the alpha test, the 16-bit depth test and blend factors.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using Pipeline = Direct3DTest;

// Fills the whole surface with one raw value through a colour-fill Blt. On failure the ASSERT
// returns from this helper only, not from the calling test.
void Put(IDirectDrawSurface7* s, uint32_t raw) {
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = raw;
    ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
}

// A 4 by 2 target: row 0 is drawn Gouraud shaded and row 1 flat. Stage 0 selects diffuse, so each
// pixel is the shaded vertex colour.
TEST_F(Pipeline, GouraudInterpolatesEveryChannelAndFlatTakesTheFirstVertex) {
    IDirectDrawSurface7* target = Surface(4, 2, FmtArgb(), DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE);
    IDirect3DDevice7* device = Device(target);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
             D3DTA_CURRENT);
    // Row 0: Gouraud from 0x00 (left) to 0xFF (right) in alpha and red, the
    // reverse in blue, green constant.
    const uint32_t left = 0x008040FF, right = 0xFFFF4000;
    // Two triangles span x -0.5 to 3.5, so each pixel centre falls on a whole-number x in vertex
    // coordinates.
    std::vector<ColorVertex> row0 = {{-0.5f, -0.5f, 0, 1, left}, {3.5f, -0.5f, 0, 1, right},
                                     {-0.5f, 0.5f, 0, 1, left},  {3.5f, 0.5f, 0, 1, right},
                                     {-0.5f, 0.5f, 0, 1, left},  {3.5f, -0.5f, 0, 1, right}};
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, row0), D3D_OK);
    // Row 1: flat; each triangle takes its first vertex's colour.
    std::vector<ColorVertex> row1 = {{-0.5f, 0.5f, 0, 1, 0x11223344}, {3.5f, 0.5f, 0, 1, right},
                                     {-0.5f, 1.5f, 0, 1, left},       {3.5f, 1.5f, 0, 1, 0x55667788},
                                     {-0.5f, 1.5f, 0, 1, left},       {3.5f, 0.5f, 0, 1, right}};
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, row1), D3D_OK);
    std::vector<uint32_t> px = Pixels(target);
    for (int x = 0; x < 4; ++x) {
        // The plane's value at the pixel centre, rounded.
        double t = (x + 0.5) / 4;
        // Example for x = 0, t = 0.125: alpha 31.875 rounds to 32, red 128 + 127 * 0.125 = 143.875
        // rounds to 144, and blue 223.125 rounds to 223.
        auto lerp = [t](double a, double b) { return static_cast<uint32_t>(std::floor(a + (b - a) * t + 0.5)); };
        // Green stays 0x40 at both ends, so it needs no interpolation.
        uint32_t want = lerp(0, 255) << 24 | lerp(0x80, 0xFF) << 16 | 0x40u << 8 | lerp(0xFF, 0);
        EXPECT_EQ(px[x], want) << x;
    }
    // The diagonal of row 1 runs from (3.5, 0.5) to (-0.5, 1.5): centres
    // (0, 1) and (1, 1) lie above it, in the first triangle.
    EXPECT_EQ(px[4 + 0], 0x11223344u);
    EXPECT_EQ(px[4 + 1], 0x11223344u);
    // At y = 1 the diagonal crosses x = 1.5, so centres 2 and 3 lie in the second triangle. Its
    // first vertex carries 0x55667788.
    EXPECT_EQ(px[4 + 2], 0x55667788u);
    EXPECT_EQ(px[4 + 3], 0x55667788u);
}

// A colour op and its two arguments, then an alpha op and its two, in the order SetStage takes
// them.
struct Stage {
    DWORD cop, ca1, ca2, aop, aa1, aa2;
};

TEST_F(Pipeline, StageCascadeCombinesColourAndAlphaSeparately) {
    // Diffuse, texel, texture factor and specular of every case; results
    // worked by hand: MODULATEnX = round(a * b * n / 255), ADD and SUBTRACT
    // saturate, a stage without a texture reads CURRENT as its texel.
    const uint32_t D = 0x80402010, T = 0xC0804020, F = 0x40FF8000, S = 0x00102030;
    // Both ops are disabled. Used as stage 1 in most cases, so only stage 0 acts.
    const Stage off = {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};
    struct Case {
        const char* what;
        Stage s0, s1;
        bool tex0, tex1;
        uint32_t expected;
    } cases[] = {
        {"texel",
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         off,
         true,
         false,
         0xC0804020},
        {"diffuse",
         {D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE},
         off,
         true,
         false,
         0x80402010},
        {"modulate",
         {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
         off,
         true,
         false,
         0x60200802},
        {"modulate 2x",
         {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0},
         off,
         true,
         false,
         0x80401004},
        {"modulate 4x",
         {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
         off,
         true,
         false,
         0xFF812008},
        {"add",
         {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
         off,
         true,
         false,
         0xFFC06030},
        {"add saturates",
         {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0},
         off,
         true,
         false,
         0x40FFC020},
        {"subtract clamps at 0",
         {D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE},
         off,
         true,
         false,
         0x40000000},
        {"subtract",
         {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0},
         off,
         true,
         false,
         0x80402010},
        {"specular",
         {D3DTOP_SELECTARG1, D3DTA_SPECULAR, 0, D3DTOP_SELECTARG1, D3DTA_SPECULAR, 0},
         off,
         true,
         false,
         0x00102030},
        {"colour disabled: diffuse", off, off, true, false, 0x80402010},
        {"no texture: texel is current",
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         off,
         false,
         false,
         0x80402010},
        {"stage 1 on current",
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE},
         true,
         false,
         0x60200802},
        {"stage 1 without texture reads current",
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         true,
         false,
         0xC0804020},
        {"stage 1 alpha disabled passes current alpha",
         {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
         {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_DISABLE, 0, 0},
         false,
         true,
         0x80804020},
    };
    // Each case uses a new 1 by 1 target and device, so no stage or texture state carries over.
    // Example: "modulate" red is 0xC0 * 0x80 / 255 = 96.4, which rounds to 0x60.
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = Surface(1, 1, FmtArgb(), DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE);
        IDirect3DDevice7* device = Device(target);
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        // The texture factor F is what D3DTA_TFACTOR reads.
        device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, F);
        SetStage(device, 0, c.s0.cop, c.s0.ca1, c.s0.ca2, c.s0.aop, c.s0.aa1, c.s0.aa2);
        SetStage(device, 1, c.s1.cop, c.s1.ca1, c.s1.ca2, c.s1.aop, c.s1.aa1, c.s1.aa2);
        IDirectDrawSurface7* tex = Texture(1, 1, FmtArgb());
        Put(tex, T);
        // tex0 and tex1 decide which stages get the texture, so the cases can test stages that
        // have no texture bound.
        if (c.tex0) device->SetTexture(0, tex);
        if (c.tex1) device->SetTexture(1, tex);
        // The triangle (-1, -1), (3, -1), (-1, 3) covers the single pixel centre, and every vertex
        // carries diffuse D and specular S.
        std::vector<BlendVertex> tri = {
            {-1, -1, 0, 1, D, S, 0, 0, 0, 0}, {3, -1, 0, 1, D, S, 0, 0, 0, 0}, {-1, 3, 0, 1, D, S, 0, 0, 0, 0}};
        ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kBlendFvf, tri), D3D_OK);
        EXPECT_EQ(Pixels(target)[0], c.expected) << c.what;
    }
}

TEST_F(Pipeline, AlphaTestComparesTheFinalAlphaWithTheReference) {
    struct Case {
        DWORD enable, func, ref, alpha;
        bool drawn;
    } cases[] = {
        {1, D3DCMP_GREATER, 16, 16, false},
        {1, D3DCMP_GREATER, 16, 17, true},
        {1, D3DCMP_GREATEREQUAL, 128, 127, false},
        {1, D3DCMP_GREATEREQUAL, 128, 128, true},
        {1, D3DCMP_GREATER, 0, 0, false},
        {1, D3DCMP_GREATER, 0, 1, true},
        {1, D3DCMP_LESS, 10, 9, true},
        {1, D3DCMP_EQUAL, 10, 11, false},
        {1, D3DCMP_NOTEQUAL, 10, 11, true},
        {1, D3DCMP_NEVER, 0, 255, false},
        {1, D3DCMP_ALWAYS, 255, 0, true},
        {1, 0, 255, 0, true},  // a function outside the set passes
        {0, D3DCMP_NEVER, 0, 255, true},
    };
    // A drawn pixel is told apart from an undrawn one only by being non-zero.
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(2, 2, &target);
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, c.enable);
        device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRENDERSTATE_ALPHAREF, c.ref);
        // White colour with the case's alpha in the top byte. The quad covers all four pixel
        // centres.
        Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, c.alpha << 24 | 0xFFFFFF));
        EXPECT_EQ(Pixels(target)[0] != 0, c.drawn) << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

TEST_F(Pipeline, DepthTestsAndWritesSixteenBitDepth) {
    struct Case {
        const char* what;
        DWORD zEnable, zFunc, zWrite;
        uint32_t stored;
        float z;
        bool drawn;
        uint32_t after;
    } cases[] = {
        {"equal passes less-or-equal", 1, D3DCMP_LESSEQUAL, 1, 0x8000, 0.5f, true, 0x8000},
        {"equal fails less", 1, D3DCMP_LESS, 1, 0x8000, 0.5f, false, 0x8000},
        {"farther fails", 1, D3DCMP_LESSEQUAL, 1, 0x4000, 0.5f, false, 0x4000},
        {"nearer passes and writes", 1, D3DCMP_LESSEQUAL, 1, 0xFFFF, 0.25f, true, 0x4000},
        {"greater", 1, D3DCMP_GREATER, 1, 0x4000, 0.5f, true, 0x8000},
        {"no write", 1, D3DCMP_ALWAYS, 0, 0x1234, 0.5f, true, 0x1234},
        {"clamped above 1", 1, D3DCMP_ALWAYS, 1, 0, 1.5f, true, 0xFFFF},
        {"clamped below 0", 1, D3DCMP_ALWAYS, 1, 0xFFFF, -2.0f, true, 0},
        {"depth off", 0, D3DCMP_NEVER, 1, 0x1234, 0.5f, true, 0x1234},
        {"depth as W-buffer value", 2, D3DCMP_NEVER, 1, 0x1234, 0.5f, true, 0x1234},
    };
    // Each case prefills the depth surface, draws a white quad at depth z, and compares the pixel
    // and the stored depth. In these cases z 0.5 stores as 0x8000 and 0.25 as 0x4000. A ZENABLE of
    // 2 behaves like depth off.
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = Target(2, 2);
        IDirectDrawSurface7* depth = AttachDepth(target, 2, 2);
        // The target is cleared to 0, so a drawn white pixel shows as non-zero.
        Fill(target, 0);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillDepth = c.stored;
        // The depth fill runs before the device is created from the target.
        ASSERT_EQ(depth->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
        IDirect3DDevice7* device = Device(target);
        SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, c.zEnable);
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, c.zFunc);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, c.zWrite);
        Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF, c.z));
        EXPECT_EQ(Pixels(target)[0] != 0, c.drawn) << c.what;
        // Read back from the depth surface, these are the stored 16-bit depth values.
        EXPECT_EQ(Pixels(depth)[0], c.after) << c.what;
    }
    // A pixel the alpha test drops writes no depth; a target without a
    // depth surface draws with the test switched on.
    IDirectDrawSurface7* target = Target(2, 2);
    IDirectDrawSurface7* depth = AttachDepth(target, 2, 2);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillDepth = 0xFFFF;
    depth->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx);
    IDirect3DDevice7* device = Device(target);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_NEVER);
    // Depth 0.0 differs from the stored 0xFFFF, so an unchanged 0xFFFF shows that nothing was
    // written.
    Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF, 0.0f));
    EXPECT_EQ(Pixels(depth)[0], 0xFFFFu);
    IDirectDrawSurface7* bare = nullptr;
    // This target has no depth surface attached, so even D3DCMP_NEVER does not stop the draw.
    IDirect3DDevice7* plain = Canvas(2, 2, &bare);
    plain->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    plain->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER);
    Draw(plain, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF));
    EXPECT_EQ(Pixels(bare)[0], 0xFFFFFFu);
}

// Example for "alpha" red: (192 * 128 + 32 * 127 + 127) / 255 = 112, which is 0x70.
TEST_F(Pipeline, BlendFactorPairsMixSourceAndTarget) {
    // Source 0x80C06030 (alpha 128); results worked by hand per channel as
    // (s * fs + d * fd + 127) / 255, at most 255. An XRGB target reads as
    // alpha 255.
    const uint32_t src = 0x80C06030;
    struct Case {
        const char* what;
        DWORD enable, srcBlend, dstBlend;
        DDPIXELFORMAT format;
        uint32_t dst, expected;
    } cases[] = {
        {"alpha", 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FmtXrgb(), 0x204080, 0x705058},
        {"add", 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, FmtXrgb(), 0x204080, 0x807098},
        {"subtract pass", 1, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, FmtXrgb(), 0x204080, 0xA84818},
        {"multiply", 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, FmtXrgb(), 0x204080, 0x181818},
        {"target kept", 1, D3DBLEND_ZERO, D3DBLEND_ONE, FmtXrgb(), 0x204080, 0x204080},
        {"source only", 1, D3DBLEND_ONE, D3DBLEND_ZERO, FmtXrgb(), 0x204080, 0xC06030},
        {"both saturate", 1, D3DBLEND_ONE, D3DBLEND_ONE, FmtXrgb(), 0x808080, 0xFFE0B0},
        {"target alpha is 1 without alpha bits", 1, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, FmtXrgb(), 0x204080,
         0xC06030},
        {"inverse source colour", 1, D3DBLEND_INVSRCCOLOR, D3DBLEND_ZERO, FmtXrgb(), 0x204080, 0x2F3C27},
        {"factors outside the set act as one and zero", 1, 0, 0, FmtXrgb(), 0x204080, 0xC06030},
        {"blending off", 0, D3DBLEND_ZERO, D3DBLEND_ONE, FmtXrgb(), 0x204080, 0xC06030},
        {"alpha into alpha", 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FmtArgb(), 0x40204080, 0x60705058},
        {"target alpha", 1, D3DBLEND_DESTALPHA, D3DBLEND_ZERO, FmtArgb(), 0x40204080, 0x2030180C},
        // The 565 target reads back as 33, 65, 132 and blends to 113, 81, 90.
        {"16-bit target widens and truncates", 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Fmt565(),
         4u << 11 | 16u << 5 | 16u, 14u << 11 | 20u << 5 | 11u},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target =
            Surface(1, 1, c.format, DDSCAPS_3DDEVICE | (c.format.dwRGBAlphaBitMask ? DDSCAPS_TEXTURE : 0));
        Fill(target, c.dst);
        IDirect3DDevice7* device = Device(target);
        // The source colour is the vertex diffuse src, passed through unchanged by stage 0.
        SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.enable);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.srcBlend);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dstBlend);
        // The quad spans -0.5 to 0.5, which covers the single pixel centre.
        Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 0.5f, 0.5f, src));
        EXPECT_EQ(Pixels(target)[0], c.expected) << c.what;
    }
}

}  // namespace
}  // namespace plat::test
