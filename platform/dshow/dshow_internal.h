#pragma once
// Inner records of the multimedia-stream stand-in, shared by its files.
#include <cstdint>

#include "platform/dshow/dshow.h"
#include "platform/dshow/movie_source.h"
#include "platform/dsound/dsound.h"

namespace plat {

struct GraphRecord {
    IGraphBuilder builder;
    IMediaControl control;
    IMediaSeeking seeking;
    IBasicAudio audio;
    ULONG refs = 1;
    MovieStreamRecord* stream = nullptr;  // the stream it was given to; no reference
};

struct VideoStreamRecord {
    IMediaStream media;
    IAMMediaStream am;
    IDirectDrawMediaStream dd;
    ULONG refs = 1;
    MovieStreamRecord* owner = nullptr;  // null once the multimedia stream is gone
};

struct SampleRecord {
    IDirectDrawStreamSample iface;
    ULONG refs = 1;
    VideoStreamRecord* video = nullptr;     // a reference held
    IDirectDrawSurface* surface = nullptr;  // a reference held
    RECT rect{};
};

struct MovieStreamRecord {
    IAMMultiMediaStream iface;
    ULONG refs = 1;
    int32_t initialized = 0;
    GraphRecord* graph = nullptr;        // a reference held
    IDirectDraw4* ddraw = nullptr;       // a reference held
    VideoStreamRecord* video = nullptr;  // a reference held
    int32_t wantSound = 0;
    dshow::MovieSource* source = nullptr;

    // The stream clock: baseTime while stopped, running on from runStart.
    int32_t running = 0;
    STREAM_TIME baseTime = 0;
    uint64_t runStartNanoseconds = 0;

    // The next frame, decoded but not shown yet.
    dshow::VideoFrame ahead;
    int32_t haveAhead = 0;

    // An asynchronous update waiting for its frame.
    SampleRecord* pendingSample = nullptr;
    HANDLE pendingEvent = nullptr;

    // The sound track: a looping buffer filled ahead of its play cursor.
    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* soundBuffer = nullptr;
    uint64_t soundWritten = 0;  // frames written since the last seek
    uint64_t soundPlayed = 0;   // frames played since the last seek
    DWORD lastPlayCursor = 0;
};

namespace dshow {

bool Fault(const char* name);
// Objects of the stand-in alive (graphs, streams, video streams, samples).
int& LiveObjects();
// Counts one call of an interface method (for the test controls).
void CountCall(const char* method);

STREAM_TIME StreamTime(const MovieStreamRecord* m);
// Completes a pending update whose frame is due and keeps the sound fed.
void ServiceStream(MovieStreamRecord* m);
// Shows the latest frame that is due (or the next one) in the sample.
void PresentDueFrame(MovieStreamRecord* m, SampleRecord* sample);
// Whether frames can be written into a surface of this format.
bool FrameFormatSupported(const DDPIXELFORMAT& format);

// Sound track (stream_sound.cpp).
void OpenSoundTrack(MovieStreamRecord* m);
void CloseSoundTrack(MovieStreamRecord* m);
void FeedSound(MovieStreamRecord* m);
void StartSound(MovieStreamRecord* m);
void StopSound(MovieStreamRecord* m);
void RestartSoundAfterSeek(MovieStreamRecord* m);

}  // namespace dshow

}  // namespace plat
