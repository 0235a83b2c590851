#pragma once
// Direct3D across a rebuild of the display: the device and every texture are
// released while the 3D piece records and the device's state mirror stay,
// then the object, the device and the textures (empty, with their colour
// keys) are made again for graphics management to refill. Also the restore
// of textures that lost their video memory in place.
#include <cstdint>

#include "graphics/model/graph_data.h"

// Releases every piece's texture and the device (records, mirror and
// targets kept), then the Direct3D object. -1 while Direct3D never started.
int ReleaseDirect3D();
// Gets the object again and restores the device on the new front surface.
// 0 (also with nothing released or Direct3D never started); -1 when the
// object or the device cannot be had: Direct3D then draws nothing.
int ReacquireDirect3D();

// The two halves of a display loss for one device entry. Release: 0 at once
// when the device is released already. Restore: 0 at once when the device
// exists; -1 (logged) when it cannot be made.
int G_D3D_ReleaseDevice(int32_t device);
int G_D3D_RestoreDevice(int32_t device);

// RestoreSurfaceData on every piece: -1 when one was lost (its texels are
// gone), for a missing piece or while Direct3D is off; else 0.
int RestoreGraphSurface3Ds(const GraphData* graph);
// The same for every piece, results not looked at; -1 while Direct3D is off.
int RestoreAllSurface3D();
