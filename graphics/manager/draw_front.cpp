/*
 * Front ends of the graphic, primitive, line and clear draws. Each returns 0 without drawing while
 * the screen is locked or the draw area is empty, then waits while the window is inactive and
 * picks the Direct3D or the 2D back end. RunBracketed wraps the chosen draw in the mask bracket,
 * the front-screen read-back and window update, and the Direct3D subtract emulation. The bounding
 * rectangle that these steps use is computed only when NeedBoundingRect asks for it.
 * InstallDrawFrontEntries hands four of these entry points to the core and screen tables.
 */
#include "graphics/manager/draw_front.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/draw_state.h"
#include "graphics/manager/mask_screen.h"
#include "graphics/screen/draw2d_entries.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

// Value-initialised, so every entry is null until the Direct3D back end fills it. Each draw that
// finds its entry null returns -1.
Direct3DDrawEntries Direct3DDraws{};

namespace {

// Vertex buffers larger than this are refused rather than overflowing sizes.
constexpr int32_t MaxPrimitiveVertices = 1 << 24;

// Keeps sums such as x + width near INT32_MAX from wrapping to a negative coordinate: they stop at
// INT32_MAX.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool DrawingSuspended() { return DrawState.ScreenLocked != 0 || DrawState.DrawAreaEmpty != 0; }

void WaitIfInactive() {
    if (!IsWindowActive()) WaitWhileInactive();
}

// An untextured draw goes to Direct3D only if it was asked for, is usable, and software rendering
// is off.
bool Direct3DForUntextured() {
    return GraphCreateSettings.Use3D != 0 && GraphSystemState.Direct3DUsable != 0 && !IsSoftwareRenderingOn();
}

// The bounding rectangle is needed by the subtract pass, the mask bracket and
// the software front screen's window update.
bool NeedBoundingRect(bool direct3D) {
    return (direct3D && DrawState.BlendMode == BlendSubtract) || DrawState.MaskActive != 0 ||
           (DrawState.DrawTarget == FrontScreen && IsSoftwareRenderingOn());
}

// A GraphImage describing the draw target's MEMIMG, for the mask bracket.
bool TargetAsGraphImage(GraphImage* out) {
    // Without a memory image that has pixels, the mask bracket is handed the target surface
    // instead.
    MEMIMG* img = DrawTargetState.MemImg;
    if (img == nullptr || !MemImgHasPixels(img)) return false;
    out->Format = *GetMemImgFormatDesc(img->Kind, img->AlphaFlag, img->PaletteFlag);
    out->Width = img->Width;
    out->Height = img->Height;
    out->Pitch = img->Pitch;
    out->Pixels = img->Pixels;
    return true;
}

// MaskBegin and MaskEnd pass either the image or the surface, never both, so both ends of a
// bracket see the same kind of target.
void MaskBegin(const plat::RECT& r) {
    GraphImage image{};
    if (TargetAsGraphImage(&image)) {
        BeginMaskDraw(r.left, r.top, r.right, r.bottom, nullptr, &image);
    } else {
        BeginMaskDraw(r.left, r.top, r.right, r.bottom, DrawTargetState.Surface, nullptr);
    }
}

void MaskEnd(const plat::RECT& r) {
    GraphImage image{};
    if (TargetAsGraphImage(&image)) {
        EndMaskDraw(r.left, r.top, r.right, r.bottom, nullptr, &image);
    } else {
        EndMaskDraw(r.left, r.top, r.right, r.bottom, DrawTargetState.Surface, nullptr);
    }
}

bool SoftwareFront() { return IsSoftwareRenderingOn() && DrawState.DrawTarget == FrontScreen; }

// AfterDraw undoes these steps in the same order: the mask closes before the window is updated
// from the front memory image.
void BeforeDraw(const plat::RECT& rect) {
    if (DrawState.MaskActive) MaskBegin(rect);
    if (SoftwareFront()) ReloadFrontMemImg();
}

void AfterDraw(const plat::RECT& rect) {
    if (DrawState.MaskActive) MaskEnd(rect);
    if (SoftwareFront()) UpdateWindowFromFrontMemImg(&rect);
}

// Direct3D cannot subtract: the draw is made as invert, add, invert, the
// inversions being white fills in the subtracting mode.
struct SubtractPass {
    // The brightness and blend parameter in force before the pass; EndSubtractBlendPass puts them
    // back.
    uint32_t Bright;
    int32_t Param;
};

// The fill is made at full brightness, and the caller's brightness is restored afterwards. The
// blend mode is left as subtract at 255, so the caller must set the mode it wants next.
void WhiteFill(const plat::RECT& r, uint32_t bright) {
    SetBrightnessPacked(0xFFFFFF);
    SetBlendMode(BlendSubtract, 255);
    if (Direct3DDraws.FillRectangle != nullptr) {
        Direct3DDraws.FillRectangle(r.left, r.top, r.right, r.bottom, ScreenColorFromRGB(255, 255, 255));
    }
    SetBrightnessPacked(bright);
}

SubtractPass BeginSubtractBlendPass(const plat::RECT& r) {
    const SubtractPass saved{DrawState.DrawBright, DrawState.BlendParam};
    WhiteFill(r, saved.Bright);
    SetBlendMode(5, saved.Param);  // additive, Direct3D only
    return saved;
}

void EndSubtractBlendPass(const plat::RECT& r, const SubtractPass& saved) {
    WhiteFill(r, saved.Bright);
    // Together with WhiteFill's brightness restore, this leaves DrawState as it was before the
    // pass.
    SetBlendMode(BlendSubtract, saved.Param);
}

// Checks shared by the graphic draws: the graphic, and a blend graph at least
// as large as it. Null when the draw must fail.
GraphData* CheckedGraph(int32_t handle) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return nullptr;
    // When a blend graph is set, one smaller than the graphic in either dimension makes the draw
    // fail with -1.
    if (DrawState.BlendGraph != -1) {
        const GraphData* bg = GetGraphData(DrawState.BlendGraph);
        if (bg == nullptr || bg->Width < g->Width || bg->Height < g->Height) return nullptr;
    }
    return g;
}

