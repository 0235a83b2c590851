#pragma once
// One opened movie file behind a multimedia stream: demultiplexing, video
// frames decoded in order with their presentation times, and the sound track
// as 16-bit stereo PCM at 44100 Hz. Backed by FFmpeg; nothing outside this
// folder sees its types.
#include <cstdint>
#include <vector>

namespace plat::dshow {

struct MovieSource;

// Largest video taken from a file (a side as large as a surface may be, an
// area that keeps a decoded frame within 64 MiB); larger videos are refused.
constexpr int32_t MaxVideoSide = 16384;
constexpr int64_t MaxVideoPixels = 4096 * 4096;
constexpr int32_t SoundRate = 44100;

// Opens a local file (a Linux path) if it is a movie container the stand-in
// plays; null otherwise. A file without a video stream opens with size 0 x 0.
MovieSource* OpenMovieSource(const char* posixPath);
void CloseMovieSource(MovieSource* source);

void GetVideoSize(const MovieSource* source, int32_t* width, int32_t* height);
bool HasSound(const MovieSource* source);
int64_t DurationTime(const MovieSource* source);  // 100-ns units, 0 when unknown

// A decoded video frame as 32-bit B, G, R, X bytes, top row first.
struct VideoFrame {
    int64_t time = 0;  // presentation time, 100-ns units from the movie's start
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgrx;
};
// The next frame in presentation order; false at the end of the video.
bool NextVideoFrame(MovieSource* source, VideoFrame* frame);

// Up to `frames` stereo frames of sound from the current sound position into
// out; returns how many were there (fewer only at the end of the track).
uint32_t TakeSound(MovieSource* source, int16_t* out, uint32_t frames);

// Moves both tracks to `time`: frames and sound before it are dropped.
void SeekMovieSource(MovieSource* source, int64_t time);

}  // namespace plat::dshow
