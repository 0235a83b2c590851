// Textured 32 x 32 quads drawn by the software Direct3D device of the
// stand-in, side by side with the library's software 2D triangle engine and
// SDL2's software renderer (SDL_RenderGeometry). The same 200 quads at the
// same places, the same 32 x 32 sprite, point (nearest) sampling, into a
// 640 x 480 32-bit target; speed in quads per second. Three kinds: opaque
// quads without blending; sprites whose background colour is keyed out (our
// colour key, the engine's transparent colour, SDL's colour key, which SDL
// turns into an alpha channel drawn with blending); and translucent sprites,
// half their colour over the target (our texel alpha times a vertex alpha of
// 128 blended by source alpha, the engine's alpha blend at parameter 128,
// SDL's alpha modulation of 128 with blending).
//
// Before timing, each side draws the quads once into a cleared target and
// the pictures are compared with ours: `pictures <kind> <peer> colour <same|N
// pixels differ> coverage <same|N pixels differ>` (coverage: whether a
// pixel was drawn at all).
//
// Suggested: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/triangle2d.h"
#include "platform/d3d/d3d.h"
#include "platform/testing/testing.h"

namespace {

using namespace plat;

constexpr int kW = 640, kH = 480, kSide = 32, kQuads = 200;
constexpr uint32_t kKey = 0x00306080;  // the sprite's background

struct Place {
    int x, y;
};

// Quads spread over the target, some overlapping, all inside it.
std::vector<Place> Places() {
    std::vector<Place> p;
    uint32_t seed = 12345;
    for (int i = 0; i < kQuads; ++i) {
        seed = seed * 1103515245u + 12345u;
        int x = static_cast<int>((seed >> 8) % (kW - kSide));
        seed = seed * 1103515245u + 12345u;
        int y = static_cast<int>((seed >> 8) % (kH - kSide));
        p.push_back({x, y});
    }
    return p;
}

// A sprite: a shaded ball with a dark outline on a flat background.
std::vector<uint32_t> Sprite() {
    std::vector<uint32_t> px(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int dx = 2 * x - kSide + 1, dy = 2 * y - kSide + 1, d2 = dx * dx + dy * dy;
            uint32_t v = kKey;
            if (d2 < 28 * 28) {
                uint32_t shade = static_cast<uint32_t>(255 - d2 * 200 / (28 * 28));
                v = shade << 16 | (shade / 2) << 8 | 0x20;
            } else if (d2 < 31 * 31) {
                v = 0x00101010;
            }
            px[y * kSide + x] = v;
        }
    return px;
}

// ---- the Direct3D stand-in --------------------------------------------------
struct TexVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

struct OurScene {
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirectDrawSurface7* texture = nullptr;
    IDirect3DDevice7* device = nullptr;
    std::vector<TexVertex> vertices;

    IDirectDrawSurface7* Make(int w, int h, DWORD caps) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = static_cast<DWORD>(w);
        d.dwHeight = static_cast<DWORD>(h);
        d.ddpfPixelFormat.dwSize = 32;
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        d.ddpfPixelFormat.dwGBitMask = 0xFF00;
        d.ddpfPixelFormat.dwBBitMask = 0xFF;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface7* s = nullptr;
        dd->CreateSurface(&d, &s, nullptr);
        return s;
    }

    explicit OurScene(int kind) {
        const bool keyed = kind == 1, translucent = kind == 2;
        testing::SetConfigString("d3d.profile", "hal");
        RegisterDirectDrawClass();
        CoInitialize(nullptr);
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&dd));
        dd->Initialize(nullptr);
        dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
        target = Make(kW, kH, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        texture = Make(kSide, kSide, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        DDSURFACEDESC2 l = {};
        l.dwSize = 124;
        texture->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
        std::vector<uint32_t> sprite = Sprite();
        for (int y = 0; y < kSide; ++y)
            memcpy(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch, &sprite[y * kSide], kSide * 4);
        texture->Unlock(nullptr);
        DDCOLORKEY key = {kKey, kKey};
        if (keyed) texture->SetColorKey(DDCKEY_SRCBLT, &key);
        d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device);
        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, keyed ? 1 : 0);
        // The library's states for one opaque texture at full brightness.
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        if (translucent) {
            // The library's states for an opaque graph under the alpha blend mode.
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        const uint32_t colour = translucent ? 0x80FFFFFFu : 0xFFFFFFFFu;
        device->SetTexture(0, texture);
        // Quads as the library batches them: six vertices each, half a pixel
        // up and to the left.
        for (const Place& p : Places()) {
            float l0 = static_cast<float>(p.x) - 0.5f, t0 = static_cast<float>(p.y) - 0.5f;
            float r0 = l0 + kSide, b0 = t0 + kSide;
            TexVertex q[6] = {{l0, t0, 0, 1, colour, 0, 0}, {r0, t0, 0, 1, colour, 1, 0}, {l0, b0, 0, 1, colour, 0, 1},
                              {r0, b0, 0, 1, colour, 1, 1}, {l0, b0, 0, 1, colour, 0, 1}, {r0, t0, 0, 1, colour, 1, 0}};
            vertices.insert(vertices.end(), q, q + 6);
        }
    }

    void Draw() {
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x144, vertices.data(), static_cast<DWORD>(vertices.size()), 0);
        device->EndScene();
    }

    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> out(kW * kH);
        DDSURFACEDESC2 l = {};
        l.dwSize = 124;
        target->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
        for (int y = 0; y < kH; ++y) memcpy(&out[y * kW], static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch, kW * 4);
        target->Unlock(nullptr);
        return out;
    }

    void Clear() {
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }

    ~OurScene() {
        device->Release();
        texture->Release();
        target->Release();
        d3d->Release();
        dd->Release();
        CoUninitialize();
    }
};

