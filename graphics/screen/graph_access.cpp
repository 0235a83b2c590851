// Size and pixel lock of any draw target.
#include "graphics/screen/graph_access.h"

#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

namespace {

// The screen image's bit depth: the software image depth, or 16 while that depth reads 0.
int32_t ScreenImageDepth() {
    const int32_t depth = GetSoftImageBitDepth();
    return depth != 0 ? depth : 16;
}

}  // namespace

// FrontScreen and BackScreen take the screen size (or its default); any other value, WorkScreen
// included, is looked up as a graphic, and an unknown one returns -1 without touching the outputs.
// Either output pointer may be null.
int GetGraphOrScreenSize(int32_t value, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (value == FrontScreen || value == BackScreen) {
        GetScreenSizeOrDefault(&w, &h);
    } else {
        const GraphData* g = GetGraphData(value);
        if (g == nullptr) return -1;
        w = g->Width;
        h = g->Height;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int GetScreenSizeAndDepth(int32_t* width, int32_t* height, int32_t* depth) {
    GetScreenSizeOrDefault(width, height);
    if (depth) *depth = ScreenImageDepth();
    return 0;
}

// The three special screens always lock through the 2D path; a graphic with TextureFlag locks
// through the Direct3D neighbour and any other graphic through the 2D path. An unknown graphic
// gives -1.
int LockGraphPixels(int32_t value, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
    if (value == FrontScreen || value == WorkScreen || value == BackScreen)
        return LockGraphSurface2Ds(value, pitch, pixels, format);
    const GraphData* g = GetGraphData(value);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) return ScreenNeighbours.LockGraphSurface3Ds(value, pitch, pixels, format);
    return LockGraphSurface2Ds(value, pitch, pixels, format);
}

// Routes exactly as LockGraphPixels does, so each unlock reaches the same back end that took the
// lock.
int UnlockGraphPixels(int32_t value) {
    if (value == FrontScreen || value == WorkScreen || value == BackScreen) return UnlockGraphSurface2Ds(value);
    const GraphData* g = GetGraphData(value);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) return ScreenNeighbours.UnlockGraphSurface3Ds(value);
    return UnlockGraphSurface2Ds(value);
}
