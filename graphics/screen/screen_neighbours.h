#pragma once
// Entries of the neighbouring subsystems that the screen and graphics
// management call but that live elsewhere (Direct3D, fonts, movies, the mask
// screen, the draw front ends), and the calls the screen makes up into
// graphics management (a mode change restarts it). A subsystem fills its
// entries when it starts to exist; until then the entry holds its absent
// implementation (AbsentScreenNeighbours, ddraw_device.cpp): no Direct3D
// (start-up and creation -1, nothing to flush), no fonts, no movies, no mask
// screen (switching it on or off -1), no graphics management to restart, and
// the 2D clear for the draw front ends' clear.
#include <cstdint>

struct GraphData;
struct PixelFormatDesc;

struct ScreenNeighbourEntries {
    // Direct3D output.
    int (*InitDirect3DSystem)();
    int (*EndDirect3DSystem)();
    int (*FlushCurrentBatch)();              // G_D3D_FlushCurrentBatch
    int (*EndSceneCurrent)();                // G_D3D_EndSceneCurrent
    int (*DeleteAllSurface3DDataChecked)();  // -1: Direct3D not active
    void* (*GetCurrentDevice)();             // G_D3D_GetCurrentDevice
    int (*CreateGraphSurface3Ds)(int32_t graph);
    int (*DeleteGraphSurface3Ds)(int32_t graph);
    int (*LockGraphSurface3Ds)(int32_t graph, int32_t* pitch, void** pixels, const PixelFormatDesc** format);
    int (*UnlockGraphSurface3Ds)(int32_t graph);
    // Where a 3D piece's texels lie: its SurfaceData and its top-left texel.
    // -1 for a handle that names no piece.
    int (*GetSurface3DTexturePlace)(int32_t piece, int32_t* dataHandle, int32_t* texU, int32_t* texV);
    // Direct3D across a display loss.
    int (*ReleaseDirect3D)();
    int (*ReacquireDirect3D)();
    int (*RestoreGraphSurface3Ds)(GraphData* graph);
    // Fonts and text.
    int (*InitFontSystem)();
    int (*EndFontSystem)();
    int (*GetStandardFontHandle)();
    int (*IsValidFontHandle)(int32_t handle);
    int (*GetFontInfo)(int32_t handle, int32_t* size, int32_t* thickness);
    int (*SetStandardFontSizeThickness)(int32_t size, int32_t thickness);
    // Movies.
    int (*CloseGraphMovie)(int32_t graph);
    // Mask screen.
    int (*EndMaskScreen)();
    int (*SetMaskEnabled)(int32_t on);  // -1: no mask buffer, nothing changes
    int (*ReleaseMaskScreenBuffers)();
    int (*RecreateMaskScreen)();
    // Graphics management, restarted around a screen-mode change.
    int (*InitGraphSystem)();
    int (*EndGraphSystem)();
    int (*DeleteAllGraphsImpl)(int32_t logFlag);
    // Draw front ends: clear the current draw target.
    int (*ClearTargetScreenImpl)();
};

extern const ScreenNeighbourEntries AbsentScreenNeighbours;
extern ScreenNeighbourEntries ScreenNeighbours;
