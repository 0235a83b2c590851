// Texturing: point-sampled textures reproduced exactly in every format pair,
// channel widening and truncation, clamp and wrap, bilinear filtering and
// the filter choice, perspective-correct coordinates and the colour key.
#include <gtest/gtest.h>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using Texturing = Direct3DTest;

// A stage-0 texture draw of the quad (l, t)-(r, b) showing (u0, v0)-(u1, v1).
void DrawTexture(IDirect3DDevice7* device, IDirectDrawSurface7* tex, float l, float t, float r, float b, float u0,
                 float v0, float u1, float v1) {
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    std::vector<TexVertex> q = TexQuad(l, t, r, b, u0, v0, u1, v1);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, q.data(), 6, 0), D3D_OK);
}

void TextureColour(IDirect3DDevice7* device) {
    SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
             D3DTA_DIFFUSE);
}

TEST_F(Texturing, PointSampledTexturesAreReproducedTexelForPixel) {
    struct Case {
        const char* what;
        DDPIXELFORMAT tex, target;
    } cases[] = {
        {"565", Fmt565(), Fmt565()},   {"555", Fmt555(), Fmt555()},          {"8888 on 888", FmtArgb(), FmtXrgb()},
        {"888", FmtXrgb(), FmtXrgb()}, {"1555 on 555", Fmt1555(), Fmt555()},
    };
    // Both the plain copy (texel selected) and the full cascade (texel times
    // white) must give the texels' colour bits unchanged.
    const DWORD ops[] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE};
    for (const Case& c : cases)
        for (DWORD op : ops) {
            SCOPED_TRACE(std::string(c.what) + (op == D3DTOP_MODULATE ? " modulated" : " selected"));
            IDirectDrawSurface7* target = nullptr;
            IDirect3DDevice7* device = Canvas(24, 12, &target, 0, c.target);
            SetStage(device, 0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
            const int tw = 32, th = 16;
            IDirectDrawSurface7* tex = Texture(tw, th, c.tex);
            std::vector<uint32_t> texels;
            for (int i = 0; i < tw * th; ++i) texels.push_back((static_cast<uint32_t>(i) * 2654435761u) >> 7);
            Put(tex, texels);
            // Texels (8, 4)-(24, 12) of the texture at (3, 2) of the target,
            // the quad half a pixel up and left as the library places it.
            DrawTexture(device, tex, 2.5f, 1.5f, 18.5f, 9.5f, 8.0f / tw, 4.0f / th, 24.0f / tw, 12.0f / th);
            const uint32_t mask = c.target.dwRBitMask | c.target.dwGBitMask | c.target.dwBBitMask;
            const uint32_t bytesMask = c.target.dwRGBBitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
            std::vector<uint32_t> px = Pixels(target);
            int wrong = 0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 24; ++x) {
                    bool inside = x >= 3 && x < 19 && y >= 2 && y < 10;
                    uint32_t want = inside ? (texels[(y - 2 + 4) * tw + (x - 3 + 8)] & bytesMask & mask) : 0;
                    if (px[y * 24 + x] != want) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
}

// A quad queued as one list of six vertices is drawn by the plain copy as
// one rectangle; drawn as two lists of three it goes triangle by triangle.
// Both must cover and sample the same pixels, for edges on and off pixel
// centres, stretched, shrunk, mirrored, cut by the target's edge, and with
// the alpha test of the texel's own alpha and the colour key that the copy
// applies itself (the full cascade, texel times white, gives the reference
// for those).
TEST_F(Texturing, AQueuedQuadDrawsAsItsTwoTriangles) {
    struct Case {
        const char* what;
        float l, t, r, b;
        float u0, v0, u1, v1;
    } cases[] = {
        {"texel for pixel", 2.5f, 1.5f, 18.5f, 9.5f, 0.25f, 0.25f, 0.75f, 0.75f},
        {"texel for pixel, odd width", 2.5f, 1.5f, 13.5f, 9.5f, 0.25f, 0.25f, 0.59375f, 0.75f},
        {"edges between centres", 2.3f, 1.7f, 17.6f, 9.2f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"stretched", -0.5f, -0.5f, 23.5f, 11.5f, 0.1f, 0.2f, 0.4f, 0.6f},
        {"shrunk", 4.0f, 3.0f, 12.0f, 7.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"mirrored", 18.5f, 1.5f, 2.5f, 9.5f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"past the target", -6.5f, -3.5f, 30.5f, 14.5f, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    const int tw = 32, th = 16;
    std::vector<uint32_t> texels;
    for (int i = 0; i < tw * th; ++i) texels.push_back(static_cast<uint32_t>(i + 1) * 2654435761u);
    // The texel after the first one shown texel for pixel has the alpha just
    // below the first's: with the reference between them, one is drawn and
    // the other not.
    texels[4 * tw + 9] = (texels[4 * tw + 9] & 0x00FFFFFFu) | (((texels[4 * tw + 8] >> 24) - 1) << 24);
    for (const Case& c : cases) {
        for (int extra = 0; extra < 4; ++extra) {
            const bool tested = extra == 1 || extra == 3, keyed = extra >= 2;
            SCOPED_TRACE(std::string(c.what) + (tested ? ", alpha tested" : "") + (keyed ? ", keyed" : ""));
            std::vector<uint32_t> pictures[3];
            for (int way = 0; way < 3; ++way) {  // one list, two lists, the full cascade
                IDirectDrawSurface7* target = nullptr;
                IDirect3DDevice7* device = Canvas(24, 12, &target, 0x00123456u);
                const DWORD op = way == 2 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
                SetStage(device, 0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE, op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                if (tested) {
                    // The first texel shown texel for pixel is just above the
                    // reference, the next one on it: the threshold is tested
                    // at its edge.
                    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
                    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
                    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, (texels[4 * tw + 8] >> 24) - 1);
                }
                IDirectDrawSurface7* tex = Texture(tw, th, FmtArgb());
                Put(tex, texels);
                if (keyed) {
                    // About half the texels, in no order along a row.
                    DDCOLORKEY key = {0x00000000u, 0x7FFFFFFFu};
                    ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
                    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
                }
                ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
                std::vector<TexVertex> q = TexQuad(c.l, c.t, c.r, c.b, c.u0, c.v0, c.u1, c.v1);
                DrawQuadAs(device, q, way == 1);
                pictures[way] = Pixels(target);
            }
            EXPECT_NE(pictures[0], std::vector<uint32_t>(24 * 12, 0x00123456u)) << "nothing drawn";
            EXPECT_EQ(pictures[0], pictures[1]);
            EXPECT_EQ(pictures[0], pictures[2]);
        }
    }
}

// A state set between two draws holds from the next draw on, whatever the
// draws before it made of the states: each quad of one device drawn step
// after step must look as the same quad drawn by a new device given all the
// states up to its step at once.
TEST_F(Texturing, StatesSetBetweenDrawsHoldFromTheNextDraw) {
    using Step = void (*)(IDirect3DDevice7*);
    struct Case {
        const char* what;
        Step step;
    } steps[] = {
        {"texel selected",
         [](IDirect3DDevice7* d) {
             SetStage(d, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                      D3DTA_DIFFUSE);
         }},
        {"alpha test on",
         [](IDirect3DDevice7* d) {
             d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
             d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
             d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80);
         }},
        {"modulated", [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE); }},
        {"alpha test off", [](IDirect3DDevice7* d) { d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0); }},
        {"clockwise culled", [](IDirect3DDevice7* d) { d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW); }},
        {"no culling", [](IDirect3DDevice7* d) { d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE); }},
        {"selected and keyed",
         [](IDirect3DDevice7* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
         }},
        {"clamped", [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP); }},
        {"bilinear", [](IDirect3DDevice7* d) { d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR); }},
        {"blended",
         [](IDirect3DDevice7* d) {
             d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
             d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
             d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
         }},
    };
    const int n = static_cast<int>(std::size(steps)), cell = 8, w = n * cell;
    std::vector<uint32_t> texels;
    for (int i = 0; i < 16; ++i) texels.push_back(static_cast<uint32_t>(i + 1) * 2654435761u);
    // Each step's quad in its own cell; 7 texels over 8 pixels, reaching past
    // the texture's edges.
    auto drawCell = [&](IDirect3DDevice7* device, IDirectDrawSurface7* tex, int k) {
        ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
        const float l = static_cast<float>(k * cell) - 0.5f;
        std::vector<TexVertex> q = TexQuad(l, -0.5f, l + cell, cell - 0.5f, -0.5f, -0.5f, 1.25f, 1.25f, 0xC08040F0u);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, q.data(), 6, 0), D3D_OK);
    };
    auto makeTexture = [&] {
        IDirectDrawSurface7* tex = Texture(4, 4, FmtArgb());
        Put(tex, texels);
        DDCOLORKEY key = {0x00000000u, 0x7FFFFFFFu};
        EXPECT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        return tex;
    };

    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(w, cell, &target, 0x00123456u);
    IDirectDrawSurface7* tex = makeTexture();
    for (int k = 0; k < n; ++k) {
        steps[k].step(device);
        drawCell(device, tex, k);
    }
    const std::vector<uint32_t> stepped = Pixels(target);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(steps[k].what);
        IDirectDrawSurface7* fresh = nullptr;
        IDirect3DDevice7* once = Canvas(w, cell, &fresh, 0x00123456u);
        for (int j = 0; j <= k; ++j) steps[j].step(once);
        drawCell(once, makeTexture(), k);
        const std::vector<uint32_t> want = Pixels(fresh);
        int wrong = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = k * cell; x < (k + 1) * cell; ++x) wrong += stepped[y * w + x] != want[y * w + x];
        EXPECT_EQ(wrong, 0);
    }
    // The steps are told apart: no two neighbouring cells look the same.
    for (int k = 1; k < n; ++k) {
        bool same = true;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) same &= stepped[y * w + k * cell + x] == stepped[y * w + (k - 1) * cell + x];
        EXPECT_FALSE(same) << steps[k].what;
    }
}

