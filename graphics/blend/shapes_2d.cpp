#include "graphics/blend/shapes_2d.h"

#include "graphics/blend/draw_line.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/model/draw_state.h"

namespace {

// The software-rendering target, or null when the surfaces are DirectDraw's.
bool SoftwareImage(MEMIMG** image) {
    const Shape2DBackEnd& b = Shape2DTargets;
    if (b.SoftwareRendering == nullptr || b.SoftwareRendering() == 0) return false;
    if (DrawState.MaskActive != 0) {
        *image = b.MaskWorkImage != nullptr ? b.MaskWorkImage() : nullptr;
    } else {
        *image = b.TargetImage != nullptr ? b.TargetImage() : nullptr;
    }
    return true;
}

int32_t DrawShape(int32_t shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const Shape2DBackEnd& b = Shape2DTargets;
    if (b.DisplayReady == nullptr || b.DisplayReady() == 0) return -1;
    MEMIMG* image = nullptr;
    if (SoftwareImage(&image)) {
        if (shape == Shape2DFill) {
            FillMemImgBox(image, x1, y1, x2, y2, colour);
        } else {
            DrawMemImgLine(image, x1, y1, x2, y2, colour);
        }
        return 0;
    }
    if (b.DrawOnSurfaces == nullptr) return -1;
    return b.DrawOnSurfaces(shape, x1, y1, x2, y2, colour);
}

}  // namespace

int32_t FillRectangle2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    return DrawShape(Shape2DFill, x1, y1, x2, y2, colour);
}

int32_t DrawLineSegment2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    return DrawShape(Shape2DLine, x1, y1, x2, y2, colour);
}
