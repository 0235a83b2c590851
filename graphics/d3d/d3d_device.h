#pragma once
// The device table and its cached states. Every operation takes an entry
// index and does nothing but return -1 while Direct3D is off, the index is
// not 0..3, the entry is free or its device is released. Cached setters
// compare with the entry's mirror and, on a real change (or while Force is
// set), draw the pending batch, call the device and update the mirror. Blend
// inputs are only recorded; G_D3D_ApplyBlendState turns them into render
// states, stage states, bound textures and the batch's vertex kind.
#include <cstdint>

#include "graphics/d3d/d3d_state.h"

// The entry `device` when it holds a live device under a live Direct3D
// object, else null.
D3DDeviceEntry* FindDeviceEntry(int32_t device);

// ---- entries ---------------------------------------------------------------
// 0..3, or -1 (Direct3D off, table full, creation refused).
int G_D3D_CreateDevice(plat::IDirectDrawSurface7* surface);
int G_D3D_DeleteDevice(int32_t device);
int G_D3D_DeleteAllDevices();
plat::IDirect3DDevice7* G_D3D_GetDevice(int32_t device);  // null for an index outside the table
plat::IDirect3DDevice7* G_D3D_GetCurrentDevice();
int G_D3D_DeviceSetupStub(int32_t flag, int32_t device);

// ---- cached setters --------------------------------------------------------
// null: the default target. -1 when the device refuses the surface (the
// entry keeps its target).
int G_D3D_SetRenderTarget(plat::IDirectDrawSurface7* surface, int32_t device);
int G_D3D_SetTexture(plat::IDirectDrawSurface7* texture, int32_t device);
int G_D3D_SetTextureFilter(int32_t mode, int32_t device);  // 0 point, 1 linear; -1 for others
int G_D3D_SetBlendState(int32_t mode, int32_t alphaTest, int32_t alphaCh, int32_t device);
int G_D3D_SetDiffuseColorModulate(int32_t flag, int32_t device);
int G_D3D_SetDiffuseAlphaModulate(int32_t flag, int32_t device);
int G_D3D_SetZEnable(int32_t value, int32_t device);
int G_D3D_SetZWriteEnable(int32_t value, int32_t device);
int G_D3D_SetZFunc(int32_t value, int32_t device);
int G_D3D_SetCullMode(int32_t flag, int32_t device);
int G_D3D_SetShadeMode(int32_t value, int32_t device);
int G_D3D_SetPerspective(int32_t value, int32_t device);
int G_D3D_SetColorKeyEnable(int32_t value, int32_t device);
int G_D3D_SetTextureAddress(int32_t value, int32_t device);
int G_D3D_SetLighting(int32_t value, int32_t device);
int G_D3D_SetViewport(const plat::D3DVIEWPORT7* viewport, int32_t device);

// ---- sent every time -------------------------------------------------------
int G_D3D_SetWorldTransform(const plat::D3DMATRIX* matrix, int32_t device);
int G_D3D_SetViewTransform(const plat::D3DMATRIX* matrix, int32_t device);
int G_D3D_SetProjectionTransform(const plat::D3DMATRIX* matrix, int32_t device);
int G_D3D_SetLight(int32_t index, plat::D3DLIGHT7* light, int32_t device);
int G_D3D_EnableLight(int32_t index, int32_t flag, int32_t device);
int G_D3D_SetMaterial(plat::D3DMATERIAL7* material, int32_t device);
int G_D3D_SetAmbient(uint32_t colour, int32_t device);
int G_D3D_SetNormalizeNormals(int32_t flag, int32_t device);

// ---- current-device forms --------------------------------------------------
int G_D3D_SetTextureFilterCurrent(int32_t mode);  // 0 whatever the entry says; -1 only while Direct3D is off
// Matrices as 16 floats, row by row.
int G_D3D_SetWorldTransformCurrent(const float* matrix);
int G_D3D_SetViewTransformCurrent(const float* matrix);
int G_D3D_SetProjectionTransformCurrent(const float* matrix);

// ---- state application -----------------------------------------------------
int G_D3D_ApplyBlendState(int32_t device);  // -1 when nothing is dirty and Force is clear
int G_D3D_ReapplyStageStates(int32_t device);
void G_D3D_ReapplyAllStates(int32_t device);
int G_D3D_CopyDrawState(int32_t destination, int32_t source);

// ---- the constant tables ---------------------------------------------------

// One stage of a preset: StageCount in stage 0 (0 in the others), then the
// six operations in the order of StageCacheEntry; -1 leaves a value alone.
struct TextureStagePresetStage {
    int32_t StageCount;
    int16_t AlphaArg1, AlphaArg2, AlphaOp;
    int16_t ColorArg1, ColorArg2, ColorOp;
};
struct TextureStagePreset {
    TextureStagePresetStage Stages[D3DStageCount];
};

// (destination, source) factors by blend mode 0..8; -1 leaves the factor alone.
struct BlendFactorPair {
    int32_t Dest;
    int32_t Src;
};
constexpr int32_t BlendModeCount = 9;

extern const TextureStagePreset UntexturedPreset;
extern const TextureStagePreset OneTexturePresets[12];
extern const TextureStagePreset TwoTexturePresets[12];
extern const BlendFactorPair BlendFactorPairTable[BlendModeCount];
