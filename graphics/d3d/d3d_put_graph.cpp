#include "graphics/d3d/d3d_put_graph.h"

#include <bit>
#include <cstring>

#include "core/numbers.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"

namespace {

// One corner of a quad: position, graph texture coordinates and the blend
// graph's coordinates at the same graph pixel.
struct QuadCorner {
    float x, y, u, v, bu, bv;
};

// What every piece of one draw shares.
struct QuadPlan {
    float bx, by;  // the graph's top-left corner on the render target
    float sx, sy;  // render-target pixels per graph pixel (1 unstretched)
    bool clip;
    float lc, tc, rc, bc;  // clip edges (clipped path only)
    int32_t kind;          // vertex kind of the whole draw
    float z;
    uint32_t colour;
};

// Moves a corner onto the clip edges, its coordinates moved with it so that
// the texels under the edge stay where they were.
void ClampCorner(const QuadPlan& p, float rx, float ry, float rbx, float rby, QuadCorner* c) {
    if (c->x < p.lc) {
        c->u = c->u + (p.lc - c->x) * rx;
        c->bu = c->bu + (p.lc - c->x) * rbx;
        c->x = p.lc;
    } else if (c->x > p.rc) {
        c->u = c->u - (c->x - p.rc) * rx;
        c->bu = c->bu - (c->x - p.rc) * rbx;
        c->x = p.rc;
    }
    if (c->y < p.tc) {
        c->v = c->v + (p.tc - c->y) * ry;
        c->bv = c->bv + (p.tc - c->y) * rby;
        c->y = p.tc;
    } else if (c->y > p.bc) {
        c->v = c->v - (c->y - p.bc) * ry;
        c->bv = c->bv - (c->y - p.bc) * rby;
        c->y = p.bc;
    }
}

// Vertices 1 to 6 of a quad: top-left, top-right, bottom-left, then
// bottom-right, bottom-left, top-right (both triangles clockwise).
constexpr int32_t QuadOrder[6] = {0, 1, 2, 3, 2, 1};

// The six vertices at `at`. Flat shading takes each triangle's colour from
// its first vertex, so only vertices 1 and 4 get it; rhw (and the blend
// kind's specular) keep what the batch arrays were made with.
void WriteQuad(const QuadPlan& p, const QuadCorner q[4], uint8_t* at) {
    for (int32_t k = 0; k < 6; ++k) {
        const QuadCorner& c = q[QuadOrder[k]];
        const bool coloured = k == 0 || k == 3;
        if (p.kind == D3DVertexBlend) {
            auto* v = reinterpret_cast<ScreenBlendVertex*>(at) + k;
            v->x = c.x, v->y = c.y, v->z = p.z;
            if (coloured) v->diffuse = p.colour;
            v->u = c.bu, v->v = c.bv;
            v->u2 = c.u, v->v2 = c.v;
        } else {
            auto* v = reinterpret_cast<ScreenVertex*>(at) + k;
            v->x = c.x, v->y = c.y, v->z = p.z;
            if (coloured) std::memcpy(v->diffuse, &p.colour, sizeof p.colour);
            v->u = c.u, v->v = c.v;
        }
    }
}

// One piece into the batch. false when its handle names no piece.
bool QueuePiece(const QuadPlan& p, HandleValue handle, int32_t device, D3DDeviceEntry* e) {
    const Surface3DData* piece = GetSurface3DDataFast(handle);
    if (piece == nullptr) return false;
    const SurfaceData* sd = PieceSurfaceData(piece);
    if (sd == nullptr) return true;
    if (sd->Surface != e->Texture) G_D3D_SetTexture(sd->Surface, device);
    uint8_t* at = G_D3D_ReserveVertices(device, 6);
    // A piece whose texture is gone (not made again after a display loss)
    // changes the vertex kind: nothing is written in another kind's layout.
    if (at == nullptr || e->VertexKind != p.kind) return true;

    const ScreenVertex* c = piece->Corners;
    const float rw = Direct3DState.BlendTextureInvWidth, rh = Direct3DState.BlendTextureInvHeight;
    const float xL = p.bx + c[CornerTopLeft].x * p.sx, xR = p.bx + c[CornerTopRight].x * p.sx;
    const float yT = p.by + c[CornerTopLeft].y * p.sy, yB = p.by + c[CornerBottomLeft].y * p.sy;
    const float uL = c[CornerTopLeft].u, uR = c[CornerTopRight].u;
    const float vT = c[CornerTopLeft].v, vB = c[CornerBottomLeft].v;
    const float buL = c[CornerTopLeft].x * rw, buR = c[CornerTopRight].x * rw;
    const float bvT = c[CornerTopLeft].y * rh, bvB = c[CornerBottomLeft].y * rh;
    QuadCorner q[4] = {
        {xL, yT, uL, vT, buL, bvT}, {xR, yT, uR, vT, buR, bvT}, {xL, yB, uL, vB, buL, bvB}, {xR, yB, uR, vB, buR, bvB}};
    if (p.clip) {
        // Texture coordinates per render-target pixel; negative in a
        // mirrored axis, which keeps the same rules right.
        const float rx = 1.0f / (static_cast<float>(sd->Width) * p.sx);
        const float ry = 1.0f / (static_cast<float>(sd->Height) * p.sy);
        const float rbx = rw / p.sx, rby = rh / p.sy;
        for (QuadCorner& corner : q) ClampCorner(p, rx, ry, rbx, rby, &corner);
    }
    WriteQuad(p, q, at);
    G_D3D_CommitVertices(device, 6);
    return true;
}

// Placement of the ordered integer rectangle against the draw area.
enum class Place { Inside, Outside, Straddles };

Place PlaceRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const plat::RECT& a = DrawState.DrawArea;
    if (left >= a.left && right <= a.right && top >= a.top && bottom <= a.bottom) return Place::Inside;
    if (left >= a.right || right <= a.left || top >= a.bottom || bottom <= a.top) return Place::Outside;
    return Place::Straddles;
}

