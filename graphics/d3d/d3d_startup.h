#pragma once
// Direct3D start-up on the screen's DirectDraw object: the device type, the
// depth format, the nine texture formats, the texture size limits, the one
// device on the front surface and the capability log; and the look-ups that
// graphics management and fonts use to pick a texture format.
#include <cstdint>

#include "graphics/d3d/d3d_state.h"
#include "graphics/model/graph_data.h"

// 0 when Direct3D is up; -1 otherwise (also when it is up already). A failure
// undoes everything and is never fatal: the library then draws without it.
int InitDirect3DSystem();
// The Direct3D object of the current DirectDraw object, or null after the
// failure is logged.
plat::IDirect3D7* QueryDirect3DObject();

// Enumeration callbacks; context is an int32_t set to 1 when the callback
// takes what start-up requires.
plat::HRESULT EnumDevicesCallback(char* description, char* name, plat::D3DDEVICEDESC7* desc, void* context);
plat::HRESULT EnumZBufferFormatsCallback(plat::DDPIXELFORMAT* format, void* context);
plat::HRESULT EnumTextureFormatsCallback(plat::DDPIXELFORMAT* format, void* context);

// The slot for a graph's flags: DrawValid gives 8 with alpha, else 6 + w;
// AlphaCh 2 + w; AlphaTest 4 + w; else w (w = 0 for 16 bits, 1 otherwise).
int32_t GetTextureFormatIndex(const GraphCreateFlags* flags);
TextureFormatSlot* GetTextureFormatSlot(int32_t index);        // null outside 0..8
const PixelFormatDesc* GetTextureColorFormat(int32_t index);   // null outside 0..8
const plat::DDPIXELFORMAT* GetTextureFormatDD(int32_t index);  // null outside 0..8
const PixelFormatDesc* SelectTextureFormatByFlags(const GraphCreateFlags* flags);
const PixelFormatDesc* SelectTextureFormat(int32_t alphaCh, int32_t alphaTest, int32_t is32, int32_t drawValid);
// The one depth format start-up keeps (the depth asked for is not read).
const plat::DDPIXELFORMAT* GetZBufferPixelFormat(int32_t bitDepth);
