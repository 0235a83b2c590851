/*
 * Draws texture graphs onto four arbitrary corner points, so a graph can be scaled, rotated,
 * sheared or bent into any quadrilateral. G_D3D_PutGraphByCorners draws an upright rectangle as a
 * stretched graph and hands draws without a blend graph to the float routine; with a blend graph
 * it flushes the batch and draws each piece as a strip straight to the device, placed by two
 * affine maps. G_D3D_PutGraphByCornersF places each piece's corners bilinearly inside the quad and
 * passes each piece to G_D3D_PutSurface3DQuad. That routine queues two batched triangles for a
 * parallelogram, or fills the shared QuadGrid and draws it at once. Both graph routines begin the
 * scene and select the draw state from the first piece before any piece is drawn.
 */
#include "graphics/d3d/d3d_corner_draw.h"

#include <cstring>
#include <utility>

#include "core/numbers.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/d3d_put_graph.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"

namespace {

// Eight vertices a side: 64 grid vertices, 7 steps along each edge and 49 cells.
constexpr int32_t GridSide = 8;
// The grid of a bent quad; rewritten by each such quad, so it relies on the
// library lock like every draw.
ScreenVertex QuadGrid[GridSide * GridSide];

struct Point {
    float x, y;
};

// ORed into the draw flags, so the depth test follows the draw state's ZEnable.
int32_t DepthFlag() {
    return DrawState.ZEnable != 0 ? D3DDrawDepth : 0;
}

// Copies the four colour bytes into diffuse by memcpy, whatever type diffuse is declared with.
void SetColour(ScreenVertex* v, uint32_t colour) {
    std::memcpy(v->diffuse, &colour, sizeof colour);
}

// Binds the piece's texture when it is not bound yet.
void BindPieceTexture(plat::IDirectDrawSurface7* texture, int32_t device, const D3DDeviceEntry* e) {
    // The early return also skips the blend-state application, so a texture that is already bound
    // is not sent again here, even while Force is set.
    if (texture == e->Texture) return;
    G_D3D_SetTexture(texture, device);
    // Applied after the bind because G_D3D_SetTexture only records the texture and marks the state
    // dirty; the application binds it and settles the vertex kind that the callers check next.
    G_D3D_ApplyBlendState(device);
}

void QueueParallelogram(const Point p[4], const ScreenVertex* c, int32_t device, D3DDeviceEntry* e) {
    // Six vertices for two triangles; with no room, or when the device is not taking textured
    // vertices, nothing is queued.
    uint8_t* at = G_D3D_ReserveVertices(device, 6);
    if (at == nullptr || e->VertexKind != D3DVertexTex) return;
    auto* v = reinterpret_cast<ScreenVertex*>(at);
    // Only the top-left, top-right and bottom-left records give texture coordinates, so the
    // parallelogram always gets the upright rectangle of UVs from uL..uR by vT..vB.
    const float uL = c[CornerTopLeft].u, uR = c[CornerTopRight].u;
    const float vT = c[CornerTopLeft].v, vB = c[CornerBottomLeft].v;
    const struct {
        int32_t corner;
        float u, v;
    } layout[6] = {{0, uL, vT}, {1, uR, vT}, {2, uL, vB}, {3, uR, vB}, {2, uL, vB}, {1, uR, vT}};
    const float z = DrawState.DrawZ;
    for (int32_t k = 0; k < 6; ++k) {
        v[k].x = p[layout[k].corner].x;
        v[k].y = p[layout[k].corner].y;
        v[k].z = z;
        v[k].u = layout[k].u;
        v[k].v = layout[k].v;
    }
    // v[0] and v[3] lead the two triangles, and under flat shading a triangle takes its first
    // vertex's colour. The swaps below never move these two.
    SetColour(&v[0], Direct3DState.DiffuseColor);
    SetColour(&v[3], Direct3DState.DiffuseColor);
    // A mirrored parallelogram winds the other way: both triangles are
    // turned round.
    const float a1 = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    const float a2 = (p[2].x - p[3].x) * (p[1].y - p[3].y) - (p[1].x - p[3].x) * (p[2].y - p[3].y);
    // Both halves must wind backwards; a zero area counts as backwards.
    if (a1 <= 0.0f && a2 <= 0.0f) {
        std::swap(v[1], v[2]);
        std::swap(v[4], v[5]);
    }
    G_D3D_CommitVertices(device, 6);
}

// An 8 x 8 grid over the quad, built by stepping in float down the left and
// right edges and along each row, drawn at once.
void DrawGrid(const Point p[4], const ScreenVertex* c, int32_t device, const D3DDeviceEntry* e) {
    // Only the textured layout is written into the grid; any other vertex kind draws nothing.
    if (e->VertexKind != D3DVertexTex) return;
    const float steps = static_cast<float>(GridSide - 1);
    const float z = DrawState.DrawZ;
    const uint32_t colour = Direct3DState.DiffuseColor;
    // u steps only along a row and v only down a column, both from the top-left record to the
    // bottom-right one. Vertex (i, j) gets u = uL + j·du and v = vT + i·dv.
    const float uL = c[CornerTopLeft].u, du = (c[CornerBottomRight].u - uL) / steps;
    const float dv = (c[CornerBottomRight].v - c[CornerTopLeft].v) / steps;
    // The left edge runs P1→P3 and the right edge P2→P4, each split into 7 steps. For P1(0,0),
    // P2(70,0), P3(0,70), P4(140,70), the last row runs from (0,70) to (140,70).
    const float dlx = (p[2].x - p[0].x) / steps, dly = (p[2].y - p[0].y) / steps;
    const float drx = (p[3].x - p[1].x) / steps, dry = (p[3].y - p[1].y) / steps;
    float lx = p[0].x, ly = p[0].y, rx = p[1].x, ry = p[1].y, v = c[CornerTopLeft].v;
    for (int32_t i = 0; i < GridSide; ++i) {
        // Each row's step is worked out again because rows lengthen or shorten. In the example
        // above, the last row steps 140/7 = 20 in x.
        const float dx = (rx - lx) / steps, dy = (ry - ly) / steps;
        float x = lx, y = ly, u = uL;
        for (int32_t j = 0; j < GridSide; ++j) {
            ScreenVertex& g = QuadGrid[i * GridSide + j];
            // rhw 1: the positions are already in screen space.
            g.x = x, g.y = y, g.z = z, g.rhw = 1.0f;
            SetColour(&g, colour);
            g.u = u, g.v = v;
            x += dx, y += dy, u += du;
        }
        lx += dlx, ly += dly, rx += drx, ry += dry, v += dv;
    }
    // Draws the whole 8 × 8 set of vertices as one grid, 7 × 7 cells.
    G_D3D_DrawVertexGrid(QuadGrid, GridSide, GridSide, device);
}

// The integer corners' two affine maps: the upper-left half of the graph
// from P1, the lower-right half from P4; both agree on the P2-P3 diagonal.
struct CornerMaps {
    // P1 and P4 in target pixels, already moved by the draw origin.
    float x1, y1, x4, y4;
    // Edges P1→P2 and P1→P3.
    float dx21, dy21, dx31, dy31;  // from P1
    // Edges P4→P3 and P4→P2.
    float dx34, dy34, dx24, dy24;  // from P4
    // The graph's size; corner records are in graph pixels.
    float w, h;

