#pragma once
// The draw-state setters: each writes DrawState (or the creation settings)
// and tells the back ends, the 2D one directly and the Direct3D one through
// DrawStateD3D; the selection of the draw target and its default camera; the
// matrix helpers.
#include <cstdint>

#include "graphics/model/draw_state.h"
#include "platform/kernel/win_types.h"

// Save area of PushDepthWriteState.
struct DepthWriteSave {
    float DrawZ;
    int32_t BlendMode;
    int32_t BlendParam;
    int32_t ZCompareMode;
    int32_t ZWriteFlag;
};

// Writes the defaults of every field except ScreenLocked.
void ResetDrawStateDefaults();

// Setters; 0 unless said otherwise.
int SetBlendMode(int32_t mode, int32_t param);
int SelectBlendGraph(int32_t handle, int32_t borderParam, int32_t borderRange);  // -1: invalid graphic
int SetBrightnessPacked(uint32_t rgb);
int SetBrightnessRGBImpl(int32_t r, int32_t g, int32_t b);
int SetDrawFilterMode(int32_t mode);
int GetDrawFilterMode();
int SetZWriteFlag(int32_t flag);
int SetZCompareMode(int32_t mode);
int SetDrawZ(float z);
int SetDrawOffsetRect(const plat::RECT* rect);
int SetScreenLockFlag(int32_t flag);
int SetUse3DForNewGraphs(int32_t flag);
int SetSystemMemForNewGraphs(int32_t flag);
int SetVideoMemForNewGraphs(int32_t flag);
int GetSystemMemForNewGraphs();
int SetColorBitDepthForNewGraphs(int32_t depth);
int GetColorBitDepthForNewGraphs();
int SetAlphaChForNewGraphs(int32_t flag);
int GetAlphaChForNewGraphs();
int SetAlphaTestForNewGraphs(int32_t flag);
int GetAlphaTestForNewGraphs();
int SetDrawValidForNewGraphs(int32_t flag);
int GetTransferConvertOption();

// Draw target and area.
int SelectDrawTargetImpl(int32_t target);
int SetDrawViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);
int GetDrawTarget();
int GetDrawViewport(plat::RECT* out);

// Matrices (16 floats, row by row).
int SetWorldMatrix(const float* m);
int SetViewMatrix(const float* m);
int SetProjectionMatrix(const float* m);
int SetViewportMatrix(const float* m);
int UpdateCombinedMatrix();
int BuildIdentityMatrix(float* m);
int BuildLookAtMatrix(float* m, const float* eye, const float* at, const float* up);
int MultiplyMatrix44(float* dst, const float* a, const float* b);
int BuildPerspectiveMatrix(float* m, float fov, float nearZ, float farZ);  // 0, or -1 unchanged
int BuildViewportMatrix(float* m, float cx, float cy, float w, float h);
int NormalizeVec3(float* dst, const float* src);  // a zero vector is copied unchanged
int PushDepthWriteState(int32_t front);
int PopDepthWriteState();

// Fills the core's entries that belong to the draw state (Subsystems).
int InstallDrawStateEntries();
