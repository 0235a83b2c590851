/*
 * Sets up and tears down a headless draw library for tests, and converts between 0x00RRGGBB
 * pictures and the pixels of graphics and the screen. StartDrawLibrary makes a fresh temporary
 * working directory, saves the file layer's sets, resets the system state and hook tables, picks
 * the output through ChooseOutput and then starts the library; RestartDrawLibrary reuses that
 * directory, and EndDrawLibrary undoes the steps. A non-empty WorkDirName marks that an
 * environment exists, and Started records whether the library itself came up. The pixel helpers
 * lock a target, convert each pixel through its PixelFormatDesc with ToRgb and the little-endian
 * LoadPixel/StorePixel, then unlock it.
 */
#include "draw_front_test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "core/numbers.h"
#include "core/system/startup.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "file/archive_table.h"
#include "file/file_access.h"
#include "file/stream_source.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/image/pixel_format.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/restore.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/kernel/kernel.h"
#include "platform/present/png_writer.h"
#include "platform/testing/clock.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "tests/graphics/screen/screen_fixture.h"

namespace drawtest {

const char* OutputName(Output out) {
    switch (out) {
    case Output::Software:
        return "Software";
    case Output::DirectDraw565:
        return "DirectDraw565";
    case Output::Direct3D565:
        return "Direct3D565";
    // Any value not named above, DirectDraw555 included, gets this name.
    default:
        return "DirectDraw555";
    }
}

namespace {

// Empty whenever no environment is set up; Start, Restart and End test it before doing anything.
std::string WorkDirName;
// Directory to return to in EndDrawLibrary, filled by getcwd before the chdir into the work
// directory.
char OldDir[4096];
// The file layer's global sets as they were before the library started.
FileAccessSet SavedAccessSet;
// The file stream functions as they were before the start, copied back by EndDrawLibrary.
StreamFunctionSet SavedFileStreams;
// True only while StartLibrary has returned 0 and EndLibrary has not run, so a failed start is
// never ended.
bool Started = false;

// Run before each start and after each end so no test inherits graphics state or installed
// Direct3D, restore or 2D-shape hooks from the one before.
void ResetBlocks() {
    ResetGraphicsState();
    Direct3DDraws = AbsentDirect3DDraws;
    RestoreNeighbours = AbsentRestoreNeighbours;
    Shape2DTargets = AbsentShape2DTargets;
}

}  // namespace

// Empty when no library is started.
const std::string& WorkDir() {
    return WorkDirName;
}

bool WritePng(const std::string& rel, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
    const std::filesystem::path path = std::filesystem::path(WorkDir()) / rel;
    std::filesystem::create_directories(path.parent_path());
    // WriteRgbPng reports success with 0.
    return plat::WriteRgbPng(path.c_str(), rgb.data(), width, height) == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::string& rel) {
    std::ifstream in(std::filesystem::path(WorkDir()) / rel, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The stand-in's display and Direct3D device, and the rendering request, for
// one output.
void ChooseOutput(Output out, const char* direct3DProfile, int32_t screenDepth) {
    // DirectDraw output without a named profile is the 2D path: Direct3D,
    // which the stand-in offers by default, is refused.
    if (direct3DProfile == nullptr) direct3DProfile = out == Output::Direct3D565 ? "hal" : "none";
    // A profile of "none" keeps Direct3D down; nullptr becomes "hal" only for Direct3D565.
    plat::testing::SetConfigString("d3d.profile", direct3DProfile);
    // 1 asks for a 555 sixteen-bit format, 0 for 565; the software output gets 565 too.
    plat::ddraw_testing::SetSixteenBitFormat(out == Output::DirectDraw555 ? 1 : 0);
    plat::ddraw_testing::SetDesktopMode(1024, 768, screenDepth);
    SetSoftwareRenderingRequest(out == Output::Software ? 1 : 0);
    // The mode a program asks for before the start (16 bits stands for the
    // mode not asked for, as the state holds it at load).
    const int32_t asked = ScreenModeState.ColorBitDepth == 0 ? 16 : ScreenModeState.ColorBitDepth;
    // Example: screenDepth 16 with ColorBitDepth still 0 needs no switch; screenDepth 32 switches
    // to a 640x480 mode of 32 bits.
    if (screenDepth != asked) SwitchScreenMode(640, 480, screenDepth, 0, -1);
}

}  // namespace

bool StartDrawLibrary(Output out, const char* direct3DProfile, int32_t screenDepth) {
    // Leftovers of an unfinished test are ended first so the new directory and saved sets are not
    // mixed with old ones.
    if (!WorkDirName.empty()) EndDrawLibrary();  // a test that stopped half-way
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzdrawXXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir then holds the new directory's name.
    if (mkdtemp(dir) == nullptr) return false;
    WorkDirName = dir;
    // From here WorkDirName is set, so a failure still leaves EndDrawLibrary able to clean up.
    if (getcwd(OldDir, sizeof OldDir) == nullptr || chdir(dir) != 0) return false;
    // Saved before the library can change them, restored in EndDrawLibrary.
    SavedAccessSet = *GetActiveFileAccessSet();
    SavedFileStreams = *GetFileStreamSet();
    plat::SetInstanceLockDirectory(dir);
    // The start directory is given a drive prefix in front of the POSIX path.
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
    SystemState.NoLogFile = 0;
    SystemState.WindowModeFlag = 1;
    SystemState.NoWindow = 0;
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    SystemState.EndFlag = 0;
    SystemState.MainWindow = nullptr;
    SystemState.WindowSizeRate = 0.0;
    SystemState.BackgroundColorSet = 0;
    // Hooks and subsystems are cleared before registration and output choice, which install their
    // own.
    ResetBlocks();
    Subsystems = AbsentSubsystems;
    RegisterLibrarySubsystems();  // as the program's entry does
    // Must precede StartLibrary: the library reads the configuration, display mode and rendering
    // request while starting.
    ChooseOutput(out, direct3DProfile, screenDepth);
    // The 2D rectangle and line reach the screen through these.
    InstallShape2DTargets();
    Started = kzpub::StartLibrary() == 0;
    // Set whatever the start returned, so the library behaves as the active window.
    SystemState.ActiveFlag = 1;
    return Started;
}

bool RestartDrawLibrary(Output out, const char* direct3DProfile, int32_t screenDepth) {
    // Needs the directory made by StartDrawLibrary; SystemState and the hooks are left as the
    // first start left them.
    if (WorkDirName.empty()) return false;
    // Only a library that came up is ended, so a failed start can be restarted.
    if (Started) kzpub::EndLibrary();
    ChooseOutput(out, direct3DProfile, screenDepth);
    Started = kzpub::StartLibrary() == 0;
    SystemState.ActiveFlag = 1;
    return Started;
}

void EndDrawLibrary() {
    if (WorkDirName.empty()) return;
    // The library is ended before the file sets are put back, since it may still use them while
    // closing.
    if (Started) kzpub::EndLibrary();
    Started = false;
    SelectFileAccessSet(&SavedAccessSet);
    *GetFileStreamSet() = SavedFileStreams;
    // Returning here keeps WorkDirName set and the directory in place when the old directory
    // cannot be entered.
    if (chdir(OldDir) != 0) return;
    plat::SetInstanceLockDirectory(nullptr);
    // The directory is removed only after leaving it.
    const std::string cleanup = "rm -rf " + WorkDirName;
    (void)!std::system(cleanup.c_str());
    WorkDirName.clear();
    Subsystems = AbsentSubsystems;
    ResetBlocks();
    plat::testing::ResetTestControls();
}

namespace {

// Widens a channel of width bits to 8 by repeating its top bits in the low ones: width 5, v 31
// gives (31<<3)|(31>>2) = 255; width 6, v 1 gives 4|0 = 4; widths of 8 or more keep only their top
// 8 bits.
uint32_t Expand(uint32_t v, int width) {
    if (width <= 0) return 0;
    if (width >= 8) return v >> (width - 8);
    return (v << (8 - width)) | (v >> (2 * width - 8 > 0 ? 2 * width - 8 : 0));
}

// Each channel is masked, shifted down by its low-bit position and widened, then packed as
// 0x00RRGGBB.
uint32_t ToRgb(const PixelFormatDesc* f, uint32_t value) {
    const uint32_t r = Expand((value & f->RM) >> f->RL, f->RW);
    const uint32_t g = Expand((value & f->GM) >> f->GL, f->GW);
    const uint32_t b = Expand((value & f->BM) >> f->BL, f->BW);
    return (r << 16) | (g << 8) | b;
}

// Little-endian; any size other than 2 reads four bytes.
uint32_t LoadPixel(const uint8_t* p, int bytes) {
    if (bytes == 2) return static_cast<uint32_t>(p[0] | (p[1] << 8));
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Little-endian; writes two bytes, and two more only when bytes is 4.
void StorePixel(uint8_t* p, int bytes, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

}  // namespace

// Example of the read-back half: a 5-bit red of 1 expands to 8, so the result matches what
// ReadPixels reports for that pixel.
uint32_t Quantize(uint32_t rgb) {
    const PixelFormatDesc* f = GetScreenPixelFormat();
    const uint32_t v = MakeColorValue(f, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255);
    return ToRgb(f, v);
}

std::vector<uint32_t> Pattern(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    uint32_t v = seed * 2654435761u + 12345u;
    for (auto& c : out) {
        // A linear congruential step per pixel; bits 8 and up are used.
        v = v * 1664525u + 1013904223u;
        // Masking with 0xF8F8F8 leaves each channel a multiple of 8.
        c = (v >> 8) & 0xF8F8F8;
        // Black is replaced so only KeyedPattern introduces the key colour.
        if (c == 0) c = 0x080808;
    }
    return out;
}

std::vector<uint32_t> KeyedPattern(int32_t width, int32_t height, uint32_t seed, int32_t period) {
    std::vector<uint32_t> rgb = Pattern(width, height, seed);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& c = rgb[static_cast<size_t>(y * width + x)];
            // Example with period 4: (0,0), (1,3) and (2,2) turn black; others keep green below
            // 0x80 and get red bit 0x08 so they are never black.
            c = (x + y) % period == 0 ? 0 : (c & 0xF878F8u) | 0x080000u;
        }
    }
    return rgb;
}

std::vector<uint32_t> Region(const std::vector<uint32_t>& screen, int32_t screenWidth, int32_t x, int32_t y, int32_t w,
                             int32_t h) {
    std::vector<uint32_t> out;
    for (int32_t j = 0; j < h; ++j) {
        // No bounds check; the rectangle must lie inside the screen.
        for (int32_t i = 0; i < w; ++i) out.push_back(screen[static_cast<size_t>((y + j) * screenWidth + x + i)]);
    }
    return out;
}

int32_t ChangedOutside(const std::vector<uint32_t>& screen, int32_t screenWidth, int32_t x, int32_t y, int32_t w,
                       int32_t h, uint32_t background) {
    int32_t n = 0;
    // The height follows from the vector size: 307200 entries at width 640 give 480 rows.
    const int32_t screenHeight = static_cast<int32_t>(screen.size()) / screenWidth;
    for (int32_t j = 0; j < screenHeight; ++j) {
        for (int32_t i = 0; i < screenWidth; ++i) {
            const bool inside = i >= x && i < x + w && j >= y && j < y + h;
            if (!inside && screen[static_cast<size_t>(j * screenWidth + i)] != background) ++n;
        }
    }
    return n;
}

uint32_t QuantizeFor(int32_t target, uint32_t rgb) {
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    // 0xFFFFFFFF cannot be a 0x00RRGGBB value, so it marks a failed lock.
    if (LockGraphPixels(target, &pitch, &pixels, &f) < 0) return 0xFFFFFFFFu;
    const uint32_t v = MakeColorValue(f, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255);
    const uint32_t held = ToRgb(f, v);
    UnlockGraphPixels(target);
    return held;
}

std::vector<uint32_t> QuantizeAllFor(int32_t target, const std::vector<uint32_t>& rgb) {
    std::vector<uint32_t> out(rgb.size());
    // Locks and unlocks the target once per entry.
    for (size_t i = 0; i < rgb.size(); ++i) out[i] = QuantizeFor(target, rgb[i]);
    return out;
}

std::vector<uint32_t> QuantizeAll(const std::vector<uint32_t>& rgb) {
    std::vector<uint32_t> out(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) out[i] = Quantize(rgb[i]);
    return out;
}

HandleValue MakeGraph(int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
    const HandleValue h = CreateBlankGraph(width, height, 0, 0, 0);
    // -1 when the graphic cannot be created or locked.
    if (h == -1) return -1;
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    if (LockGraphPixels(h, &pitch, &pixels, &f) < 0) return -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = rgb[static_cast<size_t>(y * width + x)];
            // Each pixel sits at y*pitch + x*PixelByte, the pitch allowing row padding.
            StorePixel(static_cast<uint8_t*>(pixels) + y * pitch + x * f->PixelByte, f->PixelByte,
                       MakeColorValue(f, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255));
        }
    }
    UnlockGraphPixels(h);
    return h;
}

