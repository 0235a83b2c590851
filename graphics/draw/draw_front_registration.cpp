#include "graphics/draw/draw_front_registration.h"

#include "graphics/draw/draw_front.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/draw/soft_draw_bridge.h"

int RegisterDrawSubsystem() {
    InstallDrawFrontEntries();
    InstallMaskScreenEntries();
    // The blend engine's rectangle fill and line reach DirectDraw surfaces
    // through the bridge.
    InstallShape2DTargets();
    return 0;
}
