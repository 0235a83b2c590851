#pragma once
// DrawState: the one global block of draw settings every drawing routine
// reads. Start-up zeroes it and graphics management writes the defaults noted
// per field; the setters live with graphics management.
#include <cstdint>

#include "platform/kernel/win_types.h"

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
