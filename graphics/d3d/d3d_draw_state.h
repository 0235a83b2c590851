#pragma once
// Between the draw settings (DrawState) and the current device entry: the
// per-draw state selection, the vertex colour of the draws, the blend graph
// and the viewport from the draw area.
#include <cstdint>

#include "graphics/d3d/surface3d.h"
#include "graphics/model/graph_data.h"
#include "platform/kernel/win_types.h"

enum D3DDrawFlags : int32_t {
    D3DDrawTrans = 0x01,          // honour the graph's transparency
    D3DDrawIntCoords = 0x02,      // integer coordinates: an alpha test survives linear filtering
    D3DDrawDepth = 0x04,          // the depth settings of DrawState; without it depth testing is off
    D3DDrawGouraud = 0x08,        // Gouraud shading, else flat
    D3DDrawPerspective = 0x10,    // perspective-correct texturing
    D3DDrawColorModulate = 0x20,  // texture colour times vertex colour even at full brightness
    D3DDrawAlphaModulate = 0x40,  // texture alpha times vertex alpha even without a blend mode
};

// The caller's transparency flag as a draw flag: any value but 0 honours the
// graph's transparency, as the 2D blit reads it.
constexpr int32_t TransDrawFlag(int32_t trans) {
    return trans != 0 ? D3DDrawTrans : 0;
}

// Brings the current entry in line with a draw of `piece` (null: untextured)
// under `flags`, calling only the setters whose value changes.
void G_D3D_SelectDrawState(const Surface3DData* piece, int32_t flags);
// DiffuseColor = (blend mode ? BlendParam : 255) << 24 | DrawBright. 0.
int G_D3D_UpdateDiffuseColor();
int G_D3D_UpdateDiffuseColorAlt();
// The blend graph's first piece's texture (null graph: none) with the border
// values. -1 when the graph has no live first piece.
int G_D3D_SetBlendGraph(const GraphData* graph, int32_t borderParam, int32_t borderRange);
// Where draw-target pixel (0, 0) lies on the render target: the place of a
// cell target inside its surface, and with the draw target's offset.
struct D3DPoint {
    int32_t x, y;
};
D3DPoint D3DTargetCell();
D3DPoint D3DDrawOrigin();
// A viewport at the area moved to the draw origin. -1 while Direct3D is
// off or for an empty area; 0 doing nothing while the target is unusable.
int G_D3D_SetViewportFromArea(const plat::RECT* area);