// Textures of different formats drawn in turn by one device are each read
// in their own format, as a new device reads them.
TEST_F(Texturing, TexturesOfDifferentFormatsDrawnInTurn) {
    const DDPIXELFORMAT formats[] = {Fmt565(), FmtArgb(), Fmt4444(), FmtArgb(), FmtXrgb(), Fmt1555(), Fmt565()};
    const int n = static_cast<int>(std::size(formats)), cell = 4, w = n * cell;
    std::vector<uint32_t> texels;
    for (int i = 0; i < cell * cell; ++i) texels.push_back(static_cast<uint32_t>(i + 7) * 2654435761u);
    auto drawCell = [&](IDirect3DDevice7* device, int k) {
        IDirectDrawSurface7* tex = Texture(cell, cell, formats[k]);
        Put(tex, texels);
        const float l = static_cast<float>(k * cell) - 0.5f;
        DrawTexture(device, tex, l, -0.5f, l + cell, cell - 0.5f, 0, 0, 1, 1);
    };
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(w, cell, &target);
    TextureColour(device);
    for (int k = 0; k < n; ++k) drawCell(device, k);
    const std::vector<uint32_t> inTurn = Pixels(target);
    for (int k = 0; k < n; ++k) {
        IDirectDrawSurface7* fresh = nullptr;
        IDirect3DDevice7* once = Canvas(w, cell, &fresh);
        TextureColour(once);
        drawCell(once, k);
        const std::vector<uint32_t> want = Pixels(fresh);
        int wrong = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = k * cell; x < (k + 1) * cell; ++x) wrong += inTurn[y * w + x] != want[y * w + x];
        EXPECT_EQ(wrong, 0) << "texture " << k;
    }
}

