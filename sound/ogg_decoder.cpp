// Method 2: Ogg Vorbis through the vorbisfile layer, reading the decoder's
// stream through callbacks, 4096 bytes of PCM a step.
#include <climits>

#include "core/bytes.h"
#include "core/log.h"
#include "sound/decoder_methods.h"

namespace {

size_t ReadOggStream(void* buffer, size_t size, size_t count, void* source) {
    const StreamSource* s = static_cast<const StreamSource*>(source);
    if (s == nullptr) return static_cast<size_t>(-1);  // taken as a read error
    if (size == 0 || count == 0) return 0;
    if (size > UINT32_MAX || count > UINT32_MAX / size) count = UINT32_MAX / size;
    const int32_t got = s->Functions.Read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(count), s->Data);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// The stream offsets are 32-bit: the low 32 bits of the offset are passed on.
int SeekOggStream(void* source, ogg_int64_t offset, int whence) {
    const StreamSource* s = static_cast<const StreamSource*>(source);
    if (s == nullptr) return -1;
    return s->Functions.Seek(s->Data, static_cast<int32_t>(static_cast<uint32_t>(offset)), whence);
}

// The stream stays the caller's.
int CloseOggStream(void*) {
    return 0;
}

long TellOggStream(void* source) {
    const StreamSource* s = static_cast<const StreamSource*>(source);
    if (s == nullptr) return -1;
    return s->Functions.Tell(s->Data);
}

const ov_callbacks kOggCallbacks = {ReadOggStream, SeekOggStream, CloseOggStream, TellOggStream};

// A hole in the data (lost pages) is reported once per gap; more than this
// many in a row without PCM ends the sound.
constexpr int kMostHolesInARow = 64;

// PCM bytes of the whole stream, all links (-1 when the layer cannot tell).
int64_t GetOggPcmSize(SoundDecoder* decoder) {
    const ogg_int64_t total = ov_pcm_total(&decoder->ogg.vorbisFile, -1);
    return total < 0 ? -1 : total * decoder->format.nBlockAlign;
}

}  // namespace

int OpenOggDecoder(SoundDecoder* decoder) {
    OggDecoderData& o = decoder->ogg;
    o.oggOpen = 0;
    o.failed = 0;
    o.atEnd = 0;
    o.bytesPerSample = SoundDecoderSettings.oggBytesPerSample == 1 ? 1 : 2;
    // A failed open releases what it made.
    if (ov_open_callbacks(&decoder->stream, &o.vorbisFile, nullptr, 0, kOggCallbacks) != 0) return -1;
    o.oggOpen = 1;
    const vorbis_info* info = ov_info(&o.vorbisFile, -1);
    const ogg_int64_t total = ov_pcm_total(&o.vorbisFile, -1);
    const int64_t channels = info != nullptr ? info->channels : 0;
    const int64_t rate = info != nullptr ? info->rate : 0;
    const int64_t align = channels * o.bytesPerSample;
    if (channels <= 0 || rate <= 0 || total < 0 || align * rate > UINT32_MAX ||
        (total + 44100) > INT32_MAX / (align > 0 ? align : 1)) {
        WriteLogFormat("Ogg Vorbis のデータが不正か、長すぎます");
        CloseOggDecoder(decoder);
        return -1;
    }
    FillBytes(&decoder->format, 0, sizeof(decoder->format));
    decoder->format.wFormatTag = plat::WAVE_FORMAT_PCM;
    decoder->format.nChannels = static_cast<plat::WORD>(channels);
    decoder->format.nSamplesPerSec = static_cast<plat::DWORD>(rate);
    decoder->format.wBitsPerSample = static_cast<plat::WORD>(8 * o.bytesPerSample);
    decoder->format.nBlockAlign = static_cast<plat::WORD>(align);
    decoder->format.nAvgBytesPerSec = static_cast<plat::DWORD>(align * rate);
    decoder->bufferSize = 4096;
    decoder->dataSize = static_cast<int32_t>(GetOggPcmSize(decoder));
    decoder->method = SoundDecoderMethodOgg;
    return 0;
}

int DecodeOggBlock(SoundDecoder* decoder) {
    OggDecoderData& o = decoder->ogg;
    if (o.failed || o.atEnd) return -1;
    for (int holes = 0; holes < kMostHolesInARow; ++holes) {
        int section = 0;
        const long got = ov_read(&o.vorbisFile, reinterpret_cast<char*>(decoder->buffer), decoder->bufferSize, 0,
                                 o.bytesPerSample, o.bytesPerSample == 1 ? 0 : 1, &section);
        if (got == OV_HOLE) continue;
        // 0 is the end; another error (a bad link, a setup the library
        // could not make) ends the sound for good.
        if (got < 0) o.failed = 1;
        if (got <= 0) return -1;
        decoder->bufferFill = static_cast<int32_t>(got);
        return 0;
    }
    return -1;
}

int SeekOggDecoder(SoundDecoder* decoder, int32_t block) {
    OggDecoderData& o = decoder->ogg;
    decoder->bufferFill = 0;
    decoder->bufferOffset = 0;
    // At or past the end the sound is over, as with the other methods: the
    // decoding layer would refuse the seek and go on from where it stood.
    // The byte offset is taken in 64 bits; a large block must not wrap to
    // an offset near 0, where the next seek to the start would be skipped.
    const int64_t target = static_cast<int64_t>(block) * decoder->format.nBlockAlign;
    if (target >= decoder->dataSize) {
        o.atEnd = 1;
        decoder->position = decoder->dataSize;
        return 0;
    }
    o.atEnd = 0;
    // Other errors come from the decoding layer.
    if (!o.failed) {
        const int result = ov_pcm_seek(&o.vorbisFile, block);
        if (result < 0 && result != OV_EINVAL) o.failed = 1;
    }
    decoder->position = static_cast<int32_t>(target);
    return 0;
}

// Room for 44100 sample frames more than the stream's total; the whole
// decode reports the bytes it really got.
int32_t GetOggDecoderSize(SoundDecoder* decoder) {
    const int64_t bytes = GetOggPcmSize(decoder);
    if (bytes < 0) return 0;
    return static_cast<int32_t>(bytes + static_cast<int64_t>(44100) * decoder->format.nBlockAlign);
}

int CloseOggDecoder(SoundDecoder* decoder) {
    if (decoder->ogg.oggOpen) ov_clear(&decoder->ogg.vorbisFile);
    decoder->ogg.oggOpen = 0;
    return 0;
}
