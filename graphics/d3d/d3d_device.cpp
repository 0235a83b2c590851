// The device table: creating and deleting entries, the cached setters and the
// calls sent every time.
#include "graphics/d3d/d3d_device.h"

#include <cstring>

#include "core/bytes.h"
#include "core/log.h"
#include "graphics/d3d/d3d_batch.h"

namespace {

// The entry when Direct3D is up and the index names a used slot (its device
// may be released).
D3DDeviceEntry* UsedEntry(int32_t device) {
    // Returns a used slot even when its device pointer is null; FindDeviceEntry adds that test.
    if (Direct3DState.Direct3D == nullptr || device < 0 || device >= D3DDeviceCount) return nullptr;
    D3DDeviceEntry* e = &Direct3DState.Devices[device];
    return e->InUse != 0 ? e : nullptr;
}

// While Force is set, nothing counts as unchanged, so every setter sends again.
bool Unchanged(const D3DDeviceEntry* e, int32_t mirror, int32_t value) {
    return mirror == value && e->Force == 0;
}

// Fills every vertex slot with depth 0 and rhw 1 in advance. VertexArrays, indexed by vertex kind,
// points at the entry's three arrays.
void PrepareVertexArrays(D3DDeviceEntry* e) {
    for (ScreenColorVertex& v : e->ColorVertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    for (ScreenVertex& v : e->Vertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    for (ScreenBlendVertex& v : e->BlendVertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
        // Blend vertices also get a white specular.
        v.specular = 0xFFFFFFFFu;
    }
    e->VertexArrays[D3DVertexColor] = e->ColorVertices;
    e->VertexArrays[D3DVertexTex] = e->Vertices;
    e->VertexArrays[D3DVertexBlend] = e->BlendVertices;
}

// The mirror a new device starts from, matching the states sent to it.
void InitialiseMirror(D3DDeviceEntry* e, plat::IDirectDrawSurface7* surface) {
    // Factors and alpha function start at valid values (ONE, ZERO, ALWAYS),
    // the device's own defaults: the modes that leave the factors alone must
    // not blend with a factor of 0.
    e->AlphaTestEnable = 0;
    e->AlphaRef = 0;
    e->AlphaFunc = plat::D3DCMP_ALWAYS;
    e->AlphaBlendEnable = 0;
    e->TextureFactor = 0;
    e->SrcBlend = plat::D3DBLEND_ONE;
    e->DestBlend = plat::D3DBLEND_ZERO;
    e->StagesInUse = 0;
    // Each stage starts unbound, with both operations disabled.
    for (StageCacheEntry& s : e->StageCache) {
        s.Texture = nullptr;
        s.AlphaArg1 = plat::D3DTA_TEXTURE;
        s.AlphaArg2 = plat::D3DTA_DIFFUSE;
        s.AlphaOp = plat::D3DTOP_DISABLE;
        s.ColorArg1 = plat::D3DTA_TEXTURE;
        s.ColorArg2 = plat::D3DTA_DIFFUSE;
        s.ColorOp = plat::D3DTOP_DISABLE;
    }
    e->ZEnable = 1;
    e->ZWrite = 0;
    e->ZFunc = plat::D3DCMP_LESSEQUAL;
    e->Cull = 0;
    e->TexAddress = plat::D3DTADDRESS_CLAMP;
    e->Perspective = 0;
    e->Lighting = 0;
    e->ShadeMode = plat::D3DSHADE_FLAT;
    e->ColorKeyEnable = 0;
    e->Filter = 0;
    e->InScene = 0;
    e->Texture = nullptr;
    e->BlendTexture = nullptr;
    e->ColorModulate = 0;
    e->AlphaModulate = 0;
    e->BlendMode = 0;
    // Blend parameter −1.
    e->BlendParam = -1;
    e->AlphaCh = 0;
    e->AlphaTest = 0;
    // Dirty, so that the first blend-state application sends everything.
    e->BlendDirty = 1;
    e->TextureDirty = 0;
    e->NoDraw = 0;
    e->Force = 0;
    // The creation surface is the default; a null Target means that default is still drawn into,
    // which G_D3D_SetRenderTarget relies on.
    e->DefaultTarget = surface;
    e->Target = nullptr;
    e->VertexKind = D3DVertexTex;
    // The write pointer starts at the textured array, matching VertexKind.
    e->WritePtr = D3DVertexArray(e, D3DVertexTex);
    e->PendingCount = 0;
    e->InUse = 1;
}

int SetTransform(plat::DWORD state, const plat::D3DMATRIX* matrix, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    // −1 for a missing entry or a null matrix. Otherwise the device's answer is not checked and
    // the result is 0.
    if (e == nullptr || matrix == nullptr) return -1;
    plat::D3DMATRIX m = *matrix;
    e->Device->SetTransform(state, &m);
    return 0;
}

int SetTransformFromFloats(plat::DWORD state, const float* matrix) {
    if (matrix == nullptr) return -1;
    plat::D3DMATRIX m;
    // The assertion guarantees that the copy fills the matrix exactly, 16 floats.
    static_assert(sizeof m == 16 * sizeof(float), "a matrix is 16 floats");
    std::memcpy(&m, matrix, sizeof m);
    return SetTransform(state, &m, Direct3DState.CurrentDevice);
}

// A render state whose answer the setter reports.
int SendCheckedRenderState(D3DDeviceEntry* e, plat::DWORD state, int32_t value) {
    return e->Device->SetRenderState(state, static_cast<plat::DWORD>(value)) == plat::D3D_OK ? 0 : -1;
}

enum class Flush { First, No };

// The cached setter of one render state: nothing for an unchanged value;
// else (flush,) send `sent` and mirror `value`. The device's answer counts
// only where the setter reports it.
int SetMirroredState(int32_t device, int32_t D3DDeviceEntry::*mirror, int32_t value, plat::DWORD state,
                     plat::DWORD sent, Flush flush, bool reportAnswer) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (Unchanged(e, e->*mirror, value)) return 0;
    // Flushed first, so that batched vertices draw under the state they were queued with.
    if (flush == Flush::First) G_D3D_FlushBatch(device);
    const int r = SendCheckedRenderState(e, state, static_cast<int32_t>(sent));
    // The mirror takes the new value whatever the device answered. With reportAnswer false, the
    // caller sees 0 even when the device refused.
    e->*mirror = value;
    return reportAnswer ? r : 0;
}

// A blend input: only recorded, for the next blend-state application.
int RecordBlendInput(int32_t device, int32_t D3DDeviceEntry::*mirror, int32_t value) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (Unchanged(e, e->*mirror, value)) return 0;
    // The pending batch was built under the old inputs, so it is drawn before they change.
    // BlendDirty makes the next application send them.
    G_D3D_FlushBatch(device);
    e->*mirror = value;
    e->BlendDirty = 1;
    return 0;
}

}  // namespace

