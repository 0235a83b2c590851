#pragma once
// RIFF/WAVE layout shared by the PCM and the compressed WAVE readers: the
// header, the fmt chunk that must come first, and the walk to "data".
#include <cstdint>

#include "sound/sound_decoder.h"

struct WaveLayout {
    int64_t streamSize;
    uint8_t* fmt;     // the fmt body in a zeroed tracked block of fmtRoom bytes
    int32_t fmtRoom;  // max(fmtSize, 18)
    int32_t fmtPos;
    int32_t fmtSize;
    int32_t dataPos;
    int32_t dataSize;  // cut to the bytes the stream holds after dataPos
};

// Reads "RIFF", "WAVE" and the first chunk, which must be "fmt ", with its
// body. -1 when the stream is no RIFF/WAVE with fmt first (quietly), or when
// the fmt size does not fit the stream (logged when logDamage is 1).
int ReadWaveFormatChunk(const StreamSource* stream, WaveLayout* layout, int logDamage);
// From after the fmt body, skips chunks (odd sizes with their pad byte) to
// "data". 0, or -1 with a log line when there is none.
int FindWaveDataChunk(const StreamSource* stream, WaveLayout* layout);
void FreeWaveLayout(WaveLayout* layout);