// Runs one graphic draw inside the bracket: mask, front read-back, subtract
// pass for a Direct3D draw in BlendSubtract, window update.
template <class Draw>
int RunBracketed(bool direct3D, const plat::RECT& rect, Draw draw) {
    BeforeDraw(rect);
    int result;
    // Only Direct3D draws get the invert, add, invert emulation; the 2D back end receives
    // BlendSubtract unchanged.
    if (direct3D && DrawState.BlendMode == BlendSubtract) {
        const SubtractPass saved = BeginSubtractBlendPass(rect);
        result = draw();
        EndSubtractBlendPass(rect, saved);
    } else {
        result = draw();
    }
    AfterDraw(rect);
    return result;
}

}  // namespace

// Returns 0 when drawing is suspended, and -1 for an unknown handle, a blend graph that is too
// small, or a missing Direct3D entry. Otherwise it returns the back end's result.
int PutGraphImpl(int32_t x, int32_t y, int32_t handle, int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = CheckedGraph(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    const bool d3d = g->Flags.TextureFlag != 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // The rectangle runs from (x, y) to the exclusive corner (x + width, y + height),
        // saturated.
        rect = plat::RECT{x, y, Saturate(static_cast<int64_t>(x) + g->Width),
                          Saturate(static_cast<int64_t>(y) + g->Height)};
    }
    return RunBracketed(d3d, rect, [&] {
        if (d3d) return Direct3DDraws.PutGraph ? Direct3DDraws.PutGraph(x, y, g, trans, 1) : -1;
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
        // The corners are sorted so the rectangle stays valid when x2 < x1 or y2 < y1, as in the
        // mirrored draw.
        rect = plat::RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    return RunBracketed(d3d, rect, [&] {
        if (d3d) {
            return Direct3DDraws.PutStretchedGraph ? Direct3DDraws.PutStretchedGraph(x1, y1, x2, y2, g, trans, 1) : -1;
        }
        return PutStretchedGraph2D(x1, y1, x2, y2, g, trans, 1, -1);
    });
}

int PutGraphByCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int32_t handle,
                      int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = CheckedGraph(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    const bool d3d = g->Flags.TextureFlag != 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // Extremes start at the far ends so that corners left of or above
        // the origin still count.
        const int32_t xs[4] = {FloatToInt(x1), FloatToInt(x2), FloatToInt(x3), FloatToInt(x4)};
        const int32_t ys[4] = {FloatToInt(y1), FloatToInt(y2), FloatToInt(y3), FloatToInt(y4)};
        rect = plat::RECT{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int i = 0; i < 4; ++i) {
            rect.left = std::min(rect.left, xs[i]);
            rect.right = std::max(rect.right, xs[i]);
            rect.top = std::min(rect.top, ys[i]);
            rect.bottom = std::max(rect.bottom, ys[i]);
        }
    }
    // The back ends take the corners as top-left, top-right, bottom-left, bottom-right.
    return RunBracketed(d3d, rect, [&] {
        // Passing the caller's fourth corner third and third corner fourth means the caller lists
        // the corners clockwise: top-left, top-right, bottom-right, bottom-left.
        if (d3d) {
            return Direct3DDraws.PutGraphByCornersF
                       ? Direct3DDraws.PutGraphByCornersF(x1, y1, x2, y2, x4, y4, x3, y3, g, trans)
                       : -1;
        }
        return PutGraphByCornersF2D(x1, y1, x2, y2, x4, y4, x3, y3, g, trans);
    });
}

// Mirrors by passing x + width as the left edge and x as the right edge. The suspension and
// blend-graph checks happen inside PutStretchedGraph.
int PutMirroredGraph(int32_t x, int32_t y, int32_t handle, int32_t trans) {
    const GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    return PutStretchedGraph(Saturate(static_cast<int64_t>(x) + g->Width), y, x,
                             Saturate(static_cast<int64_t>(y) + g->Height), handle, trans);
}

int DrawVertexPrimitive(const PrimitiveVertex* vertices, int32_t count, int32_t kind, int32_t graph, int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = nullptr;
    bool d3d;
    // An untextured primitive leaves g null, and null is what the back end receives as the
    // graphic.
    if (graph == PrimitiveNoGraph) {
        d3d = Direct3DForUntextured();
    } else {
        g = GetGraphData(graph);
        if (g == nullptr) return -1;
        d3d = g->Flags.TextureFlag != 0;
    }
    WaitIfInactive();
    // A negative triangle count rejects the kind and count combination. The vertex cap bounds
    // count before it is multiplied by the vertex size in the allocations below.
    const int32_t triangles = CountPrimitiveTriangles(kind, count);
    if (triangles < 0 || count > MaxPrimitiveVertices || vertices == nullptr) return -1;

    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // The extremes start at plus and minus 1e8, so any vertex inside that range replaces them.
        // The rectangle is then widened by one unit on every side.
        float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
        for (int32_t i = 0; i < count; ++i) {
            minX = std::min(minX, vertices[i].x);
            maxX = std::max(maxX, vertices[i].x);
            minY = std::min(minY, vertices[i].y);
            maxY = std::max(maxY, vertices[i].y);
        }
        rect = plat::RECT{FloatToInt(minX - 1.0f), FloatToInt(minY - 1.0f), FloatToInt(maxX + 1.0f),
                          FloatToInt(maxY + 1.0f)};
    }

    // Three list entries per triangle, copied out of built through the expanded indices. The list
    // and index buffers get at least one element, so zero triangles still allocate something.
    const int32_t listCount = triangles * 3;
    auto* built = static_cast<ScreenVertex*>(
        TrackedAlloc(static_cast<int32_t>(sizeof(ScreenVertex)) * count, __FILE__, __LINE__));
    auto* list = static_cast<ScreenVertex*>(
        TrackedAlloc(static_cast<int32_t>(sizeof(ScreenVertex)) * std::max(listCount, 1), __FILE__, __LINE__));
    auto* indices =
        static_cast<int32_t*>(TrackedAlloc(static_cast<int32_t>(sizeof(int32_t)) * std::max(listCount, 1), __FILE__,
                                           __LINE__));
    int result = -1;
    if (built != nullptr && list != nullptr && indices != nullptr) {
        BuildScreenVertices(vertices, count, built, DrawState.DrawBright, DrawState.BlendMode, DrawState.BlendParam,
                            DrawState.DrawTargetOffset.left, DrawState.DrawTargetOffset.top);
        ExpandPrimitiveIndices(kind, count, indices);
        for (int32_t i = 0; i < listCount; ++i) list[i] = built[indices[i]];
        result = RunBracketed(d3d, rect, [&] {
            if (d3d) {
                return Direct3DDraws.DrawPolygonList ? Direct3DDraws.DrawPolygonList(list, triangles, g, trans, 0, 0)
                                                     : -1;
            }
            return DrawPolygonList2D(list, triangles, g, trans, 0, 0);
        });
    }
    // Each buffer that was obtained is freed, whether the draw ran or an allocation failed.
    if (built != nullptr) TrackedFree(built);
    if (list != nullptr) TrackedFree(list);
    if (indices != nullptr) TrackedFree(indices);
    return result;
}

