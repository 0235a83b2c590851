#pragma once
// The 3D surface pieces of texture graphs: one power-of-two texture (held by
// a SurfaceData) per piece, the part of the graph it shows and its four
// prebuilt corner vertices, named by handles of type 6.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/triangle3d/screen_vertex.h"

constexpr int32_t Surface3DTableSize = 65536;

struct Surface3DData {
    uint16_t GraphX, GraphY;  // top-left corner in the graph
    uint16_t TexU, TexV;      // top-left corner inside the texture
    uint16_t SrcX, SrcY;      // top-left corner in the graph's source image
    uint16_t Width, Height;   // the part that shows graph pixels
    ScreenVertex Corners[4];  // top-left, top-right, bottom-left, bottom-right
    uint8_t CornerSide[4];    // 1: on or above the graph's rising diagonal
    HandleValue DataHandle;   // the SurfaceData holding the texture
};

extern HandleTable Surface3DTable;

// The piece of a live handle, or null. The three names are one look-up.
Surface3DData* GetSurface3DData(HandleValue handle);
Surface3DData* LookupSurface3DData(HandleValue handle);
Surface3DData* GetSurface3DDataFast(HandleValue handle);
int EndSurface3DAccess();

// Drops the piece's reference on its SurfaceData (deleting it with the last)
// and frees the piece. -1 for a handle that names no piece.
int DeleteSurface3DData(HandleValue handle);
// Every piece; -1 while Direct3D is off. Graphics start-up takes the -1 of
// the second name to mean that Direct3D is not in use.
int DeleteAllSurface3DData();
int DeleteAllSurface3DDataChecked();
