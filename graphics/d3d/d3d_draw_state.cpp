/*
 * Turns the draw settings and a piece's surface flags into the current device entry's mirrored
 * state. Each setter is called only where the mirror differs. The file also packs the vertex
 * colour, binds the blend graph's texture with its inverse size, and works out the draw origin
 * from a cell target. G_D3D_SetBlendGraph only marks BlendDirty. The binding takes effect at the
 * next G_D3D_SelectDrawState, through G_D3D_ApplyBlendState.
 */
#include "graphics/d3d/d3d_draw_state.h"

#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"

namespace {

// A new blend graph goes to the entry after the batch drawn under the old.
void StoreBlendGraph(D3DDeviceEntry* e, int32_t device, plat::IDirectDrawSurface7* texture, int32_t borderParam,
                     int32_t borderRange) {
    G_D3D_FlushBatch(device);
    e->BlendTexture = texture;
    e->BlendParam = borderParam;
    e->BlendBorder = borderRange;
    e->BlendDirty = 1;
}

}  // namespace

void G_D3D_SelectDrawState(const Surface3DData* piece, int32_t flags) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    // With no current entry, nothing is changed.
    if (e == nullptr) return;
    const DrawStateBlock& ds = DrawState;
    const SurfaceData* sd = piece != nullptr ? PieceSurfaceData(piece) : nullptr;

    plat::IDirectDrawSurface7* texture = sd != nullptr ? sd->Surface : nullptr;
    int32_t alphaTest = 0, alphaCh = 0, colorKey = 0;
    // Transparency applies only to a textured piece drawn with D3DDrawTrans. An alpha-flagged
    // surface uses its alpha, and any other surface uses the colour key. For example, with
    // BlendMode 0 and D3DDrawIntCoords set, the surface's flags are kept. With BlendMode 1,
    // alphaCh becomes 1 and alphaTest 0.
    if (sd != nullptr && (flags & D3DDrawTrans) != 0) {
        if (sd->Flags.AlphaTestFlag != 0 || sd->Flags.AlphaChFlag != 0) {
            // Under a blend mode, or filtered linearly between pixels, an
            // alpha test would show hard edges: use the alpha as a channel.
            if (ds.BlendMode == 0 && ((flags & D3DDrawIntCoords) != 0 || ds.DrawFilterMode != 1)) {
                alphaTest = sd->Flags.AlphaTestFlag;
                alphaCh = sd->Flags.AlphaChFlag;
            } else {
                alphaCh = 1;
                alphaTest = 0;
            }
        } else {
            colorKey = 1;
        }
    }
    const int32_t colorModulate =
        ((flags & D3DDrawColorModulate) != 0 || (ds.DrawBright & 0xFFFFFFu) != 0xFFFFFFu) ? 1 : 0;
    // Any blend mode modulates alpha, because the diffuse alpha then carries BlendParam (see
    // G_D3D_UpdateDiffuseColor).
    const int32_t alphaModulate = ((flags & D3DDrawAlphaModulate) != 0 || ds.BlendMode != 0) ? 1 : 0;
    const int32_t shade = (flags & D3DDrawGouraud) != 0 ? plat::D3DSHADE_GOURAUD : plat::D3DSHADE_FLAT;
    const int32_t perspective = (flags & D3DDrawPerspective) != 0 ? 1 : 0;

    if (e->Perspective != perspective) G_D3D_SetPerspective(perspective, device);
    if (e->ColorModulate != colorModulate) G_D3D_SetDiffuseColorModulate(colorModulate, device);
    if (e->AlphaModulate != alphaModulate) G_D3D_SetDiffuseAlphaModulate(alphaModulate, device);
    if (e->Texture != texture) G_D3D_SetTexture(texture, device);
    if (e->ShadeMode != shade) G_D3D_SetShadeMode(shade, device);
    if (e->Cull != ds.CullFlag) G_D3D_SetCullMode(ds.CullFlag, device);
    // A difference in any one of the three values sends all three in a single call.
    if (e->BlendMode != ds.BlendMode || e->AlphaTest != alphaTest || e->AlphaCh != alphaCh)
        G_D3D_SetBlendState(ds.BlendMode, alphaTest, alphaCh, device);
    // Depth before the blend state: the one-texture alpha test depends on
    // whether this draw tests depth, not on what the previous draw did.
    if ((flags & D3DDrawDepth) != 0) {
        if (e->ZEnable != ds.ZEnable) G_D3D_SetZEnable(ds.ZEnable, device);
        if (e->ZWrite != ds.ZWriteFlag) G_D3D_SetZWriteEnable(ds.ZWriteFlag, device);
        if (e->ZFunc != ds.ZCompareMode) G_D3D_SetZFunc(ds.ZCompareMode, device);
    } else if (e->ZEnable != 0) {
        G_D3D_SetZEnable(0, device);
    }
    if (e->BlendDirty != 0 || e->TextureDirty != 0) G_D3D_ApplyBlendState(device);
    // Called on every draw, whether or not the value differs.
    G_D3D_SetColorKeyEnable(colorKey, device);
}

