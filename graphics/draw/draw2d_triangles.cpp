// The triangle draws of the 2D back end: one textured or filled triangle, a
// picture on four corners, and lists of pre-transformed triangles.
#include <algorithm>

#include "core/numbers.h"
#include "graphics/draw/draw2d_common.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/triangle3d/triangle3d.h"

using namespace draw2d;

namespace {

// The four engine flags, in the order DrawMemImgTriangle3D takes them.
struct PolygonFlags {
    int32_t ZWrite, ZWriteClipped, Gouraud, ZClip;
};

// Saturates a 64-bit value into the int32 range.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// With graph null there is no piece, texture or blend graph, and the triangle is filled with
// colour. With a graph, its first piece is the texture. Off the software path, the bridge works on
// the vertices' bounding box.
int PutTriangleGraph2D(const MemImgVertex2D v[3], GraphData* graph, int32_t trans, uint32_t colour) {
    if (!IsDisplayAvailable()) return -1;
    Surface2D* piece = nullptr;
    SurfaceData* sd = nullptr;
    const MEMIMG* blendGraph = nullptr;
    if (graph != nullptr) {
        if (!FirstPiece(graph, &piece, &sd)) return -1;
        blendGraph = GetBlendGraphMemImg();
    }

    if (IsSoftwareRenderingOn()) {
        MEMIMG view;  // set by PieceImage for a piece that is part of its image (no 2 KB clear per draw)
        MEMIMG* dst = SoftwareDestination();
        const MEMIMG* tex = piece != nullptr ? PieceImage(piece, sd, &view) : nullptr;
        // Only a textured draw needs a source image; a fill needs just the destination.
        if (dst == nullptr || (piece != nullptr && tex == nullptr)) return -1;
        DrawMemImgTriangle(dst, tex, v, trans, blendGraph, colour);
        return 0;
    }

    FinishDirect3DWork();
    // The engine may touch the last column and row and the last texel of a
    // box, so both rectangles keep one more; the source stays inside the piece.
    int64_t minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    int64_t minU = v[0].u, maxU = v[0].u, minV = v[0].v, maxV = v[0].v;
    for (int i = 1; i < 3; ++i) {
        minX = std::min<int64_t>(minX, v[i].x);
        maxX = std::max<int64_t>(maxX, v[i].x);
        minY = std::min<int64_t>(minY, v[i].y);
        maxY = std::max<int64_t>(maxY, v[i].y);
        minU = std::min<int64_t>(minU, v[i].u);
        maxU = std::max<int64_t>(maxU, v[i].u);
        minV = std::min<int64_t>(minV, v[i].v);
        maxV = std::max<int64_t>(maxV, v[i].v);
    }
    // The vertices' box plus one. For example, x values 10, 30 and 20 give left 10 and right 31.
    // The sum is taken in 64 bits before saturating, so a vertex at INT32_MAX cannot overflow.
    const plat::RECT d{ClampToInt32(minX), ClampToInt32(minY), ClampToInt32(maxX + 1), ClampToInt32(maxY + 1)};
    plat::RECT s{};
    if (piece != nullptr) {
        // Texture coordinates are clamped into the piece. For example, u from -5 to 70 on a
        // 64-wide piece gives 0..64.
        s = plat::RECT{ClampToInt32(std::clamp<int64_t>(minU, 0, piece->Width)),
                       ClampToInt32(std::clamp<int64_t>(minV, 0, piece->Height)),
                       ClampToInt32(std::clamp<int64_t>(maxU + 1, 0, piece->Width)),
                       ClampToInt32(std::clamp<int64_t>(maxV + 1, 0, piece->Height))};
    }
    if (BeginSoftDrawOnSurfaces(piece, 0, piece != nullptr ? &s : nullptr, &d, 0, nullptr, nullptr) < 0) return -1;
    DrawMemImgTriangle(SoftDrawBridge.DstImage, SoftDrawBridge.SrcImage, v, trans, blendGraph, colour);
    EndSoftDrawOnSurfaces();
    return 0;
}

// The graphic is validated before anything is drawn. The corners take texture coordinates spanning
// the graphic's size: (0,0), (w,0), (0,h) and (w,h). The two triangles share the v2-v3 diagonal.
int PutGraphByCorners2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                        GraphData* graph, int32_t trans) {
    Surface2D* piece = nullptr;
    SurfaceData* sd = nullptr;
    // A graphic that cannot be drawn is reported, not passed over in silence.
    if (!FirstPiece(graph, &piece, &sd)) return -1;
    const int32_t w = graph->Width, h = graph->Height;
    const MemImgVertex2D v1{x1, y1, 0, 0}, v2{x2, y2, w, 0}, v3{x3, y3, 0, h}, v4{x4, y4, w, h};
    const MemImgVertex2D first[3] = {v1, v2, v3};
    const MemImgVertex2D second[3] = {v2, v3, v4};
    // The two results are not checked: once the graphic passes FirstPiece, the call returns 0.
    PutTriangleGraph2D(first, graph, trans, 0);
    PutTriangleGraph2D(second, graph, trans, 0);
    return 0;
}

