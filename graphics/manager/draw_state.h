#pragma once
// DrawState: the one global block of draw settings every drawing routine
// reads. Start-up zeroes it and graphics management writes the defaults noted
// per field; the setters live with graphics management.
#include <cstdint>

#include "core/absent_entry.h"

#include "platform/kernel/win_types.h"

struct GraphData;

struct DrawStateBlock {
    int32_t DrawTarget;             // FrontScreen -4, BackScreen -2 or a graphic handle (default -4)
    int32_t TargetInVideoMemory;    // the 2D target surface lies in video memory (0)
    plat::RECT DrawTargetOffset;    // client area on screen while drawing to the front screen in window mode
    plat::RECT DrawArea;            // the part of the target drawing may touch; right and bottom exclusive
    float DrawAreaF[4];             // float copy of DrawArea: left, top, right, bottom
    int32_t DrawScreenSize[2];      // width and height of the current target
    int32_t ZEnable;                // depth test (0)
    int32_t ZWriteFlag;             // depth write (0)
    int32_t ZCompareMode;           // depth compare function, Direct3D numbering (4)
    int32_t CullFlag;               // culling (0)
    float DrawZ;                    // depth of 2D draws on Direct3D (0.2)
    int32_t DrawFilterMode;         // 0 point, 1 linear (0)
    int32_t BlendMode;              // BlendNone..BlendMultiply; 5 and 8 used internally (0)
    int32_t BlendParam;             // 0..255 (0)
    int32_t BlendGraph;             // graphic whose pixels modulate blending, -1 none
    int32_t BlendGraphBorderParam;  // 0..255 (0)
    int32_t BlendGraphBorderRange;  // 0..255 (0)
    uint32_t DrawBright;            // 0x00RRGGBB; 0xFFFFFF leaves colours unchanged
    int32_t MaskEnabled;            // masking allowed (1)
    int32_t MaskWorkInVideoMemory;  // the mask's work surface lies in video memory (0)
    int32_t MaskActive;             // masked drawing in force (0)
    int32_t ScreenLocked;           // screen pixels locked: drawing, creation and deletion do nothing (0)
    int32_t DrawAreaEmpty;          // the draw area has no width or height (0)
    int32_t BlendParamAsAlpha;      // read by the Direct3D back end only: BlendNone draws take BlendParam as alpha (0)
};

inline DrawStateBlock DrawState{};

// The four matrices of the 3D pipeline, row-vector convention (translation in
// the fourth row), with their product and the view's rotation part.
struct TransformStateBlock {
    float World[16];
    float View[16];
    float Projection[16];
    float Viewport[16];
    float Combined[16];      // World x View x Projection x Viewport
    float ViewRotation[16];  // rows: the first three columns of View; fourth row zero
};

inline TransformStateBlock TransformState{};

// Save area of PushDepthWriteState.
struct DepthWriteSave {
    float DrawZ;
    int32_t BlendMode;
    int32_t BlendParam;
    int32_t ZCompareMode;
    int32_t ZWriteFlag;
};

// What the draw-state setters tell the Direct3D back end. It installs the
// entries while it exists; until then each does nothing (AbsentDrawStateD3D).
struct DrawStateD3DEntries {
    int (*UpdateDiffuseColor)(int32_t mode, int32_t param);
    int (*UpdateDiffuseColorAlt)();
    int (*SetBlendGraph)(GraphData* graph, int32_t borderParam, int32_t borderRange);
    int (*SetTextureFilterCurrent)(int32_t mode);
    int (*FlushCurrentBatchAlt)(int32_t flag);
    int (*FlushCurrentBatchAlt2)(int32_t mode);
    int (*SelectDrawTarget)(int32_t target, int32_t old);  // 0, or -1 refused
    int (*SetViewportFromArea)(const plat::RECT* area);
    int (*SetWorldTransformCurrent)(const float* m);
    int (*SetViewTransformCurrent)(const float* m);
    int (*SetProjectionTransformCurrent)(const float* m);
};
// Absent: nothing is told; a target is refused (-1), so the 2D back end's
// answer decides; the viewport is accepted.
inline constexpr DrawStateD3DEntries AbsentDrawStateD3D = {
    .UpdateDiffuseColor = Absent<0>{},
    .UpdateDiffuseColorAlt = Absent<0>{},
    .SetBlendGraph = Absent<0>{},
    .SetTextureFilterCurrent = Absent<0>{},
    .FlushCurrentBatchAlt = Absent<0>{},
    .FlushCurrentBatchAlt2 = Absent<0>{},
    .SelectDrawTarget = Absent<-1>{},
    .SetViewportFromArea = Absent<0>{},
    .SetWorldTransformCurrent = Absent<0>{},
    .SetViewTransformCurrent = Absent<0>{},
    .SetProjectionTransformCurrent = Absent<0>{},
};
inline DrawStateD3DEntries DrawStateD3D = AbsentDrawStateD3D;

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
