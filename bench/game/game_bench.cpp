// The game's own frame loop, headless: the library started through its
// public functions (null back ends, virtual clock), a game set up through the
// title menu at level Ⅱ (a ground tile and a wall picture for every wall cell),
// the countdown over and the score set past 60000, so that all five Enemies
// sweep their beams; then frames of play, each one ProcessMessage and one
// PlayFrame, presented to memory. Both screen outputs of the library are
// measured: DirectDraw and Direct3D (the stand-in's "hal" device).
//
// What a user would write instead: the same frames drawn by SDL2 in software
// into a 16-bit surface of the same format, from the same PNG files
// (SDL_image, black colour-keyed where the game draws with transparency), the
// beams as lines through its software renderer, the texts with SDL_ttf from
// glyphs each made once and kept; the finished picture is converted into a 32-bit
// frame, as the library's present hands one on. The pictures and texts are
// drawn in both ways SDL2's users draw sprites (textures through the software
// renderer, or surfaces of the screen's format blitted with an RLE colour
// key), and the faster way is compared. Its draw calls are the game's own:
// the game's calls of the public drawing functions are recorded (the linker
// wraps them) over some frames, and SDL2 replays them.
//
// Before timing, one frame drawn by both sides is compared in the screen's
// 16-bit colours, the texts and the beams left out: the two font renderers
// shape glyphs differently, and the two line drawers round a line's steps to
// different sides. The DirectDraw output must match SDL2's picture exactly.
// The Direct3D output draws the pictures as textures, and a colour-keyed
// picture on a 16-bit 565 screen becomes a 1555 texture (the key becomes the
// alpha bit): its green keeps 5 bits, widened back to 6 on the screen, so a
// green lands one 565 step off (odd greens below half down, even greens from
// half up). Its red and blue must match exactly; its green within that step.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api/kzlib.h"
#include "bench/common/pictures.h"
#include "bench/common/ratio_reporter.h"
#include "game/game_records.h"
#include "game/game_setup.h"
#include "game/play_frame.h"
#include "platform/present/present.h"
#include "platform/testing/config.h"
#include "platform/testing/input_script.h"
#include "platform/testing/testing.h"
#include "platform/user/user_controls.h"

#ifndef KZ_GAME_DATA_DIR
#error "KZ_GAME_DATA_DIR names the game's Data folder"
#endif

namespace {

constexpr int ScreenW = 640, ScreenH = 480;
// Frames recorded for the replay, and the one compared.
constexpr int RecordedFrames = 300;
constexpr int ComparedFrame = 2;

// ---- the game's drawing calls, recorded ------------------------------------

struct DrawCall {
    enum Kind { Clear, Graph, Line, Text, Bright } kind;
    int a, b, c, d, e;
    std::string text;
};

// A picture or one cell of a cut picture.
struct PictureSource {
    std::string file;
    int cell;  // -1: the whole picture
    int xCount, width, height;
};

bool g_Recording = false;

// The game's texts are Shift-JIS; SDL_ttf takes UTF-8.
std::string Utf8(const char* text) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in = text;
    char buffer[4096];
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1)) out.assign(buffer, to);
    iconv_close(cd);
    return out;
}
std::vector<DrawCall> g_Frame;
std::vector<std::vector<DrawCall>> g_Frames;
std::map<int, PictureSource> g_Pictures;

}  // namespace

extern "C" {
int __real_PutGraph(int x, int y, int graph, int transFlag);
int __real_PutLine(int x1, int y1, int x2, int y2, int colour, int thickness);
int __real_PutString(int x, int y, const char* text, int colour, int edgeColour);
int __real_PutFormattedString(int x, int y, int colour, const char* format, ...);
int __real_ClearTargetScreen(void);
int __real_SetBrightnessRGB(int r, int g, int b);
int __real_PresentScreen(void);
HandleValue __real_LoadGraphFile(const char* file, int notUse3D);
int __real_LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                            int notUse3D);

