#include "graphics/d3d/d3d_render_target.h"

#include "core/log.h"
#include "core/special_screens.h"
#include "core/system_state.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"

namespace {

// A graph's surface as render target, when the device takes it; the graph
// starts at (cellX, cellY) of it.
int Select(plat::IDirectDrawSurface7* surface, int32_t cellX, int32_t cellY) {
    Direct3DStateBlock& d = Direct3DState;
    if (surface == nullptr || G_D3D_SetRenderTarget(surface, d.CurrentDevice) != 0) return -1;
    d.TargetUnusable = 0;
    d.FrontTarget = 0;
    d.TargetCellX = cellX;
    d.TargetCellY = cellY;
    return 0;
}

int MarkUnusable() {
    Direct3DState.TargetUnusable = 1;
    return -1;
}

// A texture graph's one piece as render target: only a texture made to be
// drawn into; the flags stay as they were otherwise.
int SelectTextureGraph(const GraphData* g) {
    const Surface3DData* piece = GetSurface3DData(g->Pieces[0]);
    if (piece == nullptr) return -1;
    const SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    const int r = sd != nullptr && sd->Flags.DrawValid == 1 ? Select(sd->Surface, piece->TexU, piece->TexV) : -1;
    EndSurface3DAccess();
    return r;
}

// A 2D graph's surface when it lies in video memory; a system-memory one
// cannot be rendered into, and its draws go to software.
int Select2DGraph(const GraphData* g) {
    const Surface2D* piece = GetSurface2DFast(g->Pieces[0]);
    const SurfaceData* sd = piece != nullptr ? GetSurfaceData(piece->DataHandle) : nullptr;
    if (sd == nullptr) return -1;
    if (sd->Flags.SystemMemFlag != 0 || Select(sd->Surface, piece->DataX, piece->DataY) != 0) return MarkUnusable();
    return 0;
}

void FinishWorkInHand() {
    G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    G_D3D_EndSceneCurrent();
}

}  // namespace

int G_D3D_SelectDrawTarget(int32_t target, int32_t) {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Direct3D == nullptr) return 0;
    const int32_t device = d.CurrentDevice;
    FinishWorkInHand();
    G_D3D_SetRenderTarget(nullptr, device);
    G_D3D_SetTexture(nullptr, device);
    d.TargetCellX = d.TargetCellY = 0;
    if (target == FrontScreen || target == BackScreen) {
        // The screens are always taken; a refused surface only leaves the
        // device where it was.
        G_D3D_SetRenderTarget(target == FrontScreen ? GetFrontSurface() : GetBackSurface(), device);
        d.TargetUnusable = 0;
        d.FrontTarget = target == FrontScreen ? 1 : 0;
        return 0;
    }
    const GraphData* g = GetGraphData(target);
    if (g == nullptr) return -1;
    // A graph of several pieces has no one surface to render into: its
    // Direct3D draws are skipped instead of landing on the default surface.
    if (g->PieceCount != 1) return MarkUnusable();
    return g->Flags.TextureFlag == 1 ? SelectTextureGraph(g) : Select2DGraph(g);
}

int G_D3D_ClearTargetScreen() {
    if (Direct3DState.Direct3D == nullptr) return -1;
    if (DrawState.ScreenLocked != 0) return 0;
    FinishWorkInHand();
    const int32_t target = DrawState.DrawTarget;
    if (target == FrontScreen || target == WorkScreen || target == BackScreen) return 0;
    const GraphData* g = GetGraphData(target);
    if (g == nullptr || g->Flags.TextureFlag != 1) return 0;
    const Surface3DData* piece = GetSurface3DData(g->Pieces[0]);
    if (piece == nullptr) return -1;
    SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    const PixelFormatDesc* format = sd != nullptr ? GetTextureColorFormat(sd->FormatIndex) : nullptr;
    if (sd != nullptr && sd->Surface != nullptr && format != nullptr) {
        // Only the piece's own texels: a derived target shares its texture.
        plat::RECT rect{piece->TexU, piece->TexV, piece->TexU + piece->Width, piece->TexV + piece->Height};
        if (sd->DepthSurface != nullptr) {
            plat::DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillDepth = 0xFFFF;
            sd->DepthSurface->Blt(&rect, nullptr, nullptr, plat::DDBLT_DEPTHFILL | plat::DDBLT_WAIT, &fx);
        }
        plat::DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = MakeColorValue(format, SystemState.BackgroundRed, SystemState.BackgroundGreen,
                                        SystemState.BackgroundBlue, 0);
        sd->Surface->Blt(&rect, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    }
    EndSurface3DAccess();
    return 0;
}

int G_D3D_SetMaskRenderTarget(int32_t maskOn, plat::IDirectDrawSurface7* maskWorkSurface) {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Direct3D == nullptr) return -1;
    const int32_t device = d.CurrentDevice;
    G_D3D_FlushBatch(device);
    G_D3D_SetRenderTarget(maskOn != 0 ? maskWorkSurface : GetDrawTargetSurface(), device);
    d.MaskRenderTarget = maskOn != 0 ? 1 : 0;
    if (maskOn != 0 && IsDrawTargetPrimaryInWindow() != 0) {
        // The work copy has the screen's own coordinates: no window offset.
        d.TargetUnusable = 0;
        const plat::RECT& a = DrawState.DrawArea;
        plat::D3DVIEWPORT7 v{};
        v.dwX = static_cast<plat::DWORD>(a.left);
        v.dwY = static_cast<plat::DWORD>(a.top);
        v.dwWidth = static_cast<plat::DWORD>(a.right - a.left);
        v.dwHeight = static_cast<plat::DWORD>(a.bottom - a.top);
        v.dvMinZ = 0.0f;
        v.dvMaxZ = 1.0f;
        if (G_D3D_SetViewport(&v, device) != 0) return WriteLog("ビューポートのセットに失敗しました\n");
        return 0;
    }
    G_D3D_SetViewportFromArea(&DrawState.DrawArea);
    return 0;
}
