// The software blit, stretched blit and fill side by side with what a user
// would otherwise pick: SDL2's surface blits on pixel memory of the same
// layout (SDL_RLEACCEL where a user of colour keys turns it on), and memcpy
// of the same bytes as the bandwidth limit. Each comparison first draws once
// on both sides from the same start and checks the pictures: equal pixels, or
// for the blends whose rounding SDL2 does its own way, pixels within a stated
// distance.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/pictures.h"
#include "bench/common/ratio_reporter.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/blend/stretch_blit.h"
#include "graphics/image/mem_img.h"
#include "graphics/model/draw_state.h"

namespace {

// Noise fills every byte from a seeded generator. Sprites draws opaque shapes on colour 0, which
// is also the colour key the SDL side sets.
enum class Picture { Noise, Sprites };

// A MEMIMG over a buffer, and an SDL surface over a buffer of the same
// pixels: each side draws into its own memory, from the same start.
struct Image {
    MEMIMG img{};
    std::vector<uint8_t> bytes;
    // Stays null for 565 with alpha, the one case for which no SDL surface is made below.
    SDL_Surface* surface = nullptr;
    int pixelByte = 0;

    // seed: noise pictures of different seeds differ, so a copy's source and
    // destination start different. runMap: the record gets its run map.
    Image(int kind, int w, int h, bool alpha, Picture picture, uint32_t seed, bool runMap = false) {
        // 565 pixels take 2 bytes, or 4 with alpha; the 32-bit kinds always take 4.
        pixelByte = kind == MemImgRGB565 ? (alpha ? 4 : 2) : 4;
        // Each row is rounded up to a multiple of 16 bytes: 100 pixels at 2 bytes is 200 bytes,
        // which gives a pitch of 208.
        const int pitch = (w * pixelByte + 15) & ~15;
        bytes.resize(static_cast<size_t>(pitch) * h);
        if (picture == Picture::Noise) {
            std::mt19937 rng(seed);
            // Each generator call fills four bytes. The pitch is a multiple of 16, so the buffer
            // size is a multiple of 4 and every byte, padding included, gets noise.
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                const uint32_t v = rng();
                std::memcpy(&bytes[i], &v, 4);
            }
        } else {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = kzbench::SpriteOpaque(x, y) ? kzbench::SpriteColour(x, y) : 0;
                    // Only the w pixels of each row are written; the row padding stays zero from
                    // resize.
                    uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + x * pixelByte];
                    if (pixelByte == 2) {
                        const uint16_t v = kzbench::To565(c);
                        std::memcpy(p, &v, 2);
                    } else {
                        std::memcpy(p, &c, 4);
                    }
                }
            }
        }
        // The MEMIMG and the SDL surface both point at bytes, so whichever side draws, Hash and
        // MaxChannelDifference read the result from the same vector.
        img.Pixels = bytes.data();
        SetupMemImg(&img, w, h, pitch, 0, kind, 0, alpha ? 1 : 0, runMap ? 1 : 0);
        // The run map is built from the pixels already written above.
        if (runMap) BuildTransparencyRunMap(&img);
        // SDL's RGB888 is 32 bits per pixel with the top byte unused, which is the XRGB8888
        // layout; ARGB8888 is used when the picture has alpha.
        const uint32_t format =
            kind == MemImgRGB565 ? SDL_PIXELFORMAT_RGB565 : (alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
        if (!(kind == MemImgRGB565 && alpha)) {
            // The surface wraps bytes without copying them. It must be freed before the vector
            // goes away, which is why the destructor frees it first.
            surface = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), w, h, pixelByte * 8, pitch, format);
        }
    }
    ~Image() {
        if (surface != nullptr) SDL_FreeSurface(surface);
        FreeMemImg(&img);
    }
    // A copy would leave img.Pixels and surface pointing into the original's vector.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The hash of the picture from (x0, y0) on, w x h pixels.
    uint64_t Hash(int x0 = 0, int y0 = 0, int w = -1, int h = -1) const {
        // Rows are stepped by img.Pitch, so padding bytes are skipped. A width or height of -1
        // reaches to the picture's edge, and Hash(1, 1, w - 1, h - 1) starts at row 1, pixel 1.
        return kzbench::HashPixels(bytes.data() + static_cast<size_t>(y0) * img.Pitch + x0 * pixelByte, img.Pitch,
                                   w < 0 ? img.Width : w, h < 0 ? img.Height : h, pixelByte == 4 ? 4 : 2);
    }
};