int PutGraphByCornersF2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         GraphData* graph, int32_t trans) {
    // Each float is converted with FloatToInt, so the corners land on whole pixels.
    return PutGraphByCorners2D(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), FloatToInt(x3),
                               FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), graph, trans);
}

int DrawPolygonList2D(const ScreenVertex* tris, int32_t count, GraphData* graph, int32_t trans, int32_t plainFlag,
                      int32_t useDepth) {
    if (!IsDisplayAvailable()) return -1;
    // A negative count, or a null list with triangles to draw, fails. The graphic is checked
    // before count 0 returns, so a bad graphic fails even with no triangles.
    if (count < 0 || (count > 0 && tris == nullptr)) return -1;
    Surface2D* piece = nullptr;
    SurfaceData* sd = nullptr;
    if (graph != nullptr && !FirstPiece(graph, &piece, &sd)) return -1;
    const MEMIMG* blendGraph = GetBlendGraphMemImg();
    MEMIMG* depth = nullptr;
    // Depth takes part only when asked for and the target's depth image has pixels; otherwise
    // depth stays null.
    if (useDepth == 1 && DrawTargetState.DepthMemImg != nullptr && MemImgHasPixels(DrawTargetState.DepthMemImg)) {
        depth = DrawTargetState.DepthMemImg;
    }

    // One set of engine flags on both paths, so that a primitive looks the
    // same whatever the output (vertex colours included).
    const PolygonFlags flags = plainFlag == 1 ? PolygonFlags{0, 0, 0, 0} : PolygonFlags{DrawState.ZWriteFlag, 1, 1, 0};
    if (count == 0) return 0;

    if (IsSoftwareRenderingOn()) {
        MEMIMG view;  // set by PieceImage for a piece that is part of its image (no 2 KB clear per draw)
        MEMIMG* dst = SoftwareDestination();
        const MEMIMG* tex = piece != nullptr ? PieceImage(piece, sd, &view) : nullptr;
        if (dst == nullptr || (piece != nullptr && tex == nullptr)) return -1;
        for (int32_t i = 0; i < count; ++i) {
            // Triangle i is the three consecutive vertices starting at tris + 3 * i.
            DrawMemImgTriangle3D(dst, depth, tex, tris + 3 * i, trans, blendGraph, flags.ZWrite, flags.ZWriteClipped,
                                 flags.Gouraud, flags.ZClip);
        }
        return 0;
    }

    FinishDirect3DWork();
    // The box starts from ±1000000 and grows over every vertex. It is padded by one pixel on each
    // side, the sums being taken in 64 bits before saturating.
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (int32_t i = 0; i < count * 3; ++i) {
        minX = std::min(minX, tris[i].x);
        minY = std::min(minY, tris[i].y);
        maxX = std::max(maxX, tris[i].x);
        maxY = std::max(maxY, tris[i].y);
    }
    const plat::RECT d{ClampToInt32(static_cast<int64_t>(FloatToInt(minX)) - 1),
                       ClampToInt32(static_cast<int64_t>(FloatToInt(minY)) - 1),
                       ClampToInt32(static_cast<int64_t>(FloatToInt(maxX)) + 1),
                       ClampToInt32(static_cast<int64_t>(FloatToInt(maxY)) + 1)};
    plat::RECT s{};
    // Texture coordinates are not inspected here, so the whole piece is the source.
    if (piece != nullptr) s = plat::RECT{0, 0, piece->Width, piece->Height};
    if (BeginSoftDrawOnSurfaces(piece, 0, piece != nullptr ? &s : nullptr, &d, 0, nullptr, nullptr) < 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
        DrawMemImgTriangle3D(SoftDrawBridge.DstImage, depth, SoftDrawBridge.SrcImage, tris + 3 * i, trans, blendGraph,
                             flags.ZWrite, flags.ZWriteClipped, flags.Gouraud, flags.ZClip);
    }
    EndSoftDrawOnSurfaces();
    return 0;
}
