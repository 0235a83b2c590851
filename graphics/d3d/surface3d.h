#pragma once
// The 3D surface pieces of texture graphs: one power-of-two texture (held by
// a SurfaceData) per piece, the part of the graph it shows and its four
// prebuilt corner vertices, named by handles of type 6.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/model/graph_data.h"
#include "graphics/triangle3d/screen_vertex.h"

constexpr int32_t Surface3DTableSize = 65536;

enum Surface3DCorner : int32_t {
    CornerTopLeft = 0,
    CornerTopRight = 1,
    CornerBottomLeft = 2,
    CornerBottomRight = 3,
};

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

// A new piece at (graphX, graphY) of its graph showing width x height texels
// from (texU, texV) of its texture. With a parent piece the texture is the
// parent's (one more reference on it; the texture sides are not read) and the
// texture offset and source position count from the parent's; without one a
// texture of texWidth x texHeight is made for the flags, keyed with the
// current transparent colour. The corners are built; CornerSide stays 0.
// The handle, or -1 (Direct3D off, table full, no memory, no texture).
HandleValue AddSurface3DData(int32_t texWidth, int32_t texHeight, int32_t graphX, int32_t graphY, int32_t width,
                             int32_t height, int32_t srcX, int32_t srcY, const Surface3DData* parent, int32_t texU,
                             int32_t texV, const GraphCreateFlags* flags);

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
// Every piece, whatever state Direct3D is in (shut-down after a display
// rebuild that never got Direct3D back).
void DeleteEverySurface3DData();
