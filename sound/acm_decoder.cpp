// Method 1: compressed data converted to PCM by the codec manager, from a
// copy of the whole data in memory, at most 2048 source bytes a step into a
// one-second buffer. A second conversion stream waits at the start of the
// data, so that a backward seek need not reopen one before converting.
#include <climits>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "sound/decoder_methods.h"
#include "sound/wave_file.h"

namespace {

// Source bytes handed to one conversion.
constexpr int32_t kAcmStep = 2048;

plat::MMRESULT OpenConversion(SoundDecoder* decoder, plat::HACMSTREAM* stream) {
    return plat::acmStreamOpen(stream, nullptr, decoder->acm.sourceFormat, &decoder->format, nullptr, 0, 0,
                               plat::ACM_STREAMOPENF_NONREALTIME);
}

void ReleaseAcmData(SoundDecoder* decoder) {
    AcmDecoderData& a = decoder->acm;
    if (a.mainStream != nullptr) plat::acmStreamClose(a.mainStream, 0);
    if (a.spareStream != nullptr) plat::acmStreamClose(a.spareStream, 0);
    TrackedFree(a.sourceFormat);
    TrackedFree(a.spareBuffer);
    TrackedFree(a.image);
    a.mainStream = a.spareStream = nullptr;
    a.sourceFormat = nullptr;
    a.spareBuffer = a.image = nullptr;
}

// Uses up bytes of the buffer that lie before the target.
void ConsumeBuffer(SoundDecoder* decoder, int64_t target) {
    const int32_t skip = static_cast<int32_t>(target - decoder->position);
    decoder->bufferOffset += skip;
    decoder->bufferFill -= skip;
    decoder->position += skip;
}

}  // namespace

int OpenWaveAcmDecoder(SoundDecoder* decoder) {
    FillBytes(&decoder->acm, 0, sizeof(decoder->acm));
    decoder->acm.totalSamples = -1;
    // Damage in the header or fmt chunk was logged by the PCM reader, which
    // saw the file first; PCM itself is the PCM reader's.
    WaveLayout layout;
    if (ReadWaveFormatChunk(&decoder->stream, &layout, 0) != 0) return -1;
    if (SoundLE16(layout.fmt) == plat::WAVE_FORMAT_PCM) {
        FreeWaveLayout(&layout);
        return -1;
    }
    if (layout.fmtSize < 16) {
        WriteLogFormat("WAVE ファイルのフォーマットが不正です (fmt %d バイト)", layout.fmtSize);
        FreeWaveLayout(&layout);
        return -1;
    }
    // The codec reads cbSize bytes after the record: no more than the chunk has.
    plat::WAVEFORMATEX* source = reinterpret_cast<plat::WAVEFORMATEX*>(layout.fmt);
    const int32_t extraRoom = layout.fmtRoom - static_cast<int32_t>(sizeof(plat::WAVEFORMATEX));
    if (layout.fmtSize < 18 || source->cbSize > extraRoom) {
        source->cbSize = static_cast<plat::WORD>(layout.fmtSize < 18 ? 0 : extraRoom);
    }
    if (FindWaveDataChunk(&decoder->stream, &layout) != 0) {
        FreeWaveLayout(&layout);
        return -1;
    }
    decoder->acm.sourceFormat = source;
    decoder->fmtPos = layout.fmtPos;
    decoder->fmtSize = layout.fmtSize;
    decoder->dataPos = layout.dataPos;
    decoder->dataSize = layout.dataSize;
    return FinishAcmDecoderOpen(decoder);
}

int FinishAcmDecoderOpen(SoundDecoder* decoder) {
    AcmDecoderData& a = decoder->acm;
    FillBytes(&decoder->format, 0, sizeof(decoder->format));
    decoder->format.wFormatTag = plat::WAVE_FORMAT_PCM;
    if (plat::acmFormatSuggest(nullptr, a.sourceFormat, &decoder->format, sizeof(decoder->format),
                               plat::ACM_FORMATSUGGESTF_WFORMATTAG) != 0) {
        WriteLogFormat("この形式の音声データは PCM に変換できません (フォーマットタグ 0x%04x, チャンネル数 %d)",
                       a.sourceFormat->wFormatTag, a.sourceFormat->nChannels);
        ReleaseAcmData(decoder);
        return -1;
    }
    a.imageSize = decoder->dataSize;
    a.image = static_cast<uint8_t*>(TrackedAlloc(a.imageSize > 0 ? a.imageSize : 1, "", 0));
    if (a.image == nullptr || SeekSoundStream(&decoder->stream, decoder->dataPos) != 0) {
        ReleaseAcmData(decoder);
        return -1;
    }
    a.imageSize = ReadSoundStream(&decoder->stream, a.image, a.imageSize);
    SeekSoundStream(&decoder->stream, decoder->dataPos);
    a.mainRead = 0;
    a.mainEnded = 0;
    decoder->bufferSize = OneSecondOfPcm(&decoder->format);
    a.spareBuffer = static_cast<uint8_t*>(TrackedAlloc(decoder->bufferSize, "", 0));
    if (a.spareBuffer == nullptr || OpenConversion(decoder, &a.mainStream) != 0 ||
        OpenConversion(decoder, &a.spareStream) != 0) {
        WriteLogFormat("音声データの変換ストリームを開けませんでした");
        ReleaseAcmData(decoder);
        return -1;
    }
    // The whole-sound size must be known, and fit a block.
    plat::DWORD most = 0;
    const int64_t pcmSize = a.totalSamples >= 0 ? static_cast<int64_t>(a.totalSamples) * decoder->format.nBlockAlign
                            : plat::acmStreamSize(a.mainStream, static_cast<plat::DWORD>(decoder->dataSize), &most,
                                                  plat::ACM_STREAMSIZEF_SOURCE) == 0
                                ? static_cast<int64_t>(most)
                                : -1;
    if (pcmSize < 0 || pcmSize > INT32_MAX) {
        WriteLogFormat("音声データが長すぎます");
        ReleaseAcmData(decoder);
        return -1;
    }
    decoder->method = SoundDecoderMethodAcm;
    return 0;
}

