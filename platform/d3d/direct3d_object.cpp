// The Direct3D object: reached from the DirectDraw object, it lists the
// device types and depth formats of the capability profile and makes devices.
#include <new>

#include "platform/d3d/d3d_record.h"

namespace plat {

namespace {

using d3d_testing::Call;

// The checks run in order: the interface id, then the fault, then the profile setting. The profile
// is read at this moment and copied into the new object, so a later change to "d3d.profile" leaves
// it unchanged. The object holds a reference on its DirectDraw object.
HRESULT QueryDirect3D(IDirectDraw7* owner, REFIID iid, void** out) {
    if (!(iid == IID_IDirect3D7)) return E_NOINTERFACE;
    if (D3dFault("QueryInterface:Direct3D7", -1)) return E_NOINTERFACE;
    d3d_testing::CapabilityProfile profile;
    if (!CurrentProfile(&profile)) return E_NOINTERFACE;
    auto* r = new (std::nothrow) Direct3DRecord{};
    if (r == nullptr) return E_OUTOFMEMORY;
    r->iface.rec = r;
    r->refs = 1;
    r->owner = owner;
    r->profile = profile;
    owner->AddRef();
    ++D3dCounters().liveObjects;
    *out = &r->iface;
    return S_OK;
}

// Whoever calls the object's methods links this file, and with it the hook
// through which the DirectDraw object hands the object out.
struct HookRegistrar {
    // Registration happens during static initialisation, before any code can query the DirectDraw
    // object.
    HookRegistrar() { SetDirectDrawInterfaceHook(QueryDirect3D); }
} g_hookRegistrar;

// Returns the first device type whose GUID matches, so if a custom profile lists a GUID twice only
// the first entry is ever used.
const d3d_testing::DeviceType* FindDeviceType(const Direct3DRecord* r, REFIID guid) {
    for (int i = 0; i < r->profile.deviceCount; ++i)
        if (r->profile.devices[i].desc.deviceGUID == guid) return &r->profile.devices[i];
    return nullptr;
}

// Only 16- and 32-bit RGB, non-depth surfaces qualify, so a 24-bit target is refused even when
// DDBD_24 is set.
bool RenderDepthOffered(const D3DDEVICEDESC7& desc, const SurfaceRecord* s) {
    if (s->isDepth || (s->format.ddpf.dwFlags & DDPF_RGB) == 0) return false;
    switch (s->format.layout.bitCount) {
    case 16:
        return (desc.dwDeviceRenderBitDepth & DDBD_16) != 0;
    case 32:
        return (desc.dwDeviceRenderBitDepth & DDBD_32) != 0;
    default:
        return false;
    }
}

}  // namespace

HRESULT IDirect3D7::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirect3D7) {
        AddRef();
        *out = this;
        return S_OK;
    }
    // Any other interface is looked up on the owning DirectDraw object.
    return rec->owner->QueryInterface(iid, out);
}

ULONG IDirect3D7::AddRef() {
    return ++rec->refs;
}

ULONG IDirect3D7::Release() {
    Direct3DRecord* r = rec;
    if (r->refs == 0) return 0;
    if (--r->refs > 0) return r->refs;
    IDirectDraw7* owner = r->owner;
    --D3dCounters().liveObjects;
    delete r;
    // The owner is saved before the delete and released afterwards, because the record that
    // pointed to it is gone.
    owner->Release();
    return 0;
}

HRESULT IDirect3D7::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) {
    // The Direct3D object's calls are journalled without a device, so their entries carry serial
    // 0.
    if (callback == nullptr) return Journal(Call::EnumDevices, nullptr, DDERR_INVALIDPARAMS, {});
    if (D3dFault("EnumDevices", -1)) return Journal(Call::EnumDevices, nullptr, DDERR_GENERIC, {});
    Journal(Call::EnumDevices, nullptr, D3D_OK, {});
    for (int i = 0; i < rec->profile.deviceCount; ++i) {
        // The callback gets copies: what it writes into them stays its own.
        d3d_testing::DeviceType t = rec->profile.devices[i];
        if (callback(t.description, t.name, &t.desc, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

HRESULT IDirect3D7::EnumZBufferFormats(REFIID device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    // The device GUID must be one the profile lists; the same depth formats are then given for
    // every listed type.
    if (callback == nullptr || FindDeviceType(rec, device) == nullptr)
        return Journal(Call::EnumZBufferFormats, nullptr, DDERR_INVALIDPARAMS, {});
    if (D3dFault("EnumZBufferFormats", -1)) return Journal(Call::EnumZBufferFormats, nullptr, DDERR_GENERIC, {});
    Journal(Call::EnumZBufferFormats, nullptr, D3D_OK, {});
    for (int i = 0; i < rec->profile.depthFormatCount; ++i) {
        DDPIXELFORMAT f = rec->profile.depthFormats[i];
        if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
}

// Checks run in order: out pointer, then known target and device type, then DDSCAPS_3DDEVICE, then
// render depth, then a lost surface, then the fault. `out` is nulled before any refusal after the
// first check.
HRESULT IDirect3D7::CreateDevice(REFIID device, IDirectDrawSurface7* target, IDirect3DDevice7** out) {
    JournalArgs args = {};
    args.object = target;
    if (out == nullptr) return Journal(Call::CreateDevice, nullptr, DDERR_INVALIDPARAMS, args);
    *out = nullptr;
    SurfaceRecord* t = RecordOf(target);
    const d3d_testing::DeviceType* type = FindDeviceType(rec, device);
    if (t == nullptr || type == nullptr) return Journal(Call::CreateDevice, nullptr, DDERR_INVALIDPARAMS, args);
    if ((t->caps & DDSCAPS_3DDEVICE) == 0) return Journal(Call::CreateDevice, nullptr, DDERR_INVALIDCAPS, args);
    if (!RenderDepthOffered(type->desc, t)) return Journal(Call::CreateDevice, nullptr, DDERR_INVALIDPIXELFORMAT, args);
    if (t->lost) return Journal(Call::CreateDevice, nullptr, DDERR_SURFACELOST, args);
    if (D3dFault("CreateDevice", -1)) return Journal(Call::CreateDevice, nullptr, DDERR_OUTOFMEMORY, args);
    auto* d = new (std::nothrow) DeviceRecord{};
    if (d == nullptr) return Journal(Call::CreateDevice, nullptr, DDERR_OUTOFMEMORY, args);
    d->iface.rec = d;
    d->refs = 1;
    d->parent = rec;
    d->serial = NextDeviceSerial();
    d->desc = type->desc;
    // The device holds a reference on this object and on its target; both are dropped in the
    // device's last Release.
    AddRef();
    target->AddRef();
    InitDeviceState(&d->state, t);
    // A fresh version, so nothing worked out for another device is reused.
    StatesChanged(d);
    // Stored directly rather than through Hold, because the reference was already taken above.
    d->state.target = target;
    ++D3dCounters().liveDevices;
    *out = &d->iface;
    // The device itself is journalled here, so a successful creation carries the new serial.
    return Journal(Call::CreateDevice, d, D3D_OK, args);
}

}  // namespace plat
