#include "graphics/d3d/d3d_polygon_list.h"

#include <cstddef>

#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/surface_records.h"

namespace {

// More triangles than a vertex count of the device call can name.
constexpr int32_t PolygonListLimit = 0x7FFFFFFF / 3;

// The blend graph stays selected in the draw settings while a list is drawn
// without it: it goes back onto the entry afterwards, so the next graph draw
// blends as selected.
void RestoreBlendTexture(D3DDeviceEntry* e, plat::IDirectDrawSurface7* blendTexture) {
    if (blendTexture == nullptr || e->BlendTexture == blendTexture) return;
    e->BlendTexture = blendTexture;
    e->BlendDirty = 1;
}

// The list onto the device. The caller's vertices are in the draw target's
// coordinates plus its offset; on a cell of a shared surface they are moved
// onto the cell slice by slice through a local copy, the caller's list left
// as it is.
void DrawList(D3DDeviceEntry* e, const ScreenVertex* vertices, int32_t count) {
    const D3DPoint cell = D3DTargetCell();
    if ((cell.x == 0 && cell.y == 0) || count == 0) {
        e->Device->DrawPrimitive(plat::D3DPT_TRIANGLELIST, TexVertexFvf, const_cast<ScreenVertex*>(vertices),
                                 static_cast<plat::DWORD>(count) * 3, 0);
        return;
    }
    constexpr int32_t SliceTriangles = 64;
    ScreenVertex slice[SliceTriangles * 3];
    const float dx = static_cast<float>(cell.x), dy = static_cast<float>(cell.y);
    for (int32_t done = 0; done < count; done += SliceTriangles) {
        const int32_t n = count - done < SliceTriangles ? count - done : SliceTriangles;
        for (int32_t i = 0; i < n * 3; ++i) {
            slice[i] = vertices[static_cast<size_t>(done) * 3 + static_cast<size_t>(i)];
            slice[i].x += dx;
            slice[i].y += dy;
        }
        e->Device->DrawPrimitive(plat::D3DPT_TRIANGLELIST, TexVertexFvf, slice, static_cast<plat::DWORD>(n) * 3, 0);
    }
}

}  // namespace

int G_D3D_DrawPolygonList(const ScreenVertex* vertices, int32_t count, GraphData* graph, int32_t trans, int32_t,
                          int32_t) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr || count < 0 || count > PolygonListLimit || (vertices == nullptr && count > 0)) return -1;
    if (Direct3DState.TargetUnusable != 0) return 0;
    G_D3D_BeginScene(device);

    // Lists are drawn without a blend graph.
    plat::IDirectDrawSurface7* const blendTexture = e->BlendTexture;
    if (e->BlendTexture != nullptr || e->Force != 0) {
        G_D3D_FlushBatch(device);
        e->BlendTexture = nullptr;
        e->BlendDirty = 1;
    }

    const Surface3DData* piece = nullptr;
    plat::IDirectDrawSurface7* texture = nullptr;
    if (graph != nullptr) {
        piece = GetSurface3DDataFast(graph->Pieces[0]);
        if (piece == nullptr) {
            RestoreBlendTexture(e, blendTexture);
            return FinishFrontDraw(-1);
        }
        const SurfaceData* sd = PieceSurfaceData(piece);
        texture = sd != nullptr ? sd->Surface : nullptr;
    }
    G_D3D_SetTexture(texture, device);
    G_D3D_SelectDrawState(piece, TransDrawFlag(trans) | D3DDrawGouraud | D3DDrawPerspective | D3DDrawColorModulate |
                                     D3DDrawAlphaModulate);
    // What was batched before goes first.
    G_D3D_FlushBatch(device);
    DrawList(e, vertices, count);
    RestoreBlendTexture(e, blendTexture);
    return FinishFrontDraw(0);
}
