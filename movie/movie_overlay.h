#pragma once
// Overlay movies shown on the front surface.
#include <cstdint>

#include "graphics/model/movie_data.h"

// Shows the movie's overlay with its top-left corner at (x, y) of the client
// area, scaled by a whole number and clipped to the client area, aligned as
// the display asks; show 0 hides it. Nothing happens for a released movie,
// a scale below 1 or an overlay wholly outside. 0.
int ShowMovieOverlay(int32_t x, int32_t y, int32_t scale, MovieData* movie, int32_t show);