// One way of drawing, set up and ready to run.
struct Side {
    // unique_ptr keeps each Image at one address, so the raw pointers the draw closures capture
    // stay valid while Side is moved around.
    std::unique_ptr<Image> dst, src;
    std::function<void()> draw;
};

// The largest difference of one colour channel between two pictures of the
// same kind, in units of that channel.
int MaxChannelDifference(const Image& a, const Image& b) {
    int worst = 0;
    // In 565 the channels are 5, 6 and 5 bits wide at shifts 11, 5 and 0. In the 32-bit kinds they
    // are the bytes at shifts 0, 8 and 16, and the top byte is not compared.
    const bool is16 = a.pixelByte == 2;
    for (int y = 0; y < a.img.Height; ++y) {
        for (int x = 0; x < a.img.Width; ++x) {
            uint32_t u = 0, v = 0;
            // Each pixel's bytes go into a zeroed word, so on a little-endian machine a 2-byte
            // pixel fills the low half.
            std::memcpy(&u, &a.bytes[static_cast<size_t>(y) * a.img.Pitch + x * a.pixelByte], a.pixelByte);
            std::memcpy(&v, &b.bytes[static_cast<size_t>(y) * b.img.Pitch + x * b.pixelByte], b.pixelByte);
            const int shifts16[3][2] = {{11, 31}, {5, 63}, {0, 31}};
            for (int c = 0; c < 3; ++c) {
                const int shift = is16 ? shifts16[c][0] : 8 * c;
                const uint32_t mask = is16 ? static_cast<uint32_t>(shifts16[c][1]) : 255u;
                // For example, 565 green values of 40 and 38 give a difference of 2.
                const int d = static_cast<int>((u >> shift) & mask) - static_cast<int>((v >> shift) & mask);
                worst = std::max(worst, d < 0 ? -d : d);
            }
        }
    }
    return worst;
}

// DrawState is shared by every draw. Each draw therefore sets the blend, full brightness
// (0xFFFFFF) and a draw area of the whole destination first, so settings left by an earlier
// comparison cannot leak into it.
void SetBlend(int mode, int param, int w, int h) {
    DrawState.BlendMode = mode;
    DrawState.BlendParam = param;
    DrawState.DrawBright = 0xFFFFFF;
    DrawState.DrawArea = plat::RECT{0, 0, w, h};
}

// Pictures are 4:3: a width of 640 gives 480 rows, and 4096 gives 3072.
int HeightOf(int n) {
    return n * 3 / 4;
}

// ---- the sides --------------------------------------------------------------

struct OursBlit {
    // mode and param go into DrawState, trans goes to BlitMemImg as it is, and mmx goes to
    // SetBlendMMXUsable.
    int kind, mode, param, trans;
    bool srcAlpha, mmx;
    Picture picture;
    bool runMap;
};

Side MakeOursBlit(const OursBlit& c, int n) {
    Side s;
    // The source uses seed 1 and the destination seed 2, so a copy overwrites pixels that differ.
    // The destination never has alpha.
    s.src = std::make_unique<Image>(c.kind, n, HeightOf(n), c.srcAlpha, c.picture, 1, c.runMap);
    s.dst = std::make_unique<Image>(c.kind, n, HeightOf(n), false, Picture::Noise, 2);
    MEMIMG* dst = &s.dst->img;
    const MEMIMG* src = &s.src->img;
    // The closure holds raw pointers into the Images owned by s, so draw must not be called after
    // s is gone.
    s.draw = [c, dst, src, n] {
        SetBlend(c.mode, c.param, n, HeightOf(n));
        // MMX use is global state and is set before each draw; add32 and add32mmx differ only in
        // this flag.
        SetBlendMMXUsable(c.mmx ? 1 : 0);
        BlitMemImg(dst, src, 0, 0, c.trans, nullptr);
    };
    return s;
}

