#pragma once
// Movie records and their handles, the opening of a movie's streams (with a
// private temporary copy for files only the library's file access can read,
// such as archive members), closing, and the release and reopening of every
// movie's streams around a rebuild of the display.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/model/movie_data.h"
#include "platform/ddraw/ddraw.h"

constexpr int32_t MovieTableSize = 100;

// The movie records (type 3); the lowest free slot first, a full table gives
// -1 without a log line.
extern HandleTable MovieTable;

// The library setting copied into each new movie (nothing sets it).
extern int32_t MovieHalfWidthAlphaSetting;

// A new movie handle for the file, its size in the outputs (either may be
// null), opened stopped; -1 after logging.
HandleValue OpenMovieToGraph(const char* name, int32_t* width, int32_t* height, int32_t kind);
// Sets up every stream interface of a record; 0, or -1 after logging with
// nothing of this call left behind.
int OpenMovieStreams(plat::IDirectDraw7* dd, MovieData* movie, const char* name, int32_t* width, int32_t* height,
                     int32_t kind);
MovieData* GetMovieData(HandleValue movie);
// Closes the movie of a graphic: 0 (also for a graphic without one), -1 for
// an invalid graphic handle or movie handle in it.
int CloseGraphMovie(HandleValue graph);
// Closes a movie by its own handle (one that no graphic shows yet, when the
// graphic for it cannot be made): 0, or -1 for an invalid handle.
int CloseMovieHandle(HandleValue movie);
int ReleaseAllMovieStreams();
// 0, or -1 when a movie cannot be reopened; the others are reopened still.
int ReopenAllMovieStreams();
// Restores the movie surfaces of a graphic that report themselves lost; 0.
int RestoreMovieSurfaces(GraphData* graph);