TEST_F(Texturing, ChannelsAreWidenedByRepeatingBitsAndWrittenByTruncation) {
    struct Case {
        const char* what;
        DDPIXELFORMAT tex;
        uint32_t texel;
        DDPIXELFORMAT target;
        DWORD targetCaps;
        uint32_t expected;
    } cases[] = {
        // 565 r 15, g 31, b 15 -> 0x7B, 0x7D, 0x7B.
        {"565 to 888", Fmt565(), 0x7BEF, FmtXrgb(), 0, 0x7B7D7B},
        {"888 to 565", FmtXrgb(), 0x123456, Fmt565(), 0, (0x12u >> 3) << 11 | (0x34u >> 2) << 5 | (0x56u >> 3)},
        {"888 to 555", FmtXrgb(), 0x123456, Fmt555(), 0, (0x12u >> 3) << 10 | (0x34u >> 3) << 5 | (0x56u >> 3)},
        {"4444 to 888", Fmt4444(), 0xF8C4, FmtXrgb(), 0, 0x88CC44},
        {"1555 to 565", Fmt1555(), 0xFC10, Fmt565(), 0, 0xF810},
        {"555 white to 888", Fmt555(), 0x7FFF, FmtXrgb(), 0, 0xFFFFFF},
        {"888 to bgr", FmtXrgb(), 0x123456, FmtXbgr(), 0, 0x563412},
        {"8888 to 8888 target", FmtArgb(), 0x80FF8040u, FmtArgb(), DDSCAPS_TEXTURE, 0x80FF8040u},
        {"8888 to 4444 target", FmtArgb(), 0x80FF8040u, Fmt4444(), DDSCAPS_TEXTURE, 0x8F84},
        {"8888 to 1555 target", FmtArgb(), 0x7FFF8040u, Fmt1555(), DDSCAPS_TEXTURE, 0x7E08},
        // A format without alpha reads as opaque.
        {"565 to 4444 target", Fmt565(), 0x0000, Fmt4444(), DDSCAPS_TEXTURE, 0xF000},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target =
            Surface(2, 2, c.target, DDSCAPS_3DDEVICE | (c.targetCaps ? c.targetCaps : DDSCAPS_OFFSCREENPLAIN));
        Fill(target, 0);
        IDirect3DDevice7* device = Device(target);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        TextureColour(device);
        IDirectDrawSurface7* tex = Texture(1, 1, c.tex);
        Put(tex, {c.texel});
        DrawTexture(device, tex, -0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1);
        EXPECT_EQ(Pixels(target)[0], c.expected) << c.what;
    }
}