struct SdlBlit {
    int kind;
    bool srcAlpha;
    SDL_BlendMode blend;
    // -1 leaves the surface's alpha modulation untouched.
    int alphaMod;  // -1: none
    bool key, rle;
    Picture picture;
};

Side MakeSdlBlit(const SdlBlit& c, int n) {
    Side s;
    s.src = std::make_unique<Image>(c.kind, n, HeightOf(n), c.srcAlpha, c.picture, 1);
    s.dst = std::make_unique<Image>(c.kind, n, HeightOf(n), false, Picture::Noise, 2);
    SDL_Surface* src = s.src->surface;
    SDL_Surface* dst = s.dst->surface;
    SDL_SetSurfaceBlendMode(src, c.blend);
    if (c.alphaMod >= 0) SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(c.alphaMod));
    // Key 0 matches the Sprites background.
    if (c.key) SDL_SetColorKey(src, SDL_TRUE, 0);
    // SDL encodes the RLE form at the first blit, which Run performs before timing starts.
    if (c.rle) SDL_SetSurfaceRLE(src, 1);
    // Null rectangles blit the whole source to the destination's top-left corner.
    s.draw = [src, dst] { SDL_BlitSurface(src, nullptr, dst, nullptr); };
    return s;
}

Side MakeMemcpy(int kind, int n) {
    Side s;
    s.src = std::make_unique<Image>(kind, n, HeightOf(n), false, Picture::Noise, 1);
    s.dst = std::make_unique<Image>(kind, n, HeightOf(n), false, Picture::Noise, 2);
    uint8_t* d = s.dst->bytes.data();
    const uint8_t* from = s.src->bytes.data();
    // The whole buffer is copied, padding included. The picture check compares visible pixels
    // only, so it still matches ours.
    const size_t size = s.src->bytes.size();
    s.draw = [d, from, size] { std::memcpy(d, from, size); };
    return s;
}

// Stretch: srcMul / srcDiv of the destination's size.
struct Stretch {
    // The source is srcMul / srcDiv of the destination: srcDiv 2 with srcMul 1 halves it, while
    // srcDiv 1 with srcMul 2 doubles it.
    int kind, mode, param, srcDiv, srcMul;
    SDL_BlendMode blend;
    int alphaMod;
    Picture picture;
};

// The pictures of a stretch of n wide, the same on both sides.
Side StretchPictures(const Stretch& c, int n) {
    Side s;
    const int h = HeightOf(n);
    // For n = 640, up32 gives a 320 x 240 source and down32 a 1280 x 960 source, each drawn into
    // 640 x 480.
    s.src = std::make_unique<Image>(c.kind, n * c.srcMul / c.srcDiv, h * c.srcMul / c.srcDiv, false, c.picture, 1);
    s.dst = std::make_unique<Image>(c.kind, n, h, false, Picture::Noise, 2);
    return s;
}

Side MakeOursStretch(const Stretch& c, int n) {
    Side s = StretchPictures(c, n);
    const int h = HeightOf(n);
    MEMIMG* dst = &s.dst->img;
    const MEMIMG* src = &s.src->img;
    s.draw = [c, dst, src, n, h] {
        SetBlend(c.mode, c.param, n, h);
        // The destination rectangle is the whole destination, and the source is stretched to fill
        // it.
        const plat::RECT r{0, 0, n, h};
        BlitMemImgStretched(dst, src, &r, 0, nullptr);
    };
    return s;
}

Side MakeSdlStretch(const Stretch& c, int n) {
    Side s = StretchPictures(c, n);
    const int h = HeightOf(n);
    SDL_Surface* src = s.src->surface;
    SDL_Surface* dst = s.dst->surface;
    SDL_SetSurfaceBlendMode(src, c.blend);
    if (c.alphaMod >= 0) SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(c.alphaMod));
    s.draw = [src, dst, n, h] {
        SDL_Rect r{0, 0, n, h};
        // The same whole-destination rectangle is used here, so both sides scale to the same size.
        SDL_BlitScaled(src, nullptr, dst, &r);
    };
    return s;
}

// On 565 only the low 16 bits (0x6699) are passed, as a raw 565 value on both sides.
constexpr uint32_t FillColour = 0x00336699;