D3DDeviceEntry* FindDeviceEntry(int32_t device) {
    D3DDeviceEntry* e = UsedEntry(device);
    return e != nullptr && e->Device != nullptr ? e : nullptr;
}

// ---- entries ---------------------------------------------------------------

int G_D3D_CreateDevice(plat::IDirectDrawSurface7* surface) {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Direct3D == nullptr) return -1;
    int32_t index = 0;
    while (index < D3DDeviceCount && d.Devices[index].InUse != 0) ++index;
    if (index == D3DDeviceCount) return -1;
    D3DDeviceEntry* e = &d.Devices[index];
    // Zeroed before creation. If creation fails the slot stays zeroed with InUse 0, and therefore
    // free.
    FillBytes(e, 0, sizeof *e);
    WriteLog("３Ｄデバイスを作成します... ");
    plat::IDirect3DDevice7* device = nullptr;
    // Fails on a refused call or on a null device.
    if (d.Direct3D->CreateDevice(d.DeviceDesc.deviceGUID, surface, &device) != plat::D3D_OK || device == nullptr) {
        WriteLog("３Ｄデバイスの作成に失敗しました\n");
        return -1;
    }
    e->Device = device;
    PrepareVertexArrays(e);
    // Clamp addressing and point filtering on every stage match the mirror's TexAddress and its
    // Filter of 0.
    for (plat::DWORD s = 0; s < D3DStageCount; ++s)
        device->SetTextureStageState(s, plat::D3DTSS_ADDRESS, plat::D3DTADDRESS_CLAMP);
    for (plat::DWORD s = 0; s < D3DStageCount; ++s) {
        device->SetTextureStageState(s, plat::D3DTSS_MAGFILTER, plat::D3DTFG_POINT);
        device->SetTextureStageState(s, plat::D3DTSS_MINFILTER, plat::D3DTFN_POINT);
    }
    // These sends match the values InitialiseMirror writes just after.
    device->SetRenderState(plat::D3DRENDERSTATE_COLORKEYBLENDENABLE, 0);
    device->SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE);
    device->SetRenderState(plat::D3DRENDERSTATE_LIGHTING, 0);
    device->SetRenderState(plat::D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0);
    device->SetRenderState(plat::D3DRENDERSTATE_SHADEMODE, plat::D3DSHADE_FLAT);
    device->SetRenderState(plat::D3DRENDERSTATE_COLORKEYENABLE, 0);
    device->SetRenderState(plat::D3DRENDERSTATE_DITHERENABLE, 0);
    // The mirror is written before the reapply, so the reapply sends from it.
    InitialiseMirror(e, surface);
    G_D3D_ReapplyAllStates(index);
    WriteLog("３Ｄデバイスの作成に成功しました\n");
    // The new entry's index, 0..3.
    return index;
}

