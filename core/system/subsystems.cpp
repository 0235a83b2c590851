// The table of other subsystems' entry points (filled by those subsystems).
#include "core/system/subsystems.h"

SubsystemEntries Subsystems = {};

void GetScreenSize(int32_t* width, int32_t* height) {
    int32_t w = 640, h = 480;
    if (Subsystems.GetScreenSizeOrDefault) Subsystems.GetScreenSizeOrDefault(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}
