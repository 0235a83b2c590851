// Playback buffers: validity rules of both branches, the software branch's
// lock split, volume and pan conversions and its mixer, and block alignment.
#include <cstring>
#include <vector>

#include "sound/playback_buffer.h"
#include "tests/sound/sound_system_fixture.h"

namespace kztest {
namespace {

using PlaybackBufferTest = SoundSystemTest;

// The block align is channels × bits / 8, so 2 channels at 16 bits give 4, and the byte rate is
// the sample rate times that, 176400 at 44100.
plat::WAVEFORMATEX Format(uint16_t channels, uint16_t bits, uint32_t rate) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {plat::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A buffer of the given format holding `data`, in the branch selected now.
void MakeBuffer(PlaybackBuffer* pb, plat::WAVEFORMATEX format, const void* data, int32_t bytes) {
    plat::DSBUFFERDESC desc = {sizeof(plat::DSBUFFERDESC), 0x80E2, static_cast<plat::DWORD>(bytes), 0, &format};
    ASSERT_EQ(CreatePlaybackBuffer(pb, &desc), 0);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // Locks the whole buffer from offset 0, so the first part covers every byte and only `p1` is
    // filled.
    ASSERT_EQ(LockPlaybackBuffer(pb, 0, bytes, &p1, &n1, &p2, &n2), 0);
    std::memcpy(p1, data, n1);
    ASSERT_EQ(UnlockPlaybackBuffer(pb, p1, n1, p2, n2), 0);
}

// Runs in both branches. A second create into a live buffer must fail without changing a byte, and
// a duplicate into an already made `dup` must fail too. After release, every routine returns -1.
TEST_F(PlaybackBufferTest, MadeOnceAndDeadAfterRelease) {
    for (int software = 0; software < 2; ++software) {
        SoundSystem.softwareBuffers = software;
        const std::vector<int16_t> pcm(400, 3);
        PlaybackBuffer pb{}, dup{};
        MakeBuffer(&pb, Format(2, 16, 44100), pcm.data(), 800);
        const PlaybackBuffer before = pb;
        plat::WAVEFORMATEX f = Format(2, 16, 44100);
        plat::DSBUFFERDESC desc = {sizeof(plat::DSBUFFERDESC), 0x80E2, 800, 0, &f};
        EXPECT_EQ(CreatePlaybackBuffer(&pb, &desc), -1) << software;
        EXPECT_EQ(std::memcmp(&before, &pb, sizeof(pb)), 0) << "untouched";
        ASSERT_EQ(DuplicatePlaybackBuffer(&dup, &pb), 0);
        EXPECT_EQ(DuplicatePlaybackBuffer(&dup, &pb), -1);
        ASSERT_EQ(ReleasePlaybackBuffer(&dup), 0);
        ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
        uint32_t status = 0, n = 0;
        int32_t v = 0;
        void* p = nullptr;
        int16_t out[4] = {};
        // A braced list evaluates its calls left to right. So the first entry is a second release
        // of `pb`, and the last tries to duplicate from the released `pb` into the released `dup`.
        const int results[] = {
            ReleasePlaybackBuffer(&pb),
            StartPlaybackBuffer(&pb, 0),
            StopPlaybackBuffer(&pb),
            GetPlaybackBufferStatus(&pb, &status),
            LockPlaybackBuffer(&pb, 0, 4, &p, &n, &p, &n),
            UnlockPlaybackBuffer(&pb, nullptr, 0, nullptr, 0),
            SetPlaybackBufferFrequency(&pb, 22050),
            SetPlaybackBufferPan(&pb, 0),
            SetPlaybackBufferVolume(&pb, 0),
            GetPlaybackBufferVolume(&pb, &v),
            GetPlaybackBufferPosition(&pb, &v, &v),
            SetPlaybackBufferPosition(&pb, 0),
            MixPlaybackBuffer(&pb, 2, out),
            DuplicatePlaybackBuffer(&dup, &pb),
        };
        for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i)
            EXPECT_EQ(results[i], -1) << "routine " << i << ", software " << software;
    }
}

// Pan and frequency are read back from the underlying output buffer rather than the wrapper, so
// this checks that the values are handed on unchanged.
TEST_F(PlaybackBufferTest, ControlsReachTheOutputBuffer) {
    const std::vector<int16_t> pcm(400, 3);
    PlaybackBuffer pb{};
    MakeBuffer(&pb, Format(2, 16, 44100), pcm.data(), 800);
    int32_t v = 1;
    ASSERT_EQ(SetPlaybackBufferVolume(&pb, -2500), 0);
    ASSERT_EQ(GetPlaybackBufferVolume(&pb, &v), 0);
    EXPECT_EQ(v, -2500);
    plat::LONG pan = 0;
    ASSERT_EQ(SetPlaybackBufferPan(&pb, 1200), 0);
    ASSERT_EQ(pb.buffer->GetPan(&pan), plat::DS_OK);
    EXPECT_EQ(pan, 1200);
    plat::DWORD rate = 0;
    ASSERT_EQ(SetPlaybackBufferFrequency(&pb, 22050), 0);
    ASSERT_EQ(pb.buffer->GetFrequency(&rate), plat::DS_OK);
    EXPECT_EQ(rate, 22050u);
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
}

// The buffer is 1200 bytes. A lock that runs past the end splits: 600+1000 gives 600 bytes at
// offset 600 plus 400 from the start. 1196+8 gives 4 and 4. A lock larger than the buffer,
// starting at its end, or at a negative offset fails.
TEST_F(PlaybackBufferTest, SoftwareLockSplitsAtTheEnd) {
    SoundSystem.softwareBuffers = 1;
    const std::vector<uint8_t> data(1200, 0);
    PlaybackBuffer pb{};
    MakeBuffer(&pb, Format(2, 16, 44100), data.data(), 1200);
    struct Case {
        int32_t offset, bytes;
        int result;
        int32_t at1, size1;
        bool second;
        int32_t size2;
    } cases[] = {
        {600, 1000, 0, 600, 600, true, 400}, {0, 1200, 0, 0, 1200, false, 0},     {100, 200, 0, 100, 200, false, 0},
        {1196, 8, 0, 1196, 4, true, 4},      {0, 1204, -1, 0, 0, false, 0},       {1200, 4, -1, 0, 0, false, 0},
        {-4, 4, -1, 0, 0, false, 0},         {600, 1200, 0, 600, 600, true, 600},
    };
    for (const Case& c : cases) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_EQ(LockPlaybackBuffer(&pb, c.offset, c.bytes, &p1, &n1, &p2, &n2), c.result)
            << c.offset << "+" << c.bytes;
        if (c.result != 0) continue;
        // The first part is checked as a byte offset into the software memory.
        EXPECT_EQ(static_cast<uint8_t*>(p1) - pb.softMemory, c.at1);
        EXPECT_EQ(n1, static_cast<uint32_t>(c.size1));
        EXPECT_EQ(p2, c.second ? pb.softMemory : nullptr);
        EXPECT_EQ(n2, static_cast<uint32_t>(c.size2));
    }
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
}

// The stored level is read back through the reverse conversion, so the values come back slightly
// off. -600 stores 128 and reads -602, and -2000 stores 25 and reads -2020. Anything below -10000
// stores 0 like -10000 itself.
TEST_F(PlaybackBufferTest, SoftwareVolumeAndPanInHundredthsOfADecibel) {
    SoundSystem.softwareBuffers = 1;
    const std::vector<uint8_t> data(16, 0);
    PlaybackBuffer pb{};
    MakeBuffer(&pb, Format(2, 16, 44100), data.data(), 16);
    int32_t v = 0;
    ASSERT_EQ(GetPlaybackBufferVolume(&pb, &v), 0);
    EXPECT_EQ(v, -3) << "a fresh buffer's 255";
    struct Volume {
        int32_t set, stored, read;
    } volumes[] = {{-10000, 0, -10000}, {0, 256, 0}, {-600, 128, -602}, {-2000, 25, -2020}, {-20000, 0, -10000}};
    for (const Volume& c : volumes) {
        ASSERT_EQ(SetPlaybackBufferVolume(&pb, c.set), 0);
        EXPECT_EQ(pb.volume, c.stored) << c.set;
        ASSERT_EQ(GetPlaybackBufferVolume(&pb, &v), 0);
        EXPECT_EQ(v, c.read) << c.set;
    }
    // Towards the right lowers the left side (stored negative), as DirectSound pans.
    struct Pan {
        // In the cases with a volume counterpart, the magnitude is 256 less what that volume
        // stores. Pan 600 mirrors volume -600 (128) to give 128, and pan 10000 mirrors volume
        // -10000 (0) to give 256.
        int32_t set, stored;
    } pans[] = {{10000, -256}, {-10000, 256}, {0, 0}, {600, -128}, {-600, 128}, {3000, -248}};
    for (const Pan& c : pans) {
        ASSERT_EQ(SetPlaybackBufferPan(&pb, c.set), 0);
        EXPECT_EQ(pb.pan, c.stored) << c.set;
    }
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
}

// The first source is 22050 Hz against a 44100 Hz output, so each frame is followed by the
// midpoint to the next one. The midpoint of (300,-301) and (-1000,1000) is -350 and 349, with
// 699/2 truncated.
TEST_F(PlaybackBufferTest, SoftwareMixerAddsFramesOfEachFormat) {
    SoundSystem.softwareBuffers = 1;
    // Half rate: frame, midpoint, frame ... and back to the first frame.
    const int16_t half[] = {0, 0, 100, -100, 300, -301, -1000, 1000};
    PlaybackBuffer pb{};
    MakeBuffer(&pb, Format(2, 16, 22050), half, sizeof(half));
    ASSERT_EQ(StartPlaybackBuffer(&pb, 1), 0);
    std::vector<int16_t> out(16, 0);
    ASSERT_EQ(MixPlaybackBuffer(&pb, 8, out.data()), 0);
    EXPECT_EQ(
        out, (std::vector<int16_t>{0, 0, 50, -50, 100, -100, 200, -200, 300, -301, -350, 349, -1000, 1000, -500, 500}));
    EXPECT_EQ(pb.position, 0) << "4 frames on, looped";
    // An odd position starts with the midpoint.
    ASSERT_EQ(SetPlaybackBufferPosition(&pb, 4), 0);
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(MixPlaybackBuffer(&pb, 2, out.data()), 0);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), (std::vector<int16_t>{200, -200, 300, -301}));
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);

    // 8-bit mono at the output rate, over an output already near its limits.
    const uint8_t bytes[] = {0, 255, 128};
    // Mono adds each sample to both sides. Byte 0 pushes -100 below -32768, where it clamps, and
    // shifts 100 to -32668. Byte 255 clamps 100 at 32767 and moves -100 to 32667. Byte 128 adds
    // 128, so 5 becomes 133.
    MakeBuffer(&pb, Format(1, 8, 44100), bytes, sizeof(bytes));
    ASSERT_EQ(StartPlaybackBuffer(&pb, 0), 0);
    std::vector<int16_t> busy = {-100, 100, 100, -100, 5, 5, 7, 7};
    ASSERT_EQ(MixPlaybackBuffer(&pb, 4, busy.data()), 0);
    EXPECT_EQ(busy, (std::vector<int16_t>{-32768, -32668, 32767, 32667, 133, 133, 7, 7}))
        << "saturated at both ends; 128 widens to 128; the end stops the mixing";
    // The buffer was started without looping. After its 3 bytes it stops, its status drops to 0,
    // and the fourth output frame stays 7, 7.
    uint32_t status = 1;
    ASSERT_EQ(GetPlaybackBufferStatus(&pb, &status), 0);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(pb.position, 3);
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);

    // Volume and pan scale each side; a rate the mixer does not take only moves on.
    const int16_t level[] = {1000, 1000, 1000, 1000};
    MakeBuffer(&pb, Format(2, 16, 44100), level, sizeof(level));
    ASSERT_EQ(StartPlaybackBuffer(&pb, 1), 0);
    // Level 128 halves each 1000 to 500, and the full-right pan stores -256, which leaves the left
    // side at 0.
    ASSERT_EQ(SetPlaybackBufferVolume(&pb, -600), 0);  // 128
    ASSERT_EQ(SetPlaybackBufferPan(&pb, 10000), 0);    // the left side silent
    std::vector<int16_t> two(4, 0);
    ASSERT_EQ(MixPlaybackBuffer(&pb, 2, two.data()), 0);
    EXPECT_EQ(two, (std::vector<int16_t>{0, 500, 0, 500}));
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
    MakeBuffer(&pb, Format(2, 16, 48000), level, sizeof(level));
    ASSERT_EQ(StartPlaybackBuffer(&pb, 1), 0);
    std::fill(two.begin(), two.end(), 0);
    ASSERT_EQ(MixPlaybackBuffer(&pb, 1, two.data()), 0);
    EXPECT_EQ(two, std::vector<int16_t>(4, 0));
    EXPECT_EQ(pb.position, 1);
    ASSERT_EQ(ReleasePlaybackBuffer(&pb), 0);
}

// Rounding goes toward zero, as integer division does, so -5 with align 4 gives -4 and 22050 gives
// 22048. Both functions must agree, the second taking the align from the sound's format.
TEST(BlockAlignment, RoundsDownToWholeBlocks) {
    struct Case {
        int32_t bytes;
        uint16_t align;
        int32_t expected;
    } cases[] = {{0, 4, 0}, {3, 4, 0}, {4, 4, 4}, {22050, 4, 22048}, {22050, 1, 22050}, {7, 6, 6}, {-5, 4, -4}};
    for (const Case& c : cases) {
        const plat::WAVEFORMATEX f = {plat::WAVE_FORMAT_PCM, 1, 8000, 8000, c.align, 8, 0};
        EXPECT_EQ(AlignToFormatBlock(c.bytes, &f), c.expected) << c.bytes << "/" << c.align;
        SoundData sound{};
        sound.format = f;
        EXPECT_EQ(AlignToBlock(c.bytes, &sound), c.expected);
    }
}

}  // namespace
}  // namespace kztest
