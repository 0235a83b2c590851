// Play, stop and query of sound handles.
#include "sound/sound_play.h"

#include "core/clocks.h"
#include "core/system/message_pump.h"
#include "platform/kernel/threads.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"

int PlaySoundHandleImpl(int32_t handle, int32_t type, int32_t fromStart) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind == 1) return PlayStreamSound(handle, type, fromStart);

    // The cursor comes from the buffer used last, read before the index moves on, so fromStart 0
    // carries on from where that buffer stands.
    int32_t cursor = 0;
    GetPlaybackBufferPosition(&sound->buffers[sound->nextBuffer], &cursor, nullptr);
    // Round-robin; with no buffers at all the index stays 0 and the play is refused below.
    ++sound->nextBuffer;
    // With 3 buffers and index 2, the next play uses buffer 0.
    if (sound->nextBuffer >= sound->bufferCount) sound->nextBuffer = 0;
    PlaybackBuffer* pb = &sound->buffers[sound->nextBuffer];
    uint32_t status = 0;
    if (GetPlaybackBufferStatus(pb, &status) != 0) return -1;
    if (status & plat::DSBSTATUS_PLAYING) {
        if (fromStart == 0) return 0;
        StopPlaybackBuffer(pb);
    }
    // Values of fromStart other than 0 and 1 also stop a playing buffer, then restart at the last
    // buffer's cursor.
    SetPlaybackBufferPosition(pb, fromStart == 1 ? 0 : cursor);
    if (StartPlaybackBuffer(pb, type == SoundPlayLoop ? 1 : 0) != 0) return -1;
    // The play start time is taken in milliseconds, once the buffer runs.
    sound->playStart = GetMilliCountImpl(0);
    // Normal play blocks here, pumping messages and sleeping 1 ms, until no buffer plays or the
    // pump returns nonzero.
    if (type == SoundPlayNormal) {
        while (ProcessMessageImpl() == 0 && IsSoundHandlePlayingImpl(handle) == 1) plat::Sleep(1);
    }
    return 0;
}

int StopSoundHandleImpl(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind == 1) return StopStreamSound(handle);
    for (int32_t i = 0; i < sound->bufferCount; ++i) {
        uint32_t status = 0;
        // Stops at the first buffer whose status cannot be read, which leaves later buffers
        // playing.
        if (GetPlaybackBufferStatus(&sound->buffers[i], &status) != 0) return -1;
        if (status & plat::DSBSTATUS_PLAYING) StopPlaybackBuffer(&sound->buffers[i]);
    }
    return 0;
}

int IsSoundHandlePlayingImpl(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind == 1) return IsStreamSoundPlaying(handle);
    for (int32_t i = 0; i < sound->bufferCount; ++i) {
        uint32_t status = 0;
        // A buffer whose status cannot be read counts as not playing.
        if (GetPlaybackBufferStatus(&sound->buffers[i], &status) == 0 && (status & plat::DSBSTATUS_PLAYING)) return 1;
    }
    return 0;
}
