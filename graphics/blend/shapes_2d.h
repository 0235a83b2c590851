#pragma once
// FillRectangle2D and DrawLineSegment2D, the 2D back end's rectangle and line:
// in software rendering they draw into the mask work image (while masked
// drawing is in force) or the draw target's MEMIMG; on DirectDraw surfaces the
// screen layer draws through its software-draw bridge. The screen layer
// installs the entries below; until then each is absent (no display, no
// software target, the surface path fails).
#include <cstdint>

#include "core/absent_entry.h"

#include "graphics/image/mem_img.h"

enum : int32_t {
    Shape2DFill = 0,
    Shape2DLine = 1,
};

struct Shape2DBackEnd {
    int32_t (*DisplayReady)();       // the display check: GDI output on, or a DirectDraw object exists
    int32_t (*SoftwareRendering)();  // software drawing on and a screen depth other than 8
    MEMIMG* (*MaskWorkImage)();      // the mask's work image
    MEMIMG* (*TargetImage)();        // the software draw target
    // DirectDraw path: flush Direct3D, lock through the bridge, draw, unlock.
    int32_t (*DrawOnSurfaces)(int32_t shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
};

inline constexpr Shape2DBackEnd AbsentShape2DTargets = {
    .DisplayReady = Absent<0>{},
    .SoftwareRendering = Absent<0>{},
    .MaskWorkImage = Absent<0>{},
    .TargetImage = Absent<0>{},
    .DrawOnSurfaces = Absent<-1>{},
};
inline Shape2DBackEnd Shape2DTargets = AbsentShape2DTargets;

// 0 when done (also when nothing was left to draw), -1 when no output exists
// or the surface path fails.
int32_t FillRectangle2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int32_t DrawLineSegment2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
