// A 40-character line of anti-aliased text drawn per frame onto a 640 x 480
// 32-bit screen: by the library's PutString with the standard font made
// anti-aliased (its glyphs cached once, the line blended from the cache), and
// by SDL2_ttf as a user minding speed draws a score line that changes every
// frame: each glyph rendered once by TTF_RenderGlyph32_Blended from the same
// font file at the same pixel size and weight, cropped to its ink, and the
// line blitted glyph by glyph onto the screen surface at SDL2_ttf's advances.
// The score changes every frame, so neither side can keep last frame's
// picture. Before timing, the glyph-by-glyph line is checked to be the very
// pixels TTF_RenderUTF8_Blended draws, and the library's line to be that
// picture within the coverage steps the two renderers do not share; a
// difference ends the program.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "bench/common/pictures.h"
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
// The area the pictures are compared in: the line with a blank margin.
constexpr int AreaX = TextX - 8, AreaY = TextY - 8, AreaW = 576, AreaH = 40;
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
    // The back screen's text area as 0x00RRGGBB, row by row.
    std::vector<uint32_t> Area() {
        std::vector<uint32_t> out;
        int32_t pitch = 0;
        void* pixels = nullptr;
        const PixelFormatDesc* f = nullptr;
        if (LockGraphPixels(BackScreen, &pitch, &pixels, &f) < 0) return out;
        if (f->PixelByte == 4) {
            for (int y = AreaY; y < AreaY + AreaH; ++y)
                for (int x = AreaX; x < AreaX + AreaW; ++x) {
                    const uint32_t v = static_cast<uint32_t*>(pixels)[y * (pitch / 4) + x];
                    out.push_back(((v & f->RM) >> f->RL) << 16 | ((v & f->GM) >> f->GL) << 8 | (v & f->BM) >> f->BL);
                }
        }
        UnlockGraphPixels(BackScreen);
        return out;
    }
};

struct Sdl {
    // A glyph rendered once: its picture cropped to its ink, where that goes
    // from the pen position, and how far the pen moves on.
    struct Glyph {
        SDL_Surface* picture = nullptr;
        SDL_Rect ink{0, 0, 0, 0};
        int dx = 0, advance = 0;
    };
    TTF_Font* font = nullptr;
    SDL_Surface* screen = nullptr;
    Glyph glyphs[128];

    bool Start(const std::string& file) {
        if (SDL_Init(0) != 0 || TTF_Init() != 0) return false;
        font = TTF_OpenFont(file.c_str(), SdlPoints);
        if (font == nullptr) return false;
        screen = SDL_CreateRGBSurfaceWithFormat(0, ScreenW, ScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (screen == nullptr) return false;
        for (Uint32 c = 32; c < 127; ++c)
            if (!CacheGlyph(c, &glyphs[c])) return false;
        return true;
    }
    void End() {
        for (Glyph& g : glyphs)
            if (g.picture != nullptr) SDL_FreeSurface(g.picture);
        for (Glyph& g : glyphs) g = Glyph{};
        if (screen != nullptr) SDL_FreeSurface(screen);
        if (font != nullptr) TTF_CloseFont(font);
        screen = nullptr;
        font = nullptr;
        TTF_Quit();
        SDL_Quit();
    }
    bool CacheGlyph(Uint32 c, Glyph* g) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0;
        if (TTF_GlyphMetrics32(font, c, &minx, &maxx, &miny, &maxy, &g->advance) != 0) return false;
        g->picture = TTF_RenderGlyph32_Blended(font, c, SDL_Color{255, 255, 255, 255});
        if (g->picture == nullptr) return false;
        // The picture starts at the pen unless the glyph reaches left of it.
        g->dx = std::min(0, minx);
        int left = g->picture->w, right = -1, top = g->picture->h, bottom = -1;
        for (int y = 0; y < g->picture->h; ++y)
            for (int x = 0; x < g->picture->w; ++x) {
                const uint32_t v = static_cast<const uint32_t*>(g->picture->pixels)[y * (g->picture->pitch / 4) + x];
                if ((v >> 24) == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (right >= 0) g->ink = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
        return true;
    }
    // The line as a score line is drawn each frame: glyph by glyph from the
    // ones rendered once, blank ones skipped.
    int Draw(const char* text) {
        int pen = TextX;
        for (const char* p = text; *p != '\0'; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 32 || c > 126) return -1;
            Glyph& g = glyphs[c];
            if (g.ink.w > 0) {
                SDL_Rect at{pen + g.dx + g.ink.x, TextY + g.ink.y, 0, 0};
                if (SDL_BlitSurface(g.picture, &g.ink, screen, &at) != 0) return -1;
            }
            pen += g.advance;
        }
        return 0;
    }
    // The same line rendered whole by SDL2_ttf, for the check.
    int DrawWhole(const char* text) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
        if (s == nullptr) return -1;
        SDL_Rect at{TextX, TextY, 0, 0};
        SDL_BlitSurface(s, nullptr, screen, &at);
        SDL_FreeSurface(s);
        return 0;
    }
    void Clear() { SDL_FillRect(screen, nullptr, 0); }
    uint64_t Hash() const { return kzbench::HashPixels(screen->pixels, screen->pitch, ScreenW, ScreenH, 4); }
    // The screen's text area as 0x00RRGGBB, row by row.
    std::vector<uint32_t> Area() const {
        std::vector<uint32_t> out;
        for (int y = AreaY; y < AreaY + AreaH; ++y)
            for (int x = AreaX; x < AreaX + AreaW; ++x)
                out.push_back(static_cast<uint32_t*>(screen->pixels)[y * (screen->pitch / 4) + x] & 0x00FFFFFFu);
        return out;
    }
};

