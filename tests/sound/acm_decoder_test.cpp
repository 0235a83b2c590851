// The codec manager method: seeks (the backward one restarts on the spare
// stream), the end of the data, and failures of the codec manager.
#include <gtest/gtest.h>

#include "platform/testing/testing.h"
#include "tests/sound/decoder_test_support.h"

namespace {

TEST(AcmDecoder, SeeksGiveTheSameBytesAsAFreshDecode) {
    struct Case {
        const char* file;
        int32_t readFirst;    // bytes read before the seek
        int32_t targetBlock;  // then a seek here
    };
    const Case cases[] = {
        {"ima_adpcm_mono_22050_sox.wav", 6000, 100},       // back, into the first conversion step
        {"ima_adpcm_mono_22050_sox.wav", 200, 3000},       // forward past the buffer
        {"ms_adpcm_stereo_22050_ffmpeg.wav", 15000, 777},  // back
        {"mp3_mpeg1_l3_cbr128_stereo_44100.mp3", 30000, 2500}, {"mp3_mpeg2_l3_vbr_stereo_24000.mp3", 20000, 10},
        {"mp3_mpeg2_l3_vbr_stereo_24000.mp3", 100, 5000},      {"alaw_mono_8000_sox.wav", 3000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << " read " << c.readFirst << ", seek " << c.targetBlock);
        const std::vector<uint8_t> file = ReadSoundFixture(c.file);
        const std::vector<uint8_t> whole = WholeDecode(file);
        MemoryDecoder d(file);
        ASSERT_EQ(d.Open(), 0);
        ASSERT_EQ(d.decoder.method, SoundDecoderMethodAcm);
        EXPECT_EQ(d.Read(c.readFirst), std::vector<uint8_t>(whole.begin(), whole.begin() + c.readFirst));
        SeekSoundDecoder(&d.decoder, c.targetBlock);
        const size_t at = static_cast<size_t>(c.targetBlock) * d.decoder.format.nBlockAlign;
        ASSERT_LT(at, whole.size());
        EXPECT_EQ(d.decoder.position, static_cast<int32_t>(at));
        const int32_t rest = static_cast<int32_t>(whole.size() - at);
        int32_t got = 0;
        const std::vector<uint8_t> after = d.Read(rest + 100, &got);
        EXPECT_EQ(got, rest);
        EXPECT_TRUE(after == std::vector<uint8_t>(whole.begin() + static_cast<long>(at), whole.end()));
        EXPECT_EQ(d.decoder.ended, 1);
    }
}

TEST(AcmDecoder, SeekPastTheEndEndsTheSound) {
    MemoryDecoder d(ReadSoundFixture("ima_adpcm_stereo_22050_ffmpeg.wav"));
    ASSERT_EQ(d.Open(), 0);
    SeekSoundDecoder(&d.decoder, 1000000);
    int32_t got = -1;
    d.Read(10, &got);
    EXPECT_EQ(got, 0);
    SeekSoundDecoder(&d.decoder, 0);
    d.Read(10, &got);
    EXPECT_EQ(got, 10);
}

TEST(AcmDecoder, ASoundThatEndedStaysEndedUntilItIsSoughtBack) {
    // Found by the fuzzer: damaged MPEG frames on which the codec gives no
    // PCM for one conversion (the end of the sound) and more on a later one.
    // After a seek past the end nothing more may come; block 0 restarts.
    const std::vector<uint8_t> file = ReadSoundFixture("fuzz/mp3_output_after_an_empty_conversion.mp3");
    const std::vector<uint8_t> whole = WholeDecode(file);
    ASSERT_GT(whole.size(), 16u);
    for (int32_t block : {1 << 29, 1 << 30, INT32_MAX}) {
        SCOPED_TRACE(block);
        MemoryDecoder d(file);
        ASSERT_EQ(d.Open(), 0);
        int32_t got = -1;
        d.Read(1000, &got);
        ASSERT_EQ(got, 1000);
        SeekSoundDecoder(&d.decoder, block);
        EXPECT_EQ(d.decoder.position, static_cast<int32_t>(whole.size()));
        d.Read(5000, &got);
        EXPECT_EQ(got, 0);
        SeekSoundDecoder(&d.decoder, 0);
        EXPECT_EQ(d.decoder.position, 0);
        EXPECT_EQ(d.Read(static_cast<int32_t>(whole.size()) + 5000, &got), whole);
    }
}

// MPEG-2 Layer III, 8 kbit/s, 24 kHz mono: 24-byte frames of silence (an
// empty side information). 80 of them (1920 bytes, one conversion step)
// decode to nearly two seconds, more than the one-second buffer holds.
std::vector<uint8_t> DenseSilence(int frames) {
    return MpegFrames({0xFF, 0xF3, 0x14, 0xC0}, 20, 0, frames);
}

TEST(AcmDecoder, OutputTheCodecHeldBackAtTheEndIsDelivered) {
    const int frames = 80;
    MemoryDecoder d(DenseSilence(frames));
    ASSERT_EQ(d.Open(), 0);
    ASSERT_EQ(d.decoder.bufferSize, 48000);
    ASSERT_EQ(GetSoundDecoderSize(&d.decoder), frames * 576 * 2);
    std::vector<uint8_t> pcm;
    plat::WAVEFORMATEX f;
    ASSERT_TRUE(d.DecodeAll(&pcm, &f));
    EXPECT_EQ(pcm.size(), static_cast<size_t>(frames * 576 * 2));
    EXPECT_EQ(pcm, std::vector<uint8_t>(pcm.size(), 0));
}

TEST(AcmDecoder, CodecManagerFailuresRefuseTheFileAndLeaveNothing) {
    for (const char* fault : {"acmFormatSuggest", "acmStreamOpen"}) {
        for (const char* file : {"ima_adpcm_mono_22050_sox.wav", "mp3_id3v2_mono_32000.mp3"}) {
            SCOPED_TRACE(::testing::Message() << fault << " on " << file);
            const int32_t before = LiveTrackedBlocks();
            {
                SoundLogCapture log;
                MemoryDecoder d(ReadSoundFixture(file));
                plat::testing::InjectFault(fault, 1);
                EXPECT_EQ(d.Open(), -1);
                EXPECT_EQ(plat::testing::PendingFaults(fault), 0);
                EXPECT_NE(log.Take(), "");
            }
            EXPECT_EQ(LiveTrackedBlocks(), before);
            MemoryDecoder again(ReadSoundFixture(file));
            EXPECT_EQ(again.Open(), 0);
        }
    }
    plat::testing::ResetTestControls();
}

TEST(AcmDecoder, CompressedFormatsTheCodecManagerLacksAreRefused) {
    // IEEE float and GSM: the codec manager has no converter; the log names the tag.
    struct Case {
        uint16_t tag;
        const char* inLog;
    };
    for (const Case& c : {Case{3, "0x0003"}, Case{0x31, "0x0031"}}) {
        SCOPED_TRACE(c.tag);
        SoundLogCapture log;
        MemoryDecoder d(BuildRiff({{"fmt ", FmtBody(c.tag, 1, 8000, 32000, 4, 32, 18)}, {"data", RampBytes(64)}}));
        EXPECT_EQ(d.Open(), -1);
        EXPECT_NE(log.Take().find(c.inLog), std::string::npos);
    }
}

TEST(AcmDecoder, CodecBytesClaimedPastTheFmtChunkAreNotRead) {
    // MS ADPCM whose cbSize says 1000 bytes of coefficients in a 20-byte
    // chunk: the codec sees only what is there, finds no table and refuses.
    std::vector<uint8_t> fmt = FmtBody(2, 1, 22050, 11025, 256, 4, 20);
    fmt[16] = 0xE8;
    fmt[17] = 0x03;
    MemoryDecoder d(BuildRiff({{"fmt ", fmt}, {"data", RampBytes(512)}}));
    EXPECT_EQ(d.Open(), -1);
}

}  // namespace
