// Loading static sounds: the file into memory, the decoder over a memory
// stream, the PCM into every playback buffer.
#include "sound/static_sound.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/node_list.h"
#include "core/tracked_memory.h"
#include "sound/sound_handles.h"
#include "sound/sound_log.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"

namespace {

// Static buffers get this flag set first; when the first buffer is refused with it,
// CreateSoundDataBuffers retries with the narrower fallback set below.
constexpr plat::DWORD StaticFlags = plat::DSBCAPS_GLOBALFOCUS | plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN |
                                    plat::DSBCAPS_CTRLFREQUENCY | plat::DSBCAPS_STATIC;  // 0x80E2
constexpr plat::DWORD StaticFallbackFlags =
    plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_CTRLPAN | plat::DSBCAPS_STATIC;          // 0xC2
// The stream ring uses the static set plus the current-position flag, because the refill steers by
// the ring's play cursor.
constexpr plat::DWORD StreamFlags = StaticFlags | plat::DSBCAPS_GETCURRENTPOSITION2;  // 0x180E2

// Copies the PCM into every buffer that is not skipped. 0, or -1 (logged).
int CopyPcmIntoBuffers(SoundData* sound) {
    // Only buffers that were actually made are visited, since bufferCount counts them; a buffer
    // marked 1 in skip is left untouched.
    for (int32_t i = 0; i < sound->bufferCount; ++i) {
        if (sound->skip[i] == 1) continue;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        // The lock covers pcmSize bytes from offset 0. When the lock is split, the first n1 bytes
        // of the PCM go to p1 and the rest to p2.
        if (LockPlaybackBuffer(&sound->buffers[i], 0, sound->pcmSize, &p1, &n1, &p2, &n2) != 0)
            return WriteLog("サウンドデータの転送に失敗しました_1");
        CopyBytes(p1, sound->pcm, n1);
        if (p2 != nullptr) CopyBytes(p2, sound->pcm + n1, n2);
        if (UnlockPlaybackBuffer(&sound->buffers[i], p1, n1, p2, n2) != 0)
            return WriteLog("サウンドデータの転送に失敗しました_2");
    }
    // A failure stops at that buffer, so buffers after it keep whatever they held; the caller then
    // deletes the whole handle.
    return 0;
}

// A sound shorter than the smallest buffer the output takes (an empty data
// chunk, a single 16-bit sample) is made up to it with silence, so that it
// loads and plays as the silence it is. 0, or -1 when memory is short.
int PadShortPcm(const plat::WAVEFORMATEX& format, uint8_t** pcm, int32_t* size) {
    // A zero nBlockAlign is treated as 1, so the modulo below never divides by zero.
    const int32_t align = format.nBlockAlign > 0 ? format.nBlockAlign : 1;
    // The least size is rounded up to a whole number of blocks: with a minimum of 4 and a block
    // align of 6, 4 + (6 - 4 % 6) % 6 = 6.
    int32_t least = static_cast<int32_t>(plat::DSBSIZE_MIN);
    least += (align - least % align) % align;
    if (*size >= least) return 0;
    // Sounds already at or above the least size leave the caller's pointer and size unchanged.
    uint8_t* longer = static_cast<uint8_t*>(TrackedAlloc(least, "", 0));
    if (longer == nullptr) return -1;
    // The whole new buffer is first set to silence, 0x80 for 8-bit unsigned samples and 0
    // otherwise, so the bytes past the old data play as silence.
    FillBytes(longer, format.wBitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(least));
    // An empty sound copies nothing and stays all silence.
    if (*size > 0) CopyBytes(longer, *pcm, static_cast<size_t>(*size));
    // The old block is freed and replaced, so the caller must not use its old pointer afterwards.
    TrackedFree(*pcm);
    *pcm = longer;
    *size = least;
    return 0;
}

}  // namespace

int CreateSoundDataBuffers(const plat::WAVEFORMATEX* format, int32_t bytes, int32_t kind, int32_t count,
                           int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    // The description points at this local copy, so the caller's format is only read.
    plat::WAVEFORMATEX f = *format;
    if (kind == 0) {
        // A count above ten is cut to ten; zero or less makes no buffers at all, and bufferCount
        // ends at 0.
        if (count > SoundBufferMax) count = SoundBufferMax;
        int32_t made = 0;
        if (count > 0) {
            // A negative byte count is passed to the output as 0.
            plat::DSBUFFERDESC desc = {sizeof(plat::DSBUFFERDESC), StaticFlags,
                                       static_cast<plat::DWORD>(bytes < 0 ? 0 : bytes), 0, &f};
            sound->skip[0] = 0;
            // If the first buffer cannot be made with either flag set, the load fails; the
            // duplicates below depend on it.
            if (CreatePlaybackBuffer(&sound->buffers[0], &desc) != 0) {
                desc.dwFlags = StaticFallbackFlags;
                // A sound the output cannot play (no PCM, an odd format) fails
                // its load; it does not end the program.
                if (CreatePlaybackBuffer(&sound->buffers[0], &desc) != 0)
                    return WriteLog("DirectSoundBuffer の作成に失敗しました");
            }
            made = 1;
            // Duplicates stop at the first failure and are not treated as an error. bufferCount
            // keeps only the buffers made, so a sound asked to have 5 may load with 3.
            for (int32_t i = 1; i < count; ++i) {
                sound->skip[i] = 0;
                if (DuplicatePlaybackBuffer(&sound->buffers[i], &sound->buffers[0]) != 0) break;
                ++made;
            }
        }
        sound->bufferCount = made;
    } else {
        // The ring size comes from StreamRingBytes and not from the sound's length, because the
        // refill writes into it over and over.
        plat::DSBUFFERDESC desc = {sizeof(plat::DSBUFFERDESC), StreamFlags,
                                   static_cast<plat::DWORD>(StreamRingBytes(&f)), 0, &f};
        if (CreatePlaybackBuffer(&sound->buffers[0], &desc) != 0)
            return WriteLog("ストリーム風サウンドバッファの作成に失敗しました");
        sound->bufferCount = 1;
    }
    sound->kind = kind;
    // Only stream records go into the stream list, which UpdateAllStreamSounds walks to refill
    // them.
    if (kind == 1) AppendNode(&SoundSystem.streamHead, &sound->listNode, handle, sound);
    return 0;
}

