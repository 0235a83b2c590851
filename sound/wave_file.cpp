/*
 * Parses RIFF/WAVE files and implements the PCM decoder method over them. ReadWaveFormatChunk
 * checks the RIFF and WAVE tags, requires "fmt " as the first chunk and copies its body into a
 * tracked block. FindWaveDataChunk then walks on from the stream position just after that body to
 * the "data" chunk. OpenWavePcmDecoder runs the two in that order, fills the decoder's format and
 * chunk positions, and sizes its buffer to one second of PCM. The block, seek and size routines
 * then work only inside the byte range of the data chunk.
 */
#include "sound/wave_file.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "sound/decoder_methods.h"

namespace {

// No format record is longer: cbSize is 16 bits.
constexpr int64_t kLargestFmt = 18 + 0xFFFF;

bool SameTag(const uint8_t* bytes, const char* tag) {
    return bytes[0] == static_cast<uint8_t>(tag[0]) && bytes[1] == static_cast<uint8_t>(tag[1]) &&
           bytes[2] == static_cast<uint8_t>(tag[2]) && bytes[3] == static_cast<uint8_t>(tag[3]);
}

}  // namespace

int ReadWaveFormatChunk(const StreamSource* stream, WaveLayout* layout, int logDamage) {
    // The layout is zeroed first, so fmt stays null on every early failure.
    FillBytes(layout, 0, sizeof(*layout));
    layout->streamSize = MeasureSoundStream(stream);
    if (layout->streamSize < 0) return -1;
    uint8_t header[8];
    if (ReadSoundStream(stream, header, 8) != 8 || !SameTag(header, "RIFF")) return -1;
    if (ReadSoundStream(stream, header, 4) != 4 || !SameTag(header, "WAVE")) return -1;
    if (ReadSoundStream(stream, header, 8) != 8 || !SameTag(header, "fmt ")) return -1;
    const int64_t size = SoundLE32(header + 4);
    const int64_t here = TellSoundStream(stream);
    // The size is checked in 64 bits against both the largest possible record and the bytes left
    // after it, so a damaged size causes no huge allocation and no read past the end.
    if (size > kLargestFmt || here < 0 || size > layout->streamSize - here) {
        if (logDamage)
            WriteLogFormat("WAVE ファイルの fmt チャンクのサイズが不正です (%lld バイト)",
                           static_cast<long long>(size));
        return -1;
    }
    layout->fmtPos = static_cast<int32_t>(here);
    layout->fmtSize = static_cast<int32_t>(size);
    // At least 18 bytes are allocated, so a reader can take a whole WAVEFORMATEX; for a 16-byte
    // record its cbSize comes from the zeroed tail.
    layout->fmtRoom = layout->fmtSize > 18 ? layout->fmtSize : 18;
    layout->fmt = static_cast<uint8_t*>(TrackedAllocZeroed(layout->fmtRoom, "", 0));
    if (layout->fmt == nullptr) return -1;
    // The block is freed here on failure; after success the caller owns it and must call
    // FreeWaveLayout.
    if (ReadSoundStream(stream, layout->fmt, layout->fmtSize) != layout->fmtSize) {
        FreeWaveLayout(layout);
        return -1;
    }
    return 0;
}

int FindWaveDataChunk(const StreamSource* stream, WaveLayout* layout) {
    uint8_t header[8];
    for (;;) {
        // A short header read ends the walk: a memory stream's end flag is
        // cleared again by the next seek, so it cannot be the test.
        if (ReadSoundStream(stream, header, 8) != 8) break;
        const int64_t size = SoundLE32(header + 4);
        const int64_t here = TellSoundStream(stream);
        if (here < 0) break;
        if (SameTag(header, "data")) {
            // The data size is cut to the bytes left in the stream and never goes below 0. E.g. a
            // data chunk that claims 1000 bytes with 600 left gives dataSize 600.
            const int64_t left = layout->streamSize - here;
            layout->dataPos = static_cast<int32_t>(here);
            layout->dataSize = static_cast<int32_t>(size < left ? size : (left > 0 ? left : 0));
            return 0;
        }
        // An odd-sized chunk is followed by a pad byte: a 5-byte chunk whose body starts at 36
        // puts the next header at 42. The walk stops when that would pass the stream end.
        const int64_t next = here + size + (size & 1);
        if (next > layout->streamSize || SeekSoundStream(stream, next) != 0) break;
    }
    WriteLogFormat("WAVE ファイルに data チャンクが見つかりません");
    return -1;
}

