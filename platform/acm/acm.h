#pragma once
// The audio codec manager stand-in: converts compressed WAVE data (IMA ADPCM,
// Microsoft ADPCM, A-law, mu-law) and MPEG audio to 16-bit PCM of the same
// rate and channels. A stream converts whole source blocks only; an MPEG
// stream takes any bytes and keeps decoded output that did not fit for the
// next call.
#include "platform/kernel/wave_format.h"
#include "platform/kernel/win_types.h"

namespace plat {

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;

constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

// One conversion request. The caller's cbStruct is not checked: callers
// written for the 32-bit layout pass 84.
struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    ULONG_PTR dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    ULONG_PTR dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    ULONG_PTR dwDstUser;
    DWORD dwReservedDriver[10];
};

#pragma pack(push, 1)
// The source format of MPEG audio: a WAVEFORMATEX (tag 0x55, cbSize 12) and
// the MPEG fields.
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30, "MPEGLAYER3WAVEFORMAT is 30 packed bytes");
constexpr WORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;
constexpr WORD MPEGLAYER3_ID_MPEG = 1;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ISO = 0;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ON = 1;

// Completes dst (its wFormatTag must be PCM with WAVE_FORMAT_PCM asked for by
// ACM_FORMATSUGGESTF_WFORMATTAG) as the 16-bit PCM format of src: same
// channels and rate. dstSize is the room at dst (18 at least).
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dstSize, DWORD flags);
// A conversion stream from src to dst (the suggested format), with state of
// its own. src may be followed by cbSize bytes of codec data.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       const void* filter, ULONG_PTR callback, ULONG_PTR instance, DWORD flags);
// With ACM_STREAMSIZEF_SOURCE: the most PCM bytes that bytes of source can
// give (never less than a conversion delivers).
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD bytes, DWORD* result, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);

}  // namespace plat
