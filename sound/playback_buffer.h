#pragma once
// PlaybackBuffer: the one place where sound touches an output buffer. With
// SoundSystem.softwareBuffers 0 (always, in this program) it wraps a
// DirectSound secondary buffer; with 1 it is a block of the library's own
// memory with its play state, which MixPlaybackBuffer mixes into 44.1 kHz
// 16-bit stereo frames. Every routine gives -1 for a buffer that is not
// valid (create and duplicate: for one that already is), else 0 unless said.
#include <cstdint>

#include "platform/dsound/dsound.h"

struct SoundData;

struct PlaybackBuffer {
    int32_t valid;
    plat::IDirectSoundBuffer* buffer;  // DirectSound branch
    // Software branch.
    uint8_t* softMemory;  // tracked
    int32_t playing;
    int32_t position;  // blocks
    int32_t loop;
    int32_t pan;        // -256 (left side silent) .. 256 (right side silent), 0 centre
    int32_t volume;     // 0..256; 255 after creation, which also plays at full volume
    int32_t frequency;  // -1: the format's own rate; kept, not used by the mixer
    int32_t length;     // blocks
    plat::WAVEFORMATEX format;
};

int CreatePlaybackBuffer(PlaybackBuffer* pb, const plat::DSBUFFERDESC* desc);
int DuplicatePlaybackBuffer(PlaybackBuffer* pb, PlaybackBuffer* source);
int ReleasePlaybackBuffer(PlaybackBuffer* pb);
int StartPlaybackBuffer(PlaybackBuffer* pb, int32_t loop);
int StopPlaybackBuffer(PlaybackBuffer* pb);
// Bit 0 of *status: playing. status may be null.
int GetPlaybackBufferStatus(PlaybackBuffer* pb, uint32_t* status);
int LockPlaybackBuffer(PlaybackBuffer* pb, int32_t offset, int32_t bytes, void** pointer1, uint32_t* size1,
                       void** pointer2, uint32_t* size2);
int UnlockPlaybackBuffer(PlaybackBuffer* pb, void* pointer1, uint32_t size1, void* pointer2, uint32_t size2);
int SetPlaybackBufferFrequency(PlaybackBuffer* pb, int32_t rate);
int SetPlaybackBufferPan(PlaybackBuffer* pb, int32_t pan);        // 1/100 dB, -10000 (left) .. 10000 (right)
int SetPlaybackBufferVolume(PlaybackBuffer* pb, int32_t volume);  // 1/100 dB, -10000 .. 0
int GetPlaybackBufferVolume(PlaybackBuffer* pb, int32_t* volume);
// Play and write cursors in bytes; either may be null.
int GetPlaybackBufferPosition(PlaybackBuffer* pb, int32_t* play, int32_t* write);
int SetPlaybackBufferPosition(PlaybackBuffer* pb, int32_t bytes);
// Software branch: adds `frames` frames of the buffer to out (left, right
// pairs), saturated, and moves its position on. The caller mixes only
// playing buffers. DirectSound branch: nothing.
int MixPlaybackBuffer(PlaybackBuffer* pb, int32_t frames, int16_t* out);

// A byte count rounded down to whole blocks of the sound's format, or of a format.
int32_t AlignToBlock(int32_t bytes, const SoundData* sound);
int32_t AlignToFormatBlock(int32_t bytes, const plat::WAVEFORMATEX* format);
