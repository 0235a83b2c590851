/*
 * Turns a sound stream into PCM through one interface. Opening rewinds the stream and tries each
 * reader in turn until one accepts the data; the chosen method then handles every later call
 * through one table. Reads pull PCM out of a decode buffer that the method's DecodeBlock refills.
 * The record holds the copied stream, the method's state and the buffer cursors, so open must come
 * first. Close frees the buffer before the method's own data.
 */
#include "sound/sound_decoder.h"

#include <climits>
#include <cstring>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "sound/decoder_methods.h"
#include "sound/mpeg_audio.h"

// Ogg Vorbis decodes to 2 bytes per sample unless this is changed.
SoundDecoderSettingsBlock SoundDecoderSettings = {2};

namespace {

struct DecoderMethod {
    int (*DecodeBlock)(SoundDecoder* decoder);
    int (*Seek)(SoundDecoder* decoder, int32_t block);
    int32_t (*Size)(SoundDecoder* decoder);
    int (*Close)(SoundDecoder* decoder);
};

// Indexed by SoundDecoder::method.
const DecoderMethod kMethods[] = {
    {DecodeWavePcmBlock, SeekWavePcmDecoder, GetWavePcmDecoderSize, CloseWavePcmDecoder},
    {DecodeAcmBlock, SeekAcmDecoder, GetAcmDecoderSize, CloseAcmDecoder},
    {DecodeOggBlock, SeekOggDecoder, GetOggDecoderSize, CloseOggDecoder},
};

// The readers in the order they are tried.
const SoundReader kReaders[] = {OpenWavePcmDecoder, OpenWaveAcmDecoder, OpenOggDecoder, OpenMp3AcmDecoder};

// Gives null for a method number outside the table, so callers can skip the call instead of
// indexing past the end.
const DecoderMethod* MethodOf(const SoundDecoder* decoder) {
    if (decoder->method < 0 || decoder->method >= static_cast<int32_t>(sizeof(kMethods) / sizeof(kMethods[0])))
        return nullptr;
    return &kMethods[decoder->method];
}

}  // namespace

int OpenSoundDecoder(const StreamSource* stream, SoundDecoder* decoder) {
    return OpenSoundDecoderWith(stream, decoder, kReaders, static_cast<int>(sizeof(kReaders) / sizeof(kReaders[0])));
}

int OpenSoundDecoderWith(const StreamSource* stream, SoundDecoder* decoder, const SoundReader* readers, int count) {
    // Zeroed first, so every reader starts from empty method data and zero counters.
    FillBytes(decoder, 0, sizeof(*decoder));
    decoder->stream = *stream;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        // Each reader gets the stream from its start, whatever the previous reader consumed.
        decoder->stream.Functions.Seek(decoder->stream.Data, 0, 0);
        if (readers[i](decoder) == 0) {
            found = 0;
            break;
        }
    }
    if (found != 0) {
        WriteLogFormat("音声データの形式が不明か、データが壊れています");
        return -1;
    }
    decoder->open = 0;
    decoder->ended = 0;
    // bufferSize comes from the reader that accepted the data.
    decoder->buffer = static_cast<uint8_t*>(TrackedAlloc(decoder->bufferSize, "", 0));
    if (decoder->buffer == nullptr) {
        // Releases the method data that the accepting reader set up.
        MethodOf(decoder)->Close(decoder);
        return -1;
    }
    decoder->bufferFill = 0;
    decoder->bufferOffset = 0;
    decoder->position = 0;
    decoder->open = 1;
    return 0;
}

int32_t ReadSoundDecoder(SoundDecoder* decoder, void* destination, int32_t count) {
    if (!decoder->open) return -1;
    // ended stays set until SeekSoundDecoder clears it.
    if (decoder->ended) return 0;
    const DecoderMethod* method = MethodOf(decoder);
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (count > 0 && method != nullptr) {
        if (decoder->bufferFill == 0) {
            decoder->bufferOffset = 0;
            // A refill that delivers nothing ends the sound as well: a stream
            // cut short must not keep the loop asking for ever.
            if (method->DecodeBlock(decoder) == -1 || decoder->bufferFill <= 0) {
                decoder->bufferFill = 0;
                break;
            }
        }
        // Takes what the buffer holds, up to the request: with 1000 bytes wanted and 600 left, it
        // copies 600 and then refills.
        const int32_t n = count < decoder->bufferFill ? count : decoder->bufferFill;
        memcpy(out + done, decoder->buffer + decoder->bufferOffset, static_cast<size_t>(n));
        decoder->bufferFill -= n;
        decoder->bufferOffset += n;
        decoder->position += n;
        done += n;
        count -= n;
    }
    // A shortfall means the data ran out. For example, 1000 bytes asked and 700 delivered returns
    // 700, and later reads give 0.
    if (count > 0) decoder->ended = 1;
    return done;
}

