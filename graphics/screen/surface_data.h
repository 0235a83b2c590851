#pragma once
// The SurfaceData records' life: creation with its storage, reference
// counts, the storage's loss and restore, locks, fills and the colour key.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "graphics/model/surface_records.h"
#include "platform/ddraw/ddraw.h"

// What the records need of the screen and of Direct3D. The first three start
// as the screen layer's own functions; the Direct3D back end installs the
// texture formats when it starts, and while they are absent
// (AbsentSurfaceDataServices) no texture record can be made.
struct SurfaceDataServices {
    plat::IDirectDraw7* (*GetDirectDrawObject)();
    int32_t (*GetScreenWidth)();
    const PixelFormatDesc* (*GetScreenPixelFormat)();
    int32_t (*GetTextureFormatIndex)(const GraphCreateFlags* flags);
    const plat::DDPIXELFORMAT* (*GetTextureFormatSlot)(int32_t index);
    const PixelFormatDesc* (*GetTextureColorFormat)(int32_t index);
    const plat::DDPIXELFORMAT* (*GetZBufferPixelFormat)();
};
extern const SurfaceDataServices AbsentSurfaceDataServices;
extern SurfaceDataServices SurfaceDataEnv;

HandleValue AddSurfaceData(int32_t refCount, int32_t width, int32_t height, uint32_t colorKey,
                           const GraphCreateFlags* flags);
int DeleteSurfaceData(HandleValue handle);
int IncSurfaceDataRef(HandleValue handle);
int DecSurfaceDataRef(HandleValue handle);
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
