#pragma once
// The surface records behind graphics. SurfaceData: the reference-counted
// record that owns the pixels behind the pieces of a graphic: a DirectDraw
// texture, a plain off-screen surface or a MEMIMG, plus an optional depth
// buffer (handles of type 7). Surface2D: a rectangle of a SurfaceData, the
// pieces that make up the graphics not drawn through Direct3D (type 5). The
// records and their look-up only; their life is the screen's.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/image/mem_img.h"
#include "graphics/model/graph_data.h"
#include "platform/ddraw/ddraw.h"

constexpr int32_t SurfaceDataTableSize = 65536;
// Width and height are kept as u16; larger sizes are refused at creation.
constexpr int32_t SurfaceDataMaxSide = 65535;

// FormatIndex values other than the texture slots 0..8.
enum : int32_t {
    SurfaceDataFormatPlain = 9,
    SurfaceDataFormatMemImg16 = 10,
    SurfaceDataFormatMemImg16A = 11,
    SurfaceDataFormatMemImg32 = 12,
    SurfaceDataFormatMemImg32A = 13,
};

struct SurfaceData {
    int32_t* DeleteFlagPtr;
    GraphCreateFlags Flags;
    uint32_t SoftwareFlag;  // 1: Image holds the pixels; 0: Surface
    int32_t FormatIndex;
    uint32_t ZBufferFlag;
    plat::IDirectDrawSurface7* Surface;
    MEMIMG Image;
    plat::IDirectDrawSurface7* DepthSurface;
    MEMIMG DepthImage;
    uint32_t ColorKey;  // 0x00RRGGBB
    uint16_t Width, Height;
    int32_t RefCount;
    int32_t LockPitch;
    void* LockPixels;
    int32_t LockCount;
    plat::RECT LockRect;  // rectangle of the outermost lock (whole storage when none was given)
};

// The SurfaceData records; a full table logs and refuses the record.
extern HandleTable SurfaceDataTable;

SurfaceData* GetSurfaceData(HandleValue handle);

constexpr int32_t Surface2DTableSize = 32768;

struct Surface2D {
    int* LostFlag;
    uint16_t GraphX, GraphY;
    uint16_t DataX, DataY;
    uint16_t Width, Height;
    int32_t OwnerGraph;  // -1 for a font's cache piece
    HandleValue DataHandle;
};

// The pieces; End is the table's top (one past the highest slot in use). A
// full table logs and refuses the piece.
extern HandleTable Surface2DTable;

Surface2D* GetSurface2D(HandleValue handle);
Surface2D* GetSurface2DFast(HandleValue handle);