// The two renderers share the font's outlines, the pen advances and the
// left edges; the library places the baseline its own way and keeps 16
// coverage steps (full coverage as 240, the faintest step left out) where
// SDL2_ttf keeps 256. So the library's area, moved by at most two pixels
// either way, must match SDL2_ttf's pixel for pixel within a step and a half
// of its coverage; the move that fits best is taken. A wrong glyph, advance
// or weight is off by far more.
constexpr int CoverageAllowance = 24;

int LargestDifference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, int dx, int dy) {
    const int w = AreaW, h = AreaH;
    int worst = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const uint32_t a = ours[static_cast<size_t>(y * w + x)];
            const uint32_t b = theirs[static_cast<size_t>((y + dy) * w + x + dx)];
            worst = std::max(worst, kzbench::MaxChannelDifference32(&a, &b, 1));
        }
    return worst;
}

// Ink in the area's outer two pixels would go unseen by the comparison.
bool BlankFrame(const std::vector<uint32_t>& area) {
    for (int y = 0; y < AreaH; ++y)
        for (int x = 0; x < AreaW; ++x)
            if ((y < 2 || y >= AreaH - 2 || x < 2 || x >= AreaW - 2) && area[static_cast<size_t>(y * AreaW + x)] != 0)
                return false;
    return true;
}

std::string FontFileOfLibrary() {
    Library lib;
    const bool ok = lib.Start();
    const std::string file = lib.fontFile;
    lib.End();
    return ok ? file : std::string();
}

// Both pictures of one line, checked before anything is timed; a difference
// ends the program, so no ratio is printed for pictures that differ.
void CheckPictures() {
    Library lib;
    Sdl sdl;
    char line[64];
    LineFor(1234567, line, sizeof line);
    if (!lib.Start() || !sdl.Start(lib.fontFile) || lib.Draw(line) != 0 || sdl.DrawWhole(line) != 0) {
        std::fprintf(stderr, "bench_text: the library or SDL2_ttf could not draw the line\n");
        std::exit(1);
    }
    std::printf("font %s\n", lib.fontFile.c_str());
    const uint64_t whole = sdl.Hash();
    sdl.Clear();
    if (sdl.Draw(line) != 0) std::exit(1);
    kzbench::RequireSamePixels("text_sdl2_ttf_glyphs_vs_whole_line", sdl.Hash(), whole);

    const std::vector<uint32_t> ours = lib.Area(), theirs = sdl.Area();
    const size_t inked =
        static_cast<size_t>(std::count_if(theirs.begin(), theirs.end(), [](uint32_t v) { return v != 0; }));
    if (ours.size() != theirs.size() || inked < 500 || !BlankFrame(ours) || !BlankFrame(theirs)) {
        std::fprintf(stderr, "bench_text: the line left %zu pixels inked, or ink at the area's edge\n", inked);
        std::exit(1);
    }
    int best = 256, bestX = 0, bestY = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int d = LargestDifference(ours, theirs, dx, dy);
            if (d < best) {
                best = d;
                bestX = dx;
                bestY = dy;
            }
        }
    char what[96];
    std::snprintf(what, sizeof what, "text_vs_sdl2_ttf_coverage_moved_%d_%d", bestX, bestY);
    kzbench::RequireClosePixels(what, best, CoverageAllowance);
    lib.End();
    sdl.End();
}

void BM_OursPutString(benchmark::State& state) {
    Library lib;
    if (!lib.Start()) {
        state.SkipWithError("library start failed");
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

void BM_SdlTtfGlyphs(benchmark::State& state) {
    Sdl sdl;
    const std::string file = FontFileOfLibrary();
    if (file.empty() || !sdl.Start(file)) {
        state.SkipWithError("SDL2_ttf start failed");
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
BENCHMARK(BM_SdlTtfGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    kzbench::Initialize(&argc, argv);
    CheckPictures();
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("text_vs_sdl2_ttf", "BM_OursPutString", "BM_SdlTtfGlyphs");
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
