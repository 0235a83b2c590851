#pragma once
// Start and end of graphics output and of graphics management.
#include <cstdint>

#include "platform/user/user_types.h"

// Hands the window to the DirectDraw layer and starts it, once more in
// software rendering when the first start fails; a second failure is fatal.
int InitGraphicsOutput(plat::HWND window);
int EndGraphicsOutput();
// Graphics management around every screen-mode set: defaults, the Direct3D
// probe, the standard font. InitGraphSystem does nothing while ready.
int InitGraphSystem();
int EndGraphSystem();
