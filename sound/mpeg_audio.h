#pragma once
// MPEG audio files (MP3 in practice): ID3 tags, the frame scan, frame
// headers, and the reader that hands the frames to the codec manager.
#include <cstdint>

#include "file/stream_source.h"
#include "sound/sound_decoder.h"

struct MpegFrameHeader {
    uint8_t layer;  // 0 Layer I, 1 Layer II, 2 Layer III
    uint8_t lsf;    // 0 MPEG-1, 1 MPEG-2 (lower sampling frequencies)
    uint8_t bitrateIndex;
    uint8_t rateIndex;
    uint8_t padding;
    uint8_t channels;
    int32_t sampleRate;    // Hz
    int32_t bitrate;       // kbit/s; 0 for free format
    int32_t frameLength;   // bytes, header included
    int32_t frameSamples;  // sample frames
};

// 0; -2 when the 12 sync bits are not all set (MPEG 2.5 is not taken); -1 for
// a reserved layer, bit-rate index 15 or sample-rate index 3.
int ParseMpegAudioHeader(const uint8_t* bytes, MpegFrameHeader* header);

// What the frame scan found.
struct MpegScanResult {
    int32_t firstFrame;  // stream offset of the first frame
    int32_t dataEnd;     // end of the last frame, cut at an ID3v1 tag or the end of the stream
    int32_t frames;
    int64_t totalSamples;  // sample frames of all frames
};

// Skips an ID3v2 tag, leaves out an ID3v1 tag, then walks the frames. 0, or
// -1 when there is no frame or a header with the sync bits is bad (logged)
// or has no bit rate (free format; logged).
int ScanMpegAudio(const StreamSource* stream, MpegScanResult* result);

// The fourth reader: 0 with the decoder set up as method 1, or -1.
int OpenMp3AcmDecoder(SoundDecoder* decoder);