int32_t CreateSoundDataFromMemImage(const void* image, int32_t size, int32_t count, int32_t shareHandle) {
    // Here a count above ten is refused outright; LoadSoundDataFromFile clamps it to ten instead.
    if (SoundSystem.directSound == nullptr || count > SoundBufferMax) return -1;
    const int32_t handle = AddSoundData(-1);
    if (handle == -1) return -1;
    // A non-zero createType makes the image a stream source of that kind. On failure the new
    // handle is deleted so no empty record is left behind.
    if (SoundSystem.createType != 0) {
        if (AddStreamSourceFromMemory(image, size, 0, handle, SoundSystem.createType, shareHandle) != 0) {
            DeleteSoundHandle(handle, 0);
            return -1;
        }
        // PrepareStreamSound runs the first fill now, so a later play starts from data that is
        // already written.
        PrepareStreamSound(handle);
        return handle;
    }

    MemoryStream* memory = MemoryStreamOpen(const_cast<void*>(image), size);
    SoundDecoder decoder{};
    uint8_t* pcm = nullptr;
    int32_t pcmSize = 0;
    plat::WAVEFORMATEX format{};
    // Every failure sets no flag and falls through to the shared cleanup below, so the decoder and
    // memory stream are closed on all paths.
    bool ok = false;
    if (memory == nullptr) {
        WriteLog("音声ファイルのＰＣＭへの変換に失敗しました");
    } else {
        // The source pairs the memory-stream method set with the stream pointer as its handle.
        StreamSource source = {*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(memory)};
        if (OpenSoundDecoder(&source, &decoder) != 0) {
            WriteLog("音声ファイルのＰＣＭへの変換に失敗しました");
        } else if (DecodeWholeSound(&decoder, &format, &pcm, &pcmSize) != 0 ||
                   PadShortPcm(format, &pcm, &pcmSize) != 0) {
            WriteLog("音声ファイルを格納するメモリ領域の確保に失敗しました");
        } else {
            ok = true;
        }
    }
    // The decoder and memory stream are closed before the buffers are made; the decoded PCM is all
    // that is kept.
    if (decoder.open) CloseSoundDecoder(&decoder);
    if (memory != nullptr) MemoryStreamClose(memory);
    // A failure in buffer creation leaves pcm still local, and it is freed below.
    if (ok && CreateSoundDataBuffers(&format, pcmSize, 0, count, handle) == 0) {
        SoundData* sound = FindSoundData(handle);
        sound->format = format;
        sound->format.cbSize = 0;
        sound->pcm = pcm;
        sound->pcmSize = pcmSize;
        // From here a failed copy frees the PCM through DeleteSoundHandle, so the local pointer is
        // cleared to avoid freeing it twice.
        pcm = nullptr;  // the record's now
        if (CopyPcmIntoBuffers(sound) == 0) return handle;
    }
    if (pcm != nullptr) TrackedFree(pcm);
    DeleteSoundHandle(handle, 0);
    return -1;
}

int32_t LoadSoundDataFromFile(const char* path, int32_t count, int32_t shareHandle) {
    if (SoundSystem.directSound == nullptr) return -1;
    // Unlike the memory path, an out-of-range count is clamped here, to 0 through 10, rather than
    // refused.
    if (count > SoundBufferMax) count = SoundBufferMax;
    if (count < 0) count = 0;
    if (SoundSystem.createType != 0) {
        const int32_t handle = AddSoundData(-1);
        if (handle == -1) return -1;
        if (AddStreamSourceFromFile(path, 0, handle, SoundSystem.createType, shareHandle) != 0) {
            DeleteSoundHandle(handle, 0);
            return -1;
        }
        PrepareStreamSound(handle);
        return handle;
    }
    uint8_t* image = nullptr;
    int32_t size = 0;
    // The whole file is read into memory first, and the memory path does the decoding.
    if (LoadWholeFile(path, &image, &size) != 0)
        return SoundLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", path);
    const int32_t handle = CreateSoundDataFromMemImage(image, size, count, shareHandle);
    // The file image is freed whatever the result, since CreateSoundDataFromMemImage leaves it
    // with the caller.
    TrackedFree(image);
    if (handle == -1) return SoundLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", path);
    return handle;
}

int32_t LoadSoundFileImpl(const char* path, int32_t count, int32_t shareHandle) {
    return LoadSoundDataFromFile(path, count, shareHandle);
}
