// Microsoft ADPCM: per block and channel a predictor index, a delta and two
// first samples; then 4-bit codes, high nibble first (in stereo the high
// nibble is the left channel). The coefficient pairs come with the format.
#include <climits>

#include "platform/acm/acm_codec.h"

namespace plat {

namespace {

const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct MsChannel {
    int32_t coef1, coef2;
    int32_t delta;
    int32_t sample1, sample2;
};

int16_t NextMsSample(MsChannel* c, uint32_t code) {
    // The prediction is divided with truncation toward zero. Two products of
    // 16-bit values can add up past 32 bits (-32768 samples and coefficients),
    // so the sum is taken in 64 bits before it is clamped.
    const int64_t predicted =
        (static_cast<int64_t>(c->sample1) * c->coef1 + static_cast<int64_t>(c->sample2) * c->coef2) / 256;
    const int64_t signedCode = (code & 8) ? static_cast<int64_t>(code) - 16 : static_cast<int64_t>(code);
    const int64_t sum = predicted + signedCode * c->delta;
    const int32_t sample = ClampToInt16(sum);
    c->sample2 = c->sample1;
    c->sample1 = sample;
    c->delta = static_cast<int32_t>((static_cast<int64_t>(kAdaptation[code]) * c->delta) >> 8);
    if (c->delta < 16) c->delta = 16;
    // Damaged data must not let the step grow past what the products hold.
    if (c->delta > INT_MAX / 768) c->delta = INT_MAX / 768;
    return static_cast<int16_t>(sample);
}

DWORD MsFramesPerBlock(const WAVEFORMATEX* src) {
    return (src->nBlockAlign - 7u * src->nChannels) * 2 / src->nChannels + 2;
}

DWORD CoefficientCount(const BYTE* extra, DWORD extraSize) {
    return extraSize >= 4 ? static_cast<uint16_t>(AcmLE16(extra + 2)) : 0;
}

int CheckMs(const WAVEFORMATEX* src, const BYTE* extra, DWORD extraSize) {
    if (src->nChannels < 1 || src->nChannels > 2 || src->nSamplesPerSec == 0 || src->wBitsPerSample != 4) return -1;
    if (src->nBlockAlign <= 7u * src->nChannels) return -1;
    const DWORD count = CoefficientCount(extra, extraSize);
    if (count == 0 || extraSize < 4 + 4 * count) return -1;
    return 0;
}

void DecodeMsBlock(const AcmCodecStream* stream, const BYTE* block, BYTE* out) {
    const DWORD channels = stream->src.nChannels;
    const DWORD count = CoefficientCount(stream->extra.data(), static_cast<DWORD>(stream->extra.size()));
    MsChannel state[2];
    for (DWORD c = 0; c < channels; ++c) {
        // A predictor index past the table takes the last pair.
        const DWORD index = block[c] < count ? block[c] : count - 1;
        state[c].coef1 = AcmLE16(stream->extra.data() + 4 + 4 * index);
        state[c].coef2 = AcmLE16(stream->extra.data() + 6 + 4 * index);
        state[c].delta = AcmLE16(block + channels + 2 * c);
        state[c].sample1 = AcmLE16(block + 3 * channels + 2 * c);
        state[c].sample2 = AcmLE16(block + 5 * channels + 2 * c);
        PutPcm16(out, c, state[c].sample2);
        PutPcm16(out, channels + c, state[c].sample1);
    }
    const BYTE* p = block + 7 * channels;
    const DWORD codes = (MsFramesPerBlock(&stream->src) - 2) * channels;
    for (DWORD i = 0; i < codes; ++i) {
        const uint32_t code = (i & 1) ? (p[i >> 1] & 0x0F) : (p[i >> 1] >> 4);
        PutPcm16(out, 2 * channels + i, NextMsSample(&state[i % channels], code));
    }
}

}  // namespace

const AcmCodec MsAdpcmCodec = {WAVE_FORMAT_ADPCM,   CheckMs,           OpenBlockCodec,   CloseBlockCodec,
                               MaxBlockCodecOutput, ConvertBlockCodec, MsFramesPerBlock, DecodeMsBlock};

}  // namespace plat
