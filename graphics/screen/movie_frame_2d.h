#pragma once
// A movie's latest frame (MovieData::Frame) into the surface of its 2D
// graphic: a converting copy for 24-bit RGB frames, frames of another depth
// and half-width alpha frames, else rows straight across. Never past the
// graphic, its surface or the frame. 0; -1 when the graphic has no piece or
// surface, the frame has no pixels, or the surface cannot be locked (logged).
#include "graphics/model/movie_data.h"

struct GraphData;

int TransferMovieFrameToGraph2D(const MovieData* movie, GraphData* graph);
