/*
 * Fills three function tables (the screen's neighbours, the draw state's Direct3D entries and the
 * surface data services) and the core's RestoreAllSurface3D slot with the Direct3D back end's
 * functions, so those floors reach Direct3D only through the tables. Where the screen table passes
 * a graph handle, a small lambda turns it into GraphData with GetGraphData before calling the
 * Direct3D function. TexturePlace reads a piece's record while surface access is held and ends
 * that access before returning.
 */
#include "graphics/d3d/d3d_registration.h"

#include "core/system/subsystems.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_display_loss.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/d3d_render_target.h"
#include "graphics/d3d/d3d_shutdown.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/d3d/texture_tiling.h"
#include "graphics/d3d/texture_transfer.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface_data.h"

namespace {

// Copies the piece's data handle and texture position into the three outputs and returns 0. For a
// piece with no record it returns -1 and leaves the outputs untouched.
int TexturePlace(int32_t piece, int32_t* dataHandle, int32_t* texU, int32_t* texV) {
    const Surface3DData* p = GetSurface3DData(piece);
    if (p == nullptr) return -1;
    *dataHandle = p->DataHandle;
    *texU = p->TexU;
    *texV = p->TexV;
    // Access is ended only after all three fields are copied, so the record is read while it is
    // still held. The null branch returns before this line.
    EndSurface3DAccess();
    return 0;
}

}  // namespace

// Only assigns entries and always returns 0. The floors call Direct3D through these tables, so
// this has to run before any of them use the entries.
int RegisterDirect3DSubsystem() {
    ScreenNeighbourEntries& n = ScreenNeighbours;
    n.InitDirect3DSystem = InitDirect3DSystem;
    n.EndDirect3DSystem = EndDirect3DSystem;
    n.FlushCurrentBatch = G_D3D_FlushCurrentBatch;
    n.EndSceneCurrent = G_D3D_EndSceneCurrent;
    n.DeleteAllSurface3DDataChecked = DeleteAllSurface3DDataChecked;
    // The device pointer is widened to void* so the screen's table needs no Direct3D types.
    n.GetCurrentDevice = []() -> void* { return G_D3D_GetCurrentDevice(); };
    // Create, delete, lock and unlock take graph handles here. RestoreGraphSurface3Ds below is
    // handed a GraphData directly.
    n.CreateGraphSurface3Ds = [](int32_t graph) { return CreateGraphSurface3Ds(GetGraphData(graph)); };
    n.DeleteGraphSurface3Ds = [](int32_t graph) { return DeleteGraphSurface3Ds(GetGraphData(graph)); };
    n.LockGraphSurface3Ds = [](int32_t graph, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
        return LockGraphSurface3Ds(GetGraphData(graph), pitch, pixels, format);
    };
    n.UnlockGraphSurface3Ds = [](int32_t graph) { return UnlockGraphSurface3Ds(GetGraphData(graph)); };
    n.GetSurface3DTexturePlace = TexturePlace;
    n.ReleaseDirect3D = ReleaseDirect3D;
    n.ReacquireDirect3D = ReacquireDirect3D;
    n.RestoreGraphSurface3Ds = [](GraphData* graph) { return RestoreGraphSurface3Ds(graph); };

    Subsystems.RestoreAllSurface3D = RestoreAllSurface3D;

    DrawStateD3DEntries& s = DrawStateD3D;
    // The blend mode and parameter are in DrawState before the call.
    s.UpdateDiffuseColor = [](int32_t, int32_t) { return G_D3D_UpdateDiffuseColor(); };
    s.UpdateDiffuseColorForBrightness = G_D3D_UpdateDiffuseColorAlt;
    s.SetBlendGraph = [](GraphData* graph, int32_t borderParam, int32_t borderRange) {
        return G_D3D_SetBlendGraph(graph, borderParam, borderRange);
    };
    s.SetTextureFilterCurrent = G_D3D_SetTextureFilterCurrent;
    s.FlushBeforeZWriteChange = G_D3D_FlushCurrentBatchAlt;
    s.FlushBeforeZCompareChange = G_D3D_FlushCurrentBatchAlt2;
    s.SelectDrawTarget = G_D3D_SelectDrawTarget;
    s.SetViewportFromArea = G_D3D_SetViewportFromArea;
    s.SetWorldTransformCurrent = G_D3D_SetWorldTransformCurrent;
    s.SetViewTransformCurrent = G_D3D_SetViewTransformCurrent;
    s.SetProjectionTransformCurrent = G_D3D_SetProjectionTransformCurrent;

    // Texture formats are looked up by slot index. The DirectDraw format of a slot comes from
    // GetTextureFormatDD.
    SurfaceDataServices& d = SurfaceDataEnv;
    d.GetTextureFormatIndex = GetTextureFormatIndex;
    d.GetTextureFormatSlot = GetTextureFormatDD;
    d.GetTextureColorFormat = GetTextureColorFormat;
    // The depth format is always asked for with 16 bits. GetZBufferPixelFormat ignores its
    // argument and returns the single format kept at start-up.
    d.GetZBufferPixelFormat = []() { return GetZBufferPixelFormat(16); };
    return 0;
}