// rgb is taken by value so the pixels stay alive for the whole creation call.
HandleValue MakePictureGraph(int32_t width, int32_t height, std::vector<uint32_t> rgb) {
    GraphImage image{};
    // A 32-bit source format with red, green and blue in the bytes of 0x00RRGGBB and no alpha
    // mask.
    BuildPixelFormatFromMasks(&image.Format, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0);
    image.Width = width;
    image.Height = height;
    image.Pitch = width * 4;
    image.Pixels = rgb.data();
    return CreateGraphFromSingleImage(&image, 1, 0, 0);
}

std::vector<uint32_t> ReadPixels(int32_t target) {
    int32_t w = 0, h = 0;
    GetGraphOrScreenSize(target, &w, &h);
    std::vector<uint32_t> out;
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    // An empty vector signals that the target could not be locked.
    if (LockGraphPixels(target, &pitch, &pixels, &f) < 0) return out;
    out.resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            out[static_cast<size_t>(y * w + x)] =
                ToRgb(f, LoadPixel(static_cast<uint8_t*>(pixels) + y * pitch + x * f->PixelByte, f->PixelByte));
        }
    }
    UnlockGraphPixels(target);
    return out;
}

uint32_t ReadPixel(int32_t target, int32_t x, int32_t y) {
    int32_t w = 0, h = 0;
    GetGraphOrScreenSize(target, &w, &h);
    // Reads the whole target on each call.
    const std::vector<uint32_t> all = ReadPixels(target);
    // 0xFFFFFFFF for a failed lock or a point outside the target.
    if (all.empty() || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
    return all[static_cast<size_t>(y * w + x)];
}

void FillPixels(int32_t target, uint32_t rgb) {
    int32_t w = 0, h = 0;
    GetGraphOrScreenSize(target, &w, &h);
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    if (LockGraphPixels(target, &pitch, &pixels, &f) < 0) return;
    // The colour is converted once and stored into every pixel.
    const uint32_t v = MakeColorValue(f, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            StorePixel(static_cast<uint8_t*>(pixels) + y * pitch + x * f->PixelByte, f->PixelByte, v);
    }
    UnlockGraphPixels(target);
}

}  // namespace drawtest