int G_D3D_DeleteDevice(int32_t device) {
    // UsedEntry, not FindDeviceEntry, so a used slot whose device is gone can still be freed.
    D3DDeviceEntry* e = UsedEntry(device);
    if (e == nullptr) return -1;
    // The batch goes undrawn; the device drops its bound textures and target.
    if (e->Device != nullptr) e->Device->Release();
    // Zeroing clears InUse, which frees the slot.
    FillBytes(e, 0, sizeof *e);
    WriteLog("３Ｄデバイスの削除は正常に終了しました\n");
    return 0;
}

int G_D3D_DeleteAllDevices() {
    for (int32_t i = 0; i < D3DDeviceCount; ++i)
        if (Direct3DState.Devices[i].InUse != 0) G_D3D_DeleteDevice(i);
    return 0;
}

plat::IDirect3DDevice7* G_D3D_GetDevice(int32_t device) {
    // Only the range is checked: a free, zeroed slot gives null, and Direct3D's state is not
    // looked at.
    if (device < 0 || device >= D3DDeviceCount) return nullptr;
    return Direct3DState.Devices[device].Device;
}

plat::IDirect3DDevice7* G_D3D_GetCurrentDevice() {
    return G_D3D_GetDevice(Direct3DState.CurrentDevice);
}

// Ignores both arguments.
int G_D3D_DeviceSetupStub(int32_t, int32_t) {
    return 0;
}

// ---- cached setters --------------------------------------------------------

int G_D3D_SetRenderTarget(plat::IDirectDrawSurface7* surface, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (surface == nullptr) {
        // Nothing was ever selected: the device still draws into its default.
        if (e->Target == nullptr) return 0;
        surface = e->DefaultTarget;
    }
    // The same target with Force clear answers 0 without flushing.
    if (surface == e->Target && e->Force == 0) return 0;
    G_D3D_FlushBatch(device);
    // A surface the device cannot render into leaves it on the old one; the
    // mirror must say so.
    if (e->Device->SetRenderTarget(surface, 0) != plat::D3D_OK) return -1;
    // Updated only after the device accepts the surface.
    e->Target = surface;
    return 0;
}

int G_D3D_SetTexture(plat::IDirectDrawSurface7* texture, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (texture == e->Texture && e->Force == 0) return 0;
    G_D3D_FlushBatch(device);
    // Switching between a texture and none marks the blend state dirty, because its choice depends
    // on a texture being bound. The binding itself waits for the blend-state application.
    if ((texture == nullptr) != (e->Texture == nullptr)) e->BlendDirty = 1;
    e->TextureDirty = 1;
    e->Texture = texture;
    return 0;
}

