#pragma once
// The movie record MovieData, which the movie subsystem owns and the graphics
// floors read (the frame transfers, the draw front ends, the restore), and
// the movie entries graphics management calls. The movie subsystem fills the
// entries when it is registered; until then each holds its absent form: no
// movie opens, no handle names a movie, closing, updating and showing do
// nothing.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/image/pixel_format.h"
#include "platform/ddraw/ddraw.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/win_types.h"

struct GraphData;

enum MovieSurfaceKind : int32_t {
    MovieSurfaceScreen = 0,   // system memory, the screen's (or software screen's) format
    MovieSurfaceOverlay = 1,  // video-memory overlay shown on the front surface
    MovieSurfaceRGB24 = 2,    // system memory, 24-bit RGB
};

constexpr int32_t MovieFileNameSize = 260;

struct MovieData {
    int32_t Check;
    plat::RECT SampleRect;
    plat::IAMMultiMediaStream* MultiMediaStream;
    plat::IMediaStream* VideoStream;
    plat::IAMMediaStream* AMVideoStream;
    plat::IDirectDrawMediaStream* DDVideoStream;
    plat::IDirectDrawStreamSample* Sample;
    plat::IDirectDrawSurface* SampleSurface;
    plat::IDirectDrawSurface7* OverlaySurface;
    plat::IDirectDrawSurface4* FrameSurface;
    plat::IDirectDraw4* DirectDraw4;
    plat::IGraphBuilder* GraphBuilder;
    plat::IMediaControl* MediaControl;
    plat::IMediaSeeking* MediaSeeking;
    plat::IBasicAudio* BasicAudio;
    int64_t LastPresentCount;
    int32_t LastUpdateTick;
    int32_t Width;
    int32_t Height;
    int32_t HalfWidthAlpha;
    int32_t Playing;
    int32_t Kind;  // MovieSurfaceKind
    int64_t SavedTime;
    int32_t TempCopy;
    char FileName[MovieFileNameSize];
    plat::HANDLE FrameEvent;
    int32_t WaitingEvent;
    GraphImage Frame;
};

struct MovieEntries {
    MovieData* (*GetMovieData)(HandleValue movie);
    HandleValue (*OpenMovieToGraph)(const char* name, int32_t* width, int32_t* height, int32_t kind);
    // Closes a movie that no graphic shows (its graphic could not be made).
    int (*CloseMovieHandle)(HandleValue movie);
    int (*UpdateGraphMovieFrame)(HandleValue graph, int32_t force);
    int (*ShowMovieOverlay)(int32_t x, int32_t y, int32_t scale, MovieData* movie, int32_t show);
};

extern const MovieEntries AbsentMovieEntries;
extern MovieEntries MovieNeighbours;