int __wrap_PutGraph(int x, int y, int graph, int transFlag) {
    if (g_Recording) g_Frame.push_back({DrawCall::Graph, x, y, graph, transFlag, 0, {}});
    return __real_PutGraph(x, y, graph, transFlag);
}
int __wrap_PutLine(int x1, int y1, int x2, int y2, int colour, int thickness) {
    if (g_Recording) g_Frame.push_back({DrawCall::Line, x1, y1, x2, y2, colour, {}});
    return __real_PutLine(x1, y1, x2, y2, colour, thickness);
}
int __wrap_PutString(int x, int y, const char* text, int colour, int edgeColour) {
    if (g_Recording) g_Frame.push_back({DrawCall::Text, x, y, colour, 0, 0, Utf8(text)});
    return __real_PutString(x, y, text, colour, edgeColour);
}
int __wrap_PutFormattedString(int x, int y, int colour, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_Recording) g_Frame.push_back({DrawCall::Text, x, y, colour, 0, 0, Utf8(text)});
    return __real_PutFormattedString(x, y, colour, "%s", text);
}
int __wrap_ClearTargetScreen(void) {
    if (g_Recording) g_Frame.push_back({DrawCall::Clear, 0, 0, 0, 0, 0, {}});
    return __real_ClearTargetScreen();
}
int __wrap_SetBrightnessRGB(int r, int g, int b) {
    if (g_Recording) g_Frame.push_back({DrawCall::Bright, r, g, b, 0, 0, {}});
    return __real_SetBrightnessRGB(r, g, b);
}
int __wrap_PresentScreen(void) {
    if (g_Recording) {
        g_Frames.push_back(std::move(g_Frame));
        g_Frame.clear();
    }
    return __real_PresentScreen();
}
HandleValue __wrap_LoadGraphFile(const char* file, int notUse3D) {
    const HandleValue h = __real_LoadGraphFile(file, notUse3D);
    if (h != -1) g_Pictures[h] = {file, -1, 0, 0, 0};
    return h;
}
int __wrap_LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                            int notUse3D) {
    const int result = __real_LoadDivGraphFile(file, count, xCount, yCount, width, height, handles, notUse3D);
    if (result == 0)
        for (int i = 0; i < count; ++i) g_Pictures[handles[i]] = {file, i, xCount, width, height};
    return result;
}
}  // extern "C"

