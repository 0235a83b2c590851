#pragma once
// Test controls of the Direct3D stand-in: the capability profiles, the call
// journal, the counters and a view of what a device holds.
// plat::testing::ResetTestControls puts all of it back (the journal emptied
// and off, the custom profile back to "hal"'s lists).
//
// The capability profile is the platform/testing setting "d3d.profile"
// (plat::testing::SetConfigString), read each time the DirectDraw object is
// asked for IID_IDirect3D7:
//   "none"        Direct3D is refused (QueryInterface gives E_NOINTERFACE)
//                 (a test picks it to keep the library on the 2D path)
//   "hal"         the default: one HAL device rendering 16 and 32 bits, textures of 1 to
//                 2048 texels with power-of-two sides, the depth format D16 and
//                 the texture formats R5G6B5, X1R5G5B5, A4R4G4B4, A1R5G5B5,
//                 X8R8G8B8, A8R8G8B8, then DXT1 (FourCC), L8, A8 and V8U8,
//                 which the library must skip
//   "tnl-first"   a software device, then T&L HAL, then HAL
//   "tnl-last"    a software device, then HAL, then T&L HAL
//   "hal16"       as "hal" but rendering 16 bits only
//   "noz16"       depth formats D24X8, D15S1 and D32: no plain 16-bit one
//   "square"      as "hal" with square-only textures
//   "zerolimits"  as "hal" with 0 for every texture size limit
//   "noalpha"     as "hal" without the formats that have alpha bits
//   "custom"      the lists given to SetCustomProfile
// An unknown name refuses Direct3D like "none".
//
// Fault names asked at each call (plat::testing::InjectFault):
//   "QueryInterface:Direct3D7" (E_NOINTERFACE), "EnumDevices",
//   "EnumZBufferFormats", "EnumTextureFormats" (DDERR_GENERIC, nothing
//   listed), "CreateDevice" (DDERR_OUTOFMEMORY), "BeginScene"
//   (D3DERR_SCENE_BEGIN_FAILED), "EndScene" (D3DERR_SCENE_END_FAILED),
//   "SetRenderTarget", "SetTransform", "SetLight", "LightEnable",
//   "SetMaterial", "SetTexture", "DrawPrimitive", "DrawIndexedPrimitive"
//   (DDERR_GENERIC), "SetViewport" (DDERR_INVALIDPARAMS), "SetRenderState" and
//   "SetRenderState:<type>", "SetTextureStageState" and
//   "SetTextureStageState:<type>" (DDERR_INVALIDPARAMS), "Load:busy"
//   (DDERR_SURFACEBUSY) and "Load" (DDERR_GENERIC). A refused call changes
//   nothing; it is journalled with its result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"

namespace plat::d3d_testing {

// The name used while "d3d.profile" is not set.
const char* DefaultProfileName();

constexpr int kMaxProfileDevices = 4;
constexpr int kMaxProfileDepthFormats = 8;
constexpr int kMaxProfileTextureFormats = 16;

struct DeviceType {
    char description[64];
    char name[32];
    D3DDEVICEDESC7 desc;  // desc.deviceGUID names the type
};

struct CapabilityProfile {
    DeviceType devices[kMaxProfileDevices];
    int32_t deviceCount;
    DDPIXELFORMAT depthFormats[kMaxProfileDepthFormats];
    int32_t depthFormatCount;
    DDPIXELFORMAT textureFormats[kMaxProfileTextureFormats];
    int32_t textureFormatCount;
};

// An RGB pixel format of `bits` bits with these masks (alpha 0: none), as
// profiles list texture formats.
DDPIXELFORMAT RgbPixelFormat(DWORD bits, DWORD alpha, DWORD red, DWORD green, DWORD blue);

// The built-in profile of a name ("none" has no devices); false for an
// unknown name or "custom".
bool GetBuiltInProfile(const char* name, CapabilityProfile* out);
// What "custom" offers; counts beyond the arrays are cut.
void SetCustomProfile(const CapabilityProfile& profile);

// ---- the journal -----------------------------------------------------------
enum class Call : uint8_t {
    EnumDevices,
    EnumZBufferFormats,
    CreateDevice,
    ReleaseDevice,  // the device's last reference went
    EnumTextureFormats,
    BeginScene,
    EndScene,
    SetRenderTarget,
    SetViewport,
    SetTransform,
    SetLight,
    LightEnable,
    SetMaterial,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    DrawPrimitive,
    DrawIndexedPrimitive,
    Load,
};

// One call with its arguments, refused or not.
//   SetRenderState: args {state, value}; SetTextureStageState: {stage, state,
//   value}; SetTexture: {stage}, object the texture; SetRenderTarget: object
//   the surface, args {flags}; SetViewport: {x, y, width, height};
//   SetTransform: {state}; SetLight: {index}; LightEnable: {index, enable};
//   DrawPrimitive: {type, fvf, count}; DrawIndexedPrimitive: {type, fvf,
//   vertex count, index count}; Load: {x, y} of the point, then the
//   rectangle left, top, right, bottom in args2, object the destination and
//   object2 the source; CreateDevice: object the target.
struct JournalEntry {
    Call call;
    uint32_t device;  // serial of the device (from 1), 0 for the Direct3D object
    HRESULT result;
    DWORD args[4];
    LONG args2[4];
    const void* object;
    const void* object2;
    int32_t outsideScene;  // draws: issued while no scene was open
};

// The journal is off until a test switches it on (a reset switches it off
// again); while off, calls are not recorded and cost nothing. Reading an off
// journal through JournalLines or CountCalls gives a result no test expects
// ({kJournalOffLine}, -1), so a test that forgot to switch it on fails rather
// than seeing "no calls".
// The journal keeps the first `capacity` entries after a clear (default
// 65536) and counts the rest as dropped.
inline constexpr const char* kJournalOffLine = "journal off";
void SetJournalEnabled(bool on);
bool JournalEnabled();
void SetJournalCapacity(size_t capacity);
void ClearJournal();
const std::vector<JournalEntry>& Journal();
size_t DroppedJournalEntries();
// "SetRenderState 22 3", "SetTexture 0 surface", "DrawPrimitive 4 0x144 6",
// "BeginScene -> 0x887602dc" (a refused call shows its result).
std::string JournalLine(const JournalEntry& entry);
std::vector<std::string> JournalLines();
int CountCalls(Call call);

// ---- counters and device state ---------------------------------------------
struct Counters {
    int32_t liveObjects;  // Direct3D objects
    int32_t liveDevices;
    int32_t drawsOutsideScene;
    int32_t primitivesDrawn;  // lines and triangles handed to the rasteriser
};
Counters GetCounters();

constexpr int kRenderStateCount = 256;
constexpr int kStageCount = 4;
constexpr int kStageStateCount = 32;
constexpr int kLightCount = 8;

// What a device holds, as set through its calls.
struct DeviceState {
    DWORD renderStates[kRenderStateCount];
    DWORD stageStates[kStageCount][kStageStateCount];
    IDirectDrawSurface7* textures[kStageCount];
    IDirectDrawSurface7* target;
    D3DVIEWPORT7 viewport;
    D3DMATRIX transforms[3];  // world, view, projection
    D3DMATERIAL7 material;
    D3DLIGHT7 lights[kLightCount];
    BOOL lightEnabled[kLightCount];
    int32_t inScene;
};
const DeviceState& StateOf(IDirect3DDevice7* device);

// Journal (emptied and off), custom profile and the draw counter back to
// their defaults (also done by plat::testing::ResetTestControls).
void ResetDirect3DControls();

}  // namespace plat::d3d_testing
