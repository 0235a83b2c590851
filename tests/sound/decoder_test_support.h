#pragma once
// Helpers of the decoder tests: fixture files, decoders over memory streams,
// RIFF images built in the test, and the log.
#include <cstdint>
#include <string>
#include <vector>

#include "file/stream_source.h"
#include "sound/sound_decoder.h"

std::vector<uint8_t> ReadSoundFixture(const std::string& name);
bool SoundFixtureExists(const std::string& name);
// Little-endian 16-bit samples of a .s16le reference.
std::vector<int16_t> ReadSoundReference(const std::string& name);
std::vector<int16_t> SamplesOf(const uint8_t* bytes, size_t size);

// A decoder over a memory stream on a copy of the bytes; Close releases all.
class MemoryDecoder {
  public:
    explicit MemoryDecoder(std::vector<uint8_t> bytes);
    ~MemoryDecoder();
    MemoryDecoder(const MemoryDecoder&) = delete;
    MemoryDecoder& operator=(const MemoryDecoder&) = delete;
    int Open();  // OpenSoundDecoder's result
    // DecodeWholeSound into a vector; false when it fails.
    bool DecodeAll(std::vector<uint8_t>* pcm, plat::WAVEFORMATEX* format);
    std::vector<uint8_t> Read(int32_t count, int32_t* result = nullptr);
    SoundDecoder decoder{};
    StreamSource source{};

  private:
    std::vector<uint8_t> bytes_;
    MemoryStream* stream_ = nullptr;
};

// The whole decode of a file through the reader chain (empty, with a test
// failure, when it does not open).
std::vector<uint8_t> WholeDecode(const std::vector<uint8_t>& file);
// Largest |a[i] - b[i]| over the 16-bit samples of two byte runs of `bytes`.
int LargestSampleDifference(const uint8_t* a, const uint8_t* b, size_t bytes);

// A RIFF/WAVE image: "RIFF", size, "WAVE", then the chunks as given.
struct RiffChunk {
    std::string id;
    std::vector<uint8_t> body;
    uint32_t sizeField = 0xFFFFFFFF;  // the size written; all ones: the body's size
    bool pad = true;                  // a pad byte after an odd body
};
std::vector<uint8_t> BuildRiff(const std::vector<RiffChunk>& chunks);
std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t blockAlign,
                             uint16_t bits, int size = 16);
std::vector<uint8_t> RampBytes(size_t count);  // 0, 1, 2, ... (mod 251)
// count MPEG frames: the 4 header bytes, then bodyBytes of fill.
std::vector<uint8_t> MpegFrames(const uint8_t (&header)[4], size_t bodyBytes, uint8_t fill, int count);

// Captures the library log (sent to the debugger output) while alive.
class SoundLogCapture {
  public:
    SoundLogCapture();
    ~SoundLogCapture();
    std::string Take();

  private:
    int savedUserWindowFlag_;
};

// Live tracked blocks (for leak checks around a decoder's life).
int32_t LiveTrackedBlocks();
