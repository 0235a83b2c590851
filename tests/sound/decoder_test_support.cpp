/*
 * Shared helpers for the sound tests: fixture and reference files read under KZ_SOUND_FIXTURES,
 * MemoryDecoder (its own copy of the bytes, a memory stream over them and a SoundDecoder opened on
 * that stream), byte builders for RIFF and MPEG images, and probes of the log and of allocations
 * through SystemState. A MemoryDecoder is opened with Open before Read, DecodeAll or a seek; its
 * destructor closes the decoder and then the stream. LiveTrackedBlocks reads
 * SystemState.AllocCount, so comparing it before and after a decoder's life shows blocks left
 * behind.
 */
#include "tests/sound/decoder_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "platform/testing/testing.h"

// A missing file records a test failure but still returns, with an empty vector.
std::vector<uint8_t> ReadSoundFixture(const std::string& name) {
    std::ifstream in(std::string(KZ_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SoundFixtureExists(const std::string& name) {
    std::ifstream in(std::string(KZ_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    return in.good();
}

// Low byte first; an odd trailing byte is dropped. Bytes 0x00 0x80 give 0x8000, that is -32768.
std::vector<int16_t> SamplesOf(const uint8_t* bytes, size_t size) {
    std::vector<int16_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

std::vector<int16_t> ReadSoundReference(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadSoundFixture(name);
    return SamplesOf(bytes.data(), bytes.size());
}

// The stream reads bytes_, owned here, so the data lives as long as the decoder; an empty vector
// passes a null pointer with length 0.
MemoryDecoder::MemoryDecoder(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    stream_ = MemoryStreamOpen(bytes_.empty() ? nullptr : bytes_.data(), static_cast<int32_t>(bytes_.size()));
    source.Functions = *GetMemoryStreamSet();
    source.Data = reinterpret_cast<uintptr_t>(stream_);
}

// The decoder is closed before the stream it reads.
MemoryDecoder::~MemoryDecoder() {
    CloseSoundDecoder(&decoder);
    MemoryStreamClose(stream_);
}

int MemoryDecoder::Open() {
    return OpenSoundDecoder(&source, &decoder);
}

// The decoded block is copied into pcm and released with TrackedFree, so it no longer counts as a
// live tracked block.
bool MemoryDecoder::DecodeAll(std::vector<uint8_t>* pcm, plat::WAVEFORMATEX* format) {
    uint8_t* block = nullptr;
    int32_t size = -1;
    if (DecodeWholeSound(&decoder, format, &block, &size) != 0) return false;
    pcm->assign(block, block + size);
    TrackedFree(block);
    return true;
}

// Failures are reported by EXPECT, not ASSERT, so the helper always returns to its caller.
std::vector<uint8_t> WholeDecode(const std::vector<uint8_t>& file) {
    MemoryDecoder d(file);
    EXPECT_EQ(d.Open(), 0);
    std::vector<uint8_t> pcm;
    plat::WAVEFORMATEX f;
    EXPECT_TRUE(d.DecodeAll(&pcm, &f));
    return pcm;
}

// Differences are taken in int, so -32768 against 32767 gives 65535 without overflow.
int LargestSampleDifference(const uint8_t* a, const uint8_t* b, size_t bytes) {
    const std::vector<int16_t> x = SamplesOf(a, bytes), y = SamplesOf(b, bytes);
    int most = 0;
    for (size_t i = 0; i < x.size(); ++i) most = std::max(most, std::abs(x[i] - y[i]));
    return most;
}

// A non-positive count gives an empty buffer but still reaches ReadSoundDecoder; the output is
// trimmed to what was got, and a negative result gives an empty vector while *result keeps the raw
// value.
std::vector<uint8_t> MemoryDecoder::Read(int32_t count, int32_t* result) {
    std::vector<uint8_t> out(count > 0 ? count : 0);
    const int32_t got = ReadSoundDecoder(&decoder, out.data(), count);
    if (result != nullptr) *result = got;
    out.resize(got > 0 ? got : 0);
    return out;
}

static void PutLE32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
static void PutLE16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// The RIFF size covers "WAVE" and all chunks. One 3-byte chunk with pad: body 4 + 8 + 3 + 1 = 16,
// file 24 bytes, and the chunk's size field says 3.
std::vector<uint8_t> BuildRiff(const std::vector<RiffChunk>& chunks) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const RiffChunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        PutLE32(&body, c.sizeField == 0xFFFFFFFF ? static_cast<uint32_t>(c.body.size()) : c.sizeField);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.pad && (c.body.size() & 1)) body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLE32(&out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The 16 standard fmt bytes, then resized to size: a larger size adds zeros (an 18-byte body has
// cbSize 0), a smaller one cuts fields off.
std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t blockAlign,
                             uint16_t bits, int size) {
    std::vector<uint8_t> out;
    PutLE16(&out, tag);
    PutLE16(&out, channels);
    PutLE32(&out, rate);
    PutLE32(&out, avgBytes);
    PutLE16(&out, blockAlign);
    PutLE16(&out, bits);
    out.resize(static_cast<size_t>(size), 0);
    return out;
}

// Index 251 gives 0 again, 300 gives 49.
std::vector<uint8_t> RampBytes(size_t count) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i % 251);
    return out;
}

// Nothing checks that the header's frame length equals bodyBytes + 4.
std::vector<uint8_t> MpegFrames(const uint8_t (&header)[4], size_t bodyBytes, uint8_t fill, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), bodyBytes, fill);
    }
    return out;
}

// UserWindowFlag is 1 while capturing; the destructor stops the capture and restores the saved
// value.
SoundLogCapture::SoundLogCapture() {
    savedUserWindowFlag_ = SystemState.UserWindowFlag;
    SystemState.UserWindowFlag = 1;
    plat::testing::StartDebugCapture();
}

SoundLogCapture::~SoundLogCapture() {
    plat::testing::StopDebugCapture();
    SystemState.UserWindowFlag = savedUserWindowFlag_;
}

std::string SoundLogCapture::Take() {
    return plat::testing::TakeDebugCapture();
}

int32_t LiveTrackedBlocks() {
    return SystemState.AllocCount;
}
