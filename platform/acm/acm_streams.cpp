// Format suggestion and conversion streams of the codec manager stand-in.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/acm/acm.h"
#include "platform/acm/acm_codec.h"
#include "platform/testing/faults.h"

// A stream handle points at one of these records, and the codec operations are handed
// &handle->stream, so the codec's own view of the stream lives inside the handle.
struct plat::HACMSTREAM__ {
    AcmCodecStream stream;
};

namespace plat {

namespace {

// FindCodec tries these in order and takes the first whose tag matches and whose CheckSource
// accepts the format; a tag no entry carries is refused.
const AcmCodec* const kCodecs[] = {&ImaAdpcmCodec, &MsAdpcmCodec, &ALawCodec, &MuLawCodec, &MpegAudioCodec};

// Handles in use: a stale or foreign handle makes a call fail, never crash.
std::mutex g_StreamsLock;
// Every handle from a successful acmStreamOpen is added here and removed by acmStreamClose; every
// other stream call checks membership under g_StreamsLock before touching the record.
std::unordered_set<HACMSTREAM> g_Streams;

bool IsLiveStream(HACMSTREAM stream) {
    std::lock_guard<std::mutex> lock(g_StreamsLock);
    return stream != nullptr && g_Streams.count(stream) != 0;
}

// The codec for src, when src is one it converts.
const AcmCodec* FindCodec(const WAVEFORMATEX* src) {
    if (src == nullptr) return nullptr;
    // The codec data is read from the cbSize bytes that directly follow the caller's WAVEFORMATEX
    // in memory.
    const BYTE* extra = reinterpret_cast<const BYTE*>(src) + sizeof(WAVEFORMATEX);
    for (const AcmCodec* codec : kCodecs) {
        if (codec->tag == src->wFormatTag && codec->CheckSource(src, extra, src->cbSize) == 0) return codec;
    }
    return nullptr;
}

// For 2 channels at 44100 Hz this gives nBlockAlign 4 and nAvgBytesPerSec 176400.
void FillPcmFor(const WAVEFORMATEX* src, WAVEFORMATEX* pcm) {
    pcm->wFormatTag = WAVE_FORMAT_PCM;
    pcm->nChannels = src->nChannels;
    pcm->nSamplesPerSec = src->nSamplesPerSec;
    pcm->wBitsPerSample = 16;
    pcm->nBlockAlign = static_cast<WORD>(src->nChannels * 2);
    pcm->nAvgBytesPerSec = src->nSamplesPerSec * pcm->nBlockAlign;
    pcm->cbSize = 0;
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dstSize, DWORD flags) {
    if (testing::ConsumeFault("acmFormatSuggest")) return ACMERR_NOTPOSSIBLE;
    if (dst == nullptr || dstSize < 16) return MMSYSERR_INVALPARAM;
    // The caller must both set the tag flag and preset dst's tag to PCM; no other destination
    // format is offered.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) == 0 || dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
    if (FindCodec(src) == nullptr) return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX pcm;
    FillPcmFor(src, &pcm);
    // No more than dstSize bytes are written, so when dstSize is smaller than the struct its
    // trailing fields keep the caller's values.
    memcpy(dst, &pcm, dstSize < sizeof(pcm) ? dstSize : sizeof(pcm));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, const void*,
                       ULONG_PTR, ULONG_PTR, DWORD) {
    if (stream == nullptr) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (testing::ConsumeFault("acmStreamOpen")) return ACMERR_NOTPOSSIBLE;
    const AcmCodec* codec = FindCodec(src);
    if (codec == nullptr || dst == nullptr) return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX pcm;
    FillPcmFor(src, &pcm);
    // dst has to match the suggested format in tag, channels, rate, bit depth and block align; its
    // byte rate and cbSize are not compared.
    if (dst->wFormatTag != pcm.wFormatTag || dst->nChannels != pcm.nChannels ||
        dst->nSamplesPerSec != pcm.nSamplesPerSec || dst->wBitsPerSample != 16 || dst->nBlockAlign != pcm.nBlockAlign)
        return ACMERR_NOTPOSSIBLE;
    HACMSTREAM record = new (std::nothrow) HACMSTREAM__();
    if (record == nullptr) return MMSYSERR_NOMEM;
    AcmCodecStream& s = record->stream;
    s.codec = codec;
    s.src = *src;
    const BYTE* extra = reinterpret_cast<const BYTE*>(src) + sizeof(WAVEFORMATEX);
    s.extra.assign(extra, extra + src->cbSize);
    s.dst = pcm;
    s.state = nullptr;
    // A codec that cannot open is reported as no memory, and the record is freed before it is ever
    // registered.
    if (codec->Open(&s) != 0) {
        delete record;
        return MMSYSERR_NOMEM;
    }
    {
        std::lock_guard<std::mutex> lock(g_StreamsLock);
        g_Streams.insert(record);
    }
    *stream = record;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD bytes, DWORD* result, DWORD flags) {
    if (!IsLiveStream(stream)) return MMSYSERR_INVALHANDLE;
    // Only sizing from source bytes is supported; a destination-size request is refused as a bad
    // flag.
    if (result == nullptr || flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALFLAG;
    const uint64_t most = stream->stream.codec->MaxOutput(&stream->stream, bytes);
    // The codec sizes in 64 bits; a result that does not fit a DWORD is refused rather than cut
    // short.
    if (most > 0xFFFFFFFFu) return ACMERR_NOTPOSSIBLE;
    *result = static_cast<DWORD>(most);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!IsLiveStream(stream)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || (header->cbSrcLength > 0 && header->pbSrc == nullptr) ||
        (header->cbDstLength > 0 && header->pbDst == nullptr))
        return MMSYSERR_INVALPARAM;
    // Assigned, not ORed: preparing again also clears a DONE bit left by an earlier conversion.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!IsLiveStream(stream)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr) return MMSYSERR_INVALPARAM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
    DWORD srcUsed = 0, dstUsed = 0;
    // The call's flags are not passed on, so the codec converts the same way whatever start, end
    // or block-align flags are given.
    stream->stream.codec->Convert(&stream->stream, header->pbSrc, header->cbSrcLength, header->pbDst,
                                  header->cbDstLength, &srcUsed, &dstUsed);
    header->cbSrcLengthUsed = srcUsed;
    header->cbDstLengthUsed = dstUsed;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!IsLiveStream(stream)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr) return MMSYSERR_INVALPARAM;
    // Only PREPARED is cleared; a DONE bit stays until the next prepare.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
    {
        std::lock_guard<std::mutex> lock(g_StreamsLock);
        // Erasing under the lock decides which caller closes the handle: a second close finds
        // nothing to erase and fails.
        if (stream == nullptr || g_Streams.erase(stream) == 0) return MMSYSERR_INVALHANDLE;
    }
    stream->stream.codec->Close(&stream->stream);
    delete stream;
    return MMSYSERR_NOERROR;
}

int OpenBlockCodec(AcmCodecStream*) {
    return 0;
}

void CloseBlockCodec(AcmCodecStream*) {}

// A trailing partial block gives nothing: with 1024-byte stereo IMA blocks of 1017 frames, 3000
// bytes give 2 x 1017 x 4 = 8136 bytes.
uint64_t MaxBlockCodecOutput(const AcmCodecStream* stream, DWORD bytes) {
    return static_cast<uint64_t>(bytes / stream->src.nBlockAlign) * stream->codec->FramesPerBlock(&stream->src) *
           stream->dst.nBlockAlign;
}

void ConvertBlockCodec(AcmCodecStream* stream, const BYTE* src, DWORD srcLength, BYTE* dst, DWORD dstLength,
                       DWORD* srcUsed, DWORD* dstUsed) {
    const DWORD blockBytes = stream->src.nBlockAlign;
    const DWORD outBytes = stream->codec->FramesPerBlock(&stream->src) * stream->dst.nBlockAlign;
    DWORD blocks = srcLength / blockBytes;
    // The smaller of whole source blocks and whole output blocks that fit is taken: with 1024-byte
    // blocks giving 4068 bytes each, 3000 source bytes and 5000 bytes of room decode 1 block,
    // using 1024 and 4068.
    if (outBytes > 0 && dstLength / outBytes < blocks) blocks = dstLength / outBytes;
    for (DWORD i = 0; i < blocks; ++i) {
        stream->codec->DecodeBlock(stream, src + static_cast<size_t>(i) * blockBytes,
                                   dst + static_cast<size_t>(i) * outBytes);
    }
    *srcUsed = blocks * blockBytes;
    *dstUsed = blocks * outBytes;
}

}  // namespace plat
