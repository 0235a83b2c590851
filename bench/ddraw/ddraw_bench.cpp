// Surface blits of the DirectDraw stand-in and the presenter's frame
// conversion, side by side with what one would use instead: SDL2's software
// surface blits (with SDL_RLEACCEL for the colour-keyed sprites, as a user of
// colour keys turns it on) and SDL_ConvertPixels, on 640 x 480 pictures. Each
// comparison first draws once on both sides from the same start and checks
// that the pictures are the same.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/pictures.h"
#include "bench/common/ratio_reporter.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/display.h"
#include "platform/present/frame_convert.h"
#include "platform/testing/testing.h"

namespace {

using namespace plat;

constexpr int kW = 640, kH = 480;

IDirectDraw7* g_dd = nullptr;

// Noise2x2: noise in blocks of 2 x 2 equal pixels (a picture drawn at half
// size and doubled, as pixel art is), which stretches the same under both
// nearest-pixel rules: ours samples at pixel centres, SDL2 steps in 16.16.
enum class Picture { Noise, Noise2x2, Sprites };

// The pixel of a picture at (x, y) in `bits` bits: noise of a seed, or the
// sprite sheet with its black ground.
uint32_t PicturePixel(Picture picture, uint32_t seed, int bits, int x, int y) {
    if (picture == Picture::Sprites) {
        const uint32_t c = kzbench::SpriteOpaque(x, y) ? kzbench::SpriteColour(x, y) : 0;
        return bits == 16 ? kzbench::To565(c) : c;
    }
    if (picture == Picture::Noise2x2) {
        x &= ~1;
        y &= ~1;
    }
    uint32_t v = (static_cast<uint32_t>(y) * 4099u + static_cast<uint32_t>(x) + seed * 977u) * 2654435761u;
    v ^= v >> 15;
    v *= 2246822519u;
    v ^= v >> 13;
    return bits == 16 ? (v & 0xFFFF) : (v & 0x00FFFFFF);
}

// Pixels of w x h at `bits` bits, rows `pitch` bytes apart.
void FillPicture(uint8_t* pixels, int pitch, int w, int h, int bits, Picture picture, uint32_t seed) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = PicturePixel(picture, seed, bits, x, y);
            std::memcpy(pixels + static_cast<size_t>(y) * pitch + x * (bits / 8), &v, bits / 8);
        }
    }
}

// An offscreen system-memory surface holding a picture, with black as its
// source colour key.
IDirectDrawSurface7* MakeSurface(int w, int h, int bits, Picture picture, uint32_t seed) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = FormatForBitCount(bits).ddpf;
    IDirectDrawSurface7* s = nullptr;
    if (g_dd->CreateSurface(&d, &s, nullptr) != DD_OK) return nullptr;
    DDSURFACEDESC2 l = {};
    s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    FillPicture(static_cast<uint8_t*>(l.lpSurface), l.lPitch, w, h, bits, picture, seed);
    s->Unlock(nullptr);
    DDCOLORKEY key = {0, 0};
    s->SetColorKey(DDCKEY_SRCBLT, &key);
    return s;
}

uint64_t HashSurface(IDirectDrawSurface7* s, int w, int h, int bits) {
    DDSURFACEDESC2 l = {};
    s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    const uint64_t hash = kzbench::HashPixels(l.lpSurface, l.lPitch, w, h, bits / 8);
    s->Unlock(nullptr);
    return hash;
}

SDL_Surface* MakeSdl(int w, int h, int bits, Picture picture, uint32_t seed) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, w, h, bits, bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
    FillPicture(static_cast<uint8_t*>(s->pixels), s->pitch, w, h, bits, picture, seed);
    return s;
}

uint64_t HashSdl(SDL_Surface* s, int bits) {
    return kzbench::HashPixels(s->pixels, s->pitch, s->w, s->h, bits / 8);
}

// One side of a comparison, set up: draw() draws once, hash() gives the
// picture drawn into.
struct Side {
    std::function<void()> draw;
    std::function<uint64_t()> hash;
    std::function<void()> release;
};

enum class Op { Copy, Key, Stretch };

struct Case {
    const char* what;
    Op op;
    int bits;
    Picture picture;
    bool rle;  // theirs: SDL_RLEACCEL on the source
};

// The destination of a stretch is 1.5 times the source each way.
int DstW(const Case& c) {
    return c.op == Op::Stretch ? kW * 3 / 2 : kW;
}
int DstH(const Case& c) {
    return c.op == Op::Stretch ? kH * 3 / 2 : kH;
}

Side Ours(const Case& c) {
    IDirectDrawSurface7* src = MakeSurface(kW, kH, c.bits, c.picture, 1);
    IDirectDrawSurface7* dst = MakeSurface(DstW(c), DstH(c), c.bits, Picture::Noise, 2);
    Side s;
    switch (c.op) {
    case Op::Copy:
    case Op::Stretch:
        s.draw = [src, dst] { dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr); };
        break;
    case Op::Key:
        s.draw = [src, dst] { dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY); };
        break;
    }
    s.hash = [dst, c] { return HashSurface(dst, DstW(c), DstH(c), c.bits); };
    s.release = [src, dst] {
        src->Release();
        dst->Release();
    };
    return s;
}