namespace {

// ---- ours --------------------------------------------------------------------

struct KeyPlayer {
    uint64_t downFrame = 0;
    bool space = false, down = false;
};
KeyPlayer g_Keys;

void Press(bool& held, int code, bool down) {
    if (held == down) return;
    held = down;
    plat::testing::ScriptKey(0, code, down);
}

// At the title: DOWN once the menu's key repeat allows it (the second line,
// level Ⅱ), then SPACE; in play SPACE until the countdown has seen it.
void OnScript(plat::testing::ScriptMoment moment, uint64_t, void*) {
    if (moment == plat::testing::ScriptMoment::FramePresented) return;
    const uint64_t frame = plat::testing::ScriptFrame();
    if (CurrentGame.level == 0) {
        constexpr uint64_t FirstMove = 30;  // past the first 200 ms of the clock
        if (frame < FirstMove) return;
        // Each key down for whole frames: one frame reads the keys twice.
        if (g_Keys.downFrame == 0) g_Keys.downFrame = frame;
        Press(g_Keys.down, KeyDown, frame == g_Keys.downFrame);
        Press(g_Keys.space, KeySpace, frame >= g_Keys.downFrame + 3);
        return;
    }
    Press(g_Keys.down, KeyDown, false);
    Press(g_Keys.space, KeySpace, CurrentGame.spacePressed == 0);
}

std::string g_Dir;

// Starts the library as the game does, sets up a level Ⅱ game and plays the
// countdown. False when anything failed.
bool StartGame(const char* direct3dProfile) {
    char dir[] = "/tmp/kzgamebenchXXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    g_Dir = dir;
    std::error_code error;
    std::filesystem::create_directory_symlink(KZ_GAME_DATA_DIR, g_Dir + "/Data", error);
    if (error || chdir(dir) != 0) return false;
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    plat::testing::SetConfigString("d3d.profile", direct3dProfile);
    plat::SetInstanceLockDirectory(dir);
    g_Keys = KeyPlayer{};
    plat::testing::SetScriptCallback(OnScript, nullptr);
    if (StartLibrary() != 0) return false;
    SelectDrawTarget(-2);
    if (SetUpGame(CurrentGame) != 0 || CurrentGame.level != 8) return false;
    while (CurrentGame.started == 0) {
        if (ProcessMessage() != 0 || PlayFrame(CurrentGame) != FrameOutcome::Continue) return false;
    }
    // A late game: five Enemies from the next frame on.
    CurrentGame.score = 60000;
    return true;
}

void EndGame() {
    EndLibrary();
    plat::testing::SetScriptCallback(nullptr, nullptr);
    plat::SetInstanceLockDirectory(nullptr);
    if (chdir("/tmp") == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(g_Dir, ignored);
    }
}

std::vector<uint32_t> CapturedFrame() {
    std::vector<uint32_t> pixels(static_cast<size_t>(ScreenW) * ScreenH);
    int32_t w = 0, h = 0;
    if (plat::GetCapturedFrame(pixels.data(), static_cast<int64_t>(pixels.size()), &w, &h) != 0 || w != ScreenW ||
        h != ScreenH)
        pixels.clear();
    return pixels;
}

// The frames SDL2 replays, and our pictures of the compared one in each
// output.
std::vector<uint32_t> g_OurComparedFrame, g_OurComparedFrameDirect3D;
bool PlayFrames(const char* direct3dProfile, bool record, std::vector<uint32_t>* compared) {
    if (!StartGame(direct3dProfile)) {
        EndGame();
        return false;
    }
    g_Frames.clear();
    g_Frame.clear();
    g_Recording = record;
    bool ok = true;
    for (int i = 0; i < RecordedFrames && ok; ++i) {
        ok = ProcessMessage() == 0 && PlayFrame(CurrentGame) == FrameOutcome::Continue;
        if (i == ComparedFrame) *compared = CapturedFrame();
        if (!record && i == ComparedFrame) break;
    }
    g_Recording = false;
    EndGame();
    return ok && !compared->empty();
}
bool RecordFrames() {
    return PlayFrames("hal", false, &g_OurComparedFrameDirect3D) && PlayFrames("", true, &g_OurComparedFrame) &&
           g_Frames.size() == static_cast<size_t>(RecordedFrames);
}

void OursGame(benchmark::State& state, const char* direct3dProfile) {
    if (!StartGame(direct3dProfile)) {
        state.SkipWithError("the game did not start");
        EndGame();
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        if (ProcessMessage() != 0 || PlayFrame(CurrentGame) != FrameOutcome::Continue) {
            state.SkipWithError("the game ended while measured");
            break;
        }
        ++frames;
    }
    state.SetItemsProcessed(frames);
    EndGame();
}

void BM_GameDirectDraw(benchmark::State& state) {
    OursGame(state, "");
}
void BM_GameDirect3D(benchmark::State& state) {
    OursGame(state, "hal");
}

// ---- SDL2 --------------------------------------------------------------------

struct Screen565 {
    int Red(int v) const { return ((v >> 11) & 31) * 255 / 31; }
    int Green(int v) const { return ((v >> 5) & 63) * 255 / 63; }
    int Blue(int v) const { return (v & 31) * 255 / 31; }
};

// The two ways an SDL2 user draws the game's pictures in software; the faster
// one is compared. Both draw the beams with the software renderer of the
// screen surface (SDL2 has no line drawing for surfaces).
enum class SdlWay {
    Renderer,  // pictures and texts as textures through SDL_RenderCopy
    Blits,     // pictures and texts as surfaces of the screen's format through
               // SDL_BlitSurface, keyed ones with an RLE colour key
};

const char* SdlWayName(SdlWay way) {
    return way == SdlWay::Renderer ? "renderer" : "blits";
}

class SdlReplay {
  public:
    explicit SdlReplay(SdlWay way) : way_(way) {}

