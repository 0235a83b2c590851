#pragma once
// Cutting texture graphs into power-of-two pieces: the lengths, and the
// pieces of a new, a derived and a released graph.
#include <cstdint>

#include "graphics/model/graph_data.h"

// Cuts a length into texture lengths within the device's limits, written to
// sizes from the start of the length; asTarget (a graph that can be a draw
// target) lets one texture reach the device maximum. Returns the number of
// pieces; a length needing more than GraphPieceMax reports more and writes
// only the first GraphPieceMax. 0 for a length that is not positive.
int32_t SplitTextureLength(int32_t length, int32_t sizes[GraphPieceMax], int32_t asTarget);

// The pieces of a new texture graph in row-major order (square textures only
// where the device asks for them), with their corner sides. -1 with nothing
// left made when a piece cannot be made or more than GraphPieceMax are needed.
int CreateGraphSurface3Ds(GraphData* graph);
// The pieces of a graph showing (x, y, width, height) of the parent, sharing
// the parent's textures. -1 with no piece left when one cannot be made.
int DeriveGraphSurface3Ds(GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height,
                          const GraphData* parent);
// Deletes the graph's pieces (PieceCount is left, the record goes next);
// -1 while Direct3D is off, the pieces going all the same.
int DeleteGraphSurface3Ds(GraphData* graph);
