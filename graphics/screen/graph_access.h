#pragma once
// What the screen knows of any draw target, a graphic or one of the special
// screens: its size, the screen's depth, and a lock of its pixels (2D pieces
// here, textures through the Direct3D neighbour).
#include <cstdint>

#include "graphics/model/graph_data.h"

struct PixelFormatDesc;

int GetGraphOrScreenSize(int32_t value, int32_t* width, int32_t* height);
int GetScreenSizeAndDepth(int32_t* width, int32_t* height, int32_t* depth);
int LockGraphPixels(int32_t value, int32_t* pitch, void** pixels, const PixelFormatDesc** format);
int UnlockGraphPixels(int32_t value);