int G_D3D_UpdateDiffuseColor() {
    // Only the low byte of BlendParam is used. For example, BlendMode 1 with BlendParam 128 and
    // DrawBright 0xFF8040 gives 0x80FF8040, and BlendMode 0 gives 0xFFFF8040.
    const uint32_t alpha = DrawState.BlendMode != 0 ? static_cast<uint32_t>(DrawState.BlendParam) & 0xFFu : 0xFFu;
    Direct3DState.DiffuseColor = alpha << 24 | (DrawState.DrawBright & 0xFFFFFFu);
    return 0;
}

int G_D3D_UpdateDiffuseColorAlt() {
    return G_D3D_UpdateDiffuseColor();
}

int G_D3D_SetBlendGraph(const GraphData* graph, int32_t borderParam, int32_t borderRange) {
    const int32_t device = Direct3DState.CurrentDevice;
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (graph == nullptr) {
        // A null graph is stored only when a blend texture is bound or Force is set. The inverse
        // sizes are left as they were.
        if (e != nullptr && (e->BlendTexture != nullptr || e->Force != 0))
            StoreBlendGraph(e, device, nullptr, borderParam, borderRange);
        return 0;
    }
    // Only the first piece's texture is bound.
    const Surface3DData* piece = GetSurface3DDataFast(graph->Pieces[0]);
    if (piece == nullptr) return -1;
    const SurfaceData* sd = PieceSurfaceData(piece);
    if (sd == nullptr) return -1;
    plat::IDirectDrawSurface7* texture = sd->Surface;
    if (e != nullptr) {
        // Two null textures count as the same whatever the border values are.
        const bool same = (texture != nullptr && texture == e->BlendTexture && borderParam == e->BlendParam &&
                           borderRange == e->BlendBorder) ||
                          (texture == nullptr && e->BlendTexture == nullptr);
        if (e->Force != 0 || !same) StoreBlendGraph(e, device, texture, borderParam, borderRange);
    }
    // A zero width or height keeps the previous inverse; a width of 256 gives 0.00390625.
    if (sd->Width != 0) Direct3DState.BlendTextureInvWidth = 1.0f / static_cast<float>(sd->Width);
    if (sd->Height != 0) Direct3DState.BlendTextureInvHeight = 1.0f / static_cast<float>(sd->Height);
    return 0;
}

D3DPoint D3DTargetCell() {
    const Direct3DStateBlock& d = Direct3DState;
    // While MaskRenderTarget is set, the cell position is ignored.
    if (d.MaskRenderTarget != 0) return D3DPoint{0, 0};
    return D3DPoint{d.TargetCellX, d.TargetCellY};
}

D3DPoint D3DDrawOrigin() {
    const D3DPoint cell = D3DTargetCell();
    return D3DPoint{DrawState.DrawTargetOffset.left + cell.x, DrawState.DrawTargetOffset.top + cell.y};
}

int G_D3D_SetViewportFromArea(const plat::RECT* area) {
    if (Direct3DState.Direct3D == nullptr || area == nullptr) return -1;
    // Computed in 64 bits so that extreme edges cannot overflow in the subtraction.
    const int64_t width = static_cast<int64_t>(area->right) - area->left;
    const int64_t height = static_cast<int64_t>(area->bottom) - area->top;
    if (width <= 0 || height <= 0) return -1;
    // Returns 0 even though no viewport is set.
    if (Direct3DState.TargetUnusable != 0) return 0;
    plat::D3DVIEWPORT7 v{};
    const D3DPoint origin = D3DDrawOrigin();
    // For example, the area {10, 20, 330, 260} at origin (100, 50) gives X 110, Y 70, width 320
    // and height 240.
    v.dwX = static_cast<plat::DWORD>(area->left + origin.x);
    v.dwY = static_cast<plat::DWORD>(area->top + origin.y);
    v.dwWidth = static_cast<plat::DWORD>(width);
    v.dwHeight = static_cast<plat::DWORD>(height);
    v.dvMinZ = 0.0f;
    v.dvMaxZ = 1.0f;
    return G_D3D_SetViewport(&v, Direct3DState.CurrentDevice);
}