    bool Open() {
        screen_ = SDL_CreateRGBSurfaceWithFormat(0, ScreenW, ScreenH, 16, SDL_PIXELFORMAT_RGB565);
        renderer_ = screen_ ? SDL_CreateSoftwareRenderer(screen_) : nullptr;
        if (renderer_ == nullptr || TTF_Init() != 0) return false;
        const std::string fontFile = MinchoFile();
        font_ = TTF_OpenFont(fontFile.c_str(), 20);
        frame_.resize(static_cast<size_t>(ScreenW) * ScreenH);
        return font_ != nullptr;
    }
    ~SdlReplay() {
        for (auto& [key, picture] : pictures_) Free(picture);
        for (auto& [key, glyph] : glyphs_) Free(glyph);
        if (font_) TTF_CloseFont(font_);
        TTF_Quit();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (screen_) SDL_FreeSurface(screen_);
    }

    // Draws one recorded frame and converts it into the 32-bit frame.
    // textBoxes, when given, receives the rectangles the texts covered.
    bool Draw(const std::vector<DrawCall>& calls, std::vector<SDL_Rect>* textBoxes = nullptr) {
        for (const DrawCall& c : calls) {
            switch (c.kind) {
            case DrawCall::Clear:
                if (way_ == SdlWay::Renderer) {
                    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
                    SDL_RenderClear(renderer_);
                } else {
                    FlushLines();
                    SDL_FillRect(screen_, nullptr, 0);
                }
                break;
            case DrawCall::Bright:
                bright_[0] = c.a;
                bright_[1] = c.b;
                bright_[2] = c.c;
                break;
            case DrawCall::Graph: {
                Picture* p = PictureOf(c.c, c.d != 0);
                if (p == nullptr) break;
                Put(*p, c.a, c.b, true);
                break;
            }
            case DrawCall::Line: {
                const Screen565 f;
                SDL_SetRenderDrawColor(renderer_, f.Red(c.e) * bright_[0] / 255, f.Green(c.e) * bright_[1] / 255,
                                       f.Blue(c.e) * bright_[2] / 255, 255);
                SDL_RenderDrawLine(renderer_, c.a, c.b, c.c, c.d);
                linesQueued_ = true;
                break;
            }
            case DrawCall::Text: {
                const int w = PutText(c.text, c.c, c.a, c.b);
                // The library's glyphs run wider: the box left out of the
                // comparison is taken twice as wide, with a margin.
                if (textBoxes) textBoxes->push_back({c.a - 4, c.b - 4, 2 * w + 8, TTF_FontHeight(font_) + 8});
                break;
            }
            }
        }
        SDL_RenderPresent(renderer_);
        linesQueued_ = false;
        return SDL_ConvertPixels(ScreenW, ScreenH, SDL_PIXELFORMAT_RGB565, screen_->pixels, screen_->pitch,
                                 SDL_PIXELFORMAT_XRGB8888, frame_.data(), ScreenW * 4) == 0;
    }
    const std::vector<uint32_t>& Frame() const { return frame_; }

  private:
    // A picture ready to draw the chosen way.
    struct Picture {
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr;
        int w = 0, h = 0;
        int mod[3] = {255, 255, 255};  // the surface's colour modulation
        int advance = 0;               // a glyph's step to the next
    };

    static void Free(Picture& p) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        if (p.surface) SDL_FreeSurface(p.surface);
    }

