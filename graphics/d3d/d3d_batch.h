#pragma once
// Vertex batching and scenes. Draws write pre-transformed vertices into the
// current entry's batch; the batch reaches the device in one DrawPrimitive
// when a state changes, the vertex kind or primitive type changes, the array
// is full, the scene ends, or code outside Direct3D is about to touch a
// surface.
#include <cstdint>

#include "graphics/d3d/d3d_state.h"

// Draws (unless the end flag is set or NoDraw) and empties the batch.
int G_D3D_FlushBatch(int32_t device);
int G_D3D_BeginScene(int32_t device);
int G_D3D_EndScene(int32_t device);  // draws the batch first

// Room for n vertices of primitive `type` in the entry's current kind: the
// pending batch is drawn first (whatever the end flag says) when its type
// differs or n more would not fit. Returns where to write, or null (no usable
// entry, or n beyond the array). The caller writes the vertices and then
// commits them.
uint8_t* G_D3D_ReservePrimitive(int32_t device, plat::DWORD type, int32_t n);
// Applies a dirty blend state, then reserves n triangle-list vertices.
uint8_t* G_D3D_ReserveVertices(int32_t device, int32_t n);
// Counts n written vertices into the batch (WritePtr and PendingCount).
int G_D3D_CommitVertices(int32_t device, int32_t n);

// Current-device forms, for the 2D back end and graphics management.
int G_D3D_FlushCurrentBatch();
int G_D3D_FlushCurrentBatchAlt(int32_t value);   // always 0
int G_D3D_FlushCurrentBatchAlt2(int32_t value);  // always 0
int G_D3D_EndSceneCurrent();

// A rows x columns grid of vertices, row by row, drawn as indexed triangle
// strips joined by degenerate triangles, at most 1000 indices per call. -1
// for fewer than 2 columns or rows, more than 499 columns (a band would not
// fit one call) or more vertices than 16-bit indices reach.
int G_D3D_DrawVertexGrid(ScreenVertex* vertices, int32_t columns, int32_t rows, int32_t device);
// The indices of one grid call: the bands from *band on, joined, as many as
// GridIndexLimit holds; *band moves past them. The count, 0 when no band is
// left. columns must not exceed 499.
constexpr int32_t GridIndexLimit = 1000;
int32_t GridStripIndices(int32_t columns, int32_t rows, int32_t* band, plat::WORD* indices);

// Bytes per vertex, array start and FVF of a batch kind.
int32_t D3DVertexSize(int32_t kind);
plat::DWORD D3DVertexFvf(int32_t kind);
int32_t D3DVertexCapacity(int32_t kind);
uint8_t* D3DVertexArray(D3DDeviceEntry* entry, int32_t kind);
