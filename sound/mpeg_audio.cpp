/*
 * Finds the MPEG audio frames in a stream and opens the codec-manager decoder for them.
 * ScanMpegAudio measures the stream, skips a leading ID3v2 tag, leaves out a trailing ID3v1 tag,
 * then hunts byte by byte for sync and steps from header to header by the length
 * ParseMpegAudioHeader works out. OpenMp3AcmDecoder runs the scan, rereads the first frame's
 * header to build a Layer III source format, and hands the data range and sample count to
 * FinishAcmDecoderOpen for the rest of the method-1 open.
 */
#include "sound/mpeg_audio.h"

#include <climits>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "sound/decoder_methods.h"

namespace {

// kbit/s by bit-rate index 0..14: MPEG-1 Layers I, II, III; MPEG-2 Layer I;
// MPEG-2 Layers II and III.
const int16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
const int32_t kRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

// The walk reads headers one at a time; a header read that comes up short
// ends it.
int ReadBytes(const StreamSource* stream, uint8_t* out, int32_t count) {
    // 0 only when all count bytes came; a short read gives -1.
    return ReadSoundStream(stream, out, count) == count ? 0 : -1;
}

// Bytes of an ID3v2 tag at the start (0 for none); the position is left after
// the bytes looked at.
int64_t Id3v2TagSize(const StreamSource* stream) {
    // Reads from the current position, which MeasureSoundStream leaves at 0. The size field is
    // synchsafe, 7 bits in each of four bytes, plus the 10-byte header: bytes 00 00 02 01 give 2 ×
    // 128 + 1 + 10 = 267.
    uint8_t h[10];
    if (ReadBytes(stream, h, 3) != 0 || h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
    if (ReadBytes(stream, h + 3, 7) != 0) return 0;
    int64_t size = (static_cast<int64_t>(h[6]) << 21) + (h[7] << 14) + (h[8] << 7) + h[9] + 10;
    if (h[3] == 4 && (h[5] & 0x10)) size += 10;  // footer
    return size;
}

}  // namespace

int ParseMpegAudioHeader(const uint8_t* b, MpegFrameHeader* h) {
    FillBytes(h, 0, sizeof(*h));
    if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0) return -2;
    h->lsf = (b[1] & 0x08) ? 0 : 1;
    const int layerBits = (b[1] >> 1) & 3;
    if (layerBits == 0) return -1;
    // Layer bits 3, 2, 1 become layer 0, 1, 2.
    h->layer = static_cast<uint8_t>(3 - layerBits);
    h->bitrateIndex = static_cast<uint8_t>(b[2] >> 4);
    if (h->bitrateIndex == 15) return -1;
    h->rateIndex = static_cast<uint8_t>((b[2] >> 2) & 3);
    if (h->rateIndex == 3) return -1;
    const int table = h->lsf == 0 ? h->layer : (h->layer == 0 ? 3 : 4);
    h->bitrate = kBitrates[table][h->bitrateIndex];
    h->sampleRate = kRates[h->lsf][h->rateIndex];
    h->padding = static_cast<uint8_t>((b[2] >> 1) & 1);
    h->channels = (b[3] >> 6) == 3 ? 1 : 2;
    const uint32_t bitrate = static_cast<uint32_t>(h->bitrate);
    const uint32_t rate = static_cast<uint32_t>(h->sampleRate);
    if (h->layer == 0) {
        h->frameLength = static_cast<int32_t>((12000 * bitrate / rate + h->padding) * 4);
        h->frameSamples = 384;
    } else if (h->layer == 1 || h->lsf == 0) {
        // Integer division rounds down: 128 kbit/s at 44100 Hz without padding gives 144000 × 128
        // / 44100 = 417 bytes.
        h->frameLength = static_cast<int32_t>(144000 * bitrate / rate + h->padding);
        h->frameSamples = 1152;
    } else {
        // MPEG-2 Layers II and III halve the samples and the factor: 64 kbit/s at 22050 Hz gives
        // 208 bytes.
        h->frameLength = static_cast<int32_t>(72000 * bitrate / rate + h->padding);
        h->frameSamples = 576;
    }
    return 0;
}

