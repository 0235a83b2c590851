#pragma once
// The codecs behind the codec manager stand-in: one table of operations per
// source format tag, chosen when a stream is opened.
#include <cstdint>
#include <vector>

#include "platform/acm/acm.h"

namespace plat {

struct AcmCodecStream;

// A block codec's decoder: one whole source block into framesPerBlock x
// channels little-endian 16-bit samples at out.
using DecodeAcmBlockFn = void (*)(const AcmCodecStream* stream, const BYTE* block, BYTE* out);

struct AcmCodec {
    WORD tag;
    // 0 when the source format (with its cbSize bytes of codec data) can be
    // converted to 16-bit PCM.
    int (*CheckSource)(const WAVEFORMATEX* src, const BYTE* extra, DWORD extraSize);
    int (*Open)(AcmCodecStream* stream);  // 0, or -1 (no memory, decoder refused)
    void (*Close)(AcmCodecStream* stream);
    // The most PCM bytes that bytes of source can give.
    uint64_t (*MaxOutput)(const AcmCodecStream* stream, DWORD bytes);
    // Converts what it can of src into dst; srcUsed and dstUsed are set.
    void (*Convert)(AcmCodecStream* stream, const BYTE* src, DWORD srcLength, BYTE* dst, DWORD dstLength,
                    DWORD* srcUsed, DWORD* dstUsed);
    // Block codecs (each source block of nBlockAlign bytes gives a fixed
    // number of sample frames) use the BlockCodec* operations above and fill
    // these two; others leave them null.
    DWORD (*FramesPerBlock)(const WAVEFORMATEX* src);
    DecodeAcmBlockFn DecodeBlock;
};

struct AcmCodecStream {
    const AcmCodec* codec;
    WAVEFORMATEX src;
    std::vector<BYTE> extra;  // the cbSize bytes after src
    WAVEFORMATEX dst;
    void* state;  // the codec's own
};

extern const AcmCodec ImaAdpcmCodec;
extern const AcmCodec MsAdpcmCodec;
extern const AcmCodec ALawCodec;
extern const AcmCodec MuLawCodec;
extern const AcmCodec MpegAudioCodec;

// The operations of block codecs: no state of their own; a conversion takes
// as many whole blocks as there are and as fit dst.
int OpenBlockCodec(AcmCodecStream* stream);
void CloseBlockCodec(AcmCodecStream* stream);
uint64_t MaxBlockCodecOutput(const AcmCodecStream* stream, DWORD bytes);
void ConvertBlockCodec(AcmCodecStream* stream, const BYTE* src, DWORD srcLength, BYTE* dst, DWORD dstLength,
                       DWORD* srcUsed, DWORD* dstUsed);

inline int16_t AcmLE16(const BYTE* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void PutPcm16(BYTE* out, size_t index, int32_t v) {
    out[index * 2] = static_cast<BYTE>(v);
    out[index * 2 + 1] = static_cast<BYTE>(static_cast<uint32_t>(v) >> 8);
}
inline int16_t ClampToInt16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace plat