TEST_F(Texturing, ClampRepeatsTheEdgeTexelsAndWrapRepeatsTheTexture) {
    const uint32_t A = 0x0000AA, B = 0x00BB00, C = 0xCC0000, D = 0xDDDDDD;
    struct Case {
        DWORD address;
        std::vector<uint32_t> expected;
    } cases[] = {
        {D3DTADDRESS_CLAMP, {A, A, A, B, C, D, D, D}},
        {D3DTADDRESS_WRAP, {C, D, A, B, C, D, A, B}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(8, 1, &target);
        TextureColour(device);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, c.address);
        IDirectDrawSurface7* tex = Texture(4, 1);
        Put(tex, {A, B, C, D});
        // u from -0.5 to 1.5 over 8 pixels: each texel two pixels wide.
        DrawTexture(device, tex, -0.5f, -0.5f, 7.5f, 0.5f, -0.5f, 0, 1.5f, 1);
        EXPECT_EQ(Pixels(target), c.expected) << c.address;
    }
}

TEST_F(Texturing, BilinearSamplingWeighsTheFourTexelsAroundTheSamplePoint) {
    // Black and white texels magnified to 8 pixels: pixel i samples at
    // u * 2 - 0.5 = (i + 0.5) / 4 - 0.5, weights in 1/256 steps, rounded.
    const std::vector<uint32_t> ramp = {0, 0, 32, 96, 159, 223, 255, 255};
    std::vector<uint32_t> linear, point;
    for (uint32_t v : ramp) linear.push_back(v << 16 | v << 8 | v);
    for (int i = 0; i < 8; ++i) point.push_back(i < 4 ? 0u : 0xFFFFFFu);
    struct Case {
        DWORD mag, min;
        float width;  // on screen, for the 2 texels
        std::vector<uint32_t> expected;
    } cases[] = {
        {D3DTFG_LINEAR, D3DTFN_POINT, 8, linear},
        {D3DTFG_POINT, D3DTFN_LINEAR, 8, point},
        // Minified (2 texels on 1 pixel): the minification filter decides.
        {D3DTFG_POINT, D3DTFN_LINEAR, 1, {0x808080}},
        {D3DTFG_LINEAR, D3DTFN_POINT, 1, {0xFFFFFF}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(static_cast<int>(c.width), 1, &target);
        TextureColour(device);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.mag);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, c.min);
        IDirectDrawSurface7* tex = Texture(2, 1);
        Put(tex, {0x000000, 0xFFFFFF});
        DrawTexture(device, tex, -0.5f, -0.5f, c.width - 0.5f, 0.5f, 0, 0, 1, 1);
        EXPECT_EQ(Pixels(target), c.expected) << "mag " << c.mag << " min " << c.min << " width " << c.width;
    }
}