int DecodeAcmBlock(SoundDecoder* decoder) {
    AcmDecoderData& a = decoder->acm;
    if (a.mainEnded) return -1;
    // At the end of the data a codec may still hold output (MPEG audio keeps
    // what did not fit the buffer): one more conversion without source asks
    // for it before the sound ends.
    const int32_t left = a.imageSize - a.mainRead;
    plat::ACMSTREAMHEADER header;
    FillBytes(&header, 0, sizeof(header));
    header.cbStruct = 84;
    header.pbSrc = a.image + a.mainRead;
    header.cbSrcLength = static_cast<plat::DWORD>(left < kAcmStep ? left : kAcmStep);
    header.pbDst = decoder->buffer;
    header.cbDstLength = static_cast<plat::DWORD>(decoder->bufferSize);
    if (plat::acmStreamPrepareHeader(a.mainStream, &header, 0) != 0) return -1;
    plat::acmStreamConvert(a.mainStream, &header, plat::ACM_STREAMCONVERTF_BLOCKALIGN);
    const plat::DWORD srcUsed =
        header.cbSrcLengthUsed < header.cbSrcLength ? header.cbSrcLengthUsed : header.cbSrcLength;
    const plat::DWORD dstUsed =
        header.cbDstLengthUsed < header.cbDstLength ? header.cbDstLengthUsed : header.cbDstLength;
    decoder->bufferFill = static_cast<int32_t>(dstUsed);
    a.mainRead += static_cast<int32_t>(srcUsed);
    plat::acmStreamUnprepareHeader(a.mainStream, &header, 0);
    if (decoder->bufferFill == 0) {
        a.mainRead = a.imageSize;
        a.mainEnded = 1;
        return -1;
    }
    return 0;
}

int SeekAcmDecoder(SoundDecoder* decoder, int32_t block) {
    AcmDecoderData& a = decoder->acm;
    const int64_t target = static_cast<int64_t>(block) * decoder->format.nBlockAlign;
    if (target >= decoder->position && target <= static_cast<int64_t>(decoder->position) + decoder->bufferFill) {
        ConsumeBuffer(decoder, target);
        return 0;
    }
    if (target < decoder->position) {
        // The spare stream stands at the start: it takes over, and the used one
        // is reopened to wait there in turn.
        plat::HACMSTREAM used = a.mainStream;
        a.mainStream = a.spareStream;
        a.spareStream = nullptr;
        a.mainRead = a.spareRead;
        a.mainEnded = 0;
        decoder->position = a.spareOut;
        decoder->bufferFill = 0;
        decoder->bufferOffset = 0;
        if (used != nullptr) plat::acmStreamClose(used, 0);
        if (a.mainStream == nullptr && OpenConversion(decoder, &a.mainStream) != 0) a.mainStream = nullptr;
        if (OpenConversion(decoder, &a.spareStream) != 0) a.spareStream = nullptr;
        a.spareRead = 0;
        a.spareOut = 0;
    }
    while (static_cast<int64_t>(decoder->position) + decoder->bufferFill < target) {
        decoder->position += decoder->bufferFill;
        decoder->bufferFill = 0;
        decoder->bufferOffset = 0;
        if (DecodeAcmBlock(decoder) == -1) {
            decoder->ended = 1;
            decoder->bufferFill = 0;
            return 0;
        }
    }
    ConsumeBuffer(decoder, target);
    return 0;
}

int32_t GetAcmDecoderSize(SoundDecoder* decoder) {
    const AcmDecoderData& a = decoder->acm;
    if (a.totalSamples != -1) return a.totalSamples * decoder->format.nBlockAlign;
    plat::DWORD most = 0;
    if (plat::acmStreamSize(a.mainStream, static_cast<plat::DWORD>(decoder->dataSize), &most,
                            plat::ACM_STREAMSIZEF_SOURCE) != 0 ||
        most > INT32_MAX)
        return 0;
    return static_cast<int32_t>(most);
}

int CloseAcmDecoder(SoundDecoder* decoder) {
    ReleaseAcmData(decoder);
    return 0;
}
