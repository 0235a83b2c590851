// The one place that knows every subsystem of the library.
#include "api/library_registration.h"

#include "file/file_registration.h"
#include "font/font_registration.h"
#include "graphics/draw/draw_front_registration.h"
#include "graphics/manager/graph_load_entries.h"
#include "graphics/manager/manager_registration.h"
#include "graphics/screen/screen_registration.h"
#include "input/input_registration.h"
#include "sound/sound_registration.h"

int RegisterLibrarySubsystems() {
    RegisterFileSubsystem();
    // The floors above the screen first: the screen keeps the restore and
    // viewport entries they set and only fills in what is still empty.
    RegisterDrawSubsystem();
    RegisterGraphicsManager();
    RegisterGraphLoadSubsystem();
    RegisterScreenSubsystem();
    RegisterFontSubsystem();
    RegisterSoundSubsystem();
    RegisterInputSubsystem();
    return 0;
}