TEST_F(Texturing, PerspectiveCorrectionDividesByRhwAndAffineDoesNot) {
    // A 64-texel ramp across 64 pixels; the right side lies four times as far.
    const int n = 64;
    for (DWORD perspective : {0u, 1u}) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(n, 1, &target);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, perspective);
        TextureColour(device);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        IDirectDrawSurface7* tex = Texture(n, 1);
        std::vector<uint32_t> texels;
        for (int i = 0; i < n; ++i) texels.push_back(static_cast<uint32_t>(i));
        Put(tex, texels);
        ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
        const float l = -0.5f, r = n - 0.5f, q0 = 1.0f, q1 = 0.25f;
        std::vector<TexVertex> quad = {{l, -0.5f, 0, q0, ~0u, 0, 0}, {r, -0.5f, 0, q1, ~0u, 1, 0},
                                       {l, 0.5f, 0, q0, ~0u, 0, 1},  {r, 0.5f, 0, q1, ~0u, 1, 1},
                                       {l, 0.5f, 0, q0, ~0u, 0, 1},  {r, -0.5f, 0, q1, ~0u, 1, 0}};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, quad.data(), 6, 0), D3D_OK);
        std::vector<uint32_t> px = Pixels(target);
        for (int x = 0; x < n; ++x) {
            double t = (x + 0.5) / n;
            double u = perspective ? (t * q1) / ((1 - t) * q0 + t * q1) : t;
            EXPECT_EQ(px[x], static_cast<uint32_t>(u * n)) << "x " << x << " perspective " << perspective;
        }
    }
}

TEST_F(Texturing, ColourKeyDiscardsStageZeroKeyedTexelsOnlyWhenEnabled) {
    const uint32_t K = 0x00FF00FF, A = 0x00112233, B = 0x00445566, bg = 0x00777777;
    struct Case {
        const char* what;
        DWORD keyEnable, keyBlend;
        bool keyOnStage1;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"enabled", 1, 0, false, {bg, A, bg, B}},
        {"disabled", 0, 0, false, {K, A, K, B}},
        // Keyed texels become transparent black: with alpha blending the
        // target shows through.
        {"blended", 1, 1, false, {bg, A, bg, B}},
        {"on stage 1", 1, 0, true, {K, A, K, B}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(4, 1, &target, bg);
        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, c.keyEnable);
        device->SetRenderState(D3DRENDERSTATE_COLORKEYBLENDENABLE, c.keyBlend);
        if (c.keyBlend) {
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        IDirectDrawSurface7* tex = Texture(4, 1);
        Put(tex, {K, A, K, B});
        DDCOLORKEY key = {K, K};
        tex->SetColorKey(DDCKEY_SRCBLT, &key);
        IDirectDrawSurface7* plain = Texture(4, 1);
        Put(plain, {K, A, K, B});
        if (c.keyOnStage1) {
            // The keyed texture read by stage 1, an unkeyed copy on stage 0.
            SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                     D3DTA_DIFFUSE);
            SetStage(device, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                     D3DTA_CURRENT);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
            device->SetTexture(1, tex);
            DrawTexture(device, plain, -0.5f, -0.5f, 3.5f, 0.5f, 0, 0, 1, 1);
        } else {
            TextureColour(device);
            DrawTexture(device, tex, -0.5f, -0.5f, 3.5f, 0.5f, 0, 0, 1, 1);
        }
        EXPECT_EQ(Pixels(target), c.expected) << c.what;
    }
}

