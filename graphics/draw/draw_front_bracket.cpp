/*
 * Helpers the front-end draws call around each draw: suspension and inactive-window checks, the
 * choice of Direct3D, graphic and movie checks, and the before/after bracket. The bracket opens
 * the mask on the target before drawing and closes it afterwards, and refreshes or pushes the
 * software front screen. BeforeDraw and AfterDraw must get the same rectangle and mask flag, since
 * the mask begun in one is ended in the other. On Direct3D, subtracting is emulated by the
 * Begin/EndSubtractBlendPass pair around an additive draw.
 */
#include "graphics/draw/draw_front_bracket.h"

#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/movie_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"

namespace drawfront {

namespace {

bool SoftwareFront() {
    return IsSoftwareRenderingOn() && DrawState.DrawTarget == FrontScreen;
}

// A GraphImage describing the draw target's MEMIMG, for the mask bracket.
bool TargetAsGraphImage(GraphImage* out) {
    MEMIMG* img = DrawTargetState.MemImg;
    if (img == nullptr || !MemImgHasPixels(img)) return false;
    // The pixel format is copied from the descriptor for the image's kind, alpha and palette
    // flags.
    out->Format = *GetMemImgFormatDesc(img->Kind, img->AlphaFlag, img->PaletteFlag);
    out->Width = img->Width;
    out->Height = img->Height;
    out->Pitch = img->Pitch;
    out->Pixels = img->Pixels;
    return true;
}

// Full brightness, subtract at 255, then a white fill inverts the rectangle. Only the brightness
// is restored; the caller sets the blend mode next.
void WhiteFill(const plat::RECT& r, uint32_t bright) {
    SetBrightnessPacked(0xFFFFFF);
    SetBlendMode(BlendSubtract, 255);
    Direct3DDraws.FillRectangle(r.left, r.top, r.right, r.bottom, ScreenColorFromRGB(255, 255, 255));
    SetBrightnessPacked(bright);
}

}  // namespace

bool DrawingSuspended() {
    return DrawState.ScreenLocked != 0 || DrawState.DrawAreaEmpty != 0;
}

void WaitIfInactive() {
    if (!IsWindowActive()) WaitWhileInactive();
}

// Untextured draws go to Direct3D only when 3D is requested, Direct3D is usable and software
// rendering is off.
bool Direct3DForUntextured() {
    return GraphCreateSettings.Use3D != 0 && GraphSystemState.Direct3DUsable != 0 && !IsSoftwareRenderingOn();
}

bool NeedBoundingRect(bool direct3D) {
    return SubtractOnDirect3D(direct3D) || DrawState.MaskActive != 0 || SoftwareFront();
}

// When a blend graph is set, it must be at least as wide and as tall as the graphic. For example,
// a 64x64 blend graph rejects a 128x32 graphic.
GraphData* CheckedGraph(int32_t handle) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return nullptr;
    if (DrawState.BlendGraph != -1) {
        const GraphData* bg = GetGraphData(DrawState.BlendGraph);
        if (bg == nullptr || bg->Width < g->Width || bg->Height < g->Height) return nullptr;
    }
    return g;
}

MovieData* FetchMovieFrame(const GraphData* g, int32_t handle) {
    if (g->MovieHandle == -1) return nullptr;
    MovieData* movie = MovieNeighbours.GetMovieData(g->MovieHandle);
    if (movie == nullptr) return nullptr;
    // The graph's movie frame is updated on each draw. Only an overlay-kind movie is returned; any
    // other kind draws from the graphic as usual.
    MovieNeighbours.UpdateGraphMovieFrame(handle, 0);
    return movie->Kind == MovieSurfaceOverlay ? movie : nullptr;
}

void BeforeDraw(const plat::RECT& rect, bool mask) {
    if (mask && DrawState.MaskActive) {
        GraphImage image{};  // 1 KB with its palette: only cleared when a mask needs it
        // The mask works on the target's MEMIMG when it has pixels, otherwise on the target's
        // surface.
        if (TargetAsGraphImage(&image)) {
            BeginMaskDraw(rect.left, rect.top, rect.right, rect.bottom, nullptr, &image);
        } else {
            BeginMaskDraw(rect.left, rect.top, rect.right, rect.bottom, DrawTargetState.Surface, nullptr);
        }
    }
    // The software front image is reloaded after the mask bracket opens.
    if (SoftwareFront()) ReloadFrontMemImg();
}

void AfterDraw(const plat::RECT& rect, bool mask) {
    if (mask && DrawState.MaskActive) {
        GraphImage image{};
        if (TargetAsGraphImage(&image)) {
            EndMaskDraw(rect.left, rect.top, rect.right, rect.bottom, nullptr, &image);
        } else {
            EndMaskDraw(rect.left, rect.top, rect.right, rect.bottom, DrawTargetState.Surface, nullptr);
        }
    }
    if (SoftwareFront()) UpdateWindowFromFrontMemImg(&rect);
}

bool SubtractOnDirect3D(bool direct3D) {
    return direct3D && DrawState.BlendMode == BlendSubtract;
}

// Direct3D cannot subtract: the draw is made as invert, add, invert, the
// inversions being white fills in the subtracting mode.
SubtractPass BeginSubtractBlendPass(const plat::RECT& r) {
    // The brightness and blend parameter are saved so that EndSubtractBlendPass can restore them.
    const SubtractPass saved{DrawState.DrawBright, DrawState.BlendParam};
    WhiteFill(r, saved.Bright);
    SetBlendMode(5, saved.Param);  // additive, Direct3D only
    return saved;
}

void EndSubtractBlendPass(const plat::RECT& r, const SubtractPass& saved) {
    // The second white fill inverts the rectangle back. WhiteFill restores the brightness, and the
    // subtract mode is restored with the saved parameter.
    WhiteFill(r, saved.Bright);
    SetBlendMode(BlendSubtract, saved.Param);
}

}  // namespace drawfront
