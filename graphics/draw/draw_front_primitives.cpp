// The corner, vertex-primitive and line front ends: they reach the triangle
// engines through the 2D back end.
#include <algorithm>

#include "core/numbers.h"
#include "core/tracked_memory.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_front_bracket.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/movie_data.h"

using namespace drawfront;

namespace {

// Vertex buffers larger than this are refused rather than overflowing sizes.
constexpr int32_t MaxPrimitiveVertices = 1 << 24;

}  // namespace

// The bounding rectangle is built only when NeedBoundingRect asks for it; otherwise an empty
// rectangle goes to the bracket.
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
    FetchMovieFrame(g, handle);  // an overlay movie is not shown by corners
    // The back ends take the corners as top-left, top-right, bottom-left, bottom-right.
    return RunBracketed(d3d, rect, [&] {
        if (d3d) { return Direct3DDraws.PutGraphByCornersF(x1, y1, x2, y2, x4, y4, x3, y3, g, trans); }
        return PutGraphByCornersF2D(x1, y1, x2, y2, x4, y4, x3, y3, g, trans);
    });
}

// The graphic check, the wait and the movie step come first; the vertex data is checked after
// them. Vertices are then turned into screen vertices, expanded into a flat triangle list and
// drawn inside the bracket. All buffers are freed before returning.
int DrawVertexPrimitive(const PrimitiveVertex* vertices, int32_t count, int32_t kind, int32_t graph, int32_t trans) {
    if (DrawingSuspended()) return 0;
    GraphData* g = nullptr;
    bool d3d;
    if (graph == PrimitiveNoGraph) {
        d3d = Direct3DForUntextured();
    } else {
        g = GetGraphData(graph);
        if (g == nullptr) return -1;
        d3d = g->Flags.TextureFlag != 0;
    }
    WaitIfInactive();
    if (g != nullptr) MovieNeighbours.UpdateGraphMovieFrame(graph, 0);
    const int32_t triangles = CountPrimitiveTriangles(kind, count);
    // A negative count, a count not divisible by 3 for a list, fewer than 3 for a strip or fan, or
    // an unknown kind makes the triangle count negative.
    if (triangles < 0 || count > MaxPrimitiveVertices || vertices == nullptr) return -1;

    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // The bounds run one pixel past the extreme vertices on each side. Example: x from 10.4 to
        // 20.6 gives FloatToInt(9.4) to FloatToInt(21.6).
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

    // Three list entries per triangle: a 5-vertex strip makes 3 triangles and 9 entries.
    const int32_t listCount = triangles * 3;
    auto* built = static_cast<ScreenVertex*>(
        TrackedAlloc(static_cast<int32_t>(sizeof(ScreenVertex)) * count, __FILE__, __LINE__));
    // The list and index buffers ask for at least one element, so a list of zero vertices (0
    // triangles) never requests zero bytes for them.
    auto* list = static_cast<ScreenVertex*>(
        TrackedAlloc(static_cast<int32_t>(sizeof(ScreenVertex)) * std::max(listCount, 1), __FILE__, __LINE__));
    auto* indices = static_cast<int32_t*>(
        TrackedAlloc(static_cast<int32_t>(sizeof(int32_t)) * std::max(listCount, 1), __FILE__, __LINE__));
    int result = -1;
    if (built != nullptr && list != nullptr && indices != nullptr) {
        BuildScreenVertices(vertices, count, built, DrawState.DrawBright, DrawState.BlendMode, DrawState.BlendParam,
                            DrawState.DrawTargetOffset.left, DrawState.DrawTargetOffset.top);
        ExpandPrimitiveIndices(kind, count, indices);
        // Shared strip and fan vertices are copied once per triangle that uses them, so both back
        // ends take a plain triangle list.
        for (int32_t i = 0; i < listCount; ++i) list[i] = built[indices[i]];
        result = RunBracketed(d3d, rect, [&] {
            if (d3d) { return Direct3DDraws.DrawPolygonList(list, triangles, g, trans, 0, 0); }
            return DrawPolygonList2D(list, triangles, g, trans, 0, 0);
        });
    }
    // Each buffer is freed on its own, so one failed allocation does not leak the others.
    if (built != nullptr) TrackedFree(built);
    if (list != nullptr) TrackedFree(list);
    if (indices != nullptr) TrackedFree(indices);
    return result;
}

// Returns 0 whether the quad was drawn or not. The quad is an untextured strip of four vertices
// (two triangles), and DrawVertexPrimitive makes the suspension check for it.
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
    // Thickness 1 or less takes the single-pixel segment below.
    if (thickness > 1) return DrawLineAsQuad(x1, y1, x2, y2, colour, thickness);
    if (DrawingSuspended()) return 0;
    WaitIfInactive();
    // The Direct3D line is used only when untextured draws go to Direct3D and Line2DSwitch is 0.
    const bool d3d = Direct3DForUntextured() && GraphSystemState.Line2DSwitch == 0;
    plat::RECT rect{};
    if (NeedBoundingRect(d3d)) {
        // The end points are inclusive, hence the +1 on right and bottom. Example: (5,5)-(10,3)
        // gives {5, 3, 11, 6}.
        rect = plat::RECT{std::min(x1, x2), std::min(y1, y2), Saturate(static_cast<int64_t>(std::max(x1, x2)) + 1),
                          Saturate(static_cast<int64_t>(std::max(y1, y2)) + 1)};
    }
    return RunBracketed(d3d, rect, [&] {
        if (d3d) return Direct3DDraws.DrawLineSegment(x1, y1, x2, y2, colour);
        return static_cast<int>(DrawLineSegment2D(x1, y1, x2, y2, colour));
    });
}