// The base point: the graph's corner half a pixel up and left (pixel centres
// lie on whole coordinates), then the draw origin, each step rounded to a
// float.
float Base(float f, int32_t offset) {
    const float half = f - 0.5f;
    return static_cast<float>(offset) + half;
}

struct Coords {
    int32_t i;
    float f;
};

Coords ReadCoord(int32_t value, int32_t intFlag) {
    if (intFlag == 1) return Coords{value, static_cast<float>(value)};
    const float f = std::bit_cast<float>(value);
    return Coords{FloatToInt(f), f};
}

int32_t DepthFlag() {
    return DrawState.ZEnable != 0 ? D3DDrawDepth : 0;
}

// Steps common to both draws once the scene is open: the first piece and
// the draw state, placement, then every piece.
int DrawQuads(GraphData* graph, int32_t flags, QuadPlan plan, int64_t left, int64_t top, int64_t right, int64_t bottom,
              float edgeShift) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    const Surface3DData* first = GetSurface3DDataFast(graph->Pieces[0]);
    if (first == nullptr) return FinishFrontDraw(-1);
    G_D3D_SelectDrawState(first, flags);
    plan.colour = Direct3DState.DiffuseColor;
    plan.z = DrawState.DrawZ;

    const Place place = PlaceRect(left, top, right, bottom);
    if (place == Place::Outside) return FinishFrontDraw(0);
    plan.clip = place == Place::Straddles;
    if (plan.clip) {
        const float* area = DrawState.DrawAreaF;
        const D3DPoint origin = D3DDrawOrigin();
        plan.lc = (area[0] - edgeShift) + static_cast<float>(origin.x);
        plan.tc = (area[1] - edgeShift) + static_cast<float>(origin.y);
        plan.rc = (area[2] - edgeShift) + static_cast<float>(origin.x);
        plan.bc = (area[3] - edgeShift) + static_cast<float>(origin.y);
    }
    plan.kind = e->VertexKind;
    if (plan.kind != D3DVertexTex && plan.kind != D3DVertexBlend) return FinishFrontDraw(0);
    const int32_t count = graph->PieceCount < GraphPieceMax ? graph->PieceCount : GraphPieceMax;
    for (int32_t i = 0; i < count; ++i) {
        if (!QueuePiece(plan, graph->Pieces[i], device, e)) return FinishFrontDraw(-1);
    }
    return FinishFrontDraw(0);
}

}  // namespace

int G_D3D_PutGraph(int32_t x, int32_t y, GraphData* graph, int32_t trans, int32_t intFlag) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || graph == nullptr) return -1;
    if (Direct3DState.TargetUnusable != 0) return 0;
    const Coords cx = ReadCoord(x, intFlag), cy = ReadCoord(y, intFlag);
    QuadPlan plan{};
    const D3DPoint origin = D3DDrawOrigin();
    plan.bx = Base(cx.f, origin.x);
    plan.by = Base(cy.f, origin.y);
    plan.sx = plan.sy = 1.0f;
    if (e->InScene == 0) G_D3D_BeginScene(device);
    const int32_t flags = TransDrawFlag(trans) | (intFlag == 1 ? D3DDrawIntCoords : 0) | DepthFlag();
    // The clip edges of an unstretched draw lie on whole pixel coordinates.
    return DrawQuads(graph, flags, plan, cx.i, cy.i, static_cast<int64_t>(cx.i) + graph->Width,
                     static_cast<int64_t>(cy.i) + graph->Height, 0.0f);
}

int G_D3D_PutStretchedGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t trans,
                            int32_t intFlag) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || graph == nullptr) return -1;
    if (Direct3DState.TargetUnusable != 0) return 0;
    const Coords cx1 = ReadCoord(x1, intFlag), cy1 = ReadCoord(y1, intFlag);
    const Coords cx2 = ReadCoord(x2, intFlag), cy2 = ReadCoord(y2, intFlag);
    if (cx1.i == cx2.i || cy1.i == cy2.i || graph->Width <= 0 || graph->Height <= 0) return -1;
    if (e->InScene == 0) G_D3D_BeginScene(device);
    // Under linear filtering a stretched draw samples between texels even at
    // whole coordinates: an alpha test would show hard edges.
    const int32_t intCoords = intFlag != 0 && DrawState.DrawFilterMode != 1 ? D3DDrawIntCoords : 0;
    const int32_t flags = TransDrawFlag(trans) | intCoords | DepthFlag();
    QuadPlan plan{};
    plan.sx = (cx2.f - cx1.f) / static_cast<float>(graph->Width);
    plan.sy = (cy2.f - cy1.f) / static_cast<float>(graph->Height);
    const D3DPoint origin = D3DDrawOrigin();
    plan.bx = Base(cx1.f, origin.x);
    plan.by = Base(cy1.f, origin.y);
    const int64_t left = cx1.i < cx2.i ? cx1.i : cx2.i, right = cx1.i < cx2.i ? cx2.i : cx1.i;
    const int64_t top = cy1.i < cy2.i ? cy1.i : cy2.i, bottom = cy1.i < cy2.i ? cy2.i : cy1.i;
    // Stretched edges fall between pixel centres: the clip edges too.
    return DrawQuads(graph, flags, plan, left, top, right, bottom, 0.5f);
}
