// The sound handle table: records made zeroed, deleted with their buffers,
// PCM and stream sources.
#include "sound/sound_handles.h"

#include "core/log.h"
#include "core/tracked_memory.h"
#include "sound/sound_play.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"

namespace {

// Closes a stream source's decoder, streams and image.
void ReleaseStreamSource(SoundData* sound, int32_t index) {
    StreamSoundSource& src = sound->sources[index];
    // The caller's stream is reached through the copy the decoder holds.
    const StreamSource callers = src.decoder.stream;
    if (src.decoder.open) CloseSoundDecoder(&src.decoder);
    if (src.image != nullptr) TrackedFree(src.image);
    src.image = nullptr;
    // The caller's stream is closed only for a source of kind 3 whose closeStream flag is 1;
    // otherwise the caller keeps it.
    if (sound->closeStream[index] == 1 && src.kind == 3 && callers.Functions.Close != nullptr)
        callers.Functions.Close(callers.Data);
    // The source's own stream is closed whenever it holds data and a Close routine. It is then
    // cleared, so a second release finds nothing to close.
    if (src.stream.Data != 0 && src.stream.Functions.Close != nullptr) src.stream.Functions.Close(src.stream.Data);
    src.stream = StreamSource{};
}

// A node counts as being in a list only when both of its links are set.
bool Linked(const ListNode& node) {
    return node.prev != nullptr && node.next != nullptr;
}

}  // namespace

int32_t AddSoundData(int32_t handle) {
    if (SoundSystem.directSound == nullptr) return -1;
    // Re-creating a given handle is not offered: nothing asks for it.
    if (handle != -1) return -1;
    // The slot is reserved before the record exists, so a full table fails here.
    const int32_t slot = HandleTableReserve(&SoundSystem.sounds);
    if (slot < 0) return -1;
    auto* sound = static_cast<SoundData*>(TrackedAllocZeroed(sizeof(SoundData), "", 0));
    if (sound == nullptr) return WriteLog("メモリ領域の確保に失敗しました in AddSoundData");
    const HandleValue h = HandleTableInsert(&SoundSystem.sounds, slot, sound);
    sound->check = HandleCheck(h);
    return h;
}

int DeleteSoundHandle(int32_t handle, int32_t) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    // Stream sounds (kind 1) stop through their own routine; a static sound is stopped only if it
    // has a valid first buffer.
    if (sound->kind == 1) {
        StopStreamSound(handle);
    } else if (sound->buffers[0].valid) {
        StopSoundHandleImpl(handle);
    }
    if (sound->kind != 1) {
        for (int32_t i = 0; i < sound->bufferCount && i < SoundBufferMax; ++i)
            if (sound->buffers[i].valid) ReleasePlaybackBuffer(&sound->buffers[i]);
        if (sound->pcm != nullptr) TrackedFree(sound->pcm);
        sound->pcm = nullptr;
    } else {
        // A stream sound that shares a parent's data gives back its count. A parent whose deletion
        // was put off is then tried again, and it is removed once no child remains.
        if (sound->parent != -1) {
            if (SoundData* parent = FindSoundData(sound->parent)) {
                --parent->children;
                if (sound->parent != handle && parent->deletePending == 1) DeleteSoundHandle(sound->parent, 0);
            }
        }
        // While children remain, only the pending flag is set. The record stays until the last
        // child's deletion retries it.
        if (sound->children > 0) {
            sound->deletePending = 1;
            return 0;
        }
        // The sound is taken off the stream list before its sources are released.
        if (Linked(sound->listNode)) UnlinkNode(&sound->listNode);
        for (int32_t i = 0; i < sound->sourceCount && i < StreamSourceMax; ++i) ReleaseStreamSource(sound, i);
        if (sound->buffers[0].valid) ReleasePlaybackBuffer(&sound->buffers[0]);
    }
    HandleTableRemove(&SoundSystem.sounds, handle);
    TrackedFree(sound);
    return 0;
}

int DeleteAllSoundsImpl(int32_t unused) {
    if (SoundSystem.directSound == nullptr) return -1;
    // Every slot up to End is visited; empty slots give -1 and are skipped.
    for (int32_t slot = 0; slot < SoundSystem.sounds.End; ++slot) {
        const HandleValue h = HandleTableHandleAt(&SoundSystem.sounds, slot);
        if (h != -1) DeleteSoundHandle(h, unused);
    }
    return 0;
}
