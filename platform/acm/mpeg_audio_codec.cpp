// MPEG audio through libmpg123 in feed mode. The stream is taken as a byte
// stream (any amount of source is accepted); decoded output that does not fit
// the destination stays in the decoder for the next call, and no new source is
// taken while any is left. Gapless trimming and the Info/Xing frame handling
// are off: every frame, the Info frame included, gives its samples, as the
// frame count of the file says.
#include <mpg123.h>

#include <mutex>

#include "platform/acm/acm_codec.h"

namespace plat {

namespace {

const DWORD kMpegRates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

int CheckMpeg(const WAVEFORMATEX* src, const BYTE*, DWORD) {
    if (src->nChannels < 1 || src->nChannels > 2) return -1;
    for (DWORD rate : kMpegRates)
        if (src->nSamplesPerSec == rate) return 0;
    return -1;
}

int OpenMpeg(AcmCodecStream* stream) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (mh == nullptr) return -1;
    const long channels = stream->src.nChannels == 1 ? MPG123_MONO : MPG123_STEREO;
    if (mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_format_none(mh) != MPG123_OK ||
        mpg123_format(mh, static_cast<long>(stream->src.nSamplesPerSec), static_cast<int>(channels),
                      MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(mh) != MPG123_OK) {
        mpg123_delete(mh);
        return -1;
    }
    stream->state = mh;
    return 0;
}

void CloseMpeg(AcmCodecStream* stream) {
    mpg123_handle* mh = static_cast<mpg123_handle*>(stream->state);
    if (mh != nullptr) {
        mpg123_close(mh);
        mpg123_delete(mh);
    }
    stream->state = nullptr;
}

uint64_t MaxMpegOutput(const AcmCodecStream* stream, DWORD bytes) {
    // The most samples a byte can carry: MPEG-1 (32 kHz and up) is never
    // denser than 12 sample frames a byte (Layer III at 32 kbit/s, 48 kHz),
    // the lower rates never than rate / 1000 (Layer III at 8 kbit/s). One frame
    // more covers output kept back from an earlier call.
    const uint64_t rate = stream->src.nSamplesPerSec;
    const uint64_t perByte = rate >= 32000 ? 12 : (rate + 999) / 1000;
    return (static_cast<uint64_t>(bytes) * perByte + 1152) * stream->dst.nBlockAlign;
}

// Reads decoded output into dst until it is full or the decoder wants input.
DWORD DrainMpeg(mpg123_handle* mh, BYTE* dst, DWORD room, DWORD align) {
    DWORD used = 0;
    room -= room % align;  // whole sample frames only
    while (used < room) {
        size_t done = 0;
        const int result = mpg123_read(mh, dst + used, room - used, &done);
        used += static_cast<DWORD>(done);
        if (result == MPG123_NEW_FORMAT) continue;
        if (result != MPG123_OK || done == 0) break;
    }
    return used;
}

void ConvertMpeg(AcmCodecStream* stream, const BYTE* src, DWORD srcLength, BYTE* dst, DWORD dstLength, DWORD* srcUsed,
                 DWORD* dstUsed) {
    mpg123_handle* mh = static_cast<mpg123_handle*>(stream->state);
    const DWORD align = stream->dst.nBlockAlign;
    DWORD used = DrainMpeg(mh, dst, dstLength, align);
    *srcUsed = 0;
    if (dstLength - used >= align && srcLength > 0) {
        if (mpg123_feed(mh, src, srcLength) == MPG123_OK) *srcUsed = srcLength;
        used += DrainMpeg(mh, dst + used, dstLength - used, align);
    }
    *dstUsed = used;
}

}  // namespace

const AcmCodec MpegAudioCodec = {WAVE_FORMAT_MPEGLAYER3, CheckMpeg,   OpenMpeg, CloseMpeg,
                                 MaxMpegOutput,          ConvertMpeg, nullptr,  nullptr};

}  // namespace plat