Side MakeOursFill(int kind, int mode, int param, int n) {
    Side s;
    s.dst = std::make_unique<Image>(kind, n, HeightOf(n), false, Picture::Noise, 2);
    MEMIMG* dst = &s.dst->img;
    // Blend state is set before every fill, as it is for the blits.
    s.draw = [dst, kind, mode, param, n] {
        SetBlend(mode, param, n, HeightOf(n));
        FillMemImgRect(dst, nullptr, kind == MemImgRGB565 ? (FillColour & 0xFFFF) : FillColour);
    };
    return s;
}

Side MakeSdlFill(int kind, int n) {
    Side s;
    s.dst = std::make_unique<Image>(kind, n, HeightOf(n), false, Picture::Noise, 2);
    SDL_Surface* dst = s.dst->surface;
    s.draw = [dst, kind] { SDL_FillRect(dst, nullptr, kind == MemImgRGB565 ? (FillColour & 0xFFFF) : FillColour); };
    return s;
}

// ---- the comparisons --------------------------------------------------------

struct Comparison {
    // Names the pair ours/what/n and theirs/what/n, and the ratio line printed for them.
    std::string what;
    std::function<Side(int)> ours, theirs;
    // -1: the pictures must be equal; else the largest channel difference
    // allowed, for blends whose rounding differs between the two.
    int tolerance;
    // Widths to run; each height comes from HeightOf.
    std::vector<int> sizes;
    // 1: a shrink whose sampler starts one source pixel later than SDL2's
    // (ours takes source column 2k - 1 for k >= 1, SDL2 2k + 1): our picture
    // from (1, 1) on must equal theirs from (0, 0) on.
    int phase = 0;
};

// The 2x shrink runs at 640 and 2048 instead, since its source is double the width: 2048 needs a
// 4096 x 3072 source.
const std::vector<int> Sizes = {640, 4096};

