#pragma once
// Inner state of the Direct3D stand-in, shared by its source files.
#include <cstdint>

#include "platform/d3d/d3d.h"
#include "platform/d3d/d3d_testing.h"
#include "platform/ddraw/surface_record.h"

namespace plat {

struct Direct3DRecord {
    IDirect3D7 iface;
    ULONG refs;
    IDirectDraw7* owner;                     // the DirectDraw object it came from (a reference is held)
    d3d_testing::CapabilityProfile profile;  // as it was when the object was made
};

struct DeviceRecord {
    IDirect3DDevice7 iface;
    ULONG refs;
    Direct3DRecord* parent;  // a reference is held
    uint32_t serial;
    D3DDEVICEDESC7 desc;
    d3d_testing::DeviceState state;  // target and textures each hold a reference
    // Changes, to a value no device has had before, whenever a render or
    // texture-stage state is set: what was worked out from those states
    // stands while it stays the same.
    uint64_t stateVersion;
};

// Gives the device a new stateVersion.
void StatesChanged(DeviceRecord* device);

// The profile named by the setting; false when Direct3D is refused.
bool CurrentProfile(d3d_testing::CapabilityProfile* out);
void ResetCustomProfile();

// Asks the fault registry for "name:number" (number >= 0) and "name".
bool D3dFault(const char* name, int64_t number);

// Journal entry for a call; returns `result` so calls can end with it.
struct JournalArgs {
    DWORD a0, a1, a2, a3;
    LONG b0, b1, b2, b3;
    const void* object;
    const void* object2;
};
HRESULT Journal(d3d_testing::Call call, const DeviceRecord* device, HRESULT result, const JournalArgs& args);

d3d_testing::Counters& D3dCounters();
uint32_t NextDeviceSerial();

// The device defaults, and the viewport over the whole of `target`.
void InitDeviceState(d3d_testing::DeviceState* state, const SurfaceRecord* target);

// The first 16-bit depth surface attached to a render target, or null.
SurfaceRecord* AttachedDepth(const SurfaceRecord* target);

}  // namespace plat
