// The PCM WAVE reader, the common read/seek rules and the loaders.
#include <gtest/gtest.h>

#include <cstring>

#include "core/tracked_memory.h"
#include "tests/sound/decoder_test_support.h"

namespace {

// Exercises the PCM WAVE decoder on RIFF images built in memory by BuildRiff and FmtBody and
// opened through MemoryDecoder. It covers which chunk layouts open and which are refused with a
// log line, the format taken from the fmt chunk, how reads end and seeks move, and how closed or
// never-opened decoders answer. It also checks that BuildWaveImage output decodes back to its
// input. Pcm16Mono makes the 16-bit mono image with 2-byte blocks that the read and seek tests
// share.
std::vector<uint8_t> Pcm16Mono(size_t bytes, int fmtSize = 16) {
    return BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 16000, 2, 16, fmtSize)}, {"data", RampBytes(bytes)}});
}

// One layout row. dataSize is compared only for rows that open, and logPart is looked for in the
// captured log only for rows that are refused.
struct LayoutCase {
    const char* name;
    std::vector<RiffChunk> chunks;
    bool opens;
    int32_t dataSize;     // when it opens
    const char* logPart;  // when refused: part of the log line, or "" for none wanted
};

// Rows that open must report exactly the data chunk's byte count and decode to the same ramp
// bytes, so neither JUNK with its pad byte nor LIST contents leak into the samples. A data size
// beyond the bytes present is cut, while another chunk claiming too much, a fmt that is not first,
// or a zero channel count, block align or rate is refused.
TEST(WavePcmReader, ChunkLayouts) {
    const std::vector<uint8_t> fmt = FmtBody(1, 1, 8000, 8000, 1, 8);
    const LayoutCase cases[] = {
        {"plain", {{"fmt ", fmt}, {"data", RampBytes(100)}}, true, 100, ""},
        {"odd chunk and its pad byte before data",
         {{"fmt ", fmt}, {"JUNK", RampBytes(5)}, {"data", RampBytes(40)}},
         true,
         40,
         ""},
        {"LIST between fmt and data", {{"fmt ", fmt}, {"LIST", RampBytes(18)}, {"data", RampBytes(7)}}, true, 7, ""},
        {"data size past the end is cut to what is there",
         {{"fmt ", fmt}, {"data", RampBytes(64), 1u << 20}},
         true,
         64,
         ""},
        {"LIST before fmt", {{"LIST", RampBytes(18)}, {"fmt ", fmt}, {"data", RampBytes(8)}}, false, 0, ""},
        {"no data chunk", {{"fmt ", fmt}, {"LIST", RampBytes(20)}}, false, 0, "data"},
        {"chunk size past the end",
         {{"fmt ", fmt}, {"LIST", RampBytes(8), 0x7FFFFF00}, {"data", RampBytes(8)}},
         false,
         0,
         "data"},
        {"zero channels", {{"fmt ", FmtBody(1, 0, 8000, 8000, 1, 8)}, {"data", RampBytes(8)}}, false, 0, "fmt"},
        {"zero block align", {{"fmt ", FmtBody(1, 1, 8000, 8000, 0, 8)}, {"data", RampBytes(8)}}, false, 0, "fmt"},
        {"zero rate", {{"fmt ", FmtBody(1, 1, 0, 8000, 1, 8)}, {"data", RampBytes(8)}}, false, 0, "fmt"},
        {"4-byte fmt", {{"fmt ", FmtBody(1, 1, 8000, 8000, 1, 8, 4)}, {"data", RampBytes(8)}}, false, 0, "fmt"},
        {"fmt size past the end", {{"fmt ", fmt, 0xFFFFFFF0}}, false, 0, "fmt"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLogCapture log;
        // Snapshot of live tracked blocks. The decoder lives in the inner block, so its destructor
        // has run before the count is compared again, which catches leaks on the refusal paths
        // too.
        const int32_t before = LiveTrackedBlocks();
        {
            MemoryDecoder d(BuildRiff(c.chunks));
            // Open answers 0 on success and -1 on refusal.
            ASSERT_EQ(d.Open(), c.opens ? 0 : -1);
            if (c.opens) {
                EXPECT_EQ(d.decoder.method, SoundDecoderMethodWavePcm);
                EXPECT_EQ(GetSoundDecoderSize(&d.decoder), c.dataSize);
                std::vector<uint8_t> pcm;
                plat::WAVEFORMATEX format;
                ASSERT_TRUE(d.DecodeAll(&pcm, &format));
                EXPECT_EQ(pcm, RampBytes(static_cast<size_t>(c.dataSize)));
            } else {
                const std::string text = log.Take();
                // A refused open must log something, and the log must name the part at fault.
                EXPECT_NE(text, "");
                EXPECT_NE(text.find(c.logPart), std::string::npos) << text;
            }
        }
        EXPECT_EQ(LiveTrackedBlocks(), before);
    }
}

TEST(WavePcmReader, FormatFromTheFmtChunk) {
    struct Case {
        const char* name;
        std::vector<uint8_t> fmt;
        uint16_t bits;
        uint16_t cbSize;
    };
    std::vector<uint8_t> with18 = FmtBody(1, 2, 22050, 88200, 4, 16, 18);
    std::vector<uint8_t> twelveBits = FmtBody(1, 1, 8000, 16000, 2, 12);
    std::vector<uint8_t> twelveBits18 = FmtBody(1, 1, 8000, 16000, 2, 12, 18);
    const Case cases[] = {
        // A 16-byte fmt gives the container width: 12 bits in 2-byte samples play as 16-bit.
        {"12 bits in a 16-byte fmt", twelveBits, 16, 0},
        // An 18-byte fmt is taken as it stands.
        {"12 bits in an 18-byte fmt", twelveBits18, 12, 0},
        {"16-bit stereo, 18-byte fmt", with18, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDecoder d(BuildRiff({{"fmt ", c.fmt}, {"data", RampBytes(32)}}));
        ASSERT_EQ(d.Open(), 0);
        plat::WAVEFORMATEX f;
        GetSoundDecoderFormat(&d.decoder, &f);
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(f.cbSize, c.cbSize);
        // The first 14 bytes of WAVEFORMATEX, tag through block align (2+2+4+4+2), must be copied
        // unchanged from the fmt body; only bit width and cbSize are checked apart.
        EXPECT_EQ(0, memcmp(&f, c.fmt.data(), 14));
    }
}

TEST(WavePcmReader, ShortReadEndsAndASeekToTheStartClearsIt) {
    MemoryDecoder d(Pcm16Mono(6000));
    ASSERT_EQ(d.Open(), 0);
    int32_t got = 0;
    // Asking for 10000 bytes with 6000 present returns all 6000 and sets ended; the next read then
    // yields 0 bytes until a seek to 0 clears ended.
    EXPECT_EQ(d.Read(10000, &got), RampBytes(6000));
    EXPECT_EQ(got, 6000);
    EXPECT_EQ(d.decoder.ended, 1);
    d.Read(100, &got);
    EXPECT_EQ(got, 0);
    SeekSoundDecoder(&d.decoder, 0);
    EXPECT_EQ(d.decoder.ended, 0);
    EXPECT_EQ(d.Read(10, &got), std::vector<uint8_t>(RampBytes(10)));
}

TEST(WavePcmReader, SeeksByBlockAndIgnoresMovesBelowSixteenBytes) {
    MemoryDecoder d(Pcm16Mono(4000));
    ASSERT_EQ(d.Open(), 0);
    const std::vector<uint8_t> all = RampBytes(4000);
    d.Read(100);
    // 7 blocks of 2 bytes: 14 bytes from the position, so nothing moves.
    SeekSoundDecoder(&d.decoder, 43);
    EXPECT_EQ(d.decoder.position, 100);
    EXPECT_EQ(d.Read(4), std::vector<uint8_t>(all.begin() + 100, all.begin() + 104));
    // 8 blocks away moves.
    SeekSoundDecoder(&d.decoder, 60);
    EXPECT_EQ(d.decoder.position, 120);
    EXPECT_EQ(d.Read(6), std::vector<uint8_t>(all.begin() + 120, all.begin() + 126));
    // 1500 blocks of 2 bytes land at byte 3000.
    SeekSoundDecoder(&d.decoder, 1500);
    EXPECT_EQ(d.Read(4), std::vector<uint8_t>(all.begin() + 3000, all.begin() + 3004));
    // Past the end: the next read ends at once.
    SeekSoundDecoder(&d.decoder, 100000);
    // got starts at -2 so the check shows Read wrote 0 rather than leaving it untouched.
    int32_t got = -2;
    d.Read(4, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(d.decoder.ended, 1);
}

TEST(WavePcmReader, ZeroByteRateStillReadsEverything) {
    // A one-second buffer of 0 bytes would make the read loop spin.
    MemoryDecoder d(BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 0, 1, 8)}, {"data", RampBytes(20000)}}));
    ASSERT_EQ(d.Open(), 0);
    // With a byte rate of 0 the buffer is not sized from it; the test expects 8000 bytes here
    // (rate 8000, 1-byte blocks), and all 20000 bytes still come out.
    EXPECT_EQ(d.decoder.bufferSize, 8000);
    int32_t got = 0;
    EXPECT_EQ(d.Read(30000, &got), RampBytes(20000));
    EXPECT_EQ(got, 20000);
}

