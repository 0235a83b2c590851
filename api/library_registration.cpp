// The one place that knows every subsystem of the library.
#include "api/library_registration.h"

#include "file/file_registration.h"
#include "font/font_data.h"
#include "font/font_registration.h"
#include "graphics/d3d/d3d_registration.h"
#include "graphics/d3d/d3d_startup.h"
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
    RegisterDirect3DSubsystem();
    RegisterScreenSubsystem();
    RegisterFontSubsystem();
    // Fonts pick their cache format from the Direct3D texture formats.
    FontNeighbours.SelectTextureFormat = SelectTextureFormat;
    RegisterSoundSubsystem();
    RegisterInputSubsystem();
    return 0;
}
