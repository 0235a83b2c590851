#pragma once
// Static sounds: a sound file decoded whole to PCM and copied into up to ten
// playback buffers (the first and its duplicates) that play in turn.
#include <cstdint>

#include "platform/kernel/wave_format.h"

// Makes the record's playback buffers: kind 0 (static) `count` buffers of
// `bytes`, the first made and the rest duplicated from it; kind 1 (stream)
// one ring of six seconds. A stream sound is linked into the stream list.
// 0, or -1 (bad handle, sound off, or a first buffer the output refuses).
int CreateSoundDataBuffers(const plat::WAVEFORMATEX* format, int32_t bytes, int32_t kind, int32_t count,
                           int32_t handle);
// A sound file as a new sound handle, or -1. count is limited to 10.
int32_t LoadSoundDataFromFile(const char* path, int32_t count, int32_t shareHandle);
int32_t LoadSoundFileImpl(const char* path, int32_t count, int32_t shareHandle);
// A sound file held in memory (the image stays the caller's) as a new sound
// handle, or -1; count at most 10.
int32_t CreateSoundDataFromMemImage(const void* image, int32_t size, int32_t count, int32_t shareHandle);
