#pragma once
// Stream sounds: up to three sources of one PCM format, decoded while they
// play into a six-second ring buffer that every ProcessMessage keeps at least
// three seconds ahead of the play cursor. Sources play in order, each
// repeated by its play count; play type 3 loops the whole sequence; several
// stream sounds of one format may share one ring, one playing at a time.
// Routines taking a handle return -1 while sound is off or for a bad handle.
#include <cstdint>

#include "file/stream_source.h"
#include "platform/kernel/wave_format.h"
#include "sound/sound_decoder.h"

struct PlaybackBuffer;
struct SoundData;

// The two regions of one ring lock, with what has been written into each.
struct StreamLockRegions {
    int32_t start;  // ring offset of the lock
    uint8_t* pointer1;
    uint8_t* pointer2;  // always at ring offset 0
    int32_t size1, size2;
    int32_t done1, done2;
    int32_t left1, left2;
};

// Bytes of a ring for the format: six seconds.
int32_t StreamRingBytes(const plat::WAVEFORMATEX* format);

// Adds one source (kind 0 decoded now, 2 file image decoded while playing,
// 3 read while playing from the caller's stream). *consumed = 1 when the
// caller may close its stream. 0 or -1.
int AddSreamSound(const StreamSource* stream, int32_t playCount, int32_t handle, int32_t kind, int32_t* consumed,
                  int32_t shareHandle);
int AddStreamSourceFromFile(const char* path, int32_t playCount, int32_t handle, int32_t kind, int32_t shareHandle);
int AddStreamSourceFromMemory(const void* image, int32_t size, int32_t playCount, int32_t handle, int32_t kind,
                              int32_t shareHandle);

int PrepareStreamSound(int32_t handle);
int PlayStreamSound(int32_t handle, int32_t type, int32_t fromStart);
int IsStreamSoundPlaying(int32_t handle);
int StopStreamSound(int32_t handle);
// The ring of the sound (its own, or its parent's) in *out, and the sound
// made its holder; a holder that is another sound is stopped with force,
// else the claim fails. 0 or -1.
int ClaimStreamSoundBuffer(int32_t handle, SoundData* sound, PlaybackBuffer** out, int32_t force);
// Moves playedBytes on to the cursor (-1: read the play cursor). 0.
int TrackStreamSoundPosition(int32_t handle, int32_t cursor);
// 0, or -1 when the play cursor lies outside the expected window.
int RefillStreamSound(int32_t handle);
int UpdateAllStreamSounds();

int32_t ReadStreamSoundPcm(StreamLockRegions* regions, SoundDecoder* decoder, int32_t count);
int32_t FillStreamSilence(const SoundData* sound, StreamLockRegions* regions, int32_t count);
// -1 once the sequence has ended (the ending phase starts), else 0.
int AdvanceStreamSource(SoundData* sound, StreamLockRegions* regions, int32_t playCursor);
