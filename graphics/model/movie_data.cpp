#include "graphics/model/movie_data.h"

#include "core/absent_entry.h"

namespace {

// Without the movie subsystem no file opens as a movie and no handle names
// one; there is nothing to close, update or show.
constexpr MovieEntries kAbsentMovieEntries = {
    .GetMovieData = Absent<0>{},
    .OpenMovieToGraph = Absent<-1>{},
    .CloseMovieHandle = Absent<0>{},
    .UpdateGraphMovieFrame = Absent<0>{},
    .ShowMovieOverlay = Absent<0>{},
};

}  // namespace

const MovieEntries AbsentMovieEntries = kAbsentMovieEntries;
MovieEntries MovieNeighbours = kAbsentMovieEntries;
