// Stream sounds: sources in sequence with repeats, the ring refilled across
// its wrap, the ending silence, loops, shared rings, the refill's sizes and
// window, and the refusals of adding sources; checked in the captured output
// on the virtual clock.
#include <algorithm>
#include <string>
#include <vector>

#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "sound/sound_handles.h"
#include "sound/sound_play.h"
#include "sound/static_sound.h"
#include "sound/stream_sound.h"
#include "tests/sound/sound_system_fixture.h"

namespace kztest {
namespace {

// At this rate a mono 16-bit source takes 88200 bytes a second and a stereo one 176400.
constexpr int32_t Rate = 44100;

// MakeStream makes an empty sound with AddSoundData(-1) and adds each source as kind 2. Passing
// another stream's handle as share makes the new stream use that stream's ring.
class StreamSoundTest : public SoundSystemTest {
  protected:
    // A new stream sound of the given sources (mono 16-bit at the output
    // rate unless given as images), each with its play count.
    int32_t MakeStream(const std::vector<std::pair<std::vector<int16_t>, int8_t>>& sources, int32_t share = -1) {
        const int32_t h = AddSoundData(-1);
        EXPECT_NE(h, -1);
        for (const auto& [samples, count] : sources) {
            const std::vector<uint8_t> image = Pcm16Wave(1, Rate, samples);
            EXPECT_EQ(AddStreamSourceFromMemory(image.data(), static_cast<int32_t>(image.size()), count, h, 2, share),
                      0);
        }
        return h;
    }
    // Moves the clock in steps, refilling every stream sound after each, as
    // the message pump does.
    static void Run(uint32_t ms, uint32_t step = 10) {
        for (uint32_t t = 0; t < ms; t += step) {
            Wait(step);
            UpdateAllStreamSounds();
        }
    }
    // Rounds to the nearest frame: 5.003 s is 220632.3 frames, so 220632; 0.002 s gives 88.
    static size_t Frames(double seconds) { return static_cast<size_t>(seconds * Rate + 0.5); }
};

// Concatenates the parts in order.
std::vector<int16_t> Join(std::initializer_list<const std::vector<int16_t>*> parts) {
    std::vector<int16_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

TEST_F(StreamSoundTest, SourcesPlayInSequenceThenEndInSilence) {
    const std::vector<int16_t> a = Counting(Frames(1.0), 1), b = Counting(Frames(2.5), -20000);
    // The play count is the number of extra passes: a with count 1 plays twice, b with count 0
    // plays once, 4.5 seconds in all.
    const int32_t h = MakeStream({{a, 1}, {b, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    SoundData* sound = FindSoundData(h);
    // The first fill writes four seconds ahead: 4 * 88200 = 352800 bytes of mono 16-bit.
    EXPECT_EQ(sound->writeCursor, 4 * 88200) << "the first fill is four seconds";
    // At 4.4 s the sound still plays. By 4.6 s the cursor has passed the end at 4.5 s and the
    // stream has stopped itself, leaving only silence for the next half second.
    Run(4400);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    Run(200);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0) << "stopped once the cursor passed the end";
    Run(400);
    const std::vector<int16_t> expected = Join({&a, &a, &b});
    EXPECT_EQ(CapturedLeft(0, expected.size()), expected);
    const std::vector<int16_t> after = CapturedLeft(expected.size(), Frames(0.5));
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
    EXPECT_EQ(after.size(), Frames(0.5));
}

TEST_F(StreamSoundTest, RefillsRunAcrossTheRingsWrap) {
    const std::vector<int16_t> a = Counting(Frames(9.0), 5);  // longer than the six-second ring
    const int32_t h = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    // Refills come at uneven times, as frames and the message thread do.
    for (uint32_t step : {10u, 37u, 120u, 5u, 250u, 16u}) Run(1000, step);
    Run(3500, 16);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    EXPECT_EQ(CapturedLeft(0, a.size()), a);
}

// 0.3 s is 13230 frames, less than the four-second first fill, so that fill already reaches the
// end: ending is set and endMark is 26460 bytes.
TEST_F(StreamSoundTest, SoundShorterThanTheFirstFill) {
    const std::vector<int16_t> a = Counting(Frames(0.3), 100);
    const int32_t h = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    SoundData* sound = FindSoundData(h);
    EXPECT_EQ(sound->ending, 1) << "the first fill met the end";
    EXPECT_EQ(sound->endMark, static_cast<int32_t>(a.size() * 2));
    // The sound must still play at 290 ms, be stopped by 310 ms, and be followed by silence.
    Run(290);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    Run(20);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    Run(100);
    EXPECT_EQ(CapturedLeft(0, a.size()), a);
    const std::vector<int16_t> after = CapturedLeft(a.size(), Frames(0.1));
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
}

TEST_F(StreamSoundTest, SoundEndingInsideALaterRefill) {
    // 5.003 s reaches past the first fill, so ending is set only by a refill within the next 2.5
    // s. The stream must stop between 4.98 and 5.04 s, with every sample heard and silence after.
    const std::vector<int16_t> a = Counting(Frames(5.003), -7);
    const int32_t h = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    EXPECT_EQ(FindSoundData(h)->ending, 0);
    Run(2500, 20);
    EXPECT_EQ(FindSoundData(h)->ending, 1) << "a refill met the end";
    Run(2480, 20);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    Run(60, 20);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    EXPECT_EQ(CapturedLeft(0, a.size()), a);
    const std::vector<int16_t> after = CapturedLeft(a.size(), Frames(0.03));
    EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
}

TEST_F(StreamSoundTest, EndIsSeenAfterTheCursorWrapped) {
    // The end mark lies just before the ring's end; no refill comes while the
    // cursor passes it and wraps to the ring's start.
    const std::vector<int16_t> a = Counting(Frames(5.9), 2);
    const int32_t h = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    Run(5800, 20);
    SoundData* sound = FindSoundData(h);
    ASSERT_EQ(sound->ending, 1);
    ASSERT_LT(sound->endCursor, sound->endMark);
    Wait(300);
    int32_t cursor = 0;
    GetPlaybackBufferPosition(&sound->buffers[0], &cursor, nullptr);
    ASSERT_LT(cursor, sound->endCursor) << "the cursor wrapped";
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
}

// 2205 bytes of 200 are 100 ms of 8-bit mono at 22050 Hz, in a six-second ring of 132300 bytes.
// Right after the data, the ring must hold 127 for at least an eighth of a second, 2756 bytes.
TEST_F(StreamSoundTest, EightBitSoundEndsInSilenceOf127) {
    const int32_t h = AddSoundData(-1);
    const std::vector<uint8_t> image = Pcm8Wave(1, 22050, std::vector<uint8_t>(2205, 200));
    ASSERT_EQ(AddStreamSourceFromMemory(image.data(), static_cast<int32_t>(image.size()), 0, h, 2, -1), 0);
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    SoundData* sound = FindSoundData(h);
    const uint8_t* ring = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(plat::dsound_testing::GetBufferMemory(sound->buffers[0].buffer, &ring, &size), 0);
    ASSERT_EQ(size, 6u * 22050);
    EXPECT_EQ(ring[2204], 200);
    EXPECT_TRUE(std::all_of(ring + 2205, ring + 2205 + 22050 / 8, [](uint8_t v) { return v == 127; }));
}

TEST_F(StreamSoundTest, LoopGoesBackToTheFirstSource) {
    // Long enough that the loop comes in a refill after the first fill.
    const std::vector<int16_t> a = Counting(Frames(3.0), 1000), b = Counting(Frames(2.0), -1000);
    const int32_t h = MakeStream({{a, 0}, {b, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayLoop, 1), 0);
    SoundData* sound = FindSoundData(h);
    int32_t cursor = 0;
    // At 4.9 s a refill has written the loop, but the cursor has not reached it: looped is 1 and
    // playedBytes equals the cursor.
    Run(4900);
    EXPECT_EQ(sound->looped, 1) << "the loop is written, not yet played";
    GetPlaybackBufferPosition(&sound->buffers[0], &cursor, nullptr);
    EXPECT_EQ(sound->playedBytes, cursor);
    // At 5.2 s the cursor is past the loop mark, (132300 + 88200) * 2 = 441000 bytes, so looped is
    // back to 0 and playedBytes counts from that mark.
    Run(300);
    EXPECT_EQ(sound->looped, 0) << "the cursor has passed the loop mark";
    EXPECT_EQ(sound->loopMark, static_cast<int32_t>((a.size() + b.size()) * 2));
    GetPlaybackBufferPosition(&sound->buffers[0], &cursor, nullptr);
    EXPECT_EQ(sound->playedBytes, cursor - sound->loopMark) << "counted again from the loop mark";
    // Run(6800, 25) brings the total to 12 s. The loop plays until stopped, and the capture must
    // be a and b repeated, cut to 12 s.
    Run(6800, 25);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    ASSERT_EQ(StopStreamSound(h), 0);
    std::vector<int16_t> expected;
    while (expected.size() < Frames(12.0)) expected = Join({&expected, &a, &b});
    expected.resize(Frames(12.0));
    EXPECT_EQ(CapturedLeft(0, expected.size()), expected);
}

TEST_F(StreamSoundTest, PlayingAgainAfterTheEndStartsOver) {
    const std::vector<int16_t> a = Counting(Frames(0.2), 300);
    const int32_t h = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 1), 0);
    // The 0.2 s sound has ended by 400 ms.
    Run(400);
    ASSERT_EQ(IsStreamSoundPlaying(h), 0);
    // Without fromStart, after the sequence ended: the sound starts over.
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 0), 0);
    Run(400);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    // The replay started at 0.4 s and is heard from that frame.
    EXPECT_EQ(CapturedLeft(Frames(0.4), a.size()), a);
    // A play without fromStart while it plays changes nothing.
    ASSERT_EQ(PlayStreamSound(h, SoundPlayLoop, 1), 0);
    Run(50);
    SoundData* sound = FindSoundData(h);
    // While the loop plays, a play without fromStart must leave the write cursor, the played bytes
    // and the play type as they were.
    const int32_t w = sound->writeCursor, played = sound->playedBytes;
    ASSERT_EQ(PlayStreamSound(h, SoundPlayBack, 0), 0);
    EXPECT_EQ(sound->writeCursor, w);
    EXPECT_EQ(sound->playedBytes, played);
    EXPECT_EQ(sound->playType, SoundPlayLoop);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
}

// Stereo 16-bit at 44100 Hz is 176400 bytes a second. PrepareStreamSound fills the ring without
// starting it: a six-second ring, with four seconds read and written, and safeCursor at 0.
TEST_F(StreamSoundTest, RefillSizesAndTheWindowAtCdRate) {
    const int32_t h = AddSoundData(-1);
    const std::vector<uint8_t> image = Pcm16Wave(2, Rate, Counting(Frames(10.0) * 2, 1));
    ASSERT_EQ(AddStreamSourceFromMemory(image.data(), static_cast<int32_t>(image.size()), 0, h, 2, -1), 0);
    ASSERT_EQ(PrepareStreamSound(h), 0);
    SoundData* sound = FindSoundData(h);
    EXPECT_EQ(sound->ringSize, 6 * 176400);
    EXPECT_EQ(sound->writeCursor, 4 * 176400);
    EXPECT_EQ(sound->safeCursor, 0);
    EXPECT_EQ(sound->bytesRead, 4 * 176400);
    ASSERT_EQ(StartPlaybackBuffer(&sound->buffers[0], 1), 0);
    // After 2 s of play the cursor stands at 352800 bytes, two seconds behind the write cursor.
    Wait(2000);  // a lead of exactly two seconds
    ASSERT_EQ(RefillStreamSound(h), 0);
    // The refill writes up to 5 * 176400, three seconds ahead of the cursor, and safeCursor moves
    // to 176400, one second behind it.
    EXPECT_EQ(sound->writeCursor, 5 * 176400) << "refilled to a three-second lead";
    EXPECT_EQ(sound->safeCursor, 176400);
    // At a lead of three seconds: one eighth of a second, in whole blocks.
    ASSERT_EQ(RefillStreamSound(h), 0);
    // An eighth of a second is 22050 bytes; cut to whole 4-byte blocks, that is 22048.
    EXPECT_EQ(sound->writeCursor, 5 * 176400 + 22048);
    // The cursor runs past the written data: nothing is written until it is
    // back inside the window.
    Wait(3500);
    const int32_t w = sound->writeCursor;
    EXPECT_EQ(RefillStreamSound(h), -1);
    EXPECT_EQ(sound->writeCursor, w);
}

TEST_F(StreamSoundTest, AddingSourcesIsRefusedWhenItCannotWork) {
    const std::vector<int16_t> a = Counting(Frames(0.5), 1);
    const int32_t h = MakeStream({{a, 0}});
    const std::vector<uint8_t> stereo = Pcm16Wave(2, Rate, Counting(200, 1));
    // A stereo source cannot join a mono stream; the add fails with both the format message and
    // the setup message.
    EXPECT_EQ(AddStreamSourceFromMemory(stereo.data(), static_cast<int32_t>(stereo.size()), 0, h, 2, -1), -1);
    std::string log = TakeLog();
    EXPECT_NE(log.find("フォーマットの違う音声データは同時に使うことは出来ません"), std::string::npos) << log;
    EXPECT_NE(log.find(Crlf("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n")), std::string::npos);
    const std::vector<uint8_t> mono = Pcm16Wave(1, Rate, Counting(200, 1));
    const int32_t size = static_cast<int32_t>(mono.size());
    // Source kind 1 is refused and kinds 0 and 3 are taken. h then holds three sources, and the
    // next add is refused with the message that the control area is full.
    EXPECT_EQ(AddStreamSourceFromMemory(mono.data(), size, 0, h, 1, -1), -1) << "no such source kind";
    EXPECT_EQ(AddStreamSourceFromMemory(mono.data(), size, 0, h, 0, -1), 0);
    EXPECT_EQ(AddStreamSourceFromMemory(mono.data(), size, 0, h, 3, -1), 0);
    EXPECT_EQ(AddStreamSourceFromMemory(mono.data(), size, 0, h, 2, -1), -1);
    EXPECT_NE(TakeLog().find(Crlf("ストリーム風サウンドの制御データ領域がいっぱいです\n")), std::string::npos);
    const int32_t g = MakeStream({{a, 0}});
    ASSERT_EQ(PlayStreamSound(g, SoundPlayLoop, 1), 0);
    // A stream that is already playing refuses new sources.
    EXPECT_EQ(AddStreamSourceFromMemory(mono.data(), size, 0, g, 2, -1), -1);
    EXPECT_NE(TakeLog().find(Crlf("既に再生中のストリームサウンドデータにデータを追加しようとしました\n")),
              std::string::npos);
    const std::vector<uint8_t> noise(100, 0x55);
    // Bytes that open as no sound are refused with the open failure message.
    EXPECT_EQ(AddStreamSourceFromMemory(noise.data(), 100, 0, AddSoundData(-1), 2, -1), -1);
    EXPECT_NE(TakeLog().find("音声データのオープンに失敗しました"), std::string::npos);
    // Sources of kind 0 hold their decoded PCM; all three of h's sources play.
    EXPECT_EQ(FindSoundData(h)->sourceCount, 3);
    // totalBlocks counts h's frames: a plus the two 200-frame sources, each frame one 2-byte
    // block.
    EXPECT_EQ(FindSoundData(h)->totalBlocks, static_cast<int32_t>(a.size() + 400));
}

TEST_F(StreamSoundTest, SharedRingPlaysOneSoundAtATime) {
    const std::vector<int16_t> a = Counting(Frames(3.0), 1), b = Counting(Frames(3.0), -30000);
    const int32_t first = MakeStream({{a, 0}});
    const int32_t second = MakeStream({{b, 0}}, first);
    SoundData* one = FindSoundData(first);
    SoundData* two = FindSoundData(second);
    // The second stream shares the first's ring: it records first as parent, first counts one
    // child, and the second has no buffer of its own.
    EXPECT_EQ(two->parent, first);
    EXPECT_EQ(one->children, 1);
    EXPECT_FALSE(two->buffers[0].valid) << "no ring of its own";
    ASSERT_EQ(PlayStreamSound(first, SoundPlayLoop, 1), 0);
    Run(500);
    ASSERT_EQ(PlayStreamSound(second, SoundPlayBack, 1), 0);
    // Starting the second takes the ring. The first stops, its refills leave its write cursor
    // alone, and the capture from 0.5 s is the start of b.
    EXPECT_EQ(IsStreamSoundPlaying(first), 0) << "the ring went to the second";
    EXPECT_EQ(IsStreamSoundPlaying(second), 1);
    const int32_t w = one->writeCursor;
    EXPECT_EQ(RefillStreamSound(first), 0);
    EXPECT_EQ(one->writeCursor, w) << "the first's refills do nothing";
    Run(500);
    EXPECT_EQ(CapturedLeft(Frames(0.5), Frames(0.5)), std::vector<int16_t>(b.begin(), b.begin() + Frames(0.5)));
    // The parent goes only with its last sharer.
    ASSERT_EQ(DeleteSoundHandle(first, 0), 0);
    // Deleting the parent while a sharer lives only marks it deletePending; deleting the sharer
    // then removes both and empties the table.
    EXPECT_EQ(one->deletePending, 1);
    EXPECT_NE(FindSoundData(first), nullptr);
    ASSERT_EQ(DeleteSoundHandle(second, 0), 0);
    EXPECT_EQ(FindSoundData(first), nullptr);
    EXPECT_EQ(SoundSystem.sounds.Count, 0);
}

TEST_F(StreamSoundTest, EmptySourceRepeatedForEverDoesNotHang) {
    const int32_t h = MakeStream({{{}, -1}});
    // An empty source repeated without end must not spin in the refill; the loop keeps playing,
    // and 100 ms of silence are heard.
    ASSERT_EQ(PlayStreamSound(h, SoundPlayLoop, 1), 0);
    Run(100);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    EXPECT_EQ(CapturedLeft(0, Frames(0.1)), std::vector<int16_t>(Frames(0.1), 0));
}

TEST_F(StreamSoundTest, LoadedFilesBecomeStreamSoundsWhenAsked) {
    const std::vector<int16_t> a = Counting(Frames(0.4), 9);
    const std::string path = WriteFile("stream.wav", Pcm16Wave(1, Rate, a));
    // Each read of the virtual clock now moves it, so the play starts a little after the capture.
    plat::testing::SetClockReadStep(100000);
    for (int32_t kind : {2, 3}) {
        // createType 2 or 3 makes LoadSoundFileImpl build a stream sound, kind 1, from the file.
        SoundSystem.createType = kind;
        const int32_t h = LoadSoundFileImpl(path.c_str(), 3, -1);
        ASSERT_NE(h, -1) << kind;
        EXPECT_EQ(FindSoundData(h)->kind, 1);
        ASSERT_EQ(plat::dsound_testing::StartCapture(), 0);
        // The waiting play runs the message pump, whose services refill the ring.
        const uint64_t before = plat::testing::ClockPeekNanoseconds();
        ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayNormal, 1), 0);
        const uint64_t took = (plat::testing::ClockPeekNanoseconds() - before) / 1000000;
        // The waiting play returns once the 0.4 s sound has ended, between 400 and 450 ms later.
        EXPECT_GE(took, 400u) << kind;
        EXPECT_LE(took, 450u) << kind;
        Wait(100);
        // The play starts a little after the capture: reads of the clock move it.
        const std::vector<int16_t> heard = CapturedLeft(0, Frames(0.45));
        // The first captured sample equal to a[0] marks where the sound began. It must lie within
        // 88 frames (2 ms) of the capture's start, and the whole sound must follow it.
        const size_t start = std::find(heard.begin(), heard.end(), a[0]) - heard.begin();
        EXPECT_LT(start, Frames(0.002)) << kind;
        EXPECT_EQ(CapturedLeft(start, a.size()), a) << kind;
        EXPECT_EQ(DeleteSoundHandle(h, 0), 0);
    }
    // A missing file gives the WAV load failure message in this mode.
    EXPECT_EQ(LoadSoundFileImpl((dir_.Windows() + "\\none.wav").c_str(), 1, -1), -1);
    EXPECT_NE(TakeLog().find("右記のＷＡＶファイルのロードに失敗しました："), std::string::npos);
}

TEST_F(StreamSoundTest, StreamOfAFormatTheOutputRefusesFailsItsLoad) {
    // In stream mode, a 24-bit stereo file fails when its ring buffer is made: the load returns
    // -1, logs both messages and leaves the table empty.
    SoundSystem.createType = 2;
    const std::string path =
        WriteFile("deep.wav", BuildRiff({{"fmt ", FmtBody(1, 2, 44100, 264600, 6, 24)}, {"data", RampBytes(600)}}));
    EXPECT_EQ(LoadSoundFileImpl(path.c_str(), 1, -1), -1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("ストリーム風サウンドバッファの作成に失敗しました"), std::string::npos) << log;
    EXPECT_NE(log.find("右記のＷＡＶファイルのセットアップに失敗しました："), std::string::npos);
    EXPECT_EQ(SoundSystem.sounds.Count, 0);
}

}  // namespace
}  // namespace kztest
