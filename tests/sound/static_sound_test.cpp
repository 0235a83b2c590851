// Static sounds: loading into every buffer, the round-robin plays with their
// overlaps, the waiting play, stop, the handle table and the load failures,
// checked in the captured output on the virtual clock.
#include <cstring>
#include <string>

#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "sound/sound_handles.h"
#include "sound/sound_play.h"
#include "sound/static_sound.h"
#include "tests/sound/sound_system_fixture.h"

namespace kztest {
namespace {

using StaticSoundTest = SoundSystemTest;

// A 10 ms stereo sound at the output rate: left counts up from 1, right down from -1.
std::vector<int16_t> ShortStereo() {
    // 441 frames are 10 ms at 44100 Hz; left and right samples interleave, so the vector holds 882
    // values.
    std::vector<int16_t> v(441 * 2);
    for (int i = 0; i < 441; ++i) {
        v[2 * i] = static_cast<int16_t>(1 + i);
        v[2 * i + 1] = static_cast<int16_t>(-1 - i);
    }
    return v;
}

// Only the playing bit survives the mask, and DSBSTATUS_PLAYING is 1, so the result is 1 while the
// buffer plays and 0 otherwise.
uint32_t Status(PlaybackBuffer* pb) {
    uint32_t s = 0xDEAD;
    EXPECT_EQ(GetPlaybackBufferStatus(pb, &s), 0);
    return s & plat::DSBSTATUS_PLAYING;
}

// With a count of 4, every buffer holds a full copy of the decoded PCM, 882 values or 1764 bytes,
// and the sound keeps its own copy in pcm. Kind 0 marks a static sound, and a clean load logs
// nothing.
TEST_F(StaticSoundTest, EveryBufferHoldsTheDecodedPcm) {
    const std::vector<int16_t> pcm = ShortStereo();
    const std::string path = WriteFile("shot.wav", Pcm16Wave(2, 44100, pcm));
    const int32_t h = LoadSoundFileImpl(path.c_str(), 4, -1);
    ASSERT_NE(h, -1);
    SoundData* sound = FindSoundData(h);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->kind, 0);
    EXPECT_EQ(sound->bufferCount, 4);
    EXPECT_EQ(sound->pcmSize, static_cast<int32_t>(pcm.size() * 2));
    EXPECT_EQ(sound->format.nSamplesPerSec, 44100u);
    EXPECT_EQ(sound->format.cbSize, 0);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(plat::dsound_testing::GetBufferMemory(sound->buffers[i].buffer, &bytes, &size), 0);
        ASSERT_EQ(size, pcm.size() * 2);
        EXPECT_EQ(std::memcmp(bytes, pcm.data(), size), 0) << "buffer " << i;
        EXPECT_EQ(std::memcmp(sound->pcm, pcm.data(), size), 0);
    }
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(StaticSoundTest, PlayedOnceIsHeardAtItsTimeAndEnds) {
    const std::vector<int16_t> pcm = ShortStereo();
    const int32_t h = LoadSoundFileImpl(WriteFile("shot.wav", Pcm16Wave(2, 44100, pcm)).c_str(), 1, -1);
    ASSERT_NE(h, -1);
    // The capture starts with the virtual clock, so waiting 100 ms first puts the sound at frame
    // 4410 (100 * 44.1).
    Wait(100);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 1);
    // After 10 ms the 441 frames are done and the handle reports 0. The capture must show 4410
    // silent frames, then the sound, then silence from frame 4851 = 4410 + 441; each frame counts
    // as a left-right pair.
    Wait(10);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
    Wait(40);
    EXPECT_EQ(Captured(0, 4410), std::vector<int16_t>(4410 * 2, 0));
    EXPECT_EQ(Captured(4410, 441), pcm);
    EXPECT_EQ(Captured(4851, 1700), std::vector<int16_t>(1700 * 2, 0));
}

