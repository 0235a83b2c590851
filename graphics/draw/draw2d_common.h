#pragma once
// What the 2D draws share: finishing Direct3D work before touching surfaces,
// the software destination, and the MEMIMG a piece is read from.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"

namespace draw2d {

// G_D3D_EndSceneCurrent while Flush3DBeforeDraw is on, then the batch flush.
void FinishDirect3DWork();
// The software engines' destination: the mask work image while masking is in
// force, else the draw target's image. Null when there is none.
MEMIMG* SoftwareDestination();
// The piece's pixels: its SurfaceData image when the piece is the whole of
// it, else a view built in `view`. Null when the piece has no image pixels
// or lies outside them.
const MEMIMG* PieceImage(const Surface2D* piece, SurfaceData* data, MEMIMG* view);
// The first piece of a graphic and its SurfaceData; false when invalid.
bool FirstPiece(const GraphData* graph, Surface2D** piece, SurfaceData** data);

}  // namespace draw2d
