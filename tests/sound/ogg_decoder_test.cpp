// The Ogg Vorbis method: sizes, seeks, the 8-bit setting and a stream the
// Vorbis library fails on.
#include <gtest/gtest.h>

#include <cstdint>

#include "sound/decoder_methods.h"
#include "tests/sound/decoder_test_support.h"

namespace {

TEST(OggDecoder, SizeHasRoomForASecondMoreAndTheDecodeGivesTheTotal) {
    MemoryDecoder d(ReadSoundFixture("ogg_vorbis_stereo_44100.ogg"));
    ASSERT_EQ(d.Open(), 0);
    ASSERT_EQ(d.decoder.method, SoundDecoderMethodOgg);
    EXPECT_EQ(d.decoder.bufferSize, 4096);
    EXPECT_EQ(d.decoder.dataSize, 8820 * 4);
    EXPECT_EQ(GetSoundDecoderSize(&d.decoder), (8820 + 44100) * 4);
    std::vector<uint8_t> pcm;
    plat::WAVEFORMATEX f;
    ASSERT_TRUE(d.DecodeAll(&pcm, &f));
    EXPECT_EQ(pcm.size(), 8820u * 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 4);
}

TEST(OggDecoder, SeekThenReadMatchesTheWholeDecode) {
    const std::vector<uint8_t> file = ReadSoundFixture("ogg_vorbis_stereo_44100.ogg");
    const std::vector<uint8_t> whole = WholeDecode(file);
    MemoryDecoder d(file);
    ASSERT_EQ(d.Open(), 0);
    for (int32_t block : {5000, 17, 8000, 1200}) {
        SCOPED_TRACE(block);
        SeekSoundDecoder(&d.decoder, block);
        EXPECT_EQ(d.decoder.position, block * 4);
        const std::vector<uint8_t> got = d.Read(400);
        ASSERT_EQ(got.size(), 400u);
        EXPECT_LE(LargestSampleDifference(got.data(), whole.data() + block * 4, 400), 1);
    }
}

TEST(OggDecoder, SeekPastTheEndEndsTheSoundAndBlockZeroRestartsIt) {
    // Blocks whose byte offsets pass 32 bits: 2^30 x 4 is 2^32, (2^31 - 1) x 4
    // and x 2 are -4 and -2 in 32 bits.
    struct Case {
        const char* file;
        int32_t frames;  // sample frames of the sound
        int32_t block;
    };
    const Case cases[] = {
        {"ogg_vorbis_stereo_44100.ogg", 8820, 8820},    {"ogg_vorbis_stereo_44100.ogg", 8820, 8821},
        {"ogg_vorbis_stereo_44100.ogg", 8820, 1 << 30}, {"ogg_vorbis_stereo_44100.ogg", 8820, INT32_MAX},
        {"ogg_vorbis_mono_22050.ogg", 4410, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << " block " << c.block);
        const std::vector<uint8_t> file = ReadSoundFixture(c.file);
        const std::vector<uint8_t> whole = WholeDecode(file);
        MemoryDecoder d(file);
        ASSERT_EQ(d.Open(), 0);
        const int32_t align = d.decoder.format.nBlockAlign;
        ASSERT_EQ(whole.size(), static_cast<size_t>(c.frames) * align);
        for (bool readAtTheEnd : {true, false}) {
            SCOPED_TRACE(readAtTheEnd ? "read at the end" : "straight back to 0");
            // From the middle to past the end: nothing more is read.
            ASSERT_EQ(d.Read(c.frames / 2 * align).size(), static_cast<size_t>(c.frames / 2 * align));
            SeekSoundDecoder(&d.decoder, c.block);
            int32_t got = -1;
            if (readAtTheEnd) {
                d.Read(1000, &got);
                EXPECT_EQ(got, 0);
                EXPECT_EQ(d.decoder.ended, 1);
            }
            // Block 0 starts the sound again from its first sample.
            SeekSoundDecoder(&d.decoder, 0);
            EXPECT_EQ(d.decoder.position, 0);
            const std::vector<uint8_t> start = d.Read(1000, &got);
            ASSERT_EQ(got, 1000);
            EXPECT_LE(LargestSampleDifference(start.data(), whole.data(), 1000), 1);
        }
    }
}

TEST(OggDecoder, EightBitSetting) {
    const std::vector<uint8_t> file = ReadSoundFixture("ogg_vorbis_mono_22050.ogg");
    std::vector<uint8_t> wide, narrow;
    plat::WAVEFORMATEX f16, f8;
    {
        MemoryDecoder d(file);
        ASSERT_EQ(d.Open(), 0);
        ASSERT_TRUE(d.DecodeAll(&wide, &f16));
    }
    SoundDecoderSettings.oggBytesPerSample = 1;
    {
        MemoryDecoder d(file);
        ASSERT_EQ(d.Open(), 0);
        ASSERT_TRUE(d.DecodeAll(&narrow, &f8));
    }
    SoundDecoderSettings.oggBytesPerSample = 2;
    EXPECT_EQ(f8.wBitsPerSample, 8);
    EXPECT_EQ(f8.nBlockAlign, 1);
    EXPECT_EQ(f8.nAvgBytesPerSec, 22050u);
    ASSERT_EQ(narrow.size() * 2, wide.size());
    // Unsigned 8-bit: the high byte of the 16-bit sample, offset by 128.
    const std::vector<int16_t> samples = SamplesOf(wide.data(), wide.size());
    int most = 0;
    for (size_t i = 0; i < narrow.size(); ++i) most = std::max(most, std::abs((narrow[i] - 128) - samples[i] / 256));
    EXPECT_LE(most, 1);
}

TEST(OggDecoder, AStreamTheLibraryFailsOnIsNotDecodedAgainAfterASeek) {
    // Found by the fuzzer: the codebooks cannot be set up; a second attempt
    // after a seek would divide by zero inside the Vorbis library.
    MemoryDecoder d(ReadSoundFixture("fuzz/ogg_setup_fails_then_seek.ogg"));
    ASSERT_EQ(d.Open(), 0);
    std::vector<uint8_t> pcm;
    plat::WAVEFORMATEX f;
    ASSERT_TRUE(d.DecodeAll(&pcm, &f));
    EXPECT_EQ(pcm.size(), 0u);
    EXPECT_EQ(d.decoder.ogg.failed, 1);
    for (int32_t block : {0, 500, 0}) {
        SeekSoundDecoder(&d.decoder, block);
        int32_t got = -1;
        d.Read(1000, &got);
        EXPECT_EQ(got, 0);
    }
}

TEST(OggDecoder, OtherDataIsLeftToTheOtherReaders) {
    // The Ogg reader alone refuses a WAVE file and MPEG frames quietly.
    for (const char* name : {"pcm_s16_mono_16000.wav", "mp3_id3v1_mono_32000.mp3"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadSoundFixture(name);
        MemoryStream* ms = MemoryStreamOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
        SoundDecoder d{};
        d.stream = {*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
        SoundLogCapture log;
        EXPECT_EQ(OpenOggDecoder(&d), -1);
        EXPECT_EQ(d.ogg.oggOpen, 0);
        EXPECT_EQ(log.Take(), "");
        MemoryStreamClose(ms);
    }
}

}  // namespace