TEST_F(StaticSoundTest, LoopedRepeatsUntilStopped) {
    // 10 ms of mono at half the output rate: each sample twice (with the
    // midpoint between), both sides alike.
    std::vector<int16_t> pcm(2205);
    for (int i = 0; i < 2205; ++i) pcm[i] = static_cast<int16_t>(i * 10);
    // 2205 samples at 22050 Hz last 100 ms; at the output rate each sample becomes two frames, so
    // one pass is 4410 frames.
    const int32_t h = LoadSoundFileImpl(WriteFile("loop.wav", Pcm16Wave(1, 22050, pcm)).c_str(), 1, -1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayLoop, 1), 0);
    // 300 ms of play give three whole passes, frames 0 to 13230; after the stop, silence runs up
    // to frame 17640, 400 ms in all.
    Wait(300);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 1);
    ASSERT_EQ(StopSoundHandleImpl(h), 0);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
    Wait(100);
    const std::vector<int16_t> left = CapturedLeft(0, 17640);
    ASSERT_EQ(left.size(), 17640u);
    // Three passes of 100 ms, each one like the first.
    for (size_t pass = 1; pass < 3; ++pass)
        EXPECT_TRUE(std::equal(left.begin(), left.begin() + 4410, left.begin() + pass * 4410)) << pass;
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 5);  // the midpoint of 0 and 10
    EXPECT_EQ(left[2], 10);
    // Sample 2204 is 22040. The frame after it interpolates toward sample 0 of the next pass:
    // (22040 + 0) / 2 = 11020.
    EXPECT_EQ(left[4408], 22040);
    EXPECT_EQ(left[4409], 11020) << "the last midpoint leads back to the first sample";
    EXPECT_EQ(std::vector<int16_t>(left.begin() + 13230, left.end()), std::vector<int16_t>(4410, 0))
        << "silent after the stop";
}

// Each play takes the next buffer, so three plays 20 ms apart overlap and their constant levels of
// 1000 add up in the capture.
TEST_F(StaticSoundTest, ThreeBuffersOfOneSoundOverlap) {
    const std::vector<int16_t> pcm(4410 * 2, 1000);  // 100 ms of a constant level
    const int32_t h = LoadSoundFileImpl(WriteFile("hit.wav", Pcm16Wave(2, 44100, pcm)).c_str(), 3, -1);
    ASSERT_NE(h, -1);
    SoundData* sound = FindSoundData(h);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);
        // Round-robin from buffer 1: 1, 2, 0.
        EXPECT_EQ(sound->nextBuffer, (i + 1) % 3);
        Wait(20);
    }
    Wait(200);
    // 220 ms are 9702 frames; a time of t ms is frame t * 441 / 10.
    const std::vector<int16_t> left = CapturedLeft(0, 220 * 441 / 10);
    // 0-20 ms one buffer, 20-40 two, 40-100 three, then one by one they end.
    const struct {
        size_t ms;
        int16_t level;
    } expect[] = {{10, 1000}, {30, 2000}, {50, 3000}, {90, 3000}, {110, 2000}, {130, 1000}, {150, 0}};
    for (const auto& e : expect) EXPECT_EQ(left[e.ms * 441 / 10], e.level) << e.ms << " ms";
}

TEST_F(StaticSoundTest, RoundRobinAndFromStartRules) {
    const std::vector<int16_t> pcm(44100 * 2, 7);  // one second
    const int32_t h = LoadSoundFileImpl(WriteFile("long.wav", Pcm16Wave(2, 44100, pcm)).c_str(), 3, -1);
    ASSERT_NE(h, -1);
    SoundData* sound = FindSoundData(h);
    PlaybackBuffer* b = sound->buffers;
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);  // buffer 1
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);  // buffer 2
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);  // buffer 0
    // All three buffers play, so their masked statuses sum to 3.
    EXPECT_EQ(Status(&b[0]) + Status(&b[1]) + Status(&b[2]), 3u);
    Wait(100);
    // The next in turn (1) still plays: without fromStart nothing changes.
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 0), 0);
    int32_t cursor = 0;
    GetPlaybackBufferPosition(&b[1], &cursor, nullptr);
    // 100 ms of 16-bit stereo is 4410 frames of 4 bytes each; this is the byte cursor of buffer 1,
    // which was left running.
    EXPECT_EQ(cursor, 4410 * 4);
    // With fromStart the next in turn (2) starts over from 0.
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);
    GetPlaybackBufferPosition(&b[2], &cursor, nullptr);
    EXPECT_EQ(cursor, 0);
    // A play without fromStart on a stopped buffer begins where the buffer
    // used last stands.
    StopSoundHandleImpl(h);
    // Buffer 2 was the last one used. Its cursor is moved to frame 1000, so the next play, on
    // buffer 0, must start at byte 4000 and be playing.
    SetPlaybackBufferPosition(&b[2], 1000 * 4);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 0), 0);  // buffer 0, from buffer 2's cursor
    GetPlaybackBufferPosition(&b[0], &cursor, nullptr);
    EXPECT_EQ(cursor, 1000 * 4);
    EXPECT_EQ(Status(&b[0]), 1u);
}

