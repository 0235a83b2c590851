#pragma once
// SurfaceData: the reference-counted record that owns the pixels behind the
// pieces of a graphic: a DirectDraw texture, a plain off-screen surface or a
// MEMIMG, plus an optional depth buffer. Handles are of type 7.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/image/pixel_format.h"
#include "graphics/manager/graph_handles.h"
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

// What the records need of the screen and of Direct3D. The screen layer
// installs the first three (null: the screen layer's own functions); the
// Direct3D back end installs the texture formats when it starts, and while
// they are null no texture record can be made.
struct SurfaceDataServices {
    plat::IDirectDraw7* (*GetDirectDrawObject)();
    int32_t (*GetScreenWidth)();
    const PixelFormatDesc* (*GetScreenPixelFormat)();
    int32_t (*GetTextureFormatIndex)(const GraphCreateFlags* flags);
    const plat::DDPIXELFORMAT* (*GetTextureFormatSlot)(int32_t index);
    const PixelFormatDesc* (*GetTextureColorFormat)(int32_t index);
    const plat::DDPIXELFORMAT* (*GetZBufferPixelFormat)();
};
extern SurfaceDataServices SurfaceDataEnv;

HandleValue AddSurfaceData(int32_t refCount, int32_t width, int32_t height, uint32_t colorKey,
                           const GraphCreateFlags* flags);
int DeleteSurfaceData(HandleValue handle);
int IncSurfaceDataRef(HandleValue handle);
int DecSurfaceDataRef(HandleValue handle);
SurfaceData* GetSurfaceData(HandleValue handle);
int CreateSurfaceDataSurface(HandleValue handle);
int CreateSurfaceDataZBuffer(HandleValue handle, int32_t want);
int ReleaseSurfaceDataSurface(HandleValue handle);
int SetSurfaceDataColorKey(HandleValue handle);
int RestoreSurfaceData(HandleValue handle);
// 0 for the outermost lock, -2 for a nested one (same pointer and pitch), -1.
int LockSurfaceData(HandleValue handle, int32_t* pitch, void** pixels, int32_t writeOnly, const plat::RECT* rect,
                    const PixelFormatDesc** format);
int UnlockSurfaceData(HandleValue handle, plat::RECT* rect);
int FillSurfaceData(HandleValue handle, int32_t r, int32_t g, int32_t b, int32_t a);
int DeleteAllSurfaceData();

// The pixel format of a record's storage (texture slot, MEMIMG, or screen).
const PixelFormatDesc* GetSurfaceDataFormat(const SurfaceData* sd);
