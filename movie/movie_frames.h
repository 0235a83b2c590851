#pragma once
// Frames of a movie graphic taken on draw, and running and pausing movies.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/model/movie_data.h"

// Takes the movie's next frame into its graphic while it plays: at most one
// per presented frame (or per 18 ms), at most two per call, one asynchronous
// update left requested between calls. force 1 takes one frame at once,
// cancelling a pending update first. 0 (also for a graphic without a movie),
// -1 for an invalid graphic or movie handle.
int UpdateGraphMovieFrame(HandleValue graph, int32_t force);
// 0, or -1 for an invalid graphic or movie handle. Nothing happens for a
// graphic without a movie, a movie whose streams are released, running a
// running movie or pausing a paused one.
int PlayGraphMovie(HandleValue graph);
int PauseGraphMovie(HandleValue graph);
// Every graphic with a movie; 0.
int PlayAllGraphMovies();
int PauseAllGraphMovies();