// SoundPlayNormal returns only once the sound has ended, so the 250 ms sound takes 250 to 252 ms
// of virtual time.
TEST_F(StaticSoundTest, PlayToTheEndReturnsWhenTheSoundHasEnded) {
    const std::vector<int16_t> pcm(44100 / 4 * 2, 500);  // 250 ms
    const int32_t h = LoadSoundFileImpl(WriteFile("quarter.wav", Pcm16Wave(2, 44100, pcm)).c_str(), 2, -1);
    ASSERT_NE(h, -1);
    const uint32_t before = static_cast<uint32_t>(plat::testing::ClockPeekNanoseconds() / 1000000);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayNormal, 1), 0);
    const uint32_t took = static_cast<uint32_t>(plat::testing::ClockPeekNanoseconds() / 1000000) - before;
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
    EXPECT_GE(took, 250u);
    EXPECT_LE(took, 252u);
    // The wait also ends when the message pump says the program ends.
    SystemState.EndFlag = 1;
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayNormal, 1), 0);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 1);
}

TEST_F(StaticSoundTest, BufferCountsAreLimited) {
    const std::string path = WriteFile("shot.wav", Pcm16Wave(2, 44100, ShortStereo()));
    struct Case {
        int32_t asked, made;
    } cases[] = {{1, 1}, {10, 10}, {11, 10}, {0, 0}, {-3, 0}};
    for (const Case& c : cases) {
        const int32_t h = LoadSoundFileImpl(path.c_str(), c.asked, -1);
        ASSERT_NE(h, -1) << c.asked;
        EXPECT_EQ(FindSoundData(h)->bufferCount, c.made) << c.asked;
        if (c.made == 0) {
            EXPECT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), -1);
            EXPECT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), -1);
            EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
            EXPECT_EQ(StopSoundHandleImpl(h), 0);
        }
        // Each sound is deleted so that the next case starts from an empty table.
        EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
    }
    // A null image of size 0 is refused with -1, even with a count of 11.
    EXPECT_EQ(CreateSoundDataFromMemImage(nullptr, 0, 11, -1), -1);
}

