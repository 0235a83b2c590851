#pragma once
// Sound decoders: a sound file read through a StreamSource becomes PCM. Four
// readers are tried in order: RIFF/WAVE with PCM data (method 0), RIFF/WAVE
// with compressed data converted by the codec manager (method 1), Ogg Vorbis
// (method 2) and MPEG audio (method 1 again). All deliver PCM through one
// interface: open, read n bytes, seek to a block, size, format, close.
#include <cstdint>

// The decoder keeps its OggVorbis_File in place; the library reads Vorbis
// through its own callbacks only.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "file/stream_source.h"
#include "platform/acm/acm.h"
#include "platform/kernel/wave_format.h"

constexpr int32_t SoundDecoderMethodWavePcm = 0;
constexpr int32_t SoundDecoderMethodAcm = 1;
constexpr int32_t SoundDecoderMethodOgg = 2;

// Method data of the codec manager method (compressed WAVE and MPEG audio).
struct AcmDecoderData {
    plat::WAVEFORMATEX* sourceFormat;  // fmt body, or an MPEGLAYER3WAVEFORMAT (tracked)
    plat::HACMSTREAM mainStream;
    plat::HACMSTREAM spareStream;  // waits at the start of image for a backward seek
    uint8_t* image;                // the whole compressed data (tracked)
    int32_t imageSize;
    int32_t mainRead;      // next byte of image for mainStream
    // 1 once a conversion of mainStream gave no PCM: the sound is over, even
    // if the codec would hand out more later (damaged MPEG frames can).
    int32_t mainEnded;
    int32_t totalSamples;  // sample frames of an MPEG file; -1 for compressed WAVE
    int32_t spareRead;
    int32_t spareOut;
    uint8_t* spareBuffer;  // bufferSize bytes (tracked)
};

// Method data of Ogg Vorbis.
struct OggDecoderData {
    int32_t oggOpen;
    // 1 once the Vorbis layer has failed other than by a hole: it is not
    // called to decode again (a decoder that failed to set up once is
    // taken as set up by the next call, and divides by zero).
    int32_t failed;
    int32_t atEnd;              // 1 after a seek to the end or past it, until the next seek
    OggVorbis_File vorbisFile;  // its data source points into the decoder: never move an open decoder
    int32_t bytesPerSample;
};

struct SoundDecoder {
    int32_t open;
    int32_t ended;        // 1 once a read could not be satisfied in full
    int32_t method;       // SoundDecoderMethod*
    StreamSource stream;  // the caller's stream; the caller keeps owning it
    int32_t fmtPos;
    int32_t fmtSize;
    int32_t dataPos;
    int32_t dataSize;           // bytes of data present in the stream (Ogg Vorbis: the PCM size)
    plat::WAVEFORMATEX format;  // the PCM format delivered
    union {
        AcmDecoderData acm;
        OggDecoderData ogg;
    };
    uint8_t* buffer;  // tracked
    int32_t bufferSize;
    int32_t bufferFill;    // bytes in buffer not yet delivered
    int32_t bufferOffset;  // next byte of buffer to deliver
    int32_t position;      // PCM bytes delivered since the start of the sound
};

// Settings the decoders read; the sound system sets them at its start.
struct SoundDecoderSettingsBlock {
    int32_t oggBytesPerSample;  // 2 (16-bit signed) or 1 (8-bit unsigned); other values read as 2
};
extern SoundDecoderSettingsBlock SoundDecoderSettings;

// 0 open, -1 when no reader takes the data (a log line says why) or memory is
// short. The decoder must stay where it is while open.
int OpenSoundDecoder(const StreamSource* stream, SoundDecoder* decoder);
// Bytes delivered (count unless the sound ended); 0 once ended; -1 when not open.
int32_t ReadSoundDecoder(SoundDecoder* decoder, void* destination, int32_t count);
// Moves to a block (one PCM sample frame); within 16 bytes of the position,
// or on a decoder that is not open, it does nothing. 0.
int SeekSoundDecoder(SoundDecoder* decoder, int32_t block);
int CloseSoundDecoder(SoundDecoder* decoder);                                        // 0; -1 when not open
int GetSoundDecoderFormat(const SoundDecoder* decoder, plat::WAVEFORMATEX* format);  // 0
// PCM bytes of the whole sound (Ogg Vorbis: room for 44100 frames more; the
// codec manager for compressed WAVE: an upper bound).
int32_t GetSoundDecoderSize(SoundDecoder* decoder);
// Decodes from the start into a new tracked block that the caller owns; size
// is the bytes decoded. 0, or -1 when the block cannot be allocated (or the
// decoder is not open).
int DecodeWholeSound(SoundDecoder* decoder, plat::WAVEFORMATEX* format, uint8_t** pcm, int32_t* size);

// Loaders. The blocks are tracked and the caller's.
int LoadWholeFile(const char* path, uint8_t** image, int32_t* size);
int ReadWholeStream(const StreamSource* stream, uint8_t** image, int32_t* size);
// "RIFF" image of 28 + formatSize + pcmSize bytes around the PCM.
int BuildWaveImage(uint8_t** image, int32_t* size, const void* format, int32_t formatSize, const void* pcm,
                   int32_t pcmSize);