    static std::string MinchoFile() {
        std::string file;
        if (FILE* p = popen("fc-match -f '%{file}' 'IPAMincho'", "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p)) file += buffer;
            pclose(p);
        }
        return file;
    }

    // The beams are queued in the renderer: drawn before anything is blitted
    // over them.
    void FlushLines() {
        if (!linesQueued_) return;
        SDL_RenderFlush(renderer_);
        linesQueued_ = false;
    }

    void Put(Picture& p, int x, int y, bool bright) {
        const int r = bright ? bright_[0] : 255, g = bright ? bright_[1] : 255, b = bright ? bright_[2] : 255;
        SDL_Rect to{x, y, p.w, p.h};
        if (way_ == SdlWay::Renderer) {
            SDL_SetTextureColorMod(p.texture, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b));
            SDL_RenderCopy(renderer_, p.texture, nullptr, &to);
            return;
        }
        FlushLines();
        // Changed only when it changes: a new modulation makes SDL choose
        // its blitter again (and gives up the RLE coding while not white).
        if (p.mod[0] != r || p.mod[1] != g || p.mod[2] != b) {
            SDL_SetSurfaceColorMod(p.surface, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b));
            p.mod[0] = r, p.mod[1] = g, p.mod[2] = b;
        }
        SDL_BlitSurface(p.surface, nullptr, screen_, &to);
    }

    // Takes a surface made for the picture (freed here) into the screen's
    // format, keyed on black when asked (a key it has already stays), as a
    // texture or a surface.
    bool Keep(SDL_Surface* made, bool keyOnBlack, Picture* out) {
        SDL_Surface* s = made != nullptr ? SDL_ConvertSurfaceFormat(made, SDL_PIXELFORMAT_RGB565, 0) : nullptr;
        SDL_FreeSurface(made);
        if (s == nullptr) return false;
        if (keyOnBlack) SDL_SetColorKey(s, SDL_TRUE, 0);
        const bool keyed = SDL_HasColorKey(s) == SDL_TRUE;
        out->w = s->w;
        out->h = s->h;
        if (way_ == SdlWay::Renderer) {
            out->texture = SDL_CreateTextureFromSurface(renderer_, s);
            SDL_FreeSurface(s);
            return out->texture != nullptr;
        }
        if (keyed) SDL_SetSurfaceRLE(s, 1);
        out->surface = s;
        return true;
    }

    // The picture of a handle, keyed on black or opaque.
    Picture* PictureOf(int handle, bool keyed) {
        const auto key = std::make_pair(handle, keyed);
        if (auto it = pictures_.find(key); it != pictures_.end()) return &it->second;
        const auto source = g_Pictures.find(handle);
        if (source == g_Pictures.end()) return nullptr;
        std::string path = source->second.file;
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        SDL_Surface* loaded = IMG_Load(path.c_str());
        SDL_Surface* picture = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB565, 0) : nullptr;
        SDL_FreeSurface(loaded);
        if (picture == nullptr) return nullptr;
        SDL_Surface* cell = picture;
        const PictureSource& p = source->second;
        if (p.cell >= 0) {
            cell = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 16, SDL_PIXELFORMAT_RGB565);
            SDL_Rect from{(p.cell % p.xCount) * p.width, (p.cell / p.xCount) * p.height, p.width, p.height};
            SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(picture, &from, cell, nullptr);
            SDL_FreeSurface(picture);
        }
        Picture made;
        if (!Keep(cell, keyed, &made)) return nullptr;
        return &(pictures_[key] = made);
    }

    // A glyph in a colour, made once and kept: a text that changes every
    // frame (the score) is put together from glyphs made before.
    Picture* GlyphOf(Uint32 ch, int colour) {
        const auto key = std::make_pair(ch, colour);
        if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
        const Screen565 f;
        const SDL_Color fg{static_cast<Uint8>(f.Red(colour)), static_cast<Uint8>(f.Green(colour)),
                           static_cast<Uint8>(f.Blue(colour)), 255};
        int advance = 0;
        if (TTF_GlyphMetrics32(font_, ch, nullptr, nullptr, nullptr, nullptr, &advance) != 0) return nullptr;
        // Solid glyphs: 8 bits, the ground keyed (the key stays through the
        // conversion).
        SDL_Surface* glyph = TTF_RenderGlyph32_Solid(font_, ch, fg);
        Picture made;
        if (glyph == nullptr || !Keep(glyph, false, &made)) return nullptr;
        made.advance = advance;
        return &(glyphs_[key] = made);
    }

    // Puts a UTF-8 text glyph by glyph; returns its width.
    int PutText(const std::string& text, int colour, int x, int y) {
        int at = x;
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            Uint32 ch = n == 1 ? lead : lead & (0x3Fu >> (n - 1));
            for (size_t k = 1; k < n && i + k < text.size(); ++k)
                ch = ch << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            i += n;
            Picture* g = GlyphOf(ch, colour);
            if (g == nullptr) continue;
            Put(*g, at, y, false);
            at += g->advance;
        }
        return at - x;
    }

    SdlWay way_;
    SDL_Surface* screen_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    TTF_Font* font_ = nullptr;
    int bright_[3] = {255, 255, 255};
    bool linesQueued_ = false;
    std::map<std::pair<int, bool>, Picture> pictures_;
    std::map<std::pair<Uint32, int>, Picture> glyphs_;
    std::vector<uint32_t> frame_;
};

