// The sources of a stream sound: added from a stream, a file or a file image,
// each with its decoder; the first fixes the format and the ring.
#include "core/bytes.h"
#include "core/log.h"
#include "core/node_list.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "sound/decoder_methods.h"
#include "sound/sound_log.h"
#include "sound/sound_system.h"
#include "sound/static_sound.h"
#include "sound/stream_sound.h"

namespace {

// A memory stream over the source's own image as its stream. false when
// memory is short.
bool OpenImageStream(StreamSoundSource* src) {
    // The stream reads the source's own image in place, so the image must outlive it; DropSource
    // closes the stream before freeing the image.
    MemoryStream* m = MemoryStreamOpen(src->image, src->imageSize);
    if (m == nullptr) return false;
    src->stream = {*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(m)};
    return true;
}

// Undoes a source that was not added.
void DropSource(StreamSoundSource* src) {
    // Each release is guarded by its own field, so DropSource also undoes a source that a failing
    // step left only partly filled; the final reset leaves the slot fresh for the next add.
    if (src->decoder.open) CloseSoundDecoder(&src->decoder);
    if (src->stream.Data != 0) MemoryStreamClose(reinterpret_cast<MemoryStream*>(src->stream.Data));
    if (src->image != nullptr) TrackedFree(src->image);
    *src = StreamSoundSource{};
}

// Kind 0: the whole stream decoded now and kept as a wave image. 0 or -1 (logged).
int DecodeSourceNow(const StreamSource* stream, StreamSoundSource* src) {
    uint8_t* file = nullptr;
    int32_t fileSize = 0;
    if (ReadWholeStream(stream, &file, &fileSize) != 0) return WriteLog("音声データの読み込みに失敗しました");
    // The raw file gets a temporary memory stream only for the decode; the decoder, that stream
    // and the file are all released before the wave image is built, whether or not decoding
    // worked.
    MemoryStream* m = MemoryStreamOpen(file, fileSize);
    SoundDecoder* decoder = &src->decoder;
    uint8_t* pcm = nullptr;
    int32_t pcmSize = 0;
    plat::WAVEFORMATEX format{};
    bool decoded = false;
    if (m != nullptr) {
        const StreamSource over = {*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(m)};
        if (OpenSoundDecoder(&over, decoder) == 0) {
            decoded = DecodeWholeSound(decoder, &format, &pcm, &pcmSize) == 0;
            CloseSoundDecoder(decoder);
        }
        MemoryStreamClose(m);
    }
    TrackedFree(file);
    *decoder = SoundDecoder{};
    if (!decoded) return WriteLog("音声データの変換に失敗しました");
    // cbSize is zeroed so the header written into the image carries no extra-bytes count.
    format.cbSize = 0;
    const int built = BuildWaveImage(&src->image, &src->imageSize, &format, sizeof(format), pcm, pcmSize);
    TrackedFree(pcm);
    if (built != 0) return WriteLog("音声データの変換に失敗しました");
    // The rebuilt image is then opened like a kind 2 source, so playing reads the decoded PCM from
    // memory.
    if (!OpenImageStream(src) || OpenSoundDecoder(&src->stream, decoder) != 0)
        return WriteLog("音声データの変換に失敗しました");
    return 0;
}

}  // namespace

int32_t StreamRingBytes(const plat::WAVEFORMATEX* format) {
    return 6 * OneSecondOfPcm(format);
}

