// A 40-character line of anti-aliased text drawn per frame onto a 640 x 480
// 32-bit screen: by the library's PutString with the standard font made
// anti-aliased (its glyphs cached once, the line blended from the cache), and
// by SDL2_ttf as a user would instead: TTF_RenderUTF8_Blended of the same
// text from the same font file at the same pixel size and weight, blitted
// onto the screen surface. The line's score changes every frame, so neither
// side can keep last frame's picture. Both sides' pictures are checked once
// against each other before timing.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "bench/common/ratio_reporter.h"
#include "core/numbers.h"
#include "core/system/startup.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "font/font_data.h"
#include "font/font_system.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/screen_mode.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/clock.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace {

constexpr int ScreenW = 640, ScreenH = 480, TextX = 40, TextY = 200;
// The library's sizes are cell heights: the face's Windows ascent and descent
// span 2203 units of its 2048-unit em, so a 14-pixel cell is an em of 13.01
// pixels, which SDL2_ttf's 13 points at 72 dpi match. Weight 400 on both
// sides (600 would embolden, and each side does that its own way).
constexpr int LibrarySize = 14, LibraryThickness = 4, SdlPoints = 13;

// 40 characters; the score runs with the frame.
void LineFor(int frame, char* out, size_t size) {
    std::snprintf(out, size, "SCORE %07d  HI-SCORE 0098765  STAGE 03", frame % 10000000);
}

struct Library {
    char dir[64] = {};
    bool started = false;
    std::string fontFile;

    bool Start() {
        plat::testing::ResetTestControls();
        plat::testing::UseVirtualClock();
        char d[] = "/tmp/kztextXXXXXX";
        if (mkdtemp(d) == nullptr || chdir(d) != 0) return false;
        std::snprintf(dir, sizeof dir, "%s", d);
        plat::SetInstanceLockDirectory(dir);
        FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
        SystemState.WindowModeFlag = 1;
        SwitchScreenMode(ScreenW, ScreenH, 32, 0, -1);
        SystemState.NoSound = 1;
        SystemState.NoInput = 1;
        SystemState.NoLogFile = 1;
        Subsystems = AbsentSubsystems;
        RegisterLibrarySubsystems();
        SetSoftwareRenderingRequest(1);
        if (kzpub::StartLibrary() != 0) return false;
        started = true;
        SystemState.ActiveFlag = 1;
        SelectDrawTargetImpl(BackScreen);
        SetStandardFontSizeThickness(nullptr, LibrarySize, LibraryThickness);
        SetStandardFontTypeImpl(2);  // anti-aliased, as Blended is
        const FontData* f = GetFontData(GetStandardFontHandle());
        if (f == nullptr) return false;
        fontFile = plat::GetFontFilePath(f->fontObject);
        return !fontFile.empty();
    }
    void End() {
        if (started) kzpub::EndLibrary();
        started = false;
        plat::SetInstanceLockDirectory(nullptr);
        if (chdir("/tmp") == 0 && dir[0] != '\0') {
            const std::string cleanup = std::string("rm -rf ") + dir;
            (void)!std::system(cleanup.c_str());
        }
    }
    int Draw(const char* text) { return PutStringImpl(TextX, TextY, text, ScreenColorFromRGB(255, 255, 255), 0); }
    // Green channel of the back screen's text area, row by row.
    std::vector<uint8_t> Ink(int w, int h) {
        std::vector<uint8_t> out;
        int32_t pitch = 0;
        void* pixels = nullptr;
        const PixelFormatDesc* f = nullptr;
        if (LockGraphPixels(BackScreen, &pitch, &pixels, &f) < 0) return out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = static_cast<uint32_t*>(pixels)[(TextY + y) * (pitch / 4) + TextX + x];
                out.push_back(static_cast<uint8_t>((v & f->GM) >> f->GL));
            }
        UnlockGraphPixels(BackScreen);
        return out;
    }
};

struct Sdl {
    TTF_Font* font = nullptr;
    SDL_Surface* screen = nullptr;
    bool Start(const std::string& file) {
        if (SDL_Init(0) != 0 || TTF_Init() != 0) return false;
        font = TTF_OpenFont(file.c_str(), SdlPoints);
        if (font == nullptr) return false;
        screen = SDL_CreateRGBSurfaceWithFormat(0, ScreenW, ScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
        return screen != nullptr;
    }
    void End() {
        if (screen != nullptr) SDL_FreeSurface(screen);
        if (font != nullptr) TTF_CloseFont(font);
        TTF_Quit();
        SDL_Quit();
    }
    int Draw(const char* text) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
        if (s == nullptr) return -1;
        SDL_Rect at{TextX, TextY, 0, 0};
        SDL_BlitSurface(s, nullptr, screen, &at);
        SDL_FreeSurface(s);
        return 0;
    }
    std::vector<uint8_t> Ink(int w, int h) {
        std::vector<uint8_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v =
                    static_cast<uint32_t*>(screen->pixels)[(TextY + y) * (screen->pitch / 4) + TextX + x];
                out.push_back(static_cast<uint8_t>(v >> 8));
            }
        return out;
    }
};