// The pixels next to a line, one small box per row (or column) it crosses:
// the two line drawers round the steps of a steep or flat line differently,
// a pixel to one side or the other.
void AddLineBand(const DrawCall& line, std::vector<SDL_Rect>* boxes) {
    const int dx = line.c - line.a, dy = line.d - line.b;
    if (std::abs(dy) >= std::abs(dx)) {
        for (int i = 0; i <= std::abs(dy); ++i) {
            const int y = line.b + (dy < 0 ? -i : i);
            const int x = line.a + (dy == 0 ? 0 : dx * i / std::abs(dy));
            boxes->push_back({x - 2, y, 5, 1});
        }
    } else {
        for (int i = 0; i <= std::abs(dx); ++i) {
            const int x = line.a + (dx < 0 ? -i : i);
            const int y = line.b + dy * i / std::abs(dx);
            boxes->push_back({x, y - 2, 1, 5});
        }
    }
}

// The compared frame without its text boxes and beams.
std::vector<uint32_t> Masked(std::vector<uint32_t> pixels, const std::vector<SDL_Rect>& boxes) {
    for (const SDL_Rect& r : boxes)
        for (int y = r.y; y < r.y + r.h && y < ScreenH; ++y)
            for (int x = r.x; x < r.x + r.w && x < ScreenW; ++x)
                if (x >= 0 && y >= 0) pixels[static_cast<size_t>(y) * ScreenW + x] = 0;
    return pixels;
}

// The screen is 16-bit: the two sides widen its channels to 8 bits with
// different rounding, so only the 16-bit colour (or the bits of it in
// `mask`) is compared.
constexpr uint32_t Screen565Bits = 0x00F8FCF8u, RedAndBlueBits = 0x00F800F8u;
uint64_t MaskedHash(const std::vector<uint32_t>& pixels, const std::vector<SDL_Rect>& boxes,
                    uint32_t mask = Screen565Bits) {
    return kzbench::HashPixels(Masked(pixels, boxes).data(), ScreenW * 4, ScreenW, ScreenH, 4, mask);
}

// The largest difference of the 6-bit green of the 16-bit screen colour
// between two frames outside the boxes, in 565 steps.
int LargestGreenSteps(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                      const std::vector<SDL_Rect>& boxes) {
    const std::vector<uint32_t> ma = Masked(a, boxes), mb = Masked(b, boxes);
    int worst = 0;
    for (size_t i = 0; i < ma.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(ma[i] >> 10 & 63) - static_cast<int>(mb[i] >> 10 & 63)));
    return worst;
}