void FreeWaveLayout(WaveLayout* layout) {
    TrackedFree(layout->fmt);
    // Cleared so the layout no longer points at the freed block.
    layout->fmt = nullptr;
}

// ---- method 0: PCM ----

int OpenWavePcmDecoder(SoundDecoder* decoder) {
    WaveLayout layout;
    if (ReadWaveFormatChunk(&decoder->stream, &layout, 1) != 0) return -1;
    // Only the plain PCM tag is taken; any other tag fails here without a log line.
    if (SoundLE16(layout.fmt) != plat::WAVE_FORMAT_PCM) {
        FreeWaveLayout(&layout);
        return -1;
    }
    plat::WAVEFORMATEX format;
    FillBytes(&format, 0, sizeof(format));
    // At most 18 bytes are copied; a shorter record leaves the rest of format at zero.
    CopyBytes(&format, layout.fmt, layout.fmtSize < 18 ? static_cast<size_t>(layout.fmtSize) : 18);
    if (layout.fmtSize == 16 && format.nChannels != 0) {
        // A 16-byte fmt names the container, not the bits in use.
        format.wBitsPerSample = static_cast<plat::WORD>(format.nBlockAlign / format.nChannels * 8);
        format.cbSize = 0;
    }
    // Only the block is released; layout.fmtSize is still read after this line.
    FreeWaveLayout(&layout);
    if (layout.fmtSize < 16 || format.nChannels == 0 || format.nBlockAlign == 0 || format.nSamplesPerSec == 0) {
        WriteLogFormat("WAVE ファイルのフォーマットが不正です (fmt %d バイト, チャンネル数 %d, ブロックサイズ %d)",
                       layout.fmtSize, format.nChannels, format.nBlockAlign);
        return -1;
    }
    // The stream now sits just after the fmt body, where the chunk walk must begin.
    if (FindWaveDataChunk(&decoder->stream, &layout) != 0) return -1;
    decoder->fmtPos = layout.fmtPos;
    decoder->fmtSize = layout.fmtSize;
    decoder->dataPos = layout.dataPos;
    decoder->dataSize = layout.dataSize;
    decoder->format = format;
    // Each DecodeWavePcmBlock call reads at most this one second of PCM.
    decoder->bufferSize = OneSecondOfPcm(&format);
    decoder->method = SoundDecoderMethodWavePcm;
    return 0;
}

int DecodeWavePcmBlock(SoundDecoder* decoder) {
    // The position comes from the stream itself, relative to the data start. E.g. dataSize 100000
    // with bufferSize 44100 reads 44100, 44100 and 11800 bytes, then returns -1.
    const int64_t p = TellSoundStream(&decoder->stream) - decoder->dataPos;
    if (p < 0 || p >= decoder->dataSize) return -1;
    const int64_t left = decoder->dataSize - p;
    const int32_t want = left < decoder->bufferSize ? static_cast<int32_t>(left) : decoder->bufferSize;
    decoder->bufferFill = ReadSoundStream(&decoder->stream, decoder->buffer, want);
    // A short read still succeeds if it got at least one byte.
    return decoder->bufferFill > 0 ? 0 : -1;
}

int SeekWavePcmDecoder(SoundDecoder* decoder, int32_t block) {
    // A block past the end goes to the data end, so the next decode returns -1. E.g. block 10 at
    // nBlockAlign 4 seeks to dataPos + 40.
    int64_t offset = static_cast<int64_t>(block) * decoder->format.nBlockAlign;
    if (offset > decoder->dataSize) offset = decoder->dataSize;
    SeekSoundStream(&decoder->stream, decoder->dataPos + offset);
    decoder->bufferFill = 0;
    decoder->bufferOffset = 0;
    // position is kept in bytes, and the buffer is emptied so no PCM from before the seek is used.
    decoder->position = static_cast<int32_t>(offset);
    return 0;
}

int32_t GetWavePcmDecoderSize(SoundDecoder* decoder) {
    return decoder->dataSize;
}

// The PCM method holds nothing of its own to release.
int CloseWavePcmDecoder(SoundDecoder*) {
    return 0;
}
