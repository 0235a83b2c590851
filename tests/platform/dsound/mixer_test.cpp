// The mixer on its own: format widening, resampling, gains, saturation and
// the end of a voice, on voices over small hand-made sample blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dsound/mixer.h"

namespace plat {
namespace {

struct TestVoice {
    std::vector<uint8_t> bytes;
    SampleMemory memory{};
    Voice voice{};

    // Each TestVoice owns the sample bytes and the SampleMemory pointing at them, and voice.memory
    // holds the address of that member, so a TestVoice must stay where it was built while it is
    // mixed.
    TestVoice(std::vector<uint8_t> data, uint16_t channels, uint16_t bits, uint32_t rate) : bytes(std::move(data)) {
        memory = {bytes.data(), static_cast<uint32_t>(bytes.size()), 1};
        voice.memory = &memory;
        voice.bytes = memory.size;
        // A frame is channels times bytes per sample: 4 for 16-bit stereo, 1 for 8-bit mono, so 8
        // bytes of 16-bit stereo give frames = 8 / 4 = 2.
        voice.blockAlign = static_cast<uint16_t>(channels * bits / 8);
        voice.frames = memory.size / voice.blockAlign;
        voice.channels = channels;
        voice.bits = bits;
        voice.formatRate = rate;
        voice.playing = true;
        // Gains come from the voice's volume and pan, so a test that changes either calls
        // SetVoiceGains again before mixing.
        SetVoiceGains(&voice);
    }
};

std::vector<uint8_t> Pcm16(std::initializer_list<int16_t> samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.begin(), out.size());
    return out;
}

std::vector<int16_t> Mix(Mixer* mixer, uint32_t frames) {
    // The buffer is prefilled with a non-zero pattern, so a silent sample only reads as 0 if
    // MixFrames wrote it.
    std::vector<int16_t> out(frames * 2, 0x5555);
    MixFrames(mixer, out.data(), frames);
    return out;
}

TEST(Mixer, WidensEachFormatToSixteenBitStereo) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint16_t channels, bits;
        std::vector<int16_t> expected;  // two frames, then silence after the end
    } cases[] = {
        {"16-bit stereo", Pcm16({100, -200, 32767, -32768}), 2, 16, {100, -200, 32767, -32768, 0, 0}},
        {"16-bit mono", Pcm16({-5, 7}), 1, 16, {-5, -5, 7, 7, 0, 0}},
        {"8-bit stereo", {0, 255, 128, 129}, 2, 8, {-32768, 32512, 0, 256, 0, 0}},
        {"8-bit mono", {0, 255}, 1, 8, {-32768, -32768, 32512, 32512, 0, 0}},
    };
    // 8-bit samples are unsigned around 128 and widen as (b - 128) * 256, so 255 gives 32512 and 0
    // gives -32768. A mono sample is copied to both sides. The third output frame lies past the
    // two source frames, so it must be silence with the voice stopped and rewound.
    for (Case& c : cases) {
        TestVoice v(c.data, c.channels, c.bits, 44100);
        Mixer mixer;
        mixer.voices.push_back(&v.voice);
        const std::vector<int16_t> out = Mix(&mixer, 3);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_FALSE(v.voice.playing) << c.name << ": a voice that does not loop ends";
        EXPECT_EQ(v.voice.position, 0u) << c.name;
    }
}

TEST(Mixer, HalfRateVoiceAlternatesFramesAndMidpoints) {
    // A 22050 voice into 44100 output gives two output frames per source frame, the second being
    // the mean of this frame and the next: (0 + 1000) / 2 = 500 and (-1000 + 3000) / 2 = 1000.
    TestVoice v(Pcm16({0, 0, 1000, -1000, 3000, 3000, -1000, 1000}), 2, 16, 22050);
    v.voice.looping = true;
    Mixer mixer;
    mixer.rate = 44100;
    mixer.voices.push_back(&v.voice);
    const std::vector<int16_t> out = Mix(&mixer, 9);
    // Four source frames become eight output frames; the last midpoint of a
    // looping voice leads back to its first frame.
    const std::vector<int16_t> expected = {0,    0,    500,  -500,  1000, -1000, 2000, 1000, 3000,
                                           3000, 1000, 2000, -1000, 1000, -500,  500,  0,    0};
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(v.voice.playing);
}

