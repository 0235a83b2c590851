// A-law and mu-law: one byte per sample, expanded to 16-bit linear.
#include "platform/acm/acm_codec.h"

namespace plat {

namespace {

// A set sign bit gives a positive sample: 0xD5 becomes 0x80 after the XOR, segment 0, so t is 0 +
// 8 and the result is +8.
int16_t ExpandALaw(uint8_t a) {
    a ^= 0x55;
    int32_t t = (a & 0x0F) << 4;
    const int32_t segment = (a & 0x70) >> 4;
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// Both 0xFF and 0x7F invert to a magnitude of 0x84, which less the 0x84 bias gives 0; the inverted
// top bit picks the negative branch.
int16_t ExpandMuLaw(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

struct G711Tables {
    int16_t alaw[256];
    int16_t mulaw[256];
    G711Tables() {
        for (int i = 0; i < 256; ++i) {
            alaw[i] = ExpandALaw(static_cast<uint8_t>(i));
            mulaw[i] = ExpandMuLaw(static_cast<uint8_t>(i));
        }
    }
};
// Built once at static initialisation and indexed by any byte value, so decoding needs no range
// check.
const G711Tables kTables;

int CheckG711(const WAVEFORMATEX* src, const BYTE*, DWORD) {
    // One byte per sample and channel; any rate and channel count PCM can hold.
    if (src->nChannels == 0 || src->nChannels > 16 || src->nSamplesPerSec == 0) return -1;
    // A block is one byte per channel, which together with OneFrame makes ConvertBlockCodec decode
    // one sample frame per source block.
    if (src->nBlockAlign != src->nChannels || src->wBitsPerSample != 8) return -1;
    return 0;
}

DWORD OneFrame(const WAVEFORMATEX*) {
    return 1;
}

void DecodeALawBlock(const AcmCodecStream* stream, const BYTE* block, BYTE* out) {
    for (WORD c = 0; c < stream->src.nChannels; ++c) PutPcm16(out, c, kTables.alaw[block[c]]);
}
void DecodeMuLawBlock(const AcmCodecStream* stream, const BYTE* block, BYTE* out) {
    for (WORD c = 0; c < stream->src.nChannels; ++c) PutPcm16(out, c, kTables.mulaw[block[c]]);
}

}  // namespace

const AcmCodec ALawCodec = {WAVE_FORMAT_ALAW,    CheckG711,         OpenBlockCodec, CloseBlockCodec,
                            MaxBlockCodecOutput, ConvertBlockCodec, OneFrame,       DecodeALawBlock};
const AcmCodec MuLawCodec = {WAVE_FORMAT_MULAW,   CheckG711,         OpenBlockCodec, CloseBlockCodec,
                             MaxBlockCodecOutput, ConvertBlockCodec, OneFrame,       DecodeMuLawBlock};

}  // namespace plat
