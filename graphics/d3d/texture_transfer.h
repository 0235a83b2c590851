#pragma once
// Pictures into the textures of 3D pieces: an image rectangle converted into
// one piece, into every piece of a graph or into the pieces a placed
// rectangle touches; colour fills and pixel locks of texture graphs. Each
// touches only its own pieces' texels, never the rest of a shared texture.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "platform/kernel/win_types.h"

// The piece's texture through the SurfaceData lock: 0 locked, -2 held
// locked already (the open lock's pitch and pixels), -1 failed or no piece.
int LockSurface3DData(HandleValue piece, int32_t* pitch, void** pixels, int32_t writeOnly, const plat::RECT* rect,
                      const PixelFormatDesc** format);
int UnlockSurface3DData(HandleValue piece, plat::RECT* rect);

// Copies srcRect of the image (with the alpha image's alpha, when given) to
// texel (x, y) of the piece's texture, converted to its format; clipped to
// the image and the texture. A texture that refuses the lock is filled
// through a system-memory copy; if even that cannot be made or loaded the
// program ends. 0, or -1 while Direct3D is off, for a missing piece, texture
// or image.
int TransferImageToSurface3D(const plat::RECT* srcRect, int32_t x, int32_t y, HandleValue piece,
                             const GraphImage* image, const GraphImage* alphaImage);
// Every piece from (offsetX + GraphX, offsetY + GraphY) of the image. A
// failure stops at that piece (-1); the pieces before it keep their pixels.
int TransferImageToGraph3D(int32_t offsetX, int32_t offsetY, GraphData* graph, const GraphImage* image,
                           const GraphImage* alphaImage);
// srcRect placed with its top-left at (destX, destY) of the graph: each
// piece takes the part that falls on it. Nothing overlapped: 0.
int TransferImageRectToGraph3D(const plat::RECT* srcRect, int32_t destX, int32_t destY, GraphData* graph,
                               const GraphImage* image, const GraphImage* alphaImage);

// Fills the texels of every piece with (r, g, b, a) in the texture's format.
// -1 while Direct3D is off or for a missing piece.
int FillGraphSurface3Ds(GraphData* graph, int32_t r, int32_t g, int32_t b, int32_t a);
// The pixels of a one-piece texture graph: pitch and pointer to the piece's
// own first texel, and its format. 0, -2 when held locked already, -1 (a
// graph of several pieces has no one block of pixels).
int LockGraphSurface3Ds(GraphData* graph, int32_t* pitch, void** pixels, const PixelFormatDesc** format);
int UnlockGraphSurface3Ds(GraphData* graph);  // 0
