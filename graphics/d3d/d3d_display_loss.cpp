/*
 * Releases and rebuilds the Direct3D object and the device of the current entry around a loss of
 * the display. The release walks every live record of Surface3DTable and drops each piece's
 * surface, then releases the device and clears the entry's texture pointers. The entry's mirrored
 * settings stay in place. The restore creates a device on the entry's DefaultTarget and replays
 * those settings with Force raised. It then makes each piece's surface again with its colour key
 * and binds the blend graph once more. ReacquireDirect3D returns early while the object still
 * exists, so it only rebuilds after ReleaseDirect3D.
 */
#include "graphics/d3d/d3d_display_loss.h"

#include "core/log.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/surface_data.h"

namespace {

// Null for an index outside [0, D3DDeviceCount) or an entry not InUse, so callers never index
// Devices out of range.
D3DDeviceEntry* UsedEntry(int32_t device) {
    if (device < 0 || device >= D3DDeviceCount) return nullptr;
    D3DDeviceEntry* e = &Direct3DState.Devices[device];
    return e->InUse != 0 ? e : nullptr;
}

template <typename F>
void ForEachPiece(F f) {
    // End is read once, and slots holding no record are skipped.
    const int32_t end = Surface3DTable.End;
    for (int32_t slot = 0; slot < end; ++slot) {
        const auto* p = static_cast<const Surface3DData*>(HandleTableRecordAt(&Surface3DTable, slot));
        if (p != nullptr) f(p);
    }
}

// The blend graph of the draw settings, bound again to the new textures.
void ReselectBlendGraph() {
    const DrawStateBlock& ds = DrawState;
    // -1 means that no blend graph is selected.
    if (ds.BlendGraph == -1) return;
    const GraphData* g = GetGraphData(ds.BlendGraph);
    if (g != nullptr && g->Flags.TextureFlag == 1)
        G_D3D_SetBlendGraph(g, ds.BlendGraphBorderParam, ds.BlendGraphBorderRange);
}

}  // namespace

int G_D3D_ReleaseDevice(int32_t device) {
    D3DDeviceEntry* e = UsedEntry(device);
    if (e == nullptr) return -1;
    // A device that is already gone returns 0 without touching any piece, so a second release
    // changes nothing.
    if (e->Device == nullptr) return 0;
    // Piece surfaces are released while the device still exists, before its own Release.
    ForEachPiece([](const Surface3DData* p) { ReleaseSurfaceDataSurface(p->DataHandle); });
    e->Device->Release();
    e->Device = nullptr;
    // What the device held went with it: no scene is open on the next one,
    // and no texture of the old set may be taken for bound.
    e->InScene = 0;
    e->Texture = nullptr;
    e->BlendTexture = nullptr;
    for (StageCacheEntry& s : e->StageCache) s.Texture = nullptr;
    WriteLog("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
    return 0;
}

int G_D3D_RestoreDevice(int32_t device) {
    D3DDeviceEntry* e = UsedEntry(device);
    Direct3DStateBlock& d = Direct3DState;
    if (e == nullptr || d.Direct3D == nullptr) return -1;
    // An existing device returns 0 with nothing replayed, so a restore without a prior release is
    // a no-op.
    if (e->Device != nullptr) return 0;
    WriteLog("３Ｄデバイスを作成します... ");
    plat::IDirect3DDevice7* created = nullptr;
    if (d.Direct3D->CreateDevice(d.DeviceDesc.deviceGUID, e->DefaultTarget, &created) != plat::D3D_OK ||
        created == nullptr) {
        // On failure the result is whatever WriteLog returns, and Device stays null.
        return WriteLog("３Ｄデバイスの作成に失敗しました\n");
    }
    e->Device = created;
    created->SetRenderState(plat::D3DRENDERSTATE_DITHERENABLE, 0);
    WriteLog("３Ｄデバイスの作成に成功しました\n");

    // Force stays raised for the whole replay and is cleared at the end. While it is set,
    // G_D3D_SetBlendGraph stores the blend graph even when it is unchanged.
    e->Force = 1;
    // The device is created on DefaultTarget, so a different saved Target has to be selected
    // again.
    if (e->Target != e->DefaultTarget) G_D3D_SetRenderTarget(e->Target, device);
    // Vertices queued for the old device are dropped.
    e->Texture = nullptr;
    e->PendingCount = 0;
    // The write pointer goes back to the start of the vertex array of the entry's current kind.
    e->WritePtr = D3DVertexArray(e, e->VertexKind);
    G_D3D_SetBlendState(e->BlendMode, e->AlphaTest, e->AlphaCh, device);
    G_D3D_SetCullMode(e->Cull, device);
    G_D3D_SetTextureFilter(e->Filter, device);
    G_D3D_SetColorKeyEnable(e->ColorKeyEnable, device);
    G_D3D_SetViewportFromArea(&DrawState.DrawArea);
    G_D3D_ReapplyAllStates(device);
    // Surfaces come back empty; refilling them is left to the caller.
    ForEachPiece([](const Surface3DData* p) {
        CreateSurfaceDataSurface(p->DataHandle);
        SetSurfaceDataColorKey(p->DataHandle);
    });
    ReselectBlendGraph();
    e->Force = 0;
    return 0;
}

int ReleaseDirect3D() {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Initialised == 0) return -1;
    // Only CurrentDevice is released.
    G_D3D_ReleaseDevice(d.CurrentDevice);
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
    if (d.Direct3D == nullptr) {
        WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
    } else {
        d.Direct3D->Release();
        d.Direct3D = nullptr;
        WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
    }
    return 0;
}

int ReacquireDirect3D() {
    Direct3DStateBlock& d = Direct3DState;
    // Unlike ReleaseDirect3D, a Direct3D that never started gives 0 here, not -1.
    if (d.Initialised == 0) return 0;
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    if (d.Direct3D != nullptr) {
        // The text is the library's own, missing line end and all.
        WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されていますn");
        return 0;
    }
    d.Direct3D = QueryDirect3DObject();
    if (d.Direct3D == nullptr) return -1;
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n");
    D3DDeviceEntry* e = UsedEntry(d.CurrentDevice);
    if (e == nullptr) return -1;
    e->DefaultTarget = GetFrontSurface();
    plat::IDirectDrawSurface7* target = GetDrawTargetSurface();
    // Falls back to the front surface when there is no draw target surface.
    e->Target = target != nullptr ? target : e->DefaultTarget;
    // Without a device every Direct3D operation refuses; the caller learns
    // it and stops drawing through Direct3D.
    return G_D3D_RestoreDevice(d.CurrentDevice);
}

int RestoreGraphSurface3Ds(const GraphData* graph) {
    if (Direct3DState.Direct3D == nullptr || graph == nullptr) return -1;
    int result = 0;
    // Bounded by both PieceCount and GraphPieceMax. A missing piece returns -1 at once, and the
    // pieces before it stay restored. The results are OR'd together, so 0 | -1 gives -1.
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface3DData* p = LookupSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        result |= RestoreSurfaceData(p->DataHandle);
    }
    return result;
}

int RestoreAllSurface3D() {
    if (Direct3DState.Direct3D == nullptr) return -1;
    ForEachPiece([](const Surface3DData* p) { RestoreSurfaceData(p->DataHandle); });
    return 0;
}