int G_D3D_SetTextureFilter(int32_t mode, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // The mode is compared before it is checked. An unknown mode still flushes the batch, then
    // answers −1 and leaves the mirror alone.
    if (Unchanged(e, e->Filter, mode)) return 0;
    G_D3D_FlushBatch(device);
    plat::DWORD value;
    if (mode == 0) {
        value = plat::D3DTFG_POINT;
    } else if (mode == 1) {
        value = plat::D3DTFG_LINEAR;
    } else {
        return -1;
    }
    // Only the stages in use get the filter, and never more than D3DStageCount.
    for (int32_t s = 0; s < e->StagesInUse && s < D3DStageCount; ++s) {
        e->Device->SetTextureStageState(static_cast<plat::DWORD>(s), plat::D3DTSS_MAGFILTER, value);
        e->Device->SetTextureStageState(static_cast<plat::DWORD>(s), plat::D3DTSS_MINFILTER, value);
    }
    e->Filter = mode;
    return 0;
}

int G_D3D_SetBlendState(int32_t mode, int32_t alphaTest, int32_t alphaCh, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // All three inputs must match for the call to be skipped.
    if (e->Force == 0 && e->BlendMode == mode && e->AlphaTest == alphaTest && e->AlphaCh == alphaCh) return 0;
    G_D3D_FlushBatch(device);
    e->BlendMode = mode;
    e->AlphaTest = alphaTest;
    e->AlphaCh = alphaCh;
    e->BlendDirty = 1;
    return 0;
}

int G_D3D_SetDiffuseColorModulate(int32_t flag, int32_t device) {
    return RecordBlendInput(device, &D3DDeviceEntry::ColorModulate, flag);
}

int G_D3D_SetDiffuseAlphaModulate(int32_t flag, int32_t device) {
    return RecordBlendInput(device, &D3DDeviceEntry::AlphaModulate, flag);
}

int G_D3D_SetZEnable(int32_t value, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::ZEnable, value, plat::D3DRENDERSTATE_ZENABLE,
                            value == 1 ? plat::D3DZB_TRUE : plat::D3DZB_FALSE, Flush::First, false);
}

int G_D3D_SetZWriteEnable(int32_t value, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::ZWrite, value, plat::D3DRENDERSTATE_ZWRITEENABLE,
                            static_cast<plat::DWORD>(value), Flush::First, false);
}

int G_D3D_SetZFunc(int32_t value, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::ZFunc, value, plat::D3DRENDERSTATE_ZFUNC,
                            static_cast<plat::DWORD>(value), Flush::First, false);
}

int G_D3D_SetCullMode(int32_t flag, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::Cull, flag, plat::D3DRENDERSTATE_CULLMODE,
                            flag != 0 ? plat::D3DCULL_CCW : plat::D3DCULL_NONE, Flush::First, false);
}

int G_D3D_SetShadeMode(int32_t value, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::ShadeMode, value, plat::D3DRENDERSTATE_SHADEMODE,
                            static_cast<plat::DWORD>(value), Flush::First, true);
}

int G_D3D_SetPerspective(int32_t value, int32_t device) {
    // No flush: the switch applies to the vertices already batched too.
    return SetMirroredState(device, &D3DDeviceEntry::Perspective, value, plat::D3DRENDERSTATE_TEXTUREPERSPECTIVE,
                            static_cast<plat::DWORD>(value), Flush::No, true);
}

int G_D3D_SetColorKeyEnable(int32_t value, int32_t device) {
    return SetMirroredState(device, &D3DDeviceEntry::ColorKeyEnable, value, plat::D3DRENDERSTATE_COLORKEYENABLE,
                            static_cast<plat::DWORD>(value), Flush::First, false);
}

int G_D3D_SetTextureAddress(int32_t value, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    if (Unchanged(e, e->TexAddress, value)) return 0;
    G_D3D_FlushBatch(device);
    plat::HRESULT stage0 = plat::D3D_OK;
    // Counts down to stage 0, so stage0 ends holding stage 0's answer, and that answer alone
    // decides the result.
    for (int32_t s = D3DStageCount - 1; s >= 0; --s) {
        stage0 = e->Device->SetTextureStageState(static_cast<plat::DWORD>(s), plat::D3DTSS_ADDRESS,
                                                 static_cast<plat::DWORD>(value));
    }
    // The mirror takes the value even when a stage refused it.
    e->TexAddress = value;
    return stage0 == plat::D3D_OK ? 0 : -1;
}

