/*
 * Front-end drawing calls. Each point or stretched draw returns 0 while drawing is suspended,
 * validates the graphic against any blend graph, waits while the window is inactive, and hands a
 * movie-overlay graphic to the movie code. It then runs the draw through RunBracketed with a
 * bounding rectangle, built only when the bracket needs one. TextureFlag picks the Direct3D table
 * or the 2D back end. Direct3DDraws starts as the absent table; InstallDrawFrontEntries publishes
 * these calls into the core's and the screen's tables.
 */
#include "graphics/draw/draw_front.h"

#include <algorithm>

#include "core/absent_entry.h"
#include "core/system/subsystems.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/draw_front_bracket.h"
#include "graphics/draw/draw_string.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/movie_data.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

namespace {

// Each Absent's argument is what that entry returns. Draws give -1, while FillRectangle and
// ClearTargetScreen give 0.
constexpr Direct3DDrawEntries kAbsentDirect3DDraws = {
    .PutGraph = Absent<-1>{},
    .PutStretchedGraph = Absent<-1>{},
    .PutGraphByCornersF = Absent<-1>{},
    .DrawPolygonList = Absent<-1>{},
    .DrawLineSegment = Absent<-1>{},
    .FillRectangle = Absent<0>{},
    .ClearTargetScreen = Absent<0>{},
    .GetDrawScreenGraph = Absent<-1>{},
    .FillGraphSurface3Ds = Absent<-1>{},
    .PutString = Absent<-1>{},
    .SetMaskRenderTarget = Absent<-1>{},
};

}  // namespace

// The absent set stays available as a constant apart from the live table, which starts as a copy
// of it.
const Direct3DDrawEntries AbsentDirect3DDraws = kAbsentDirect3DDraws;
Direct3DDrawEntries Direct3DDraws = kAbsentDirect3DDraws;

using namespace drawfront;

// A suspended screen returns 0, not an error. Saturate keeps x + Width inside int32 when the
// rectangle is built.
int PutGraphImpl(int32_t x, int32_t y, int32_t handle, int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = CheckedGraph(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    const bool d3d = g->Flags.TextureFlag != 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        rect = plat::RECT{x, y, Saturate(static_cast<int64_t>(x) + g->Width),
                          Saturate(static_cast<int64_t>(y) + g->Height)};
    }
    // An overlay movie is shown through the movie code, and the call returns -1 without drawing
    // the graphic.
    if (MovieData* overlay = FetchMovieFrame(g, handle); overlay != nullptr) {
        MovieNeighbours.ShowMovieOverlay(x, y, 1, overlay, 1);
        return -1;
    }
    return RunBracketed(d3d, rect, [&] {
        // intFlag 1 because x and y are plain integers here.
        if (d3d) return Direct3DDraws.PutGraph(x, y, g, trans, 1);
        return PutGraph2D(x, y, g, trans, 1);
    });
}

int PutStretchedGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle, int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = CheckedGraph(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    const bool d3d = g->Flags.TextureFlag != 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        rect = plat::RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    if (MovieData* overlay = FetchMovieFrame(g, handle); overlay != nullptr) {
        // A whole-number scale; a graphic of no width shows nothing.
        const int32_t scale = g->Width != 0 ? static_cast<int32_t>((static_cast<int64_t>(x2) - x1) / g->Width) : 0;
        MovieNeighbours.ShowMovieOverlay(x1, y1, scale, overlay, 1);
        return -1;
    }
    return RunBracketed(d3d, rect, [&] {
        if (d3d) { return Direct3DDraws.PutStretchedGraph(x1, y1, x2, y2, g, trans, 1); }
        // Piece -1 draws the first piece at the graphic's size.
        return PutStretchedGraph2D(x1, y1, x2, y2, g, trans, 1, -1);
    });
}

int PutMirroredGraph(int32_t x, int32_t y, int32_t handle, int32_t trans) {
    const GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    // Passing x + Width as x1 and x as x2 makes the span right-to-left, which PutStretchedGraph2D
    // draws mirrored horizontally. The graphic is fully checked later, inside PutStretchedGraph.
    return PutStretchedGraph(Saturate(static_cast<int64_t>(x) + g->Width), y, x,
                             Saturate(static_cast<int64_t>(y) + g->Height), handle, trans);
}

int ClearTargetScreenImpl() {
    if (DrawState.ScreenLocked) return 0;
    WaitIfInactive();
    // Both clears run: Direct3D's when it is usable, then the 2D one.
    if (GraphSystemState.Direct3DUsable) Direct3DDraws.ClearTargetScreen();
    ClearTargetScreen2D();
    if (IsSoftwareRenderingOn() && DrawState.DrawTarget == FrontScreen) {
        int32_t w = 0, h = 0;
        GetScreenSizeOrDefault(&w, &h);
        const plat::RECT all{0, 0, w, h};
        // On a software front screen, the whole screen is pushed to the window after clearing.
        UpdateWindowFromFrontMemImg(&all);
    }
    return 0;
}

int GetDrawScreenGraphImpl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle, int32_t option) {
    if (DrawState.ScreenLocked) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    // The current scene is ended before the capture, so pending Direct3D work is on the target
    // first.
    ScreenNeighbours.EndSceneCurrent();
    if (g->Flags.TextureFlag) { return Direct3DDraws.GetDrawScreenGraph(x1, y1, x2, y2, g, option); }
    return GetDrawScreenGraph2D(x1, y1, x2, y2, g);
}

int FillGraph(int32_t handle, int32_t r, int32_t g, int32_t b, int32_t a) {
    GraphData* graph = GetGraphData(handle);
    if (graph == nullptr) return -1;
    if (graph->Flags.TextureFlag) { return Direct3DDraws.FillGraphSurface3Ds(graph, r, g, b, a); }
    return FillGraphSurface2Ds(graph, r, g, b, a);
}

int InstallDrawFrontEntries() {
    Subsystems.PutGraphImpl = PutGraphImpl;
    Subsystems.PutStretchedGraph = PutStretchedGraph;
    // The installed entry always passes option 0.
    Subsystems.GetDrawScreenGraphImpl = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle) {
        return GetDrawScreenGraphImpl(x1, y1, x2, y2, handle, 0);
    };
    ScreenNeighbours.ClearTargetScreenImpl = ClearTargetScreenImpl;
    Subsystems.PutStringWithFont = [](int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font,
                                      uint32_t edgeColour) {
        // The extra last argument is fixed at 0.
        return PutStringWithFont(x, y, text, colour, font, edgeColour, 0);
    };
    return 0;
}
