#pragma once
// DrawState: the one global block of draw settings every drawing routine
// reads, the 3D pipeline's matrices, and the table through which the setters
// reach the Direct3D back end. Start-up zeroes the blocks and graphics
// management writes the defaults noted per field; the setters live with the
// screen (graphics/screen/draw_state_setters.h).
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

// What the draw-state setters tell the Direct3D back end. It installs the
// entries while it exists; until then each is absent (AbsentDrawStateD3D).
// The back end's routines of the same purpose fill the renamed entries:
// G_D3D_UpdateDiffuseColorAlt, G_D3D_FlushCurrentBatchAlt and ...Alt2.
struct DrawStateD3DEntries {
    int (*UpdateDiffuseColor)(int32_t mode, int32_t param);  // the blend mode or parameter changed
    int (*UpdateDiffuseColorForBrightness)();                // DrawBright changed
    int (*SetBlendGraph)(GraphData* graph, int32_t borderParam, int32_t borderRange);
    int (*SetTextureFilterCurrent)(int32_t mode);
    int (*FlushBeforeZWriteChange)(int32_t flag);          // the pending batch is drawn before ZWriteFlag changes
    int (*FlushBeforeZCompareChange)(int32_t mode);        // ... before ZCompareMode changes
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
    .UpdateDiffuseColorForBrightness = Absent<0>{},
    .SetBlendGraph = Absent<0>{},
    .SetTextureFilterCurrent = Absent<0>{},
    .FlushBeforeZWriteChange = Absent<0>{},
    .FlushBeforeZCompareChange = Absent<0>{},
    .SelectDrawTarget = Absent<-1>{},
    .SetViewportFromArea = Absent<0>{},
    .SetWorldTransformCurrent = Absent<0>{},
    .SetViewTransformCurrent = Absent<0>{},
    .SetProjectionTransformCurrent = Absent<0>{},
};
inline DrawStateD3DEntries DrawStateD3D = AbsentDrawStateD3D;
