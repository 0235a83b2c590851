// Settings, counters, the raster and the test controls of the DirectDraw
// stand-in.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/ddraw/surface_record.h"
#include "platform/testing/testing.h"

namespace plat {

// Defined elsewhere; ResetDirectDrawControls calls it after restoring the default settings, before
// the display is read again.
void ResetDisplayForTests();

namespace {

// One settings record serves every DirectDraw object; it is filled lazily by DdSettings, never
// read directly.
DirectDrawSettings g_settings;
ddraw_testing::Counters g_counters;
// Bytes of the video memory budget taken by TakeVideoMemory and not yet given back.
uint32_t g_videoUsed = 0;
bool g_settingsReady = false;

// Value-initialises the whole record first, so fields not named here (scripts, overlay settings,
// forced failures) return to zero. It then sets two 640x480 modes (16 and 32 bits), refresh rates
// 0 and 60, a 1024x768x32 desktop, a 64 MiB video budget and a 60 Hz raster with 45 blank lines.
void DefaultSettings(DirectDrawSettings& s) {
    s = DirectDrawSettings{};
    s.modes[0] = {640, 480, 16};
    s.modes[1] = {640, 480, 32};
    s.modeCount = 2;
    s.rates[0] = 0;
    s.rates[1] = 60;
    s.rateCount = 2;
    s.desktopWidth = 1024;
    s.desktopHeight = 768;
    s.desktopBits = 32;
    s.defaultVideoMemory = 1;
    s.videoMemorySize = 64u << 20;
    snprintf(s.driver, sizeof(s.driver), "%s", "kzdisplay.drv");
    snprintf(s.description, sizeof(s.description), "%s", "KzLib memory display");
    s.versionHigh = 0x00060000u;
    s.versionLow = 0x00000001u;
    s.refreshHz = 60;
    s.blankLines = 45;
}

// Run by the test framework's reset, so each test starts from the default settings and display.
void ResetHook() {
    ddraw_testing::ResetDirectDrawControls();
}

}  // namespace

// Builds the defaults on first use rather than at static initialisation, so callers in other
// files' static constructors still see filled settings. The reset hook is registered only once, on
// that first call.
DirectDrawSettings& DdSettings() {
    if (!g_settingsReady) {
        g_settingsReady = true;
        DefaultSettings(g_settings);
        testing::RegisterResetHook(ResetHook);
    }
    return g_settings;
}

ddraw_testing::Counters& DdCounters() {
    return g_counters;
}

// Tries the qualified fault "name:kind" first and falls back to the bare name. A fault armed as
// "CreateSurface:overlay" hits only that kind, while "CreateSurface" hits any kind; only one fault
// is consumed per call.
bool DdFault(const char* name, const char* kind) {
    if (kind != nullptr) {
        char full[96];
        snprintf(full, sizeof(full), "%s:%s", name, kind);
        if (testing::ConsumeFault(full)) return true;
    }
    return testing::ConsumeFault(name);
}

// Compares against the budget left rather than adding to g_videoUsed, so a large request cannot
// overflow the sum. With 64 MiB and 60 MiB used, a 5 MiB request fails and nothing is taken.
bool TakeVideoMemory(uint32_t bytes) {
    if (bytes > DdSettings().videoMemorySize - g_videoUsed) return false;
    g_videoUsed += bytes;
    return true;
}

// Clamps at zero, so releasing more than was taken leaves the counter at 0 instead of wrapping.
void ReleaseVideoMemory(uint32_t bytes) {
    g_videoUsed = bytes > g_videoUsed ? 0 : g_videoUsed - bytes;
}

uint32_t VideoMemoryFree() {
    return DdSettings().videoMemorySize - g_videoUsed;
}

namespace {

// Raster geometry in nanoseconds for a display `height` lines tall.
struct Raster {
    // Length of one frame in nanoseconds.
    uint64_t period;
    // Offset within the frame at which the vertical blank begins; the rest of the period is blank.
    uint64_t blankStart;
    uint32_t totalLines;
};

// Zero or negative settings fall back to 60 Hz, 480 visible lines and 1 blank line. At 60 Hz,
// height 480 and 45 blank lines: period 16,666,666 ns, 525 lines, and the blank starts at
// 16,666,666 * 480 / 525 = 15,238,094 ns.
Raster RasterFor(int32_t height) {
    const DirectDrawSettings& s = DdSettings();
    int32_t hz = s.refreshHz > 0 ? s.refreshHz : 60;
    int32_t visible = height > 0 ? height : 480;
    int32_t blank = s.blankLines > 0 ? s.blankLines : 1;
    Raster r;
    r.period = 1000000000ull / static_cast<uint64_t>(hz);
    r.totalLines = static_cast<uint32_t>(visible + blank);
    r.blankStart = r.period * static_cast<uint64_t>(visible) / r.totalLines;
    return r;
}

// On the virtual test clock the clock is advanced instead, so waits cost no real time and stay
// exact.
void SleepNanoseconds(uint64_t ns) {
    if (testing::IsVirtualClock()) {
        testing::AdvanceClock(ns);
        return;
    }
    timespec t = {static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    nanosleep(&t, nullptr);
}

}  // namespace

void RasterStatus(int32_t height, int32_t* inBlank, uint32_t* scanLine) {
    DirectDrawSettings& s = DdSettings();
    if (s.scriptPos < s.scriptCount) {
        const ddraw_testing::RasterAnswer& a = s.script[s.scriptPos++];
        *inBlank = a.inBlank;
        *scanLine = a.scanLine;
        if (a.inBlank) ShowDirtyDisplay();
        return;
    }
    Raster r = RasterFor(height);
    uint64_t phase = testing::ClockNowNanoseconds() % r.period;
    *inBlank = phase >= r.blankStart ? 1 : 0;
    if (*inBlank) ShowDirtyDisplay();
    *scanLine = static_cast<uint32_t>(phase * r.totalLines / r.period);
}

// A scripted wait stops on the blank answer without consuming it, so the next RasterStatus still
// reports blank. On the clock, a wait begun during the blank runs to the next frame's blank. At
// phase 16,000,000 it waits 16,666,666 - 16,000,000 + 15,238,094 = 15,904,760 ns.
void WaitForBlankStart(int32_t height) {
    DirectDrawSettings& s = DdSettings();
    if (s.scriptPos < s.scriptCount) {
        // A scripted raster: the wait ends at the next scripted blank.
        while (s.scriptPos < s.scriptCount && !s.script[s.scriptPos].inBlank) ++s.scriptPos;
        ShowDirtyDisplay();
        return;
    }
    Raster r = RasterFor(height);
    uint64_t phase = testing::ClockPeekNanoseconds() % r.period;
    uint64_t wait = phase < r.blankStart ? r.blankStart - phase : r.period - phase + r.blankStart;
    SleepNanoseconds(wait);
    ShowDirtyDisplay();
}

namespace ddraw_testing {

// Replaces the whole list; entries past kMaxListed are dropped silently.
void SetModeList(const DisplayMode* modes, int count) {
    DirectDrawSettings& s = DdSettings();
    s.modeCount = 0;
    for (int i = 0; i < count && i < kMaxListed; ++i) s.modes[s.modeCount++] = modes[i];
}

void SetRefreshList(const int32_t* rates, int count) {
    DirectDrawSettings& s = DdSettings();
    s.rateCount = 0;
    for (int i = 0; i < count && i < kMaxListed; ++i) s.rates[s.rateCount++] = rates[i];
}

void SetSixteenBitFormat(int is555) {
    DdSettings().is555 = is555 ? 1 : 0;
}
void SetThirtyTwoBitFormat(int isBgr) {
    DdSettings().isBgr32 = isBgr ? 1 : 0;
}

// A windowed display switches to the new desktop at once. A full-screen mode stays until it is
// restored.
void SetDesktopMode(int32_t width, int32_t height, int32_t bitCount) {
    DirectDrawSettings& s = DdSettings();
    s.desktopWidth = width;
    s.desktopHeight = height;
    s.desktopBits = bitCount;
    if (!Display().fullScreen) SetDisplayModeNow(0, 0, 0);
}

void GetDesktopMode(int32_t* width, int32_t* height, int32_t* bitCount) {
    const DirectDrawSettings& s = DdSettings();
    if (width) *width = s.desktopWidth;
    if (height) *height = s.desktopHeight;
    if (bitCount) *bitCount = s.desktopBits;
}

void SetDefaultVideoMemory(int on) {
    DdSettings().defaultVideoMemory = on ? 1 : 0;
}
void SetVideoMemorySize(uint32_t bytes) {
    DdSettings().videoMemorySize = bytes;
}
void SetOverlaySupport(int mode) {
    DdSettings().overlaySupport = mode;
}

void SetOverlayStretch(uint32_t minStretch, uint32_t maxStretch) {
    DdSettings().overlayMinStretch = minStretch;
    DdSettings().overlayMaxStretch = maxStretch;
}

// The next `count` SetCooperativeLevel calls return `result` before any other check, even on an
// uninitialised object.
void FailCooperativeLevel(int32_t result, int count) {
    DdSettings().coopResult = result;
    DdSettings().coopFailCount = count;
}

void SetDeviceIdentity(const char* driver, const char* description, uint32_t versionHigh, uint32_t versionLow) {
    DirectDrawSettings& s = DdSettings();
    snprintf(s.driver, sizeof(s.driver), "%s", driver ? driver : "");
    snprintf(s.description, sizeof(s.description), "%s", description ? description : "");
    s.versionHigh = versionHigh;
    s.versionLow = versionLow;
}

void SetRaster(int32_t refreshHz, int32_t blankLines) {
    DdSettings().refreshHz = refreshHz;
    DdSettings().blankLines = blankLines;
}

// Keeps at most 64 answers and restarts reading from the first.
void SetRasterScript(const RasterAnswer* answers, int count) {
    DirectDrawSettings& s = DdSettings();
    s.scriptCount = 0;
    s.scriptPos = 0;
    for (int i = 0; i < count && i < 64; ++i) s.script[s.scriptCount++] = answers[i];
}

int RasterScriptLeft() {
    return DdSettings().scriptCount - DdSettings().scriptPos;
}

// System-memory surfaces keep their contents; only video-memory and primary surfaces are marked
// lost.
void LoseVideoMemorySurfaces() {
    for (SurfaceRecord* r = FirstLiveSurface(); r != nullptr; r = r->nextLive)
        if ((r->caps & DDSCAPS_VIDEOMEMORY) || (r->caps & DDSCAPS_PRIMARYSURFACE)) r->lost = 1;
}

// Unlike SetDesktopMode, this applies even in full screen and marks every live surface lost,
// whatever its memory.
void ChangeDisplay(int32_t width, int32_t height, int32_t bitCount) {
    DirectDrawSettings& s = DdSettings();
    s.desktopWidth = width;
    s.desktopHeight = height;
    s.desktopBits = bitCount;
    SetDisplayModeNow(0, 0, 0);
    for (SurfaceRecord* r = FirstLiveSurface(); r != nullptr; r = r->nextLive) r->lost = 1;
}

Counters GetCounters() {
    return g_counters;
}

// Display() runs after the reset so the display state is rebuilt from the fresh defaults
// immediately, not on first use.
void ResetDirectDrawControls() {
    DefaultSettings(DdSettings());
    ResetDisplayForTests();
    Display();  // the window manager learns the desktop mode again at once
}

}  // namespace ddraw_testing

}  // namespace plat
