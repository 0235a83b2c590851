/*
 * Routes the 2D rectangle and line either to the MEMIMG fill and line or to the surface path,
 * through the entries of Shape2DTargets. Both public functions go through DrawShape and differ
 * only in the shape code.
 */
#include "graphics/blend/shapes_2d.h"

#include "graphics/blend/draw_line.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/model/draw_state.h"

namespace {

// The software-rendering target, or null when the surfaces are DirectDraw's.
bool SoftwareImage(MEMIMG** image) {
    const Shape2DBackEnd& b = Shape2DTargets;
    // With software rendering off, the caller falls through to DrawOnSurfaces.
    if (b.SoftwareRendering() == 0) return false;
    *image = DrawState.MaskActive != 0 ? b.MaskWorkImage() : b.TargetImage();
    return true;
}

int32_t DrawShape(int32_t shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const Shape2DBackEnd& b = Shape2DTargets;
    if (b.DisplayReady() == 0) return -1;
    MEMIMG* image = nullptr;
    if (SoftwareImage(&image)) {
        if (shape == Shape2DFill) {
            FillMemImgBox(image, x1, y1, x2, y2, colour);
        } else {
            DrawMemImgLine(image, x1, y1, x2, y2, colour);
        }
        // Returns 0 even when the fill or line drew nothing, such as for a null image.
        return 0;
    }
    return b.DrawOnSurfaces(shape, x1, y1, x2, y2, colour);
}

}  // namespace

int32_t FillRectangle2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    return DrawShape(Shape2DFill, x1, y1, x2, y2, colour);
}

int32_t DrawLineSegment2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    return DrawShape(Shape2DLine, x1, y1, x2, y2, colour);
}