    // upperLeft 1 maps from P1 by corner.x/w and corner.y/h; any other value maps from P4 by the
    // distances to the right and bottom edges. At corner (w, 0) the first gives x1 + dx21 = x2,
    // and the second gives x4 + (x2 − x4) = x2, so the halves agree. The −0.5 is applied to both
    // halves alike.
    Point Map(const ScreenVertex& corner, uint8_t upperLeft) const {
        if (upperLeft == 1) {
            return Point{(x1 - 0.5f) + dx21 * corner.x / w + dx31 * corner.y / h,
                         (y1 - 0.5f) + dy21 * corner.x / w + dy31 * corner.y / h};
        }
        return Point{(x4 - 0.5f) + dx34 * (w - corner.x) / w + dx24 * (h - corner.y) / h,
                     (y4 - 0.5f) + dy34 * (w - corner.x) / w + dy24 * (h - corner.y) / h};
    }
};

// One piece as a four-vertex strip of the entry's kind, drawn at once.
void DrawStrip(const CornerMaps& maps, const Surface3DData* piece, int32_t kind, const D3DDeviceEntry* e) {
    Point p[4];
    // CornerSide picks which of the two maps places each corner.
    for (int32_t k = 0; k < 4; ++k) p[k] = maps.Map(piece->Corners[k], piece->CornerSide[k]);
    const float a1 = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    const float a2 = (p[2].x - p[3].x) * (p[1].y - p[3].y) - (p[1].x - p[3].x) * (p[2].y - p[3].y);
    // Its tie rule differs from the parallelogram's: a zero first area falls back to the second
    // area's sign.
    const bool turn = a1 < 0.0f || (a1 == 0.0f && a2 <= 0.0f);
    const float z = DrawState.DrawZ;
    const uint32_t colour = Direct3DState.DiffuseColor;
    // The strip bypasses the batch, and with it the batch's test for a blend
    // graph that shows nothing: the same setting must draw the same on every
    // path.
    if (e->NoDraw != 0) return;
    if (kind == D3DVertexBlend) {
        ScreenBlendVertex v[4];
        for (int32_t k = 0; k < 4; ++k) {
            const ScreenVertex& c = piece->Corners[k];
            // The second coordinate pair places the corner in the blend texture by its graph
            // position. For example, corner x 64 with an inverse width of 1/256 gives 0.25.
            // Specular is white.
            v[k] = ScreenBlendVertex{p[k].x,
                                     p[k].y,
                                     z,
                                     1.0f,
                                     colour,
                                     0xFFFFFFFFu,
                                     c.x * Direct3DState.BlendTextureInvWidth,
                                     c.y * Direct3DState.BlendTextureInvHeight,
                                     c.u,
                                     c.v};
        }
        // Strip order 0,1,2,3 forms (0,1,2) and (2,1,3); swapping 1 and 2 turns both triangles
        // round.
        if (turn) std::swap(v[1], v[2]);
        // Sent straight to the device, which is why the caller flushes the batch first.
        e->Device->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, BlendVertexFvf, v, 4, 0);
    } else {
        ScreenVertex v[4];
        for (int32_t k = 0; k < 4; ++k) {
            // Copying the record keeps its texture coordinates and rhw; only the position, depth
            // and colour are replaced.
            v[k] = piece->Corners[k];
            v[k].x = p[k].x, v[k].y = p[k].y, v[k].z = z;
            SetColour(&v[k], colour);
        }
        if (turn) std::swap(v[1], v[2]);
        e->Device->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, TexVertexFvf, v, 4, 0);
    }
}

}  // namespace