int SeekSoundDecoder(SoundDecoder* decoder, int32_t block) {
    // A closed decoder's stream may be gone.
    if (!decoder->open) return 0;
    if (block < 0) block = 0;
    // Converts the block to bytes: block 100 of a 4-byte format is byte 400. The result is capped
    // to the int32 range.
    int64_t target = static_cast<int64_t>(block) * decoder->format.nBlockAlign;
    if (target > INT32_MAX) target = INT32_MAX;
    const int64_t distance = target - decoder->position;
    // A move of under 16 bytes is skipped and leaves ended as it was. For example, with position
    // 400 and 4-byte blocks, block 102 gives 408, a distance of 8.
    if (distance > -16 && distance < 16) return 0;
    const DecoderMethod* method = MethodOf(decoder);
    if (method == nullptr) return 0;
    method->Seek(decoder, block);
    decoder->ended = 0;
    return 0;
}

int CloseSoundDecoder(SoundDecoder* decoder) {
    if (!decoder->open) return -1;
    TrackedFree(decoder->buffer);
    decoder->buffer = nullptr;
    const DecoderMethod* method = MethodOf(decoder);
    if (method != nullptr) method->Close(decoder);
    decoder->open = 0;
    return 0;
}

int GetSoundDecoderFormat(const SoundDecoder* decoder, plat::WAVEFORMATEX* format) {
    CopyBytes(format, &decoder->format, sizeof(*format));
    return 0;
}

int32_t GetSoundDecoderSize(SoundDecoder* decoder) {
    const DecoderMethod* method = MethodOf(decoder);
    return method == nullptr ? 0 : method->Size(decoder);
}

int DecodeWholeSound(SoundDecoder* decoder, plat::WAVEFORMATEX* format, uint8_t** pcm, int32_t* size) {
    if (!decoder->open) return -1;
    // A negative size becomes 0, which still allocates one byte below.
    int32_t total = GetSoundDecoderSize(decoder);
    if (total < 0) total = 0;
    // One byte at least, so that an empty sound still gets a block of its own.
    uint8_t* block = static_cast<uint8_t*>(TrackedAlloc(total > 0 ? total : 1, "", 0));
    if (block == nullptr) return -1;
    // Moves back to the start; a decoder already within 16 bytes of it is not moved.
    SeekSoundDecoder(decoder, 0);
    int32_t got = 0;
    if (decoder->method == SoundDecoderMethodWavePcm) {
        // Straight from the stream; the size counts only the bytes that came.
        SeekSoundStream(&decoder->stream, decoder->dataPos);
        got = ReadSoundStream(&decoder->stream, block, total);
    } else {
        got = ReadSoundDecoder(decoder, block, total);
        if (got < 0) got = 0;
    }
    CopyBytes(format, &decoder->format, sizeof(*format));
    *pcm = block;
    *size = got;
    return 0;
}

// ---- stream helpers ----

int64_t MeasureSoundStream(const StreamSource* stream) {
    // Seeks to the end (origin 2), takes that position as the size, then rewinds to the start.
    // Returns -1 when the seek to the end fails.
    if (stream->Functions.Seek(stream->Data, 0, 2) != 0) return -1;
    const int64_t size = stream->Functions.Tell(stream->Data);
    stream->Functions.Seek(stream->Data, 0, 0);
    return size;
}

int32_t ReadSoundStream(const StreamSource* stream, void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int32_t got = stream->Functions.Read(buffer, 1, static_cast<uint32_t>(count), stream->Data);
    // Holds the reader's count within 0..count, so an error or an overlong report cannot pass a
    // bad size on.
    return got < 0 ? 0 : (got > count ? count : got);
}

int SeekSoundStream(const StreamSource* stream, int64_t offset) {
    // The stream's Seek takes a 32-bit offset, so anything outside 0..INT32_MAX is refused before
    // the cast.
    if (offset < 0 || offset > INT32_MAX) return -1;
    return stream->Functions.Seek(stream->Data, static_cast<int32_t>(offset), 0) == 0 ? 0 : -1;
}

int64_t TellSoundStream(const StreamSource* stream) {
    return stream->Functions.Tell(stream->Data);
}

int32_t OneSecondOfPcm(const plat::WAVEFORMATEX* format) {
    // Larger than any real format needs; a header cannot make us allocate more.
    constexpr int64_t kLargest = 16 << 20;
    // A block alignment of at least 1 keeps the remainder below from dividing by zero.
    const int64_t align = format->nBlockAlign > 0 ? format->nBlockAlign : 1;
    int64_t bytes = format->nAvgBytesPerSec;
    // A missing or absurd byte rate is rebuilt from the sample rate: 0 bytes per second at 22050
    // Hz with 2-byte blocks gives 44100.
    if (bytes < align || bytes > kLargest) bytes = static_cast<int64_t>(format->nSamplesPerSec) * align;
    if (bytes > kLargest) bytes = kLargest;
    // Rounds down to whole blocks and never goes below one block: a stated 176401 with 4-byte
    // blocks gives 176400.
    bytes -= bytes % align;
    if (bytes < align) bytes = align;
    return static_cast<int32_t>(bytes);
}
