#pragma once
// The readers behind the SoundDecoder routines, one set per method, and the
// stream helpers they share. The common routines choose by the method.
#include <cstdint>

#include "sound/sound_decoder.h"

// OpenSoundDecoder with the given readers, tried in order (the fuzz targets
// take one reader at a time).
using SoundReader = int (*)(SoundDecoder* decoder);
int OpenSoundDecoderWith(const StreamSource* stream, SoundDecoder* decoder, const SoundReader* readers, int count);

// Method 0: RIFF/WAVE with PCM data.
int OpenWavePcmDecoder(SoundDecoder* decoder);
int DecodeWavePcmBlock(SoundDecoder* decoder);  // 0, or -1 at the end
int SeekWavePcmDecoder(SoundDecoder* decoder, int32_t block);
int32_t GetWavePcmDecoderSize(SoundDecoder* decoder);
int CloseWavePcmDecoder(SoundDecoder* decoder);

// Method 1: the codec manager, for compressed WAVE and (OpenMp3AcmDecoder,
// mpeg_audio.h) MPEG audio.
int OpenWaveAcmDecoder(SoundDecoder* decoder);
// The part of the open shared by both: with sourceFormat, dataPos and
// dataSize set and totalSamples given, finds the PCM format, reads the data
// into image and opens both conversion streams. On failure releases all the
// method holds. 0 or -1.
int FinishAcmDecoderOpen(SoundDecoder* decoder);
int DecodeAcmBlock(SoundDecoder* decoder);
int SeekAcmDecoder(SoundDecoder* decoder, int32_t block);
int32_t GetAcmDecoderSize(SoundDecoder* decoder);
int CloseAcmDecoder(SoundDecoder* decoder);

// Method 2: Ogg Vorbis.
int OpenOggDecoder(SoundDecoder* decoder);
int DecodeOggBlock(SoundDecoder* decoder);
int SeekOggDecoder(SoundDecoder* decoder, int32_t block);
int32_t GetOggDecoderSize(SoundDecoder* decoder);
int CloseOggDecoder(SoundDecoder* decoder);

// Stream helpers. Sizes and offsets are checked against what the stream holds
// before anything is allocated or skipped.
int64_t MeasureSoundStream(const StreamSource* stream);  // bytes in the stream; the position moves to 0; -1 on failure
int32_t ReadSoundStream(const StreamSource* stream, void* buffer, int32_t count);  // bytes read, 0 at the end
int SeekSoundStream(const StreamSource* stream, int64_t offset);                   // from the start; 0 or -1
int64_t TellSoundStream(const StreamSource* stream);

// One PCM second of format, rounded to blocks, for the output buffers: the
// format's byte rate when it is usable, else rate x block.
int32_t OneSecondOfPcm(const plat::WAVEFORMATEX* format);

inline uint16_t SoundLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t SoundLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutSoundLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
