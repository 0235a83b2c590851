/*
 * Shared steps for software 2D drawing: finishing Direct3D work before pixels are touched,
 * choosing the memory image to draw into, exposing a 2D piece's pixels as a MEMIMG, and fetching a
 * graph's first piece with its SurfaceData.
 */
#include "graphics/draw/draw2d_common.h"

#include "graphics/draw/mask_screen.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"

namespace draw2d {

void FinishDirect3DWork() {
    // The scene is ended only when the screen mode asks; the batch is flushed either way.
    if (ScreenModeState.Flush3DBeforeDraw) ScreenNeighbours.EndSceneCurrent();
    ScreenNeighbours.FlushCurrentBatch();
}

MEMIMG* SoftwareDestination() {
    // The mask work image stands in for the target while a mask is active; null when the chosen
    // image has no pixels.
    MEMIMG* img = DrawState.MaskActive ? GetMaskWorkMemImg() : DrawTargetState.MemImg;
    return (img != nullptr && MemImgHasPixels(img)) ? img : nullptr;
}

const MEMIMG* PieceImage(const Surface2D* piece, SurfaceData* data, MEMIMG* view) {
    MEMIMG* image = &data->Image;
    if (!MemImgHasPixels(image)) return nullptr;
    // The whole image is returned when the piece covers all of it; otherwise `view` is set up over
    // the piece's rectangle.
    if (piece->DataX == 0 && piece->DataY == 0 && piece->Width == image->Width && piece->Height == image->Height) {
        return image;
    }
    return SetupMemImgView(view, image, piece->DataX, piece->DataY, piece->Width, piece->Height);
}

bool FirstPiece(const GraphData* graph, Surface2D** piece, SurfaceData** data) {
    // false for a null graph, no pieces or a missing record; the outputs are written only on
    // success.
    if (graph == nullptr || graph->PieceCount < 1) return false;
    Surface2D* p = GetSurface2DFast(graph->Pieces[0]);
    if (p == nullptr) return false;
    SurfaceData* sd = GetSurfaceData(p->DataHandle);
    if (sd == nullptr) return false;
    *piece = p;
    *data = sd;
    return true;
}

}  // namespace draw2d
