/*
 * Installs the draw front, mask screen and restore entries into the shared tables; always returns
 * 0.
 */
#include "graphics/manager/draw_front_registration.h"

#include "graphics/manager/draw_front.h"
#include "graphics/manager/mask_screen.h"
#include "graphics/manager/restore.h"

int RegisterDrawSubsystem() {
    InstallDrawFrontEntries();
    InstallMaskScreenEntries();
    InstallRestoreEntries();
    return 0;
}