int G_D3D_SetLighting(int32_t value, int32_t device) {
    // Not flushed; the device's answer is reported.
    return SetMirroredState(device, &D3DDeviceEntry::Lighting, value, plat::D3DRENDERSTATE_LIGHTING,
                            static_cast<plat::DWORD>(value), Flush::No, true);
}

int G_D3D_SetViewport(const plat::D3DVIEWPORT7* viewport, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    // Needs a selected target. While the default target is still in use, the call answers −1.
    if (e == nullptr || viewport == nullptr || e->Target == nullptr) return -1;
    const plat::D3DVIEWPORT7& m = e->Viewport;
    // The depth range is not compared: draws give pre-transformed depths.
    if (e->Force == 0 && viewport->dwX == m.dwX && viewport->dwY == m.dwY && viewport->dwWidth == m.dwWidth &&
        viewport->dwHeight == m.dwHeight) {
        return 0;
    }
    G_D3D_FlushBatch(device);
    // The batch is drawn and the scene ended before the viewport changes.
    G_D3D_EndScene(device);
    plat::D3DVIEWPORT7 v = *viewport;
    const plat::HRESULT hr = e->Device->SetViewport(&v);
    if (hr != plat::D3D_OK) {
        // The failure answers whatever WriteLogFormat returns.
        return WriteLogFormat("ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(hr));
    }
    // The mirror is updated only on success.
    e->Viewport = v;
    return 0;
}

// ---- sent every time -------------------------------------------------------

int G_D3D_SetWorldTransform(const plat::D3DMATRIX* matrix, int32_t device) {
    return SetTransform(plat::D3DTRANSFORMSTATE_WORLD, matrix, device);
}

int G_D3D_SetViewTransform(const plat::D3DMATRIX* matrix, int32_t device) {
    return SetTransform(plat::D3DTRANSFORMSTATE_VIEW, matrix, device);
}

int G_D3D_SetProjectionTransform(const plat::D3DMATRIX* matrix, int32_t device) {
    return SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, matrix, device);
}

int G_D3D_SetLight(int32_t index, plat::D3DLIGHT7* light, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    return e->Device->SetLight(static_cast<plat::DWORD>(index), light) == plat::D3D_OK ? 0 : -1;
}

int G_D3D_EnableLight(int32_t index, int32_t flag, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    return e->Device->LightEnable(static_cast<plat::DWORD>(index), flag) == plat::D3D_OK ? 0 : -1;
}

int G_D3D_SetMaterial(plat::D3DMATERIAL7* material, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    return e->Device->SetMaterial(material) == plat::D3D_OK ? 0 : -1;
}

int G_D3D_SetAmbient(uint32_t colour, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // The colour's bits are passed unchanged as the state value.
    return SendCheckedRenderState(e, plat::D3DRENDERSTATE_AMBIENT, static_cast<int32_t>(colour));
}

int G_D3D_SetNormalizeNormals(int32_t flag, int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // No mirror here: the batch is flushed and the state sent on every call.
    G_D3D_FlushBatch(device);
    return SendCheckedRenderState(e, plat::D3DRENDERSTATE_NORMALIZENORMALS, flag);
}

// ---- current-device forms --------------------------------------------------

int G_D3D_SetTextureFilterCurrent(int32_t mode) {
    if (Direct3DState.Direct3D == nullptr) return -1;
    // The setter's answer is dropped, so the result is 0 whenever Direct3D is up.
    G_D3D_SetTextureFilter(mode, Direct3DState.CurrentDevice);
    return 0;
}

int G_D3D_SetWorldTransformCurrent(const float* matrix) {
    // The floats are copied into a matrix and sent to the current device.
    return SetTransformFromFloats(plat::D3DTRANSFORMSTATE_WORLD, matrix);
}

int G_D3D_SetViewTransformCurrent(const float* matrix) {
    return SetTransformFromFloats(plat::D3DTRANSFORMSTATE_VIEW, matrix);
}

int G_D3D_SetProjectionTransformCurrent(const float* matrix) {
    return SetTransformFromFloats(plat::D3DTRANSFORMSTATE_PROJECTION, matrix);
}
