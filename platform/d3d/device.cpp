// The device's state: texture formats, scenes, render target, viewport,
// transforms, lights, material, render and texture-stage states and the
// bound textures, each stored as set and journalled.
#include <cstring>

#include "platform/d3d/d3d_record.h"

namespace plat {

namespace {

using d3d_testing::Call;
using d3d_testing::kLightCount;
using d3d_testing::kRenderStateCount;
using d3d_testing::kStageCount;
using d3d_testing::kStageStateCount;

// Replaces a held surface reference.
void Hold(IDirectDrawSurface7** slot, IDirectDrawSurface7* surface) {
    // Takes the new reference before dropping the old one, so holding the surface already in the
    // slot never lets its count reach zero in between; a null surface just empties the slot.
    if (surface != nullptr) surface->AddRef();
    IDirectDrawSurface7* old = *slot;
    *slot = surface;
    // The old surface is released only after the slot points elsewhere, so anything its release
    // triggers sees the slot already updated.
    if (old != nullptr) old->Release();
}

}  // namespace

// One counter is shared by every device, so a version is never handed out twice, even across
// devices; the first call gives 1.
void StatesChanged(DeviceRecord* device) {
    static uint64_t lastVersion = 0;
    device->stateVersion = ++lastVersion;
}

// Zeroes the whole state first, so every render state, stage state, light, material field and
// texture slot not named below starts at 0 or null.
void InitDeviceState(d3d_testing::DeviceState* s, const SurfaceRecord* target) {
    *s = d3d_testing::DeviceState{};
    DWORD* rs = s->renderStates;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    // Depth testing starts on only when the target has a 16-bit depth surface attached at
    // creation; attaching one later does not change this default.
    rs[D3DRENDERSTATE_ZENABLE] = AttachedDepth(target) != nullptr ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRENDERSTATE_LIGHTING] = 1;
    // Stage 0 modulates the texture colour with the incoming colour and takes alpha from the
    // texture; stages 1 to 3 start disabled. Each stage reads the texture coordinate set of its
    // own number, e.g. stage 2 uses set 2.
    for (int i = 0; i < kStageCount; ++i) {
        DWORD* ts = s->stageStates[i];
        ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
        ts[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
    }
    // The viewport covers the whole target, e.g. 0, 0, 640, 480 for a 640×480 surface, with depth
    // range 0 to 1.
    s->viewport = D3DVIEWPORT7{0, 0, static_cast<DWORD>(target->width), static_cast<DWORD>(target->height), 0.0f, 1.0f};
    // World, view and projection all start as identity matrices.
    for (D3DMATRIX& m : s->transforms) m = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Scans the attachments in order and returns the first 16-bit depth surface; a 24- or 32-bit depth
// surface is passed over, so a target with only D32 attached yields null.
SurfaceRecord* AttachedDepth(const SurfaceRecord* target) {
    for (int i = 0; i < target->attachedCount; ++i) {
        SurfaceRecord* a = target->attached[i];
        if (a->isDepth && a->format.layout.bitCount == 16) return a;
    }
    return nullptr;
}

// The device answers no interface, not even its own; `out` is cleared so the caller never reads a
// stale pointer.
HRESULT IDirect3DDevice7::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirect3DDevice7::AddRef() {
    return ++rec->refs;
}

// A Release with no references left returns 0 and touches nothing. On the last reference the call
// is journalled first, while the record and its serial still exist. Textures and target are then
// dropped, and the parent is saved before the record is deleted.
ULONG IDirect3DDevice7::Release() {
    DeviceRecord* d = rec;
    if (d->refs == 0) return 0;
    if (--d->refs > 0) return d->refs;
    Journal(Call::ReleaseDevice, d, D3D_OK, {});
    for (IDirectDrawSurface7*& t : d->state.textures) Hold(&t, nullptr);
    Hold(&d->state.target, nullptr);
    Direct3DRecord* parent = d->parent;
    --D3dCounters().liveDevices;
    delete d;
    // The parent goes last, because its release may free the Direct3D object and with it the
    // DirectDraw object it holds.
    parent->iface.Release();
    return 0;
}

// Lists the texture formats of the profile copied when the Direct3D object was made, not the
// current setting. Each format is copied, so a callback that writes into it leaves the profile as
// it was. The call is journalled before the first callback runs.
HRESULT IDirect3DDevice7::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    if (callback == nullptr) return Journal(Call::EnumTextureFormats, rec, DDERR_INVALIDPARAMS, {});
    if (D3dFault("EnumTextureFormats", -1)) return Journal(Call::EnumTextureFormats, rec, DDERR_GENERIC, {});
    Journal(Call::EnumTextureFormats, rec, D3D_OK, {});
    const d3d_testing::CapabilityProfile& p = rec->parent->profile;
    for (int i = 0; i < p.textureFormatCount; ++i) {
        DDPIXELFORMAT f = p.textureFormats[i];
        if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice7::BeginScene() {
    // Scenes do not nest: a second BeginScene is refused and the open scene stays open.
    if (rec->state.inScene) return Journal(Call::BeginScene, rec, D3DERR_SCENE_IN_SCENE, {});
    // A faulted begin leaves inScene at 0, so a later draw counts as outside a scene.
    if (D3dFault("BeginScene", -1)) return Journal(Call::BeginScene, rec, D3DERR_SCENE_BEGIN_FAILED, {});
    rec->state.inScene = 1;
    return Journal(Call::BeginScene, rec, D3D_OK, {});
}

HRESULT IDirect3DDevice7::EndScene() {
    if (!rec->state.inScene) return Journal(Call::EndScene, rec, D3DERR_SCENE_NOT_IN_SCENE, {});
    // A faulted end leaves the scene open, so the caller may retry EndScene.
    if (D3dFault("EndScene", -1)) return Journal(Call::EndScene, rec, D3DERR_SCENE_END_FAILED, {});
    rec->state.inScene = 0;
    return Journal(Call::EndScene, rec, D3D_OK, {});
}

// Checks run in a fixed order. A missing, depth or non-3D surface gives DDERR_INVALIDPARAMS before
// its format is looked at. A non-RGB format, or a depth this device type does not render, gives
// DDERR_INVALIDPIXELFORMAT; e.g. a 32-bit surface on a device that offers DDBD_16 only. Neither
// the viewport nor ZENABLE follows the new target.
HRESULT IDirect3DDevice7::SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) {
    JournalArgs args = {};
    args.a0 = flags;
    args.object = surface;
    SurfaceRecord* s = RecordOf(surface);
    if (s == nullptr || s->isDepth || (s->caps & DDSCAPS_3DDEVICE) == 0)
        return Journal(Call::SetRenderTarget, rec, DDERR_INVALIDPARAMS, args);
    // The same rule CreateDevice applies: 16 bits need DDBD_16 and 32 bits need DDBD_32, and any
    // other depth is refused.
    bool depthOffered = (s->format.layout.bitCount == 16 && (rec->desc.dwDeviceRenderBitDepth & DDBD_16)) ||
                        (s->format.layout.bitCount == 32 && (rec->desc.dwDeviceRenderBitDepth & DDBD_32));
    if ((s->format.ddpf.dwFlags & DDPF_RGB) == 0 || !depthOffered)
        return Journal(Call::SetRenderTarget, rec, DDERR_INVALIDPIXELFORMAT, args);
    if (D3dFault("SetRenderTarget", -1)) return Journal(Call::SetRenderTarget, rec, DDERR_GENERIC, args);
    Hold(&rec->state.target, surface);
    return Journal(Call::SetRenderTarget, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetViewport(D3DVIEWPORT7* vp) {
    JournalArgs args = {};
    // The rectangle is captured before the null check, so a refused viewport still shows its
    // values in the journal.
    if (vp != nullptr) args = JournalArgs{vp->dwX, vp->dwY, vp->dwWidth, vp->dwHeight, 0, 0, 0, 0, nullptr, nullptr};
    if (vp == nullptr) return Journal(Call::SetViewport, rec, DDERR_INVALIDPARAMS, args);
    // The viewport must lie inside the render target, as the hardware asks.
    const SurfaceRecord* t = RecordOf(rec->state.target);
    // Sums are taken in 64 bits so they cannot wrap. For example, dwX 0xFFFFFFFF with width 2
    // gives 0x100000001, which is refused, where 32 bits would wrap to 1 and pass.
    uint64_t right = static_cast<uint64_t>(vp->dwX) + vp->dwWidth;
    uint64_t bottom = static_cast<uint64_t>(vp->dwY) + vp->dwHeight;
    // Edges may touch the target's border: on a 640-wide target, x 600 with width 40 reaches 640
    // and is accepted. A width or height of 0 is refused.
    if (vp->dwWidth == 0 || vp->dwHeight == 0 || right > static_cast<uint64_t>(t->width) ||
        bottom > static_cast<uint64_t>(t->height))
        return Journal(Call::SetViewport, rec, DDERR_INVALIDPARAMS, args);
    if (D3dFault("SetViewport", -1)) return Journal(Call::SetViewport, rec, DDERR_INVALIDPARAMS, args);
    rec->state.viewport = *vp;
    return Journal(Call::SetViewport, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetTransform(DWORD state, D3DMATRIX* matrix) {
    JournalArgs args = {};
    args.a0 = state;
    if (matrix == nullptr || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
        return Journal(Call::SetTransform, rec, DDERR_INVALIDPARAMS, args);
    if (D3dFault("SetTransform", -1)) return Journal(Call::SetTransform, rec, DDERR_GENERIC, args);
    // States 1 to 3 map to slots 0 to 2: world, view, projection.
    rec->state.transforms[state - D3DTRANSFORMSTATE_WORLD] = *matrix;
    return Journal(Call::SetTransform, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetLight(DWORD index, D3DLIGHT7* light) {
    JournalArgs args = {};
    args.a0 = index;
    // Light slots run from 0 to kLightCount - 1; the light is stored whole, without checking its
    // type or values.
    if (light == nullptr || index >= static_cast<DWORD>(kLightCount))
        return Journal(Call::SetLight, rec, DDERR_INVALIDPARAMS, args);
    if (D3dFault("SetLight", -1)) return Journal(Call::SetLight, rec, DDERR_GENERIC, args);
    rec->state.lights[index] = *light;
    return Journal(Call::SetLight, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::LightEnable(DWORD index, BOOL enable) {
    JournalArgs args = {};
    args.a0 = index;
    args.a1 = static_cast<DWORD>(enable);
    if (index >= static_cast<DWORD>(kLightCount)) return Journal(Call::LightEnable, rec, DDERR_INVALIDPARAMS, args);
    if (D3dFault("LightEnable", -1)) return Journal(Call::LightEnable, rec, DDERR_GENERIC, args);
    // Any non-zero BOOL is stored as TRUE, so the state only ever holds TRUE or FALSE.
    rec->state.lightEnabled[index] = enable ? TRUE : FALSE;
    return Journal(Call::LightEnable, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetMaterial(D3DMATERIAL7* material) {
    if (material == nullptr) return Journal(Call::SetMaterial, rec, DDERR_INVALIDPARAMS, {});
    if (D3dFault("SetMaterial", -1)) return Journal(Call::SetMaterial, rec, DDERR_GENERIC, {});
    rec->state.material = *material;
    return Journal(Call::SetMaterial, rec, D3D_OK, {});
}

HRESULT IDirect3DDevice7::SetRenderState(DWORD state, DWORD value) {
    JournalArgs args = {};
    args.a0 = state;
    args.a1 = value;
    // State 0 and states from 256 up are refused. Any other number is stored, even one the
    // pipeline never reads.
    if (state == 0 || state >= static_cast<DWORD>(kRenderStateCount))
        return Journal(Call::SetRenderState, rec, DDERR_INVALIDPARAMS, args);
    // The state number is passed to the fault check, so a test can refuse one state, e.g.
    // "SetRenderState:22", while leaving the others alone.
    if (D3dFault("SetRenderState", state)) return Journal(Call::SetRenderState, rec, DDERR_INVALIDPARAMS, args);
    // Any value is kept; the pipeline decides at draw time what it means.
    rec->state.renderStates[state] = value;
    // Bumped after the store, so anything worked out from the old version is redone at the next
    // draw.
    StatesChanged(rec);
    return Journal(Call::SetRenderState, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetTextureStageState(DWORD stage, DWORD state, DWORD value) {
    JournalArgs args = {};
    args.a0 = stage;
    args.a1 = state;
    args.a2 = value;
    // Stages 0 to 3 and states 1 to 31 are accepted; the state number also selects a per-type
    // fault as in SetRenderState.
    if (stage >= static_cast<DWORD>(kStageCount) || state == 0 || state >= static_cast<DWORD>(kStageStateCount))
        return Journal(Call::SetTextureStageState, rec, DDERR_INVALIDPARAMS, args);
    if (D3dFault("SetTextureStageState", state))
        return Journal(Call::SetTextureStageState, rec, DDERR_INVALIDPARAMS, args);
    rec->state.stageStates[stage][state] = value;
    StatesChanged(rec);
    return Journal(Call::SetTextureStageState, rec, D3D_OK, args);
}

HRESULT IDirect3DDevice7::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
    JournalArgs args = {};
    args.a0 = stage;
    args.object = texture;
    SurfaceRecord* t = RecordOf(texture);
    // A null texture is allowed and unbinds the stage. A non-null surface must carry
    // DDSCAPS_TEXTURE.
    if (stage >= static_cast<DWORD>(kStageCount) || (t != nullptr && (t->caps & DDSCAPS_TEXTURE) == 0))
        return Journal(Call::SetTexture, rec, DDERR_INVALIDPARAMS, args);
    // Only 16- and 32-bit RGB surfaces bind. Profile formats without DDPF_RGB, or of other depths,
    // cannot be used here even though EnumTextureFormats lists them.
    if (t != nullptr && ((t->format.ddpf.dwFlags & DDPF_RGB) == 0 ||
                         (t->format.layout.bitCount != 16 && t->format.layout.bitCount != 32)))
        return Journal(Call::SetTexture, rec, DDERR_INVALIDPIXELFORMAT, args);
    if (D3dFault("SetTexture", -1)) return Journal(Call::SetTexture, rec, DDERR_GENERIC, args);
    // The previous texture of the stage is released and the new one is held.
    Hold(&rec->state.textures[stage], texture);
    return Journal(Call::SetTexture, rec, D3D_OK, args);
}

namespace d3d_testing {

// Gives a reference into the device record, so it is valid only while the device has references.
const DeviceState& StateOf(IDirect3DDevice7* device) {
    return device->rec->state;
}

}  // namespace d3d_testing

}  // namespace plat