OurScene& Ours(int kind) {
    static OurScene scenes[3] = {OurScene(0), OurScene(1), OurScene(2)};
    return scenes[kind];
}

// ---- the software 2D triangle engine -----------------------------------------
// A MEMIMG over pixels of our own.
struct Image {
    MEMIMG Img{};
    std::vector<uint8_t> Bytes;
    Image(int w, int h) : Bytes(static_cast<size_t>(w) * h * 4, 0) {
        Img.Pixels = Bytes.data();
        SetupMemImg(&Img, w, h, w * 4, 0, MemImgXRGB8888, 0, 0, 0);
    }
};

struct EngineScene {
    Image dst{kW, kH};
    Image tex{kSide, kSide};
    std::vector<MemImgVertex2D> triangles;
    int32_t trans, blendMode, blendParam;
    explicit EngineScene(int kind)
        : trans(kind == 1 ? 1 : 0), blendMode(kind == 2 ? BlendAlpha : BlendNone), blendParam(kind == 2 ? 128 : 255) {
        tex.Img.TransColor = kKey;
        BuildBlendTables();
        DrawState.DrawBright = 0xFFFFFF;
        DrawState.DrawArea = {0, 0, kW, kH};
        std::vector<uint32_t> sprite = Sprite();
        memcpy(tex.Bytes.data(), sprite.data(), sprite.size() * 4);
        for (const Place& p : Places()) {
            MemImgVertex2D q[6] = {{p.x, p.y, 0, 0},
                                   {p.x + kSide, p.y, kSide, 0},
                                   {p.x, p.y + kSide, 0, kSide},
                                   {p.x + kSide, p.y + kSide, kSide, kSide},
                                   {p.x, p.y + kSide, 0, kSide},
                                   {p.x + kSide, p.y, kSide, 0}};
            triangles.insert(triangles.end(), q, q + 6);
        }
    }
    void Draw() {
        DrawState.BlendMode = blendMode;
        DrawState.BlendParam = blendParam;
        for (size_t i = 0; i < triangles.size(); i += 3)
            DrawMemImgTriangle(&dst.Img, &tex.Img, &triangles[i], trans, nullptr, 0);
    }
    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> out(kW * kH);
        memcpy(out.data(), dst.Bytes.data(), out.size() * 4);
        return out;
    }
    void Clear() { std::fill(dst.Bytes.begin(), dst.Bytes.end(), 0); }
};

EngineScene& Engine(int kind) {
    static EngineScene scenes[3] = {EngineScene(0), EngineScene(1), EngineScene(2)};
    return scenes[kind];
}

