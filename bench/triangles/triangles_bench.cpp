// Textured and flat triangles of 16, 64 and 256 pixels a side: the 2D and 3D
// software engines against SDL2's software renderer drawing the same
// triangles with SDL_RenderGeometry into a 32-bit surface. Speed is counted
// in pixels of the nominal triangle area (side * side / 2) per second.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/triangle2d.h"
#include "graphics/triangle3d/triangle3d.h"

namespace {

// This is the destination's side. The largest triangle reaches 10 + 256 = 266 pixels, so it fits
// without clipping.
constexpr int kSize = 512;
constexpr int kTex = 64;

// Wraps a MEMIMG header around pixel bytes that the struct owns. Img.Pixels points into Bytes, so
// a copied Image would still point at the original's bytes.
struct Image {
    MEMIMG Img{};
    std::vector<uint8_t> Bytes;
    Image(int w, int h) {
        Img.Magic = MemImgMagicValue;
        Img.Width = w;
        Img.Height = h;
        // The pitch is four bytes per pixel, matching MemImgXRGB8888; for example, the 512-wide
        // destination gets a pitch of 2048.
        Img.Pitch = w * 4;
        Img.PitchShift = -1;
        Img.Kind = MemImgXRGB8888;
        // The palette pointer refers to the image's own PaletteArea, so it lives exactly as long
        // as the image.
        Img.Palette = Img.PaletteArea;
        Bytes.assign(static_cast<size_t>(w) * h * 4, 0);
        Img.Pixels = Bytes.data();
    }
};

// All library benchmarks share this one scene. The blend tables and the global DrawState are set
// up once, with no blending, and the draw area spans the whole destination.
struct OurScene {
    Image Dst{kSize, kSize};
    Image Tex{kTex, kTex};
    OurScene() {
        BuildBlendTables();
        DrawState.BlendMode = BlendNone;
        DrawState.BlendParam = 255;
        DrawState.DrawBright = 0xFFFFFF;
        DrawState.DrawArea = {0, 0, kSize, kSize};
        // Each texel gets an opaque top byte. Its low 24 bits come from i times the constant,
        // wrapping modulo 2^32, then shifted right by 8 bits. This gives varied texels, so
        // texturing cannot collapse to one color.
        for (int i = 0; i < kTex * kTex; ++i) {
            const uint32_t v = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
            std::memcpy(Tex.Bytes.data() + i * 4, &v, 4);
        }
    }
};
// The scene is a function-local static, built on first use. SdlScene's constructor calls this
// function, so the library scene always exists before the SDL texture copies from it.
OurScene& Ours() {
    static OurScene scene;
    return scene;
}

// SDL's software renderer draws into a 512 x 512 ARGB8888 surface. Blending is turned off for both
// the texture and plain geometry, to match the library's BlendNone.
struct SdlScene {
    SDL_Surface* Target = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    SdlScene() {
        SDL_SetMainReady();
        Target = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        Renderer = SDL_CreateSoftwareRenderer(Target);
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kTex, kTex, 32, SDL_PIXELFORMAT_ARGB8888);
        // A single memcpy works because both buffers hold 64 packed rows of 256 bytes each, and
        // the texels are the library's own.
        std::memcpy(src->pixels, Ours().Tex.Bytes.data(), kTex * kTex * 4);
        Texture = SDL_CreateTextureFromSurface(Renderer, src);
        SDL_FreeSurface(src);
        SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawBlendMode(Renderer, SDL_BLENDMODE_NONE);
    }
};
SdlScene& Sdl() {
    static SdlScene scene;
    return scene;
}

// This is the nominal right-triangle area, not a count of the pixels actually filled. For example,
// a side of 256 counts as 32768 pixels per draw.
int64_t Pixels(int side) {
    return static_cast<int64_t>(side) * side / 2;
}

// The 2D engine takes texture coordinates in texels (0 to kTex), whereas the 3D and SDL vertices
// below use 0 to 1.
void Ours2DTextured(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    OurScene& s = Ours();
    const MemImgVertex2D v[3] = {{10, 10, 0, 0}, {10 + n, 10, kTex, 0}, {10, 10 + n, 0, kTex}};
    for (auto _ : state) DrawMemImgTriangle(&s.Dst.Img, &s.Tex.Img, v, 0, nullptr, 0);
    // DoNotOptimize runs once after the loop, keeping the destination live so the draws are not
    // discarded.
    benchmark::DoNotOptimize(s.Dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * Pixels(n));
}
void Ours2DFlat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    OurScene& s = Ours();
    const MemImgVertex2D v[3] = {{10, 10, 0, 0}, {10 + n, 10, 0, 0}, {10, 10 + n, 0, 0}};
    // With no texture, the triangle is filled with one color. SdlFlat draws the same 0x33, 0x66,
    // 0x99 components.
    for (auto _ : state) DrawMemImgTriangle(&s.Dst.Img, nullptr, v, 0, nullptr, 0x00336699);
    benchmark::DoNotOptimize(s.Dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * Pixels(n));
}
// The diffuse field takes the argb word's four bytes as they lie in memory.
ScreenVertex Sv(float x, float y, float u, float v, uint32_t argb) {
    ScreenVertex s{x, y, 0.5f, 1.0f, {}, u, v};
    std::memcpy(s.diffuse, &argb, 4);
    return s;
}
void Ours3DTextured(benchmark::State& state) {
    const float n = static_cast<float>(state.range(0));
    OurScene& s = Ours();
    // Every vertex has a white diffuse color, so only the texture varies across the triangle.
    const ScreenVertex t[3] = {Sv(10, 10, 0, 0, ~0u), Sv(10 + n, 10, 1, 0, ~0u), Sv(10, 10 + n, 0, 1, ~0u)};
    for (auto _ : state) DrawMemImgTriangle3D(&s.Dst.Img, nullptr, &s.Tex.Img, t, 0, nullptr, 0, 0, 0, 0);
    benchmark::DoNotOptimize(s.Dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * Pixels(static_cast<int>(n)));
}
void Ours3DGouraud(benchmark::State& state) {
    const float n = static_cast<float>(state.range(0));
    OurScene& s = Ours();
    // Each corner carries a different pure color (red, green, blue), so the colors vary across the
    // whole triangle.
    const ScreenVertex t[3] = {Sv(10, 10, 0, 0, 0xFFFF0000), Sv(10 + n, 10, 1, 0, 0xFF00FF00),
                               Sv(10, 10 + n, 0, 1, 0xFF0000FF)};
    for (auto _ : state) DrawMemImgTriangle3D(&s.Dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 1, 0);
    benchmark::DoNotOptimize(s.Dst.Bytes.data());
    state.SetItemsProcessed(state.iterations() * Pixels(static_cast<int>(n)));
}

