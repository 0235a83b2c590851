#pragma once
// Keeping the device pointed at the surface the library draws into: the
// draw-target selection with its two flags (FrontTarget, TargetUnusable), the
// clear of a texture draw target, and the switch to and from the mask's
// work surface.
#include <cstdint>

#include "platform/ddraw/ddraw.h"

// 0, or -1 when a graph target cannot be looked up or cannot take Direct3D
// drawing (a system-memory 2D graph also marks the target unusable, so its
// rectangles and lines go to software). 0 doing nothing while Direct3D is off.
int G_D3D_SelectDrawTarget(int32_t target, int32_t previous);
// Finishes the Direct3D work; for a texture graph target also clears its
// texels (background colour, alpha 0) and its depth. -1 while Direct3D is off
// or the target's piece is missing.
int G_D3D_ClearTargetScreen();
// Masking on: the mask's work surface becomes the render target (none: the
// device's default); off: the draw target's surface. The viewport follows.
// -1 while Direct3D is off or an explicit viewport is refused.
int G_D3D_SetMaskRenderTarget(int32_t maskOn, plat::IDirectDrawSurface7* maskWorkSurface);