void G_D3D_PutSurface3DQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            HandleValue handle) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    const Surface3DData* piece = GetSurface3DDataFast(handle);
    // A missing entry or a handle that names no piece draws nothing.
    if (e == nullptr || piece == nullptr) return;
    const SurfaceData* sd = PieceSurfaceData(piece);
    if (sd == nullptr) return;
    // Bound before the vertices are queued: the bind can flush the batch and change the vertex
    // kind that both drawing helpers test.
    BindPieceTexture(sd->Surface, device, e);
    const Point p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    // Opposite edges equal to within a pixel: a parallelogram.
    const float topX = x2 - x1, topY = y2 - y1, bottomX = x4 - x3, bottomY = y4 - y3;
    const float leftX = x3 - x1, leftY = y3 - y1, rightX = x4 - x2, rightY = y4 - y2;
    // The tolerance is under one pixel per component. A top edge of (100, 0) against a bottom edge
    // of (100.5, 0.3) differs by 0.5 and 0.3, so the quad still counts as a parallelogram.
    const bool parallelogram = AbsFloat(topX - bottomX) < 1.0f && AbsFloat(topY - bottomY) < 1.0f &&
                               AbsFloat(leftX - rightX) < 1.0f && AbsFloat(leftY - rightY) < 1.0f;
    if (parallelogram) {
        QueueParallelogram(p, piece->Corners, device, e);
    } else {
        DrawGrid(p, piece->Corners, device, e);
    }
}

int G_D3D_PutGraphByCornersF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphData* graph, int32_t trans) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || graph == nullptr) return -1;
    // An unusable target answers 0 with nothing drawn.
    if (Direct3DState.TargetUnusable != 0) return 0;
    if (DrawState.BlendGraph != -1) {
        // The corners are converted by FloatToInt, because the blend-graph path works on whole
        // coordinates.
        return G_D3D_PutGraphByCorners(FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2), FloatToInt(x3),
                                       FloatToInt(y3), FloatToInt(x4), FloatToInt(y4), graph, trans);
    }
    if (e->InScene == 0) G_D3D_BeginScene(device);
    const Surface3DData* first = GetSurface3DDataFast(graph->Pieces[0]);
    if (first == nullptr) return FinishFrontDraw(-1);
    // The draw state comes from the first piece only and holds for every piece.
    G_D3D_SelectDrawState(first, TransDrawFlag(trans) | DepthFlag());
    const D3DPoint origin = D3DDrawOrigin();
    const float ox = static_cast<float>(origin.x);
    const float oy = static_cast<float>(origin.y);
    // The origin is added once here; G_D3D_PutSurface3DQuad expects moved corners.
    x1 += ox, x2 += ox, x3 += ox, x4 += ox;
    y1 += oy, y2 += oy, y3 += oy, y4 += oy;
    if (graph->PieceCount == 1) {
        // A single piece takes the quad's corners as they are, without its own corner records.
        G_D3D_PutSurface3DQuad(x1, y1, x2, y2, x3, y3, x4, y4, graph->Pieces[0]);
        return FinishFrontDraw(0);
    }
    // Several pieces: each corner placed by its share of the graph's width
    // and height, so neighbouring pieces meet on the same points.
    const double invW = 1.0 / graph->Width, invH = 1.0 / graph->Height;
    const double e31x = static_cast<double>(x3) - x1, e31y = static_cast<double>(y3) - y1;
    const double e42x = static_cast<double>(x4) - x2, e42y = static_cast<double>(y4) - y2;
    // Never more than GraphPieceMax pieces are read.
    const int32_t count = graph->PieceCount < GraphPieceMax ? graph->PieceCount : GraphPieceMax;
    for (int32_t i = 0; i < count; ++i) {
        const Surface3DData* piece = GetSurface3DDataFast(graph->Pieces[i]);
        // A missing piece ends the draw with −1; pieces already queued stay queued.
        if (piece == nullptr) return FinishFrontDraw(-1);
        float q[8];
        for (int32_t k = 0; k < 4; ++k) {
            // s and t are the corner's share of the graph's width and height. For example, in a
            // 512 × 256 graph, corner (256, 0) gives s = 0.5 and t = 0. With P1(0,0) and
            // P2(100,0), lx = 0 and rx = 100, so x = 50.
            const double s = piece->Corners[k].x * invW, t = piece->Corners[k].y * invH;
            const double lx = x1 + e31x * t, ly = y1 + e31y * t;
            const double rx = x2 + e42x * t, ry = y2 + e42y * t;
            q[2 * k] = static_cast<float>(lx + (rx - lx) * s);
            q[2 * k + 1] = static_cast<float>(ly + (ry - ly) * s);
        }
        G_D3D_PutSurface3DQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], graph->Pieces[i]);
    }
    return FinishFrontDraw(0);
}