// Always returns 0, even when the primitive draw fails. A thick line is drawn as a four-vertex
// strip with no graphic.
int DrawLineAsQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t thickness) {
    int r = 0, g = 0, b = 0;
    ScreenColorToRGB(colour, &r, &g, &b);
    PrimitiveVertex quad[4];
    // A line without length has no direction and draws nothing.
    if (BuildLineQuad(x1, y1, x2, y2, r, g, b, thickness, quad) != 0) return 0;
    DrawVertexPrimitive(quad, 4, PrimitiveTriangleStrip, PrimitiveNoGraph, 0);
    return 0;
}

int PutLineImpl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t thickness) {
    // Thick lines go out before the suspension check; DrawVertexPrimitive makes that check itself.
    if (thickness > 1) return DrawLineAsQuad(x1, y1, x2, y2, colour, thickness);
    if (DrawingSuspended()) return 0;
    WaitIfInactive();
    // A nonzero Line2DSwitch keeps thin lines on the 2D back end even when Direct3D could draw
    // them.
    const bool d3d = Direct3DForUntextured() && GraphSystemState.Line2DSwitch == 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // The end points are inclusive, so one is added to make right and bottom exclusive:
        // (3,5)-(3,9) gives {3, 5, 4, 10}.
        rect = plat::RECT{std::min(x1, x2), std::min(y1, y2), Saturate(static_cast<int64_t>(std::max(x1, x2)) + 1),
                          Saturate(static_cast<int64_t>(std::max(y1, y2)) + 1)};
    }
    return RunBracketed(d3d, rect, [&] {
        if (d3d) return Direct3DDraws.DrawLineSegment ? Direct3DDraws.DrawLineSegment(x1, y1, x2, y2, colour) : -1;
        return static_cast<int>(DrawLineSegment2D(x1, y1, x2, y2, colour));
    });
}