int ScanMpegAudio(const StreamSource* stream, MpegScanResult* result) {
    FillBytes(result, 0, sizeof(*result));
    result->firstFrame = -1;
    // Measuring first puts the position at 0, where Id3v2TagSize reads.
    const int64_t fileSize = MeasureSoundStream(stream);
    if (fileSize < 0) return -1;
    const int64_t tagSize = Id3v2TagSize(stream);
    int64_t tailSize = 0;
    if (fileSize > 128) {
        uint8_t t[3];
        // An ID3v1 tag is the last 128 bytes when they start with "TAG"; limit stops the walk
        // before them.
        if (SeekSoundStream(stream, fileSize - 128) == 0 && ReadBytes(stream, t, 3) == 0 && t[0] == 'T' &&
            t[1] == 'A' && t[2] == 'G')
            tailSize = 128;
    }
    const int64_t limit = fileSize - tailSize;
    // A tag that claims more than the file holds leaves nothing to scan.
    if (tagSize >= fileSize || SeekSoundStream(stream, tagSize) != 0) return -1;
    uint8_t b[4];
    for (;;) {
        // A second byte that fails the sync test cannot itself be 0xFF, so reading it never skips
        // a frame start.
        if (ReadBytes(stream, b, 1) != 0) break;
        if (b[0] != 0xFF) continue;
        if (ReadBytes(stream, b + 1, 1) != 0) break;
        if ((b[1] & 0xF0) != 0xF0) continue;
        if (ReadBytes(stream, b + 2, 2) != 0) break;
        const int64_t end = TellSoundStream(stream);
        if (end - 4 >= limit) break;  // inside the ID3v1 tag
        MpegFrameHeader h;
        // Any synced header with a reserved field fails the whole scan, even one found between
        // frames.
        if (ParseMpegAudioHeader(b, &h) != 0) {
            WriteLogFormat("MPEG オーディオのフレームヘッダが不正です (オフセット %lld)",
                           static_cast<long long>(end - 4));
            return -1;
        }
        // Free format: the length does not follow from the header, and stepping
        // by it would go backwards over the same header for ever.
        if (h.bitrateIndex == 0) {
            WriteLogFormat("フリーフォーマットの MPEG オーディオには対応していません (オフセット %lld)",
                           static_cast<long long>(end - 4));
            return -1;
        }
        if (result->firstFrame < 0) result->firstFrame = static_cast<int32_t>(end - 4);
        result->totalSamples += h.frameSamples;
        result->frames += 1;
        // end is 4 bytes past the header start, so a header at 267 with 417 bytes gives end 271
        // and frameEnd 684, where the next header is sought.
        const int64_t frameEnd = end + h.frameLength - 4;
        if (frameEnd >= limit) {
            result->dataEnd = static_cast<int32_t>(frameEnd < limit ? frameEnd : limit);
            break;
        }
        result->dataEnd = static_cast<int32_t>(frameEnd);
        if (SeekSoundStream(stream, frameEnd) != 0) break;
    }
    return result->firstFrame < 0 ? -1 : 0;
}

int OpenMp3AcmDecoder(SoundDecoder* decoder) {
    FillBytes(&decoder->acm, 0, sizeof(decoder->acm));
    MpegScanResult scan;
    if (ScanMpegAudio(&decoder->stream, &scan) != 0) return -1;
    uint8_t b[4];
    MpegFrameHeader h;
    if (SeekSoundStream(&decoder->stream, scan.firstFrame) != 0 || ReadSoundStream(&decoder->stream, b, 4) != 4 ||
        ParseMpegAudioHeader(b, &h) != 0)
        return -1;
    // The 16-bit PCM of every sample must fit int32: 600,000,000 stereo sample frames would need
    // 2.4 billion bytes and are refused.
    if (scan.totalSamples * h.channels * 2 > INT32_MAX) {
        WriteLogFormat("MPEG オーディオが長すぎます (%lld サンプル)", static_cast<long long>(scan.totalSamples));
        return -1;
    }
    // Zeroed, so fields not set below stay 0. The block is held through acm.sourceFormat;
    // FinishAcmDecoderOpen releases it on failure.
    plat::MPEGLAYER3WAVEFORMAT* source =
        static_cast<plat::MPEGLAYER3WAVEFORMAT*>(TrackedAllocZeroed(sizeof(plat::MPEGLAYER3WAVEFORMAT), "", 0));
    if (source == nullptr) return -1;
    source->wfx.wFormatTag = plat::WAVE_FORMAT_MPEGLAYER3;
    source->wfx.nChannels = h.channels;
    source->wfx.nSamplesPerSec = static_cast<plat::DWORD>(h.sampleRate);
    // kbit/s to bytes per second: 128 gives 16000.
    source->wfx.nAvgBytesPerSec = static_cast<plat::DWORD>(h.bitrate * 1000 / 8);
    source->wfx.nBlockAlign = 1;
    source->wfx.wBitsPerSample = 0;
    source->wfx.cbSize = plat::MPEGLAYER3_WFX_EXTRA_BYTES;
    source->wID = plat::MPEGLAYER3_ID_MPEG;
    source->fdwFlags = h.padding ? plat::MPEGLAYER3_FLAG_PADDING_ON : plat::MPEGLAYER3_FLAG_PADDING_ISO;
    source->nBlockSize = static_cast<plat::WORD>(h.frameLength);
    source->nFramesPerBlock = 1;
    source->nCodecDelay = 700;
    decoder->acm.sourceFormat = &source->wfx;
    decoder->acm.totalSamples = static_cast<int32_t>(scan.totalSamples);
    decoder->dataPos = scan.firstFrame;
    decoder->dataSize = scan.dataEnd - scan.firstFrame;
    // The stream goes back to the first frame, the start of the data, before the common open.
    SeekSoundStream(&decoder->stream, scan.firstFrame);
    return FinishAcmDecoderOpen(decoder);
}