// All SoundTableSize slots fill; the next create is refused with -1 and logs that the number of
// sounds is over the limit.
TEST_F(StaticSoundTest, TableHoldsFourThousandNinetySixSounds) {
    const std::vector<uint8_t> image = Pcm16Wave(1, 8000, Counting(4, 1));
    std::vector<int32_t> handles;
    for (int i = 0; i < SoundTableSize; ++i) {
        const int32_t h = CreateSoundDataFromMemImage(image.data(), static_cast<int32_t>(image.size()), 1, -1);
        ASSERT_NE(h, -1) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(CreateSoundDataFromMemImage(image.data(), static_cast<int32_t>(image.size()), 1, -1), -1);
    EXPECT_NE(TakeLog().find(Crlf("サウンドの数が許容量を越えました\n")), std::string::npos);
    // A deleted handle stays refused after its slot is used again.
    const int32_t old = handles[17];
    ASSERT_EQ(DeleteSoundHandle(old, 0), 0);
    const int32_t reused = CreateSoundDataFromMemImage(image.data(), static_cast<int32_t>(image.size()), 1, -1);
    ASSERT_NE(reused, -1);
    // The new handle takes the freed slot, so its low 16 bits equal the old handle's, but the
    // whole value differs. Every routine then refuses the old handle with -1, while the new one
    // plays.
    EXPECT_EQ(reused & 0xFFFF, old & 0xFFFF);
    EXPECT_NE(reused, old);
    EXPECT_EQ(PlaySoundHandleImpl(old, SoundPlayBack, 1), -1);
    EXPECT_EQ(StopSoundHandleImpl(old), -1);
    EXPECT_EQ(IsSoundHandlePlayingImpl(old), -1);
    EXPECT_EQ(DeleteSoundHandle(old, 0), -1);
    EXPECT_EQ(PlaySoundHandleImpl(reused, SoundPlayBack, 1), 0);
    // Deleting all sounds empties the table and releases every sound's buffers.
    EXPECT_EQ(DeleteAllSoundsImpl(0), 0);
    EXPECT_EQ(SoundSystem.sounds.Count, 0);
    EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 2) << "the primary and the silence buffer only";
}

TEST_F(StaticSoundTest, BadFilesFailTheirLoadAndLeaveNothing) {
    // Tracked allocations are counted first, so each failed load can be shown to free everything
    // it took.
    const int32_t blocks = LiveTrackedBlocks();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool write;
        // The 24-bit file declares 44100 * 6 = 264600 bytes a second in 6-byte blocks, and the
        // three-channel one 8000 * 6 = 48000. Both decode, but making their DirectSound buffer
        // fails.
        std::vector<const char*> messages;
    } cases[] = {
        {"missing.wav", {}, false, {"右記の音声ファイルのロードに失敗しました_1："}},
        {"noise.wav",
         {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'},
         true,
         {"音声ファイルのＰＣＭへの変換に失敗しました", "右記の音声ファイルのロードに失敗しました_2："}},
        // Files a decoder passes but the output cannot play: 24-bit samples,
        // three channels. Their load fails; the program goes on.
        {"deep.wav",
         BuildRiff({{"fmt ", FmtBody(1, 2, 44100, 264600, 6, 24)}, {"data", RampBytes(600)}}),
         true,
         {"DirectSoundBuffer の作成に失敗しました", "右記の音声ファイルのロードに失敗しました_2："}},
        {"three.wav",
         BuildRiff({{"fmt ", FmtBody(1, 3, 8000, 48000, 6, 16)}, {"data", RampBytes(600)}}),
         true,
         {"DirectSoundBuffer の作成に失敗しました", "右記の音声ファイルのロードに失敗しました_2："}},
    };
    for (const Case& c : cases) {
        // The missing file is never written; its path is built in the test directory with a
        // backslash. Its load fails with the _1 message, while files that open but cannot be used
        // give the _2 message.
        const std::string path = c.write ? WriteFile(c.name, c.bytes) : dir_.Windows() + "\\" + c.name;
        EXPECT_EQ(LoadSoundFileImpl(path.c_str(), 3, -1), -1) << c.name;
        const std::string log = TakeLog();
        for (const char* m : c.messages)
            EXPECT_NE(log.find(m), std::string::npos) << c.name << ": " << m << "\n" << log;
        // Every failure message also carries the file's path.
        EXPECT_NE(log.find(path), std::string::npos) << c.name;
        EXPECT_EQ(SoundSystem.sounds.Count, 0) << c.name;
        EXPECT_EQ(LiveTrackedBlocks(), blocks) << c.name;
    }
    // A good sound still loads and plays afterwards.
    const int32_t h = LoadSoundFileImpl(WriteFile("ok.wav", Pcm16Wave(2, 44100, ShortStereo())).c_str(), 1, -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);
}

