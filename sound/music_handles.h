#pragma once
// Music handles (handle type 11) played through MCI or DirectMusic, and the
// one handle held back for shut-down. Nothing in this program makes music, so
// these find nothing to do; they keep the shapes the rest of the library
// calls.
#include <cstdint>

int DeleteMusicHandle(int32_t handle);
int StopMusicHandle(int32_t handle);
// 1 or 0; -1 for a bad handle.
int IsMusicHandlePlaying(int32_t handle);
int DeleteAllMusicHandles();
// The playing flags from the music performance (DirectMusic mode only). 0, or
// -1 when sound is off.
int UpdateMusicPlayState();
// Stops and deletes pendingHandle as a sound or as music, then clears it. 0.
int StopPendingSoundOrMusic();
// On MM_MCINOTIFY: replays looping MCI music from its start, else closes the
// device while it plays. 0.
int HandleMciNotify();