int AddSreamSound(const StreamSource* stream, int32_t playCount, int32_t handle, int32_t kind, int32_t* consumed,
                  int32_t shareHandle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    // These checks apply only to later sources: the sound must already be a stream sound (kind 1),
    // its ring must not be playing, and a slot must be free.
    if (sound->sourceCount > 0) {
        if (sound->kind != 1)
            return WriteLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
        PlaybackBuffer* ring = nullptr;
        uint32_t status = 0;
        // A failed claim or status query does not stop the add; only a ring reported as playing
        // refuses it. Force 0 makes the claim fail rather than stop another holder.
        if (ClaimStreamSoundBuffer(handle, sound, &ring, 0) == 0 && GetPlaybackBufferStatus(ring, &status) == 0 &&
            (status & plat::DSBSTATUS_PLAYING))
            return WriteLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
        if (sound->sourceCount >= StreamSourceMax)
            return WriteLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");
    }
    // Only these kinds open a decoder.
    if (kind != 0 && kind != 2 && kind != 3) return -1;

    StreamSoundSource* src = &sound->sources[sound->sourceCount];
    *src = StreamSoundSource{};
    src->kind = kind;
    // Every kind reads from the start of the caller's stream, wherever its position was.
    stream->Functions.Seek(stream->Data, 0, 0);
    if (kind == 0) {
        if (DecodeSourceNow(stream, src) != 0) {
            DropSource(src);
            return -1;
        }
        *consumed = 1;
    } else if (kind == 2) {
        // Kind 2 copies the whole stream into the source's own image, so the caller may close its
        // stream afterwards.
        if (ReadWholeStream(stream, &src->image, &src->imageSize) != 0) {
            DropSource(src);
            return WriteLog("音声データの読み込みに失敗しました");
        }
        if (!OpenImageStream(src) || OpenSoundDecoder(&src->stream, &src->decoder) != 0) {
            DropSource(src);
            return WriteLog("音声データのオープンに失敗しました");
        }
        *consumed = 1;
    } else {
        // Kind 3 keeps decoding from the caller's stream, so consumed stays 0 and the caller must
        // keep the stream open.
        if (OpenSoundDecoder(stream, &src->decoder) != 0) {
            DropSource(src);
            return WriteLog("音声データのオープンに失敗しました");
        }
        *consumed = 0;
    }

    plat::WAVEFORMATEX format{};
    // The format comes from the opened decoder for every kind. cbSize is zeroed so the byte
    // compares below test only the fixed fields.
    GetSoundDecoderFormat(&src->decoder, &format);
    format.cbSize = 0;
    if (sound->sourceCount > 0) {
        // Every later source must match the first source byte for byte, since they all play
        // through one ring.
        if (MemDiffers(&format, &sound->format, sizeof(format))) {
            DropSource(src);
            return WriteLog("フォーマットの違う音声データは同時に使うことは出来ません");
        }
    } else {
        sound->format = format;
        // Sharing needs another stream sound with the same format that owns its ring (parent -1);
        // otherwise the sound gets a buffer of its own. A sound cannot share with itself or with a
        // sound that shares, so sharing never forms chains.
        SoundData* share = FindSoundData(shareHandle);
        if (share != nullptr && shareHandle != handle && share->kind == 1 && share->parent == -1 &&
            !MemDiffers(&share->format, &format, sizeof(format))) {
            // Plays in the other sound's ring; no buffer of its own.
            sound->kind = 1;
            // No buffer is created on this path, so the kind, buffer count and stream-list entry
            // are set here.
            sound->bufferCount = 1;
            AppendNode(&SoundSystem.streamHead, &sound->listNode, handle, sound);
            sound->parent = shareHandle;
            ++share->children;
        } else {
            if (CreateSoundDataBuffers(&format, 0, 1, 1, handle) != 0) {
                DropSource(src);
                return -1;
            }
            sound->parent = -1;
        }
        // ringSize is set on both paths; a sharing sound has the same format, so it records the
        // size of the ring it plays in.
        sound->ringSize = StreamRingBytes(&format);
        sound->children = 0;
        sound->playingChild = -1;
        sound->deletePending = 0;
    }
    src->playCount = static_cast<int8_t>(playCount);
    ++sound->sourceCount;
    // totalBlocks is recomputed over all sources on each add and clamped to 0x7FFFFFFF. E.g.
    // sources of 88200 and 44100 bytes at nBlockAlign 4 give 22050 + 11025 = 33075 blocks.
    int64_t blocks = 0;
    for (int32_t i = 0; i < sound->sourceCount; ++i)
        if (format.nBlockAlign != 0) blocks += GetSoundDecoderSize(&sound->sources[i].decoder) / format.nBlockAlign;
    sound->totalBlocks = static_cast<int32_t>(blocks > 0x7FFFFFFF ? 0x7FFFFFFF : blocks);
    return 0;
}

int AddStreamSourceFromFile(const char* path, int32_t playCount, int32_t handle, int32_t kind, int32_t shareHandle) {
    // The handle is checked first, so a bad handle never opens the file.
    if (FindSoundData(handle) == nullptr) return -1;
    const FileHandle file = FileAccessOpen(path, 0, 1);
    if (file == 0) return SoundLogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
    const StreamSource stream = {*GetFileStreamSet(), file};
    int32_t consumed = 0;
    // The file is closed here on failure, because no source kept it.
    if (AddSreamSound(&stream, playCount, handle, kind, &consumed, shareHandle) != 0) {
        FileAccessClose(file);
        return SoundLogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
    }
    // When consumed is 0 the new source goes on reading the open file, so it is not closed here.
    if (consumed == 1) FileAccessClose(file);
    SoundData* sound = FindSoundData(handle);
    // sourceCount - 1 is the slot that AddSreamSound has just filled; closeStream is set for it
    // whichever way consumed came back.
    sound->closeStream[sound->sourceCount - 1] = 1;
    return 0;
}

int AddStreamSourceFromMemory(const void* image, int32_t size, int32_t playCount, int32_t handle, int32_t kind,
                              int32_t shareHandle) {
    if (FindSoundData(handle) == nullptr) return -1;
    // The caller's image is only read through this stream; the const is cast away for
    // MemoryStreamOpen.
    MemoryStream* m = MemoryStreamOpen(const_cast<void*>(image), size);
    if (m == nullptr) return WriteLog("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    // The memory stream ends with this call: a source keeps its own image.
    if (kind == 3) kind = 2;
    const StreamSource stream = {*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(m)};
    int32_t consumed = 0;
    const int result = AddSreamSound(&stream, playCount, handle, kind, &consumed, shareHandle);
    // The memory stream is closed whether or not the add worked; with kind 3 mapped to 2, no
    // source still reads it.
    MemoryStreamClose(m);
    if (result != 0) return WriteLog("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return 0;
}