int G_D3D_PutGraphByCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                            int32_t y4, GraphData* graph, int32_t trans) {
    // The left and right edges are vertical and the top and bottom edges horizontal. For example,
    // (10,20), (50,20), (10,60), (50,60) is drawn stretched from (10,20) to (50,60).
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        return G_D3D_PutStretchedGraph(x1, y1, x4, y4, graph, trans, 1);
    }
    // Without a blend graph the float routine draws. It sees BlendGraph −1 and does not come back
    // here.
    if (DrawState.BlendGraph == -1) {
        return G_D3D_PutGraphByCornersF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                        static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3),
                                        static_cast<float>(x4), static_cast<float>(y4), graph, trans);
    }
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || graph == nullptr) return -1;
    if (Direct3DState.TargetUnusable != 0) return 0;
    // The strips below go to the device directly: what is batched first.
    G_D3D_FlushBatch(device);
    const D3DPoint origin = D3DDrawOrigin();
    // Widened to 64 bits so that coordinate plus origin cannot overflow before the conversion to
    // float.
    const int64_t ox = origin.x, oy = origin.y;
    const float fx1 = static_cast<float>(x1 + ox), fy1 = static_cast<float>(y1 + oy);
    const float fx2 = static_cast<float>(x2 + ox), fy2 = static_cast<float>(y2 + oy);
    const float fx3 = static_cast<float>(x3 + ox), fy3 = static_cast<float>(y3 + oy);
    const float fx4 = static_cast<float>(x4 + ox), fy4 = static_cast<float>(y4 + oy);
    if (e->InScene == 0) G_D3D_BeginScene(device);
    const Surface3DData* first = GetSurface3DDataFast(graph->Pieces[0]);
    if (first == nullptr) return FinishFrontDraw(-1);
    // Unlike the float path, the flags also carry D3DDrawIntCoords.
    G_D3D_SelectDrawState(first, TransDrawFlag(trans) | D3DDrawIntCoords | DepthFlag());

    const CornerMaps maps{fx1,
                          fy1,
                          fx4,
                          fy4,
                          fx2 - fx1,
                          fy2 - fy1,
                          fx3 - fx1,
                          fy3 - fy1,
                          fx3 - fx4,
                          fy3 - fy4,
                          fx2 - fx4,
                          fy2 - fy4,
                          static_cast<float>(graph->Width),
                          static_cast<float>(graph->Height)};
    const int32_t kind = e->VertexKind;
    // Read after the draw state is selected. An untextured device draws nothing and answers 0.
    if (kind == D3DVertexColor) return FinishFrontDraw(0);
    const int32_t count = graph->PieceCount < GraphPieceMax ? graph->PieceCount : GraphPieceMax;
    for (int32_t i = 0; i < count; ++i) {
        const Surface3DData* piece = GetSurface3DDataFast(graph->Pieces[i]);
        if (piece == nullptr) return FinishFrontDraw(-1);
        const SurfaceData* sd = PieceSurfaceData(piece);
        // A piece without surface data is skipped, whereas a missing piece ends the draw.
        if (sd == nullptr) continue;
        BindPieceTexture(sd->Surface, device, e);
        // A piece without its texture turns the device untextured: its
        // strip would be read in another layout.
        if (e->VertexKind != kind) continue;
        DrawStrip(maps, piece, kind, e);
    }
    return FinishFrontDraw(0);
}
