// Textured 32 x 32 quads drawn by the software Direct3D device of the
// stand-in, side by side with SDL2's software renderer and the library's
// software 2D triangle engine. The same 200 quads at the same places, upright
// and unscaled, from four 32 x 32 sprites taken in turn (the texture changes
// from one quad to the next, as in a game's frame), point sampling, into a
// 640 x 480 32-bit target; speed in quads per second.
//
// Each side draws as its users do:
//  - the device as the library drives it: per quad its texture bound and one
//    list of six vertices (two triangles) drawn, half a pixel up and left;
//  - SDL2 in both ways its users draw sprites in software, the faster one
//    compared: SDL_RenderCopy per quad through its software renderer (what
//    it offers for a texture drawn at its own size), or SDL_BlitSurface per
//    quad of surfaces (keyed ones RLE-encoded);
//  - the triangle engine: two triangles per quad.
// Three kinds: opaque quads without blending; sprites whose background
// colour is keyed out (our colour key; SDL's colour key, which its renderer
// turns into an alpha channel drawn with blending; the engine's transparent
// colour); and translucent sprites, half their colour over the target (our
// texel alpha times a vertex alpha of 128 blended by source alpha, SDL's
// alpha modulation of 128 with blending).
//
// Before timing, each side draws the quads once into a cleared target and
// its picture is checked against ours: the same pixels for opaque and keyed
// quads; for translucent ones the same pixels drawn and every colour within
// the rounding of the two blends. A difference ends the program.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/pictures.h"
#include "bench/common/ratio_reporter.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/triangle2d.h"
#include "platform/d3d/d3d.h"
#include "platform/testing/testing.h"

