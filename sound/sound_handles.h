#pragma once
// Sound handles: a new zeroed record in the table, deletion of one sound (a
// stream sound whose ring others still share waits for them), and deletion of
// them all.
#include <cstdint>

// A new handle for -1 (the only value callers pass); -1 when the table is
// full (logged), memory is short (logged) or sound is off.
int32_t AddSoundData(int32_t handle);
// Stops and frees the sound; 0 or -1. The second argument has no effect.
int DeleteSoundHandle(int32_t handle, int32_t unused);
// Every sound handle; 0, or -1 when sound is off.
int DeleteAllSoundsImpl(int32_t unused);