TEST_F(StaticSoundTest, SoundsTooShortForABufferLoadAsSilence) {
    // A buffer needs a few bytes and whole blocks: sounds with less PCM than
    // that are made up to it with silence (0x80 for 8-bit samples).
    std::vector<uint8_t> imaFmt = FmtBody(0x11, 1, 22050, 11100, 256, 4, 20);
    imaFmt[16] = 2;    // cbSize
    imaFmt[18] = 249;  // 505 samples per block
    imaFmt[19] = 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> pcm;  // what the sound holds before the silence
    };
    // 1234 is 0x04D2, stored low byte first as 0xD2, 0x04.
    const Case cases[] = {
        {"16-bit stereo, empty data chunk", Pcm16Wave(2, 44100, {}), {}},
        {"8-bit mono, empty data chunk", Pcm8Wave(1, 11025, {}), {}},
        {"a data chunk that claims what the file lacks",
         BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 16000, 2, 16)}, {"data", {}, 1000}}),
         {}},
        {"IMA ADPCM data shorter than one block", BuildRiff({{"fmt ", imaFmt}, {"data", RampBytes(100)}}), {}},
        {"one 16-bit mono sample", Pcm16Wave(1, 22050, {1234}), {0xD2, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each load asks for 2 buffers and must log nothing, however short or empty the data is.
        const int32_t h = LoadSoundFileImpl(WriteFile("short.wav", c.file).c_str(), 2, -1);
        const std::string log = TakeLog();
        EXPECT_EQ(log, "");
        // A failed load is recorded without ending the test, so the remaining cases still run.
        if (h == -1) {
            ADD_FAILURE() << "not loaded";
            continue;
        }
        SoundData* sound = FindSoundData(h);
        ASSERT_EQ(sound->bufferCount, 2);
        // 8-bit PCM is unsigned, so its silence is 0x80; 16-bit silence is 0.
        const uint8_t silence = sound->format.wBitsPerSample == 8 ? 0x80 : 0;
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(plat::dsound_testing::GetBufferMemory(sound->buffers[0].buffer, &bytes, &size), 0);
        // The buffer holds at least one block and a whole number of blocks. Its bytes are the
        // sound's PCM followed by silence up to that size.
        ASSERT_GE(size, sound->format.nBlockAlign);
        EXPECT_EQ(size % sound->format.nBlockAlign, 0u);
        ASSERT_GE(size, c.pcm.size());
        std::vector<uint8_t> want = c.pcm;
        want.resize(size, silence);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), want);
        // The capture holds interleaved stereo, so half its sample count is the frame where this
        // play begins.
        const size_t first = plat::dsound_testing::ReadCapture().samples.size() / 2;
        EXPECT_EQ(PlaySoundHandleImpl(h, SoundPlayBack, 1), 0);
        Wait(20);
        EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
        // Only an all-silent sound can be required to be silent in the capture; 20 ms later every
        // case has ended.
        if (c.pcm.empty()) { EXPECT_EQ(Captured(first, 441), std::vector<int16_t>(441 * 2, 0)); }
        EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
    }
}

// A failed Lock or Unlock while copying the PCM deletes the sound made so far. The table stays
// empty, and only the primary and silence buffers remain.
TEST_F(StaticSoundTest, CopyFailuresDeleteTheHalfMadeSound) {
    const std::vector<uint8_t> image = Pcm16Wave(2, 44100, ShortStereo());
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {{"Lock", "サウンドデータの転送に失敗しました_1"}, {"Unlock", "サウンドデータの転送に失敗しました_2"}};
    for (const auto& c : cases) {
        plat::testing::InjectFault(c.fault, 1);
        EXPECT_EQ(CreateSoundDataFromMemImage(image.data(), static_cast<int32_t>(image.size()), 2, -1), -1);
        EXPECT_NE(TakeLog().find(c.message), std::string::npos);
        EXPECT_EQ(SoundSystem.sounds.Count, 0);
        EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 2) << "the primary and the silence buffer only";
    }
    // A refused duplicate ends the series; the sound keeps what was made.
    plat::testing::InjectFault("DuplicateSoundBuffer", 1);
    const int32_t h = CreateSoundDataFromMemImage(image.data(), static_cast<int32_t>(image.size()), 5, -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(FindSoundData(h)->bufferCount, 1);
}

}  // namespace
}  // namespace kztest