// ---- SDL2's software renderer -------------------------------------------------
struct SdlScene {
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    explicit SdlScene(int kind) {
        const bool keyed = kind == 1, translucent = kind == 2;
        SDL_SetMainReady();
        target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(target);
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
        std::vector<uint32_t> sprite = Sprite();
        for (uint32_t& v : sprite) v |= 0xFF000000u;
        for (int y = 0; y < kSide; ++y)
            memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, &sprite[y * kSide], kSide * 4);
        if (keyed) SDL_SetColorKey(src, SDL_TRUE, kKey | 0xFF000000u);
        texture = SDL_CreateTextureFromSurface(renderer, src);
        SDL_FreeSurface(src);
        // Its fastest settings: no blending for opaque sprites (a keyed
        // texture needs blending), nearest sampling.
        SDL_SetTextureBlendMode(texture, keyed || translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        if (translucent) SDL_SetTextureAlphaMod(texture, 128);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        for (const Place& p : Places()) {
            float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
            int base = static_cast<int>(vertices.size());
            const SDL_Color white = {255, 255, 255, 255};
            vertices.push_back({{x, y}, white, {0, 0}});
            vertices.push_back({{x + kSide, y}, white, {1, 0}});
            vertices.push_back({{x, y + kSide}, white, {0, 1}});
            vertices.push_back({{x + kSide, y + kSide}, white, {1, 1}});
            const int q[6] = {0, 1, 2, 3, 2, 1};
            for (int i : q) indices.push_back(base + i);
        }
    }
    void Draw() {
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        SDL_RenderFlush(renderer);
    }
    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> out(kW * kH);
        for (int y = 0; y < kH; ++y)
            memcpy(&out[y * kW], static_cast<uint8_t*>(target->pixels) + y * target->pitch, kW * 4);
        return out;
    }
    void Clear() { SDL_FillRect(target, nullptr, 0); }
};

SdlScene& Sdl(int kind) {
    static SdlScene scenes[3] = {SdlScene(0), SdlScene(1), SdlScene(2)};
    return scenes[kind];
}

// range(0): 0 opaque, 1 keyed, 2 translucent.
void OursQuads(benchmark::State& state) {
    OurScene& s = Ours(static_cast<int>(state.range(0)));
    for (auto _ : state) s.Draw();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
void Triangle2DQuads(benchmark::State& state) {
    EngineScene& s = Engine(static_cast<int>(state.range(0)));
    for (auto _ : state) s.Draw();
    benchmark::DoNotOptimize(s.dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * kQuads);
}
void SdlQuads(benchmark::State& state) {
    SdlScene& s = Sdl(static_cast<int>(state.range(0)));
    for (auto _ : state) s.Draw();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(OursQuads)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Triangle2DQuads)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlQuads)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Pixels whose colour bits differ, and pixels drawn by one side only.
struct Comparison {
    int colour, coverage;
};
Comparison Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Comparison c = {0, 0};
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) ++c.colour;
        if (((a[i] & 0xFFFFFF) != 0) != ((b[i] & 0xFFFFFF) != 0)) ++c.coverage;
    }
    return c;
}

void Count(const char* what, int n) {
    if (n == 0)
        printf(" %s same", what);
    else
        printf(" %s %d pixels differ", what, n);
}

void ReportPictures(int which) {
    const char* names[3] = {"opaque", "keyed", "translucent"};
    const char* kind = names[which];
    Ours(which).Clear();
    Ours(which).Draw();
    Engine(which).Clear();
    Engine(which).Draw();
    Sdl(which).Clear();
    Sdl(which).Draw();
    std::vector<uint32_t> ours = Ours(which).Picture();
    int drawn = 0;
    for (uint32_t v : ours)
        if ((v & 0xFFFFFF) != 0) ++drawn;
    printf("pictures %s ours %d pixels drawn\n", kind, drawn);
    const struct {
        const char* name;
        std::vector<uint32_t> picture;
    } peers[] = {{"sdl2", Sdl(which).Picture()}, {"triangle2d", Engine(which).Picture()}};
    for (const auto& p : peers) {
        Comparison c = Compare(ours, p.picture);
        printf("pictures %s %s", kind, p.name);
        Count("colour", c.colour);
        Count("coverage", c.coverage);
        printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // One drawing by each side, compared before anything is timed.
    for (int kind = 0; kind < 3; ++kind) ReportPictures(kind);

    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With repetitions the reporter keeps the medians under "<name>_median".
    auto figure = [&reporter](const std::string& name) {
        return reporter.Has(name + "_median") ? name + "_median" : name;
    };
    const char* pairs[][3] = {{"quads_vs_sdl2", "OursQuads/0", "SdlQuads/0"},
                              {"quads_vs_triangle2d", "OursQuads/0", "Triangle2DQuads/0"},
                              {"keyed_quads_vs_sdl2", "OursQuads/1", "SdlQuads/1"},
                              {"keyed_quads_vs_triangle2d", "OursQuads/1", "Triangle2DQuads/1"},
                              {"translucent_quads_vs_sdl2", "OursQuads/2", "SdlQuads/2"},
                              {"translucent_quads_vs_triangle2d", "OursQuads/2", "Triangle2DQuads/2"}};
    for (auto& p : pairs) reporter.PrintRatio(p[0], figure(p[1]), figure(p[2]), 2);
    benchmark::Shutdown();
    return 0;
}