// Every vertex is fully opaque.
SDL_Vertex SdlV(float x, float y, float u, float v, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Vertex s;
    s.position = {x, y};
    s.color = {r, g, b, 255};
    s.tex_coord = {u, v};
    return s;
}
void SdlTextured(benchmark::State& state) {
    const float n = static_cast<float>(state.range(0));
    SdlScene& s = Sdl();
    const SDL_Vertex v[3] = {SdlV(10, 10, 0, 0, 255, 255, 255), SdlV(10 + n, 10, 1, 0, 255, 255, 255),
                             SdlV(10, 10 + n, 0, 1, 255, 255, 255)};
    // SDL may batch render commands, and the flush makes it draw the triangle within the timed
    // iteration instead of later.
    for (auto _ : state) {
        SDL_RenderGeometry(s.Renderer, s.Texture, v, 3, nullptr, 0);
        SDL_RenderFlush(s.Renderer);
    }
    state.SetItemsProcessed(state.iterations() * Pixels(static_cast<int>(n)));
}
void SdlFlat(benchmark::State& state) {
    const float n = static_cast<float>(state.range(0));
    SdlScene& s = Sdl();
    // No texture and the same color at all three corners give SDL's version of a flat triangle.
    const SDL_Vertex v[3] = {SdlV(10, 10, 0, 0, 0x33, 0x66, 0x99), SdlV(10 + n, 10, 0, 0, 0x33, 0x66, 0x99),
                             SdlV(10, 10 + n, 0, 0, 0x33, 0x66, 0x99)};
    for (auto _ : state) {
        SDL_RenderGeometry(s.Renderer, nullptr, v, 3, nullptr, 0);
        SDL_RenderFlush(s.Renderer);
    }
    state.SetItemsProcessed(state.iterations() * Pixels(static_cast<int>(n)));
}
void SdlGouraud(benchmark::State& state) {
    const float n = static_cast<float>(state.range(0));
    SdlScene& s = Sdl();
    const SDL_Vertex v[3] = {SdlV(10, 10, 0, 0, 255, 0, 0), SdlV(10 + n, 10, 0, 0, 0, 255, 0),
                             SdlV(10, 10 + n, 0, 0, 0, 0, 255)};
    for (auto _ : state) {
        SDL_RenderGeometry(s.Renderer, nullptr, v, 3, nullptr, 0);
        SDL_RenderFlush(s.Renderer);
    }
    state.SetItemsProcessed(state.iterations() * Pixels(static_cast<int>(n)));
}

// Each Arg becomes a run named like "Ours2DTextured/16". There is no SDL run for 3D texturing, so
// SdlTextured serves as the baseline for both the 2D and 3D textured runs.
BENCHMARK(Ours2DTextured)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(SdlTextured)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(Ours2DFlat)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(SdlFlat)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(Ours3DTextured)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(Ours3DGouraud)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(SdlGouraud)->Arg(16)->Arg(64)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv);
    // Pixel rate of each run (per CPU second).
    kzbench::RatioReporter reporter(kzbench::Measure::Counter, "items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names here must equal the registered function names, because PrintRatio finds runs by
    // name.
    const struct {
        const char* what;
        const char* ours;
        const char* theirs;
    } pairs[] = {
        {"2d_textured", "Ours2DTextured", "SdlTextured"},
        {"2d_flat", "Ours2DFlat", "SdlFlat"},
        {"3d_textured", "Ours3DTextured", "SdlTextured"},
        {"3d_gouraud", "Ours3DGouraud", "SdlGouraud"},
    };
    for (const auto& p : pairs) {
        // These sides must repeat the Arg values registered above, or the run names built here
        // match no run.
        for (int side : {16, 64, 256}) {
            const std::string a = std::string(p.ours) + "/" + std::to_string(side);
            const std::string b = std::string(p.theirs) + "/" + std::to_string(side);
            reporter.PrintRatio(std::string(p.what) + "_" + std::to_string(side), a, b, 3);
        }
    }
    kzbench::PrintLoad("end");
    return 0;
}