std::vector<Comparison> Comparisons() {
    using P = Picture;
    // Each helper turns a set-up record into a maker of sides for width n, with the record copied
    // into the closure.
    auto ours = [](OursBlit c) { return [c](int n) { return MakeOursBlit(c, n); }; };
    auto sdl = [](SdlBlit c) { return [c](int n) { return MakeSdlBlit(c, n); }; };
    auto memcpyOf = [](int kind) { return [kind](int n) { return MakeMemcpy(kind, n); }; };
    auto oursStretch = [](Stretch c) { return [c](int n) { return MakeOursStretch(c, n); }; };
    auto sdlStretch = [](Stretch c) { return [c](int n) { return MakeSdlStretch(c, n); }; };
    const int K32 = MemImgXRGB8888, K16 = MemImgRGB565;
    const SDL_BlendMode None = SDL_BLENDMODE_NONE, Blend = SDL_BLENDMODE_BLEND;
    // Fields in order: kind, mode, param, srcDiv, srcMul, blend, alphaMod, picture.
    const Stretch up32{K32, 0, 0, 2, 1, None, -1, P::Noise}, down32{K32, 0, 0, 1, 2, None, -1, P::Noise};
    // upAlpha32 blends at 200 on both sides: mode 1 with param 200 on ours, and BLEND with alpha
    // mod 200 on SDL's.
    const Stretch upAlpha32{K32, 1, 200, 2, 1, Blend, 200, P::Noise}, up565{K16, 0, 0, 2, 1, None, -1, P::Noise};
    return {
        // 32-bit
        {"copy32", ours({K32, 0, 0, 0, false, false, P::Noise, false}),
         sdl({K32, false, None, -1, false, false, P::Noise}), -1, Sizes},
        {"copy32_vs_memcpy", ours({K32, 0, 0, 0, false, false, P::Noise, false}), memcpyOf(K32), -1, Sizes},
        {"colorkey32", ours({K32, 0, 0, 1, false, false, P::Sprites, false}),
         sdl({K32, false, None, -1, true, false, P::Sprites}), -1, Sizes},
        {"colorkey_sprites32_vs_sdl2_rle", ours({K32, 0, 0, 1, false, false, P::Sprites, true}),
         sdl({K32, false, None, -1, true, true, P::Sprites}), -1, Sizes},
        {"pixelalpha32", ours({K32, 0, 0, 1, true, false, P::Noise, false}),
         sdl({K32, true, Blend, -1, false, false, P::Noise}), 2, Sizes},
        {"alpha200_32", ours({K32, 1, 200, 0, false, false, P::Noise, false}),
         sdl({K32, false, Blend, 200, false, false, P::Noise}), -1, Sizes},
        {"half32", ours({K32, 1, 128, 0, false, false, P::Noise, false}),
         sdl({K32, false, Blend, 128, false, false, P::Noise}), 1, Sizes},
        {"add32", ours({K32, 2, 255, 0, false, false, P::Noise, false}),
         sdl({K32, false, SDL_BLENDMODE_ADD, -1, false, false, P::Noise}), 2, Sizes},
        {"add32mmx", ours({K32, 2, 255, 0, false, true, P::Noise, false}),
         sdl({K32, false, SDL_BLENDMODE_ADD, -1, false, false, P::Noise}), -1, Sizes},
        {"modulate32", ours({K32, 4, 0, 0, false, false, P::Noise, false}),
         sdl({K32, false, SDL_BLENDMODE_MOD, -1, false, false, P::Noise}), 1, Sizes},
        // 16-bit
        {"copy565", ours({K16, 0, 0, 0, false, false, P::Noise, false}),
         sdl({K16, false, None, -1, false, false, P::Noise}), -1, Sizes},
        {"copy565_vs_memcpy", ours({K16, 0, 0, 0, false, false, P::Noise, false}), memcpyOf(K16), -1, Sizes},
        {"colorkey565", ours({K16, 0, 0, 1, false, false, P::Sprites, false}),
         sdl({K16, false, None, -1, true, false, P::Sprites}), -1, Sizes},
        {"colorkey_sprites565_vs_sdl2_rle", ours({K16, 0, 0, 1, false, false, P::Sprites, true}),
         sdl({K16, false, None, -1, true, true, P::Sprites}), -1, Sizes},
        {"half565", ours({K16, 1, 128, 0, false, false, P::Noise, false}),
         sdl({K16, false, Blend, 128, false, false, P::Noise}), 1, Sizes},
        {"alpha200_565", ours({K16, 1, 200, 0, false, false, P::Noise, false}),
         sdl({K16, false, Blend, 200, false, false, P::Noise}), 1, Sizes},
        // SDL2 has no kernel of its own for these on 565 pixels: its generic
        // blitter widens, blends and narrows each pixel.
        {"add565_vs_sdl2_generic", ours({K16, 2, 255, 0, false, false, P::Noise, false}),
         sdl({K16, false, SDL_BLENDMODE_ADD, -1, false, false, P::Noise}), 2, Sizes},
        {"modulate565_vs_sdl2_generic", ours({K16, 4, 0, 0, false, false, P::Noise, false}),
         sdl({K16, false, SDL_BLENDMODE_MOD, -1, false, false, P::Noise}), 2, Sizes},
        // Stretch: 2x up and 0.5x down.
        {"stretch_up2x32", oursStretch(up32), sdlStretch(up32), -1, Sizes},
        {"stretch_down2x32", oursStretch(down32), sdlStretch(down32), -1, {640, 2048}, 1},
        {"stretch_up2x_alpha32", oursStretch(upAlpha32), sdlStretch(upAlpha32), 2, Sizes},
        {"stretch_up2x565", oursStretch(up565), sdlStretch(up565), -1, Sizes},
        // Fill.
        {"fill32", [](int n) { return MakeOursFill(K32, 0, 0, n); }, [](int n) { return MakeSdlFill(K32, n); }, -1,
         Sizes},
        {"fill565", [](int n) { return MakeOursFill(K16, 0, 0, n); }, [](int n) { return MakeSdlFill(K16, n); }, -1,
         Sizes},
    };
}

