/*
 * Builds a shared Direct3D test fixture. SetUp writes the capability profile named by Profile()
 * into the config before opening DirectDraw and, unless that profile is "none", queries Direct3D
 * from it. Surfaces and devices made through the helpers go onto one list, which TearDown releases
 * newest first before checking that the library's live counters for devices, Direct3D objects,
 * surfaces and DirectDraw objects are all zero. Canvas combines the helpers into a cleared target
 * with a flat-shading device already inside a scene. Pixels and Coverage lock a surface and read
 * back raw texels so tests can compare what was drawn.
 */
#pragma once
// A DirectDraw object, its Direct3D object under a chosen capability profile,
// and helpers that make render targets, textures and devices and read back
// what was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/d3d_testing.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace plat::test {

// Vertex records of the three layouts the library draws with.
struct ColorVertex {  // FVF 0x44
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct TexVertex {  // FVF 0x144
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
struct BlendVertex {  // FVF 0x2C4
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v, u2, v2;
};
// Every field is a 4-byte float or DWORD with no padding, so 5, 7 and 10 fields give 20, 28 and 40
// bytes, the stride the device steps between vertices.
static_assert(sizeof(ColorVertex) == 20 && sizeof(TexVertex) == 28 && sizeof(BlendVertex) == 40);
constexpr DWORD kColorFvf = 0x44;
constexpr DWORD kTexFvf = 0x144;
constexpr DWORD kBlendFvf = 0x2C4;

// Takes bits per pixel, then the alpha, red, green and blue masks, and forwards them unchanged.
inline DDPIXELFORMAT Rgb(DWORD bits, DWORD a, DWORD r, DWORD g, DWORD b) {
    return d3d_testing::RgbPixelFormat(bits, a, r, g, b);
}
inline DDPIXELFORMAT Fmt565() {
    return Rgb(16, 0, 0xF800, 0x07E0, 0x001F);
}
inline DDPIXELFORMAT Fmt555() {
    return Rgb(16, 0, 0x7C00, 0x03E0, 0x001F);
}
inline DDPIXELFORMAT Fmt4444() {
    return Rgb(16, 0xF000, 0x0F00, 0x00F0, 0x000F);
}
inline DDPIXELFORMAT Fmt1555() {
    return Rgb(16, 0x8000, 0x7C00, 0x03E0, 0x001F);
}
inline DDPIXELFORMAT FmtXrgb() {
    return Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
}
inline DDPIXELFORMAT FmtArgb() {
    return Rgb(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
}
// Red sits in the low byte here, the reverse of FmtXrgb, so the same raw value reads as a
// different colour.
inline DDPIXELFORMAT FmtXbgr() {
    return Rgb(32, 0, 0xFF, 0xFF00, 0xFF0000);
}

// Two triangles (clockwise) covering the rectangle, in TRIANGLELIST order.
inline std::vector<ColorVertex> ColorQuad(float l, float t, float r, float b, uint32_t colour, float z = 0.0f) {
    // Corners run (l,t), (r,t), (l,b), then (r,b), (l,b), (r,t); both triangles share the diagonal
    // from (r,t) to (l,b), and rhw is 1 on every vertex.
    return {{l, t, z, 1, colour}, {r, t, z, 1, colour}, {l, b, z, 1, colour},
            {r, b, z, 1, colour}, {l, b, z, 1, colour}, {r, t, z, 1, colour}};
}
// The same with texture coordinates from (u0, v0) to (u1, v1).
inline std::vector<TexVertex> TexQuad(float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                                      uint32_t colour = 0xFFFFFFFFu) {
    // Corners follow the same order as ColorQuad, so u0/v0 land on the left and top edges and
    // u1/v1 on the right and bottom; z is fixed at 0.
    return {{l, t, 0, 1, colour, u0, v0}, {r, t, 0, 1, colour, u1, v0}, {l, b, 0, 1, colour, u0, v1},
            {r, b, 0, 1, colour, u1, v1}, {l, b, 0, 1, colour, u0, v1}, {r, t, 0, 1, colour, u1, v0}};
}

// Writes raw texel values row by row.
inline void Put(IDirectDrawSurface7* s, const std::vector<uint32_t>& raw) {
    DDSURFACEDESC2 d = {};
    // 124 is the size of DDSURFACEDESC2, which GetSurfaceDesc expects in dwSize.
    d.dwSize = 124;
    // ASSERT in a void helper only returns from Put; the calling test carries on past a failure
    // here.
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    const DWORD w = d.dwWidth;
    // raw is indexed y * width + x, so it must hold at least width * height values; on a 4x2
    // surface, texel (1,1) reads raw[5].
    Paint(s, [&](int x, int y) { return raw[static_cast<size_t>(y) * w + static_cast<size_t>(x)]; });
}

// A textured quad drawn as one list of six vertices (a queued quad), or as
// two lists of one triangle each.
inline void DrawQuadAs(IDirect3DDevice7* device, std::vector<TexVertex>& q, bool twoLists) {
    if (twoLists) {
        // The second list starts at q.data() + 3, the (r,b), (l,b), (r,t) triangle; if the first
        // draw fails, ASSERT returns before it is drawn.
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, q.data(), 3, 0), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, q.data() + 3, 3, 0), D3D_OK);
    } else {
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kTexFvf, q.data(), 6, 0), D3D_OK);
    }
}

