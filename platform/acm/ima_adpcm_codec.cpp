// IMA ADPCM: blocks of a 4-byte header per channel (first sample, step index)
// followed by 4-byte groups of eight 4-bit codes per channel in turn.
#include "platform/acm/acm_codec.h"

namespace plat {

namespace {

// Indexed by a channel's step index, which DecodeImaBlock and NextImaSample keep within 0..88.
const int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int32_t sample;
    int32_t index;
};

// The reference arithmetic: the difference is built from step, step/2, step/4
// and step/8 by shifts.
int16_t NextImaSample(ImaChannel* c, uint32_t code) {
    // For index 0 (step 7) and code 5, diff is 0 + 7 + 1 = 8, so the sample rises by 8 and the
    // index moves by kIndexStep[5] = 4 to 4.
    const int32_t step = kStepTable[c->index];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    c->sample = ClampToInt16((code & 8) ? c->sample - diff : c->sample + diff);
    c->index += kIndexStep[code & 7];
    if (c->index < 0) c->index = 0;
    if (c->index > 88) c->index = 88;
    return static_cast<int16_t>(c->sample);
}

DWORD ImaFramesPerBlock(const WAVEFORMATEX* src) {
    // Each channel has one header sample and two samples per byte after its 4-byte header: a
    // 1024-byte stereo block gives (512 - 4) x 2 + 1 = 1017 frames.
    return (src->nBlockAlign / src->nChannels - 4) * 2 + 1;
}

int CheckIma(const WAVEFORMATEX* src, const BYTE*, DWORD) {
    if (src->nChannels < 1 || src->nChannels > 2 || src->nSamplesPerSec == 0 || src->wBitsPerSample != 4) return -1;
    const DWORD groups = 4u * src->nChannels;
    // The data after the headers must be whole 4-byte groups for every channel, with at least one
    // group.
    if (src->nBlockAlign <= groups || src->nBlockAlign % groups != 0) return -1;
    return 0;
}

void DecodeImaBlock(const AcmCodecStream* stream, const BYTE* block, BYTE* out) {
    const DWORD channels = stream->src.nChannels;
    // Two entries are enough because CheckIma allows at most two channels.
    ImaChannel state[2];
    for (DWORD c = 0; c < channels; ++c) {
        state[c].sample = AcmLE16(block + 4 * c);
        state[c].index = block[4 * c + 2] > 88 ? 88 : block[4 * c + 2];
        PutPcm16(out, c, state[c].sample);
    }
    const BYTE* p = block + 4 * channels;
    const DWORD groups = (stream->src.nBlockAlign / channels - 4) / 4;
    for (DWORD g = 0; g < groups; ++g) {
        for (DWORD c = 0; c < channels; ++c) {
            for (DWORD k = 0; k < 8; ++k) {
                // Low nibble first; output is interleaved, so code k of group g lands in frame 1 +
                // g x 8 + k of channel c.
                const uint32_t code = (k & 1) ? (p[k >> 1] >> 4) : (p[k >> 1] & 0x0F);
                PutPcm16(out, (1 + g * 8 + k) * channels + c, NextImaSample(&state[c], code));
            }
            p += 4;
        }
    }
}

}  // namespace

const AcmCodec ImaAdpcmCodec = {WAVE_FORMAT_IMA_ADPCM, CheckIma,          OpenBlockCodec,    CloseBlockCodec,
                                MaxBlockCodecOutput,   ConvertBlockCodec, ImaFramesPerBlock, DecodeImaBlock};

}  // namespace plat