void Sdl2Replay(benchmark::State& state, SdlWay way) {
    // The pictures are read relative to a folder holding Data/.
    char dir[] = "/tmp/kzgamebenchXXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        state.SkipWithError("no folder");
        return;
    }
    std::error_code error;
    std::filesystem::create_directory_symlink(KZ_GAME_DATA_DIR, std::string(dir) + "/Data", error);
    {
        SdlReplay replay(way);
        if (!replay.Open()) {
            state.SkipWithError("SDL2 software renderer or SDL_ttf unavailable");
        } else {
            static bool compared[2] = {false, false};
            if (!compared[static_cast<int>(way)]) {
                std::vector<SDL_Rect> boxes;
                for (int i = 0; i <= ComparedFrame; ++i)
                    replay.Draw(g_Frames[i], i == ComparedFrame ? &boxes : nullptr);
                for (const DrawCall& c : g_Frames[ComparedFrame])
                    if (c.kind == DrawCall::Line) AddLineBand(c, &boxes);
                const std::string sdl = std::string("_vs_sdl2_") + SdlWayName(way);
                const uint64_t theirs = MaskedHash(replay.Frame(), boxes);
                kzbench::RequireSamePixels("game_frame_directdraw" + sdl + "_without_texts_and_beams",
                                           MaskedHash(g_OurComparedFrame, boxes), theirs);
                // Direct3D output: red and blue exact, green within the one
                // step its 1555 textures lose.
                kzbench::RequireSamePixels("game_frame_direct3d" + sdl + "_red_and_blue_without_texts_and_beams",
                                           MaskedHash(g_OurComparedFrameDirect3D, boxes, RedAndBlueBits),
                                           MaskedHash(replay.Frame(), boxes, RedAndBlueBits));
                kzbench::RequireClosePixels("game_frame_direct3d" + sdl + "_green_565_steps_without_texts_and_beams",
                                            LargestGreenSteps(g_OurComparedFrameDirect3D, replay.Frame(), boxes), 1);
                compared[static_cast<int>(way)] = true;
            }
            size_t next = 0;
            for (auto _ : state) {
                replay.Draw(g_Frames[next]);
                benchmark::DoNotOptimize(replay.Frame().data());
                next = (next + 1) % g_Frames.size();
            }
            state.SetItemsProcessed(state.iterations());
        }
    }
    if (chdir("/tmp") == 0) std::filesystem::remove_all(dir, error);
}

void BM_Sdl2Replay(benchmark::State& state) {
    Sdl2Replay(state, SdlWay::Renderer);
}
void BM_Sdl2ReplayBlits(benchmark::State& state) {
    Sdl2Replay(state, SdlWay::Blits);
}

// The process's CPU time: the library's own threads (messages, sound) work
// for the game too.
BENCHMARK(BM_GameDirectDraw)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_GameDirect3D)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Sdl2Replay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Sdl2ReplayBlits)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    kzbench::Initialize(&argc, argv);
    if (!RecordFrames()) {
        std::fprintf(stderr, "the game's frames could not be recorded\n");
        return 1;
    }
    // CPU time per frame.
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // SDL2's faster way.
    const std::string sdl = reporter.Fastest({"BM_Sdl2Replay/process_time", "BM_Sdl2ReplayBlits/process_time"});
    if (!sdl.empty()) std::printf("sdl2_faster %s\n", sdl.c_str() + 3);
    reporter.PrintRatio("game_frame_directdraw_vs_sdl2", "BM_GameDirectDraw/process_time", sdl);
    reporter.PrintRatio("game_frame_direct3d_vs_sdl2", "BM_GameDirect3D/process_time", sdl);
    kzbench::PrintLoad("end");
    return 0;
}