// The pictures agree: the same pixels inked (nine in ten of those darker than
// a quarter on either side are inked on both, once the two baselines and
// left edges, which each side places its own way, are lined up within two
// pixels), the same width (within two pixels) and about the same ink. Ours
// has less by design: 16 coverage levels, full coverage as alpha 240, the
// faintest level left out.
double SharedInk(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int dx, int dy) {
    int both = 0, either = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const uint8_t va = a[static_cast<size_t>(y * w + x)];
            const uint8_t vb = b[static_cast<size_t>((y + dy) * w + x + dx)];
            if (va >= 64 || vb >= 64) {
                ++either;
                both += va > 0 && vb > 0;
            }
        }
    return either > 0 ? static_cast<double>(both) / either : 0;
}

bool SamePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, std::string* why) {
    double inkA = 0, inkB = 0;
    int rightA = -1, rightB = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t va = a[static_cast<size_t>(y * w + x)], vb = b[static_cast<size_t>(y * w + x)];
            inkA += va;
            inkB += vb;
            if (va > 0) rightA = std::max(rightA, x);
            if (vb > 0) rightB = std::max(rightB, x);
        }
    double shared = 0;
    int bestX = 0, bestY = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const double s = SharedInk(a, b, w, h, dx, dy);
            if (s > shared) {
                shared = s;
                bestX = dx;
                bestY = dy;
            }
        }
    char text[200];
    std::snprintf(text, sizeof text, "ink %.0f vs %.0f, right edge %d vs %d, inked on both %.3f at offset %d,%d", inkA,
                  inkB, rightA, rightB, shared, bestX, bestY);
    *why = text;
    return inkA > 0 && std::fabs(inkA - inkB) <= 0.15 * std::max(inkA, inkB) && std::abs(rightA - rightB) <= 2 &&
           shared >= 0.9;
}

std::string FontFileOfLibrary() {
    Library lib;
    const bool ok = lib.Start();
    const std::string file = lib.fontFile;
    lib.End();
    return ok ? file : std::string();
}

bool CheckedOnce = false;
bool PicturesAgree = false;

void CheckPictures() {
    if (CheckedOnce) return;
    CheckedOnce = true;
    Library lib;
    Sdl sdl;
    char line[64];
    LineFor(1234567, line, sizeof line);
    const int w = 560, h = 24;
    std::string why;
    if (lib.Start() && sdl.Start(lib.fontFile) && lib.Draw(line) == 0 && sdl.Draw(line) == 0) {
        PicturesAgree = SamePicture(lib.Ink(w, h), sdl.Ink(w, h), w, h, &why);
    }
    std::printf("check %s: %s (font %s)\n", PicturesAgree ? "same text" : "DIFFERENT", why.c_str(),
                lib.fontFile.c_str());
    sdl.End();
    lib.End();
}

void BM_OursPutString(benchmark::State& state) {
    CheckPictures();
    Library lib;
    if (!PicturesAgree || !lib.Start()) {
        state.SkipWithError("library start or picture check failed");
        lib.End();
        return;
    }
    char line[64];
    int frame = 0;
    for (auto _ : state) {
        LineFor(frame++, line, sizeof line);
        benchmark::DoNotOptimize(lib.Draw(line));
    }
    state.SetItemsProcessed(state.iterations());
    lib.End();
}

void BM_SdlTtfBlended(benchmark::State& state) {
    CheckPictures();
    Sdl sdl;
    const std::string file = FontFileOfLibrary();
    if (!PicturesAgree || file.empty() || !sdl.Start(file)) {
        state.SkipWithError("SDL2_ttf start or picture check failed");
        sdl.End();
        return;
    }
    char line[64];
    int frame = 0;
    for (auto _ : state) {
        LineFor(frame++, line, sizeof line);
        benchmark::DoNotOptimize(sdl.Draw(line));
    }
    state.SetItemsProcessed(state.iterations());
    sdl.End();
}

BENCHMARK(BM_OursPutString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlTtfBlended)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    kzbench::Initialize(&argc, argv);
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("text_vs_sdl2_ttf", "BM_OursPutString", "BM_SdlTtfBlended");
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