TEST(WavePcmReader, CutStreamEndsTheSound) {
    // The header says 1 MiB; 3000 bytes follow. Reads stop there instead of
    // asking the stream again and again.
    MemoryDecoder d(BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 16000, 2, 16)}, {"data", RampBytes(3000), 1u << 20}}));
    ASSERT_EQ(d.Open(), 0);
    // The reported size is the 3000 bytes present, not the 1 MiB in the header, and one large read
    // returns exactly those.
    EXPECT_EQ(GetSoundDecoderSize(&d.decoder), 3000);
    int32_t got = 0;
    d.Read(1 << 20, &got);
    EXPECT_EQ(got, 3000);
}

TEST(WavePcmReader, NotOpenAndClosedDecoders) {
    // A zero-initialised decoder was never opened: read and close both answer -1.
    SoundDecoder d{};
    uint8_t b[4];
    EXPECT_EQ(ReadSoundDecoder(&d, b, 4), -1);
    EXPECT_EQ(CloseSoundDecoder(&d), -1);
    MemoryDecoder m(Pcm16Mono(10));
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(CloseSoundDecoder(&m.decoder), 0);
    // A second close fails. After close, read fails, seek answers 0 but leaves position at 0, and
    // DecodeWholeSound fails.
    EXPECT_EQ(CloseSoundDecoder(&m.decoder), -1);
    EXPECT_EQ(ReadSoundDecoder(&m.decoder, b, 4), -1);
    EXPECT_EQ(SeekSoundDecoder(&m.decoder, 100), 0);
    EXPECT_EQ(m.decoder.position, 0);
    plat::WAVEFORMATEX f;
    uint8_t* pcm = nullptr;
    int32_t size = 0;
    EXPECT_EQ(DecodeWholeSound(&m.decoder, &f, &pcm, &size), -1);
}