TEST_F(Texturing, ColourKeyRangesAndBilinearSamplingWithKeyedTexels) {
    const uint32_t bg = 0x00777777;
    // A key range covers every raw value in it.
    {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(4, 1, &target, bg);
        TextureColour(device);
        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
        IDirectDrawSurface7* tex = Texture(4, 1, Fmt565());
        Put(tex, {0x0010, 0x0011, 0x0012, 0x0013});
        DDCOLORKEY key = {0x0011, 0x0012};
        tex->SetColorKey(DDCKEY_SRCBLT, &key);
        DrawTexture(device, tex, -0.5f, -0.5f, 3.5f, 0.5f, 0, 0, 1, 1);
        std::vector<uint32_t> px = Pixels(target);
        EXPECT_NE(px[0], bg);
        EXPECT_EQ(px[1], bg);
        EXPECT_EQ(px[2], bg);
        EXPECT_NE(px[3], bg);
    }
    // The key compares the format's fields: bits outside them (the X byte)
    // take no part, alpha bits do.
    struct KeyCase {
        const char* what;
        DDPIXELFORMAT format;
        uint32_t texel, key;
        bool keyed;
    } keyCases[] = {
        {"X byte ignored", FmtXrgb(), 0x00306080, 0xFF306080, true},
        {"X byte ignored the other way", FmtXrgb(), 0xAB306080, 0x00306080, true},
        {"alpha bit counts: same", Fmt1555(), 0x8000 | 0x1234, 0x8000 | 0x1234, true},
        {"alpha bit counts: differs", Fmt1555(), 0x1234, 0x8000 | 0x1234, false},
    };
    for (const KeyCase& c : keyCases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(1, 1, &target, bg);
        TextureColour(device);
        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
        IDirectDrawSurface7* tex = Texture(1, 1, c.format);
        Put(tex, {c.texel});
        DDCOLORKEY key = {c.key, c.key};
        tex->SetColorKey(DDCKEY_SRCBLT, &key);
        DrawTexture(device, tex, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1, 1);
        EXPECT_EQ(Pixels(target)[0] == bg, c.keyed) << c.what;
    }
    // Bilinear: a pixel whose weighted texels are all keyed is dropped; one
    // with some keyed texels mixes in transparent black.
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(8, 1, &target, bg);
    TextureColour(device);
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    IDirectDrawSurface7* tex = Texture(2, 1);
    const uint32_t K = 0x00FF00FF;
    Put(tex, {K, 0xFFFFFF});
    DDCOLORKEY key = {K, K};
    tex->SetColorKey(DDCKEY_SRCBLT, &key);
    DrawTexture(device, tex, -0.5f, -0.5f, 7.5f, 0.5f, 0, 0, 1, 1);
    const std::vector<uint32_t> ramp = {0, 0, 32, 96, 159, 223, 255, 255};
    std::vector<uint32_t> px = Pixels(target);
    EXPECT_EQ(px[0], bg);
    EXPECT_EQ(px[1], bg);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(px[i], ramp[i] << 16 | ramp[i] << 8 | ramp[i]) << i;
}

}  // namespace
}  // namespace plat::test
