/*
 * Fills the function tables through which the core, the screen code and the restore code reach the
 * movie subsystem. MovieNeighbours, ScreenNeighbours, RestoreNeighbours and Subsystems each get
 * the movie entries they call. It only assigns pointers, so running it again assigns the same
 * ones.
 */
#include "movie/movie_registration.h"

#include "core/system/subsystems.h"
#include "graphics/manager/restore.h"
#include "graphics/model/movie_data.h"
#include "graphics/screen/screen_neighbours.h"
#include "movie/movie_frames.h"
#include "movie/movie_overlay.h"
#include "movie/movie_streams.h"

int RegisterMovieSubsystem() {
    MovieNeighbours.GetMovieData = GetMovieData;
    MovieNeighbours.OpenMovieToGraph = OpenMovieToGraph;
    MovieNeighbours.CloseMovieHandle = CloseMovieHandle;
    MovieNeighbours.UpdateGraphMovieFrame = UpdateGraphMovieFrame;
    MovieNeighbours.ShowMovieOverlay = ShowMovieOverlay;
    ScreenNeighbours.CloseGraphMovie = CloseGraphMovie;
    RestoreNeighbours.ReopenAllMovieStreams = ReopenAllMovieStreams;
    RestoreNeighbours.RestoreMovieSurfaces = RestoreMovieSurfaces;
    Subsystems.PlayAllGraphMovies = PlayAllGraphMovies;
    Subsystems.PauseAllGraphMovies = PauseAllGraphMovies;
    Subsystems.ReleaseAllMovieStreams = ReleaseAllMovieStreams;
    return 0;
}
