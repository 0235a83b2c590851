#pragma once
// A movie's latest frame into the textures of a texture graphic.
#include "graphics/model/movie_data.h"

struct GraphData;

// Each live piece gets its rectangle of the frame at its place in its
// texture (dead piece handles are skipped); with half-width alpha the right
// half of the frame is the alpha of the left. 0.
int TransferMovieFrameToGraph3D(const MovieData* movie, GraphData* graph);