// Draws once on both sides and checks the pictures; ends the program when
// they differ beyond the comparison's allowance.
void CheckPictures(const Comparison& c, int n) {
    // The check builds its own pair of sides; the timed runs build fresh ones, so this draw leaves
    // them untouched.
    Side a = c.ours(n), b = c.theirs(n);
    a.draw();
    b.draw();
    const std::string what = c.what + "_" + std::to_string(n);
    if (c.phase != 0) {
        // One row and one column fewer are compared: for n = 640, 639 x 479 pixels of ours from
        // (1, 1) against theirs from (0, 0).
        const int w = a.dst->img.Width - c.phase, h = a.dst->img.Height - c.phase;
        kzbench::RequireSamePixels(what + "_one_pixel_later", a.dst->Hash(c.phase, c.phase, w, h),
                                   b.dst->Hash(0, 0, w, h));
        return;
    }
    // Exact comparisons go by hash; the others go by the largest channel difference.
    if (c.tolerance < 0) {
        kzbench::RequireSamePixels(what, a.dst->Hash(), b.dst->Hash());
        return;
    }
    kzbench::RequireClosePixels(what, MaxChannelDifference(*a.dst, *b.dst), c.tolerance);
}

void Run(benchmark::State& state, const std::function<Side(int)>& make, int n) {
    Side s = make(n);
    s.draw();  // untimed: anything prepared at the first draw (SDL's RLE encoding)
    for (auto _ : state) {
        s.draw();
        // These keep the compiler from dropping or merging draws whose result is never read.
        benchmark::DoNotOptimize(s.dst->bytes.data());
        benchmark::ClobberMemory();
    }
    // Items are destination pixels: 640 x 480 = 307200 per iteration, whatever the source size.
    const int64_t pixels = int64_t{n} * HeightOf(n);
    state.SetItemsProcessed(state.iterations() * pixels);
}

// Our draws with no counterpart, timed for reference.
void OursOnly(benchmark::State& state, OursBlit c) {
    // state.range(0) is the width given by Arg.
    Run(
        state, [c](int n) { return MakeOursBlit(c, n); }, static_cast<int>(state.range(0)));
}
void OursFillOnly(benchmark::State& state, int mode, int param) {
    Run(
        state, [mode, param](int n) { return MakeOursFill(MemImgXRGB8888, mode, param, n); },
        static_cast<int>(state.range(0)));
}
// Times a full rebuild of the blend tables; main builds them once before anything draws.
void BuildTables(benchmark::State& state) {
    for (auto _ : state) {
        BuildBlendTables();
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Draws with no SDL2 counterpart in the comparisons, timed alone at the same widths.
BENCHMARK_CAPTURE(OursOnly, add200_32, OursBlit{MemImgXRGB8888, 2, 200, 0, false, false, Picture::Noise, false})
    ->Arg(640)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursOnly, sub32, OursBlit{MemImgXRGB8888, 3, 255, 0, false, false, Picture::Noise, false})
    ->Arg(640)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursFillOnly, fillalpha32, 1, 100)->Arg(640)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursFillOnly, filladd32, 2, 255)->Arg(640)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildTables)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Built before CheckPictures draws anything.
    BuildBlendTables();
    kzbench::Initialize(&argc, argv);
    const std::vector<Comparison> comparisons = Comparisons();
    const std::string filter = benchmark::GetBenchmarkFilter();
    for (const Comparison& c : comparisons) {
        for (int n : c.sizes) {
            const std::string ours = "ours/" + c.what + "/" + std::to_string(n);
            const std::string theirs = "theirs/" + c.what + "/" + std::to_string(n);
            // Pictures are checked only for pairs the filter selects. Both sides are registered
            // either way, and the benchmark library applies the filter to the runs.
            if (kzbench::Selected(filter, ours) || kzbench::Selected(filter, theirs)) CheckPictures(c, n);
            benchmark::RegisterBenchmark(ours.c_str(), Run, c.ours, n)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(theirs.c_str(), Run, c.theirs, n)->Unit(benchmark::kMicrosecond);
        }
    }
    // Ratios are taken from CPU time; after the runs, PrintRatio sets ours against theirs for each
    // pair and width.
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Comparison& c : comparisons) {
        for (int n : c.sizes) {
            const std::string size = std::to_string(n);
            reporter.PrintRatio(c.what + "_" + size, "ours/" + c.what + "/" + size, "theirs/" + c.what + "/" + size, 2);
        }
    }
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