namespace {

using namespace plat;

constexpr int kW = 640, kH = 480, kSide = 32, kQuads = 200, kSprites = 4;
constexpr uint32_t kKey = 0x00306080;  // the sprites' background

enum Kind { Opaque, Keyed, Translucent };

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

// Sprite `which`: a shaded ball of its own colour with a dark outline on a
// flat background.
std::vector<uint32_t> Sprite(int which) {
    std::vector<uint32_t> px(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int dx = 2 * x - kSide + 1, dy = 2 * y - kSide + 1, d2 = dx * dx + dy * dy;
            uint32_t v = kKey;
            if (d2 < 28 * 28) {
                uint32_t shade = static_cast<uint32_t>(255 - d2 * 200 / (28 * 28));
                uint32_t c[3] = {shade, shade / 2, 0x20};
                v = c[which % 3] << 16 | c[(which + 1) % 3] << 8 | c[(which + 2) % 3];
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
    IDirectDrawSurface7* textures[kSprites] = {};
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

    explicit OurScene(Kind kind) {
        const bool keyed = kind == Keyed, translucent = kind == Translucent;
        testing::SetConfigString("d3d.profile", "hal");
        RegisterDirectDrawClass();
        CoInitialize(nullptr);
        CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&dd));
        dd->Initialize(nullptr);
        dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
        target = Make(kW, kH, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        for (int k = 0; k < kSprites; ++k) {
            textures[k] = Make(kSide, kSide, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
            DDSURFACEDESC2 l = {};
            l.dwSize = 124;
            textures[k]->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
            std::vector<uint32_t> sprite = Sprite(k);
            for (int y = 0; y < kSide; ++y)
                memcpy(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch, &sprite[y * kSide], kSide * 4);
            textures[k]->Unlock(nullptr);
            DDCOLORKEY key = {kKey, kKey};
            if (keyed) textures[k]->SetColorKey(DDCKEY_SRCBLT, &key);
        }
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
        // Quads as the library writes them: six vertices each, half a pixel
        // up and to the left.
        for (const Place& p : Places()) {
            float l0 = static_cast<float>(p.x) - 0.5f, t0 = static_cast<float>(p.y) - 0.5f;
            float r0 = l0 + kSide, b0 = t0 + kSide;
            TexVertex q[6] = {{l0, t0, 0, 1, colour, 0, 0}, {r0, t0, 0, 1, colour, 1, 0}, {l0, b0, 0, 1, colour, 0, 1},
                              {r0, b0, 0, 1, colour, 1, 1}, {l0, b0, 0, 1, colour, 0, 1}, {r0, t0, 0, 1, colour, 1, 0}};
            vertices.insert(vertices.end(), q, q + 6);
        }
    }

    // The texture changes with every quad: the library binds it and draws
    // the quad's six vertices.
    void Draw() {
        device->BeginScene();
        for (int i = 0; i < kQuads; ++i) {
            device->SetTexture(0, textures[i % kSprites]);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x144, &vertices[static_cast<size_t>(i) * 6], 6, 0);
        }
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
        for (IDirectDrawSurface7* t : textures) t->Release();
        target->Release();
        d3d->Release();
        dd->Release();
        CoUninitialize();
    }
};

OurScene& Ours(Kind kind) {
    static OurScene scenes[3] = {OurScene(Opaque), OurScene(Keyed), OurScene(Translucent)};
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
    std::vector<Image> textures;
    std::vector<MemImgVertex2D> triangles;
    int32_t trans;
    explicit EngineScene(Kind kind) : trans(kind == Keyed ? 1 : 0) {
        BuildBlendTables();
        DrawState.DrawBright = 0xFFFFFF;
        DrawState.DrawArea = {0, 0, kW, kH};
        textures.reserve(kSprites);
        for (int k = 0; k < kSprites; ++k) {
            textures.emplace_back(kSide, kSide);
            textures[k].Img.TransColor = kKey;
            std::vector<uint32_t> sprite = Sprite(k);
            memcpy(textures[k].Bytes.data(), sprite.data(), sprite.size() * 4);
        }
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
        DrawState.BlendMode = BlendNone;
        DrawState.BlendParam = 255;
        for (int i = 0; i < kQuads; ++i) {
            const MEMIMG* tex = &textures[i % kSprites].Img;
            DrawMemImgTriangle(&dst.Img, tex, &triangles[static_cast<size_t>(i) * 6], trans, nullptr, 0);
            DrawMemImgTriangle(&dst.Img, tex, &triangles[static_cast<size_t>(i) * 6 + 3], trans, nullptr, 0);
        }
    }
    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> out(kW * kH);
        memcpy(out.data(), dst.Bytes.data(), out.size() * 4);
        return out;
    }
    void Clear() { std::fill(dst.Bytes.begin(), dst.Bytes.end(), 0); }
};

// Opaque and keyed quads only: the engine fills a quad's shared diagonal with
// both its triangles, so a translucent quad is blended twice along it and
// its picture is not the device's.
EngineScene& Engine(Kind kind) {
    static EngineScene scenes[2] = {EngineScene(Opaque), EngineScene(Keyed)};
    return scenes[kind];
}

// ---- SDL2 --------------------------------------------------------------------
// The two ways an SDL2 user draws sprites in software; the faster one is
// compared.
enum class SdlWay {
    Renderer,  // textures through SDL_RenderCopy of the software renderer
    Blits,     // surfaces through SDL_BlitSurface, keyed ones RLE-encoded
};

struct SdlScene {
    SdlWay way;
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* textures[kSprites] = {};
    SDL_Surface* surfaces[kSprites] = {};
    std::vector<SDL_Rect> rects;
    SdlScene(Kind kind, SdlWay way) : way(way) {
        const bool keyed = kind == Keyed, translucent = kind == Translucent;
        SDL_SetMainReady();
        // Our target's format: 32 bits without alpha, as a window's surface.
        target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_XRGB8888);
        if (way == SdlWay::Renderer) renderer = SDL_CreateSoftwareRenderer(target);
        for (int k = 0; k < kSprites; ++k) {
            // Sprites without alpha, as our textures: copied as they stand
            // when opaque, drawn at half alpha with SDL's blend for a whole
            // surface, or keyed (as a texture SDL makes the key an alpha
            // channel).
            SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_XRGB8888);
            std::vector<uint32_t> sprite = Sprite(k);
            for (int y = 0; y < kSide; ++y)
                memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, &sprite[y * kSide], kSide * 4);
            if (keyed) SDL_SetColorKey(src, SDL_TRUE, kKey);
            if (way == SdlWay::Blits) {
                if (keyed) SDL_SetSurfaceRLE(src, 1);
                if (translucent) {
                    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
                    SDL_SetSurfaceAlphaMod(src, 128);
                }
                surfaces[k] = src;
                continue;
            }
            textures[k] = SDL_CreateTextureFromSurface(renderer, src);
            SDL_FreeSurface(src);
            // Its fastest settings: no blending for opaque sprites (a keyed
            // texture needs blending), nearest sampling.
            SDL_SetTextureBlendMode(textures[k], keyed || translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            if (translucent) SDL_SetTextureAlphaMod(textures[k], 128);
            SDL_SetTextureScaleMode(textures[k], SDL_ScaleModeNearest);
        }
        for (const Place& p : Places()) rects.push_back({p.x, p.y, kSide, kSide});
    }
    void Draw() {
        if (way == SdlWay::Blits) {
            for (int i = 0; i < kQuads; ++i) {
                SDL_Rect to = rects[i];
                SDL_BlitSurface(surfaces[i % kSprites], nullptr, target, &to);
            }
            return;
        }
        for (int i = 0; i < kQuads; ++i) SDL_RenderCopy(renderer, textures[i % kSprites], nullptr, &rects[i]);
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

SdlScene& Sdl(Kind kind, SdlWay way) {
    static SdlScene renderer[3] = {SdlScene(Opaque, SdlWay::Renderer), SdlScene(Keyed, SdlWay::Renderer),
                                   SdlScene(Translucent, SdlWay::Renderer)};
    static SdlScene blits[3] = {SdlScene(Opaque, SdlWay::Blits), SdlScene(Keyed, SdlWay::Blits),
                                SdlScene(Translucent, SdlWay::Blits)};
    return way == SdlWay::Renderer ? renderer[kind] : blits[kind];
}

// range(0): the kind.
void OursQuads(benchmark::State& state) {
    OurScene& s = Ours(static_cast<Kind>(state.range(0)));
    for (auto _ : state) s.Draw();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
void Triangle2DQuads(benchmark::State& state) {
    EngineScene& s = Engine(static_cast<Kind>(state.range(0)));
    for (auto _ : state) s.Draw();
    benchmark::DoNotOptimize(s.dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * kQuads);
}
void SdlQuads(benchmark::State& state) {
    SdlScene& s = Sdl(static_cast<Kind>(state.range(0)), SdlWay::Renderer);
    for (auto _ : state) s.Draw();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
void SdlBlitQuads(benchmark::State& state) {
    SdlScene& s = Sdl(static_cast<Kind>(state.range(0)), SdlWay::Blits);
    for (auto _ : state) s.Draw();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(OursQuads)->DenseRange(Opaque, Translucent)->Unit(benchmark::kMicrosecond);
BENCHMARK(Triangle2DQuads)->DenseRange(Opaque, Keyed)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlQuads)->DenseRange(Opaque, Translucent)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlBlitQuads)->DenseRange(Opaque, Translucent)->Unit(benchmark::kMicrosecond);

uint64_t Hash(const std::vector<uint32_t>& picture) {
    return kzbench::HashPixels(picture.data(), kW * 4, kW, kH, 4);
}

// Which pixels were drawn at all (the target is cleared to black and no
// sprite pixel is black).
uint64_t CoverageHash(const std::vector<uint32_t>& picture) {
    std::vector<uint8_t> drawn(picture.size());
    for (size_t i = 0; i < picture.size(); ++i) drawn[i] = (picture[i] & 0xFFFFFF) != 0 ? 1 : 0;
    return kzbench::HashPixels(drawn.data(), kW, kW, kH, 1);
}

// Translucent quads: the two blends round half a colour differently, one
// step at most each time; where quads overlap the steps add up. The largest
// difference of a channel per blend laid on its pixel (rounded up) must stay
// within one step.
int StepsPerBlend(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
    std::vector<int> blends(ours.size(), 0);
    for (const Place& p : Places())
        for (int y = p.y; y < p.y + kSide; ++y)
            for (int x = p.x; x < p.x + kSide; ++x) ++blends[static_cast<size_t>(y) * kW + x];
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int d = kzbench::MaxChannelDifference32(&ours[i], &theirs[i], 1);
        const int steps = blends[i] == 0 ? d : (d + blends[i] - 1) / blends[i];
        if (steps > worst) worst = steps;
    }
    return worst;
}

// Each side draws the quads once into a cleared target; its picture must be
// ours (translucent: the same pixels drawn, the colours within the rounding).
void RequireSamePictures(Kind kind) {
    const char* names[3] = {"opaque", "keyed", "translucent"};
    Ours(kind).Clear();
    Ours(kind).Draw();
    const std::vector<uint32_t> ours = Ours(kind).Picture();
    for (SdlWay way : {SdlWay::Renderer, SdlWay::Blits}) {
        SdlScene& sdl = Sdl(kind, way);
        sdl.Clear();
        sdl.Draw();
        const std::vector<uint32_t> theirs = sdl.Picture();
        const std::string what =
            std::string(names[kind]) + "_quads_sdl2_" + (way == SdlWay::Renderer ? "renderer" : "blits");
        if (kind == Translucent) {
            kzbench::RequireSamePixels(what + "_coverage", CoverageHash(ours), CoverageHash(theirs));
            kzbench::RequireClosePixels(what + "_steps_per_blend", StepsPerBlend(ours, theirs), 1);
        } else {
            kzbench::RequireSamePixels(what, Hash(ours), Hash(theirs));
        }
    }
    if (kind == Translucent) return;
    Engine(kind).Clear();
    Engine(kind).Draw();
    kzbench::RequireSamePixels(std::string(names[kind]) + "_quads_triangle2d", Hash(ours),
                               Hash(Engine(kind).Picture()));
}

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv);
    // One drawing by each side, compared before anything is timed; then
    // untimed draws, so that the timed ones are those of a device that has
    // drawn for a while (it journals its first 65536 calls).
    for (Kind kind : {Opaque, Keyed, Translucent}) RequireSamePictures(kind);
    const std::string filter = benchmark::GetBenchmarkFilter();
    for (Kind kind : {Opaque, Keyed, Translucent}) {
        const std::string n = "/" + std::to_string(kind);
        const bool ours = kzbench::Selected(filter, "OursQuads" + n);
        const bool renderer = kzbench::Selected(filter, "SdlQuads" + n);
        const bool blits = kzbench::Selected(filter, "SdlBlitQuads" + n);
        const bool engine = kind != Translucent && kzbench::Selected(filter, "Triangle2DQuads" + n);
        for (int i = 0; i < 200; ++i) {
            if (ours) Ours(kind).Draw();
            if (renderer) Sdl(kind, SdlWay::Renderer).Draw();
            if (blits) Sdl(kind, SdlWay::Blits).Draw();
            if (engine) Engine(kind).Draw();
        }
    }

    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* kinds[3] = {"", "keyed_", "translucent_"};
    for (int kind = Opaque; kind <= Translucent; ++kind) {
        const std::string n = std::to_string(kind);
        // SDL2's faster way for this kind.
        const std::string sdl = reporter.Fastest({"SdlQuads/" + n, "SdlBlitQuads/" + n});
        if (sdl.empty()) continue;
        std::printf("sdl2_faster %squads %s\n", kinds[kind], sdl.c_str());
        const std::string what = std::string(kinds[kind]) + "quads_vs_sdl2";
        reporter.PrintRatio(what, "OursQuads/" + n, sdl, 2);
        // Each of its ways on its own, to show what the choice weighs.
        reporter.PrintRatio(what + "_rendercopy", "OursQuads/" + n, "SdlQuads/" + n, 2);
        reporter.PrintRatio(what + "_blitsurface", "OursQuads/" + n, "SdlBlitQuads/" + n, 2);
        if (kind != Translucent)
            reporter.PrintRatio(std::string(kinds[kind]) + "quads_vs_triangle2d", "OursQuads/" + n,
                                "Triangle2DQuads/" + n, 2);
    }
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