TEST(WaveImage, LayoutAndRoundTrip) {
    plat::WAVEFORMATEX format = {1, 2, 11025, 44100, 4, 16, 0};
    const std::vector<uint8_t> pcm = RampBytes(37);  // odd: no pad byte is added
    uint8_t* image = nullptr;
    int32_t size = 0;
    ASSERT_EQ(BuildWaveImage(&image, &size, &format, 18, pcm.data(), 37), 0);
    // 28 header bytes are 12 for RIFF, size and WAVE, 8 for the fmt tag and size, and 8 for the
    // data tag and size; with an 18-byte fmt and 37 PCM bytes the image is 83 bytes.
    ASSERT_EQ(size, 28 + 18 + 37);
    const std::vector<uint8_t> bytes(image, image + size);
    TrackedFree(image);
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 83 - 8 = 75.
    EXPECT_EQ(le32(4), 28u + 18 + 37 - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(16), 18u);
    EXPECT_EQ(0, memcmp(bytes.data() + 20, &format, 18));
    // The fmt body spans bytes 20 to 37, so the data tag sits at 38, its size at 42 and the
    // samples at 46.
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "data");
    EXPECT_EQ(le32(42), 37u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 46, bytes.end()), pcm);

    // Decoding the built image gives back the same samples and the same 18 format bytes.
    MemoryDecoder d(bytes);
    ASSERT_EQ(d.Open(), 0);
    std::vector<uint8_t> back;
    plat::WAVEFORMATEX f;
    ASSERT_TRUE(d.DecodeAll(&back, &f));
    EXPECT_EQ(back, pcm);
    EXPECT_EQ(0, memcmp(&f, &format, 18));
}

}  // namespace
