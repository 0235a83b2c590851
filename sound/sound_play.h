#pragma once
// Playing, stopping and querying sound handles. A static sound's buffers are
// used round-robin, so one sound overlaps itself; stream sounds are handed to
// their own routines.
#include <cstdint>

// type: SoundPlayType. fromStart 0 continues where the buffer used last
// stands (and leaves a buffer that still plays alone). Play type 0 returns
// once the sound has ended, or when the message pump says the program ends.
// 0 or -1.
int PlaySoundHandleImpl(int32_t handle, int32_t type, int32_t fromStart);
// Stops every playing buffer; 0 or -1.
int StopSoundHandleImpl(int32_t handle);
// 1 while any buffer plays, else 0; -1 for a bad handle.
int IsSoundHandlePlayingImpl(int32_t handle);