// Only a screen lock stops the clear; an empty draw area does not. The Direct3D clear, when
// present, and the 2D clear both run. The software front screen then updates the whole screen
// area.
int ClearTargetScreenImpl() {
    if (DrawState.ScreenLocked) return 0;
    WaitIfInactive();
    if (GraphSystemState.Direct3DUsable && Direct3DDraws.ClearTargetScreen != nullptr) {
        Direct3DDraws.ClearTargetScreen();
    }
    ClearTargetScreen2D();
    if (SoftwareFront()) {
        int32_t w = 0, h = 0;
        GetScreenSizeOrDefault(&w, &h);
        const plat::RECT all{0, 0, w, h};
        UpdateWindowFromFrontMemImg(&all);
    }
    return 0;
}

int GetDrawScreenGraphImpl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle, int32_t option) {
    if (DrawState.ScreenLocked) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    WaitIfInactive();
    KZ_NEIGHBOUR(EndSceneCurrent, 0);
    // The option reaches only the Direct3D back end.
    if (g->Flags.TextureFlag) {
        return Direct3DDraws.GetDrawScreenGraph ? Direct3DDraws.GetDrawScreenGraph(x1, y1, x2, y2, g, option) : -1;
    }
    return GetDrawScreenGraph2D(x1, y1, x2, y2, g);
}

// Unlike the draws, this does not check for a locked screen.
int FillGraph(int32_t handle, int32_t r, int32_t g, int32_t b, int32_t a) {
    GraphData* graph = GetGraphData(handle);
    if (graph == nullptr) return -1;
    if (graph->Flags.TextureFlag) {
        return Direct3DDraws.FillGraphSurface3Ds ? Direct3DDraws.FillGraphSurface3Ds(graph, r, g, b, a) : -1;
    }
    return FillGraphSurface2Ds(graph, r, g, b, a);
}

// The core's screen-grab entry has no option parameter, so the lambda passes 0.
int InstallDrawFrontEntries() {
    Subsystems.PutGraphImpl = PutGraphImpl;
    Subsystems.PutStretchedGraph = PutStretchedGraph;
    Subsystems.GetDrawScreenGraphImpl = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle) {
        return GetDrawScreenGraphImpl(x1, y1, x2, y2, handle, 0);
    };
    ScreenNeighbours.ClearTargetScreenImpl = ClearTargetScreenImpl;
    return 0;
}