Side Theirs(const Case& c) {
    SDL_Surface* src = MakeSdl(kW, kH, c.bits, c.picture, 1);
    SDL_Surface* dst = MakeSdl(DstW(c), DstH(c), c.bits, Picture::Noise, 2);
    if (c.op == Op::Key) SDL_SetColorKey(src, SDL_TRUE, 0);
    if (c.rle) SDL_SetSurfaceRLE(src, 1);
    Side s;
    if (c.op == Op::Stretch) {
        s.draw = [src, dst] { SDL_BlitScaled(src, nullptr, dst, nullptr); };
    } else {
        s.draw = [src, dst] { SDL_BlitSurface(src, nullptr, dst, nullptr); };
    }
    s.hash = [dst, c] { return HashSdl(dst, c.bits); };
    s.release = [src, dst] {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    };
    return s;
}

const Case kCases[] = {
    {"blt_copy565", Op::Copy, 16, Picture::Noise, false},
    {"bltfast_colorkey565", Op::Key, 16, Picture::Sprites, false},
    {"bltfast_colorkey_sprites565_vs_sdl2_rle", Op::Key, 16, Picture::Sprites, true},
    {"bltfast_colorkey_sprites32_vs_sdl2_rle", Op::Key, 32, Picture::Sprites, true},
    {"blt_stretch1.5x565", Op::Stretch, 16, Picture::Noise2x2, false},
};

void Run(benchmark::State& state, Side (*make)(const Case&), const Case* c) {
    Side s = make(*c);
    s.draw();  // untimed: anything prepared at the first draw (SDL's RLE encoding)
    for (auto _ : state) {
        s.draw();
        benchmark::ClobberMemory();
    }
    s.release();
}

void CheckCase(const Case& c) {
    Side a = Ours(c), b = Theirs(c);
    a.draw();
    b.draw();
    kzbench::RequireSamePixels(c.what, a.hash(), b.hash());
    a.release();
    b.release();
}

// ---- the presenter's conversion of a 565 frame -----------------------------

std::vector<uint16_t> ConvertSource() {
    std::vector<uint16_t> src(kW * kH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    return src;
}

void OursConvertFrame(const std::vector<uint16_t>& src, std::vector<uint32_t>* out) {
    static RowConverter converter;
    PrepareRowConverter(&converter, FormatForBitCount(16).layout);
    for (int y = 0; y < kH; ++y)
        ConvertRowToRgb(converter, reinterpret_cast<const uint8_t*>(src.data() + y * kW), kW, out->data() + y * kW);
}

void SdlConvertFrame(const std::vector<uint16_t>& src, std::vector<uint32_t>* out) {
    SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_RGB565, src.data(), kW * 2, SDL_PIXELFORMAT_RGB888, out->data(), kW * 4);
}

void ConvertFrame(benchmark::State& state, void (*convert)(const std::vector<uint16_t>&, std::vector<uint32_t>*)) {
    const std::vector<uint16_t> src = ConvertSource();
    std::vector<uint32_t> out(kW * kH, 0x00808080u);
    for (auto _ : state) {
        convert(src, &out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void CheckConvert() {
    const std::vector<uint16_t> src = ConvertSource();
    std::vector<uint32_t> a(kW * kH), b(kW * kH);
    OursConvertFrame(src, &a);
    SdlConvertFrame(src, &b);
    // Ours widens a channel by repeating its high bits, SDL2 by its own table
    // (0x10 of 5 bits gives 0x84 against 0x83): a difference of rounding.
    kzbench::RequireClosePixels("present_convert565_to_xrgb",
                                kzbench::MaxChannelDifference32(a.data(), b.data(), a.size()), 1);
}

}  // namespace

int main(int argc, char** argv) {
    plat::testing::UseVirtualClock();
    RegisterDirectDrawClass();
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&g_dd));
    g_dd->Initialize(nullptr);
    kzbench::Initialize(&argc, argv);
    for (const Case& c : kCases) {
        CheckCase(c);
        benchmark::RegisterBenchmark((std::string("ours/") + c.what).c_str(), Run, Ours, &c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("theirs/") + c.what).c_str(), Run, Theirs, &c)
            ->Unit(benchmark::kMicrosecond);
    }
    CheckConvert();
    benchmark::RegisterBenchmark("ours/present_convert565_to_xrgb", ConvertFrame, OursConvertFrame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("theirs/present_convert565_to_xrgb", ConvertFrame, SdlConvertFrame)
        ->Unit(benchmark::kMicrosecond);
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Case& c : kCases)
        reporter.PrintRatio(c.what, std::string("ours/") + c.what, std::string("theirs/") + c.what, 2);
    reporter.PrintRatio("present_convert565_to_xrgb", "ours/present_convert565_to_xrgb",
                        "theirs/present_convert565_to_xrgb", 2);
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    g_dd->Release();
    CoUninitialize();
    return 0;
}