// One stage's six operation states.
inline void SetStage(IDirect3DDevice7* device, DWORD stage, DWORD colorOp, DWORD colorArg1, DWORD colorArg2,
                     DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2) {
    // Return values are ignored, so a refused stage state does not fail the test.
    device->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, colorArg1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}

class Direct3DTest : public ::testing::Test {
  protected:
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    std::vector<IUnknown*> owned;  // released at the end, newest first

    void SetUp() override {
        // Controls are reset first so nothing set by an earlier test leaks in; the profile is
        // written before OpenDirectDraw so the objects are created under it.
        testing::ResetTestControls();
        testing::UseVirtualClock();
        testing::SetConfigString("d3d.profile", Profile());
        d3d_testing::SetJournalEnabled(true);
        OpenDirectDraw(&dd);
        // Under the "none" profile d3d stays null, so Device and Canvas cannot be used in such
        // tests.
        if (std::string(Profile()) != "none") {
            ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), S_OK);
        }
    }

    void TearDown() override {
        // Releasing newest first lets each device go before the targets and textures made ahead of
        // it.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
        owned.clear();
        // d3d and dd are released after every owned object and before the counter checks, since a
        // remaining reference would keep a live count above zero.
        if (d3d != nullptr) d3d->Release();
        if (dd != nullptr) dd->Release();
        CoUninitialize();
        // EXPECT rather than ASSERT, so every leaked kind is reported, not just the first.
        EXPECT_EQ(d3d_testing::GetCounters().liveDevices, 0) << "a device outlived the test";
        EXPECT_EQ(d3d_testing::GetCounters().liveObjects, 0) << "a Direct3D object outlived the test";
        EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, 0) << "a surface outlived the test";
        EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 0) << "a DirectDraw object outlived the test";
        testing::ResetTestControls();
    }

    // Subclasses override this to run the same tests under another profile; "none" skips Direct3D
    // entirely.
    virtual const char* Profile() { return "hal"; }

    template <typename T>
    T* Own(T* object) {
        // Nulls are not recorded, so a refused creation never reaches Release in TearDown.
        if (object != nullptr) owned.push_back(object);
        return object;
    }

    // A surface of the given format and caps; null (with a failed check) when refused.
    IDirectDrawSurface7* Surface(int w, int h, const DDPIXELFORMAT& format, DWORD caps) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = static_cast<DWORD>(w);
        d.dwHeight = static_cast<DWORD>(h);
        d.ddpfPixelFormat = format;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface7* s = nullptr;
        // EXPECT lets a refusal fail the test yet still return, handing null back to the caller.
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return Own(s);
    }
    IDirectDrawSurface7* Target(int w, int h, const DDPIXELFORMAT& format = FmtXrgb()) {
        return Surface(w, h, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    }
    IDirectDrawSurface7* Texture(int w, int h, const DDPIXELFORMAT& format = FmtXrgb()) {
        return Surface(w, h, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    }
    // A 16-bit depth surface attached to `target`.
    IDirectDrawSurface7* AttachDepth(IDirectDrawSurface7* target, int w, int h) {
        DDPIXELFORMAT z = {};
        z.dwSize = sizeof(z);
        z.dwFlags = DDPF_ZBUFFER;
        z.dwZBufferBitDepth = 16;
        z.dwZBitMask = 0xFFFF;
        IDirectDrawSurface7* depth = Surface(w, h, z, DDSCAPS_ZBUFFER);
        // The depth surface stays in owned, so TearDown releases it along with the target.
        EXPECT_EQ(target->AddAttachedSurface(depth), DD_OK);
        return depth;
    }
    IDirect3DDevice7* Device(IDirectDrawSurface7* target, const GUID& type = IID_IDirect3DHALDevice) {
        IDirect3DDevice7* device = nullptr;
        // Uses d3d, so SetUp must have queried it under a profile other than "none".
        EXPECT_EQ(d3d->CreateDevice(type, target, &device), D3D_OK);
        return Own(device);
    }

    // A device on a w x h XRGB target cleared to `background`, drawing flat
    // in the vertex colour, without culling or lighting, inside a scene.
    IDirect3DDevice7* Canvas(int w, int h, IDirectDrawSurface7** target, uint32_t background = 0,
                             const DDPIXELFORMAT& format = FmtXrgb()) {
        *target = Target(w, h, format);
        // background is a raw value in the target's own format, written by a colour-fill blit
        // before the device exists.
        Fill(*target, background);
        IDirect3DDevice7* device = Device(*target);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0);
        // Stage 0 takes colour and alpha from the vertex diffuse, so a bound texture has no effect
        // on Canvas output until a test changes the stage.
        SetStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
                 D3DTA_CURRENT);
        // The device comes back inside a scene; another BeginScene returns D3DERR_SCENE_IN_SCENE.
        device->BeginScene();
        return device;
    }

    static void Fill(IDirectDrawSurface7* s, uint32_t raw) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = raw;
        // Null rectangles fill the whole surface; DDBLT_WAIT waits rather than failing while the
        // blitter is busy.
        EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    // The raw pixels of a surface, row by row.
    static std::vector<uint32_t> Pixels(IDirectDrawSurface7* s) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        std::vector<uint32_t> out;
        // A failed lock yields an empty vector rather than a test failure.
        if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return out;
        // Bytes per pixel come from the Z bit depth for depth surfaces and from the RGB bit count
        // otherwise: 16 gives 2, 32 gives 4.
        int bytes = static_cast<int>((d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) ? d.ddpfPixelFormat.dwZBufferBitDepth
                                                                                : d.ddpfPixelFormat.dwRGBBitCount) /
                    8;
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x) {
                // Rows are stepped by lPitch rather than width * bytes, since a row may be padded
                // past its last pixel.
                const uint8_t* p = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes;
                uint32_t v = 0;
                // Bytes are joined least significant first, so a 16-bit texel stored as 0x1F, 0xF8
                // reads back as 0xF81F.
                for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
                out.push_back(v);
            }
        s->Unlock(nullptr);
        return out;
    }

    // The surface as rows of '#' (pixel differs from `background`) and '.'.
    static std::vector<std::string> Coverage(IDirectDrawSurface7* s, uint32_t background = 0) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        s->GetSurfaceDesc(&d);
        std::vector<uint32_t> px = Pixels(s);
        std::vector<std::string> rows;
        for (DWORD y = 0; y < d.dwHeight; ++y) {
            std::string row;
            // A pixel counts as covered whenever its raw value differs from background at all,
            // including bits outside the colour masks.
            for (DWORD x = 0; x < d.dwWidth; ++x) row += px[y * d.dwWidth + x] != background ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    template <typename V>
    static HRESULT Draw(IDirect3DDevice7* device, DWORD type, DWORD fvf, std::vector<V> v) {
        // v is taken by value, so a temporary from ColorQuad or TexQuad stays alive through the
        // call; the vertex count is the vector's size and the flags are 0.
        return device->DrawPrimitive(type, fvf, v.data(), static_cast<DWORD>(v.size()), 0);
    }
};

}  // namespace plat::test