TEST(Mixer, OutputRateBelowTheVoiceSkipsFrames) {
    // A 44100 voice into 22050 output steps two source frames per output frame, giving 10, 30, 50,
    // 70; the fifth output frame is past the end and silent.
    TestVoice v(Pcm16({10, 20, 30, 40, 50, 60, 70, 80}), 1, 16, 44100);
    Mixer mixer;
    mixer.rate = 22050;
    mixer.voices.push_back(&v.voice);
    const std::vector<int16_t> out = Mix(&mixer, 5);
    EXPECT_EQ(out, (std::vector<int16_t>{10, 10, 30, 30, 50, 50, 70, 70, 0, 0}));
    EXPECT_FALSE(v.voice.playing);
}

TEST(Mixer, SumsSaturateAtTheSixteenBitLimits) {
    // 30000 + 30000 clamps to 32767 and -60000 clamps to -32768, while 1000 + 1000 passes
    // unchanged.
    TestVoice a(Pcm16({30000, -30000, 1000, -1000}), 2, 16, 44100);
    TestVoice b(Pcm16({30000, -30000, 1000, -1000}), 2, 16, 44100);
    Mixer mixer;
    mixer.voices = {&a.voice, &b.voice};
    EXPECT_EQ(Mix(&mixer, 2), (std::vector<int16_t>{32767, -32768, 2000, -2000}));
}

TEST(Mixer, VolumeAndPanScaleEachSide) {
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    } cases[] = {
        {0, 0, 20000, 20000}, {-10000, 0, 0, 0},     {-600, 0, 10024, 10024},  // -6 dB: about half
        {0, 10000, 0, 20000}, {0, -10000, 20000, 0}, {0, 600, 10024, 20000},  {-600, -600, 10024, 5024},
    };
    // Volume and pan are in hundredths of a dB: -600 gives 20000 * 10^(-0.3) ≈ 10024. Positive pan
    // lowers the left side and negative pan lowers the right. With volume -600 and pan -600 the
    // right side loses 12 dB, about 5024. The tolerance of 2 absorbs rounding.
    for (const Case& c : cases) {
        TestVoice v(Pcm16({20000, 20000}), 2, 16, 44100);
        v.voice.volume = c.volume;
        v.voice.pan = c.pan;
        SetVoiceGains(&v.voice);
        Mixer mixer;
        mixer.voices.push_back(&v.voice);
        const std::vector<int16_t> out = Mix(&mixer, 1);
        EXPECT_NEAR(out[0], c.left, 2) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR(out[1], c.right, 2) << "volume " << c.volume << " pan " << c.pan;
    }
}

TEST(Mixer, LoopingVoiceWrapsAcrossCalls) {
    // Three frames mixed as 2 then 4 output frames play 1, 2 and then 3, 1, 2, 3. Six frames is
    // two whole loops, so the position ends at 0.
    TestVoice v(Pcm16({1, 2, 3}), 1, 16, 44100);
    v.voice.looping = true;
    Mixer mixer;
    mixer.voices.push_back(&v.voice);
    EXPECT_EQ(Mix(&mixer, 2), (std::vector<int16_t>{1, 1, 2, 2}));
    EXPECT_EQ(Mix(&mixer, 4), (std::vector<int16_t>{3, 3, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(v.voice.position, 0u);
    EXPECT_TRUE(v.voice.playing);
}

// Advancing without output moves every voice exactly as mixing does, over
// rates, loops and lengths that end inside and across the blocks.
TEST(Mixer, AdvancingMatchesMixing) {
    struct Case {
        uint32_t rate;
        bool looping;
        uint64_t frames;
    } cases[] = {{44100, false, 5},    {44100, false, 700},  {44100, true, 10007}, {22050, true, 9999},
                 {11025, false, 2001}, {48000, true, 12345}, {8000, false, 100},   {96000, true, 5000}};
    for (const Case& c : cases) {
        // 1001 silent mono frames, an odd length so the loop point does not line up with the
        // request sizes; only playing and position are compared, since AdvanceVoices writes no
        // samples.
        std::vector<uint8_t> data(2 * 1001);
        TestVoice mixed(data, 1, 16, c.rate), moved(data, 1, 16, c.rate);
        mixed.voice.looping = moved.voice.looping = c.looping;
        Mixer a, b;
        a.voices.push_back(&mixed.voice);
        b.voices.push_back(&moved.voice);
        std::vector<int16_t> out(c.frames * 2);
        MixFrames(&a, out.data(), static_cast<uint32_t>(c.frames));
        AdvanceVoices(&b, c.frames);
        EXPECT_EQ(mixed.voice.playing, moved.voice.playing) << c.rate << " " << c.frames;
        EXPECT_EQ(mixed.voice.position, moved.voice.position) << c.rate << " " << c.frames;
    }
}

}  // namespace
}  // namespace plat
