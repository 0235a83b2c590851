// A movie file loaded as a graphic plays into it on the virtual clock: the
// frame due at each time, pause, the end, its sound, and the frame kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/clocks.h"
#include "graphics/image/pixel_format.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/screen/present_frame.h"
#include "movie/movie_frames.h"
#include "movie/movie_streams.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/threads.h"
#include "platform/testing/clock.h"
#include "platform/testing/faults.h"
#include "tests/movie/movie_test_env.h"

using namespace movietest;
using drawtest::Output;
using drawtest::Quantize;
using drawtest::ReadPixel;

namespace {

// The raw value of a pixel of `bytes` bytes.
uint32_t RawPixel(const void* p, int32_t bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

class MoviePlayback : public MovieTest, public ::testing::WithParamInterface<Output> {
  protected:
    void SetUp() override {
        output_ = GetParam();
        MovieTest::SetUp();
    }
    // The frame the graphic shows: its colour and the white corner block.
    void ExpectFrame(HandleValue g, int frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(ReadPixel(g, 10, 10), Quantize(FixtureColour(frame)));
        EXPECT_EQ(ReadPixel(g, 31, 23), Quantize(FixtureColour(frame)));
        EXPECT_EQ(ReadPixel(g, 1, 1), Quantize(0xFFFFFF));
    }
};

TEST_P(MoviePlayback, FramesFollowTheClockThroughPauseToTheEnd) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    const GraphData* graph = GetGraphData(g);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Width, 32);
    EXPECT_EQ(graph->Height, 24);
    EXPECT_EQ(static_cast<uint32_t>(graph->MovieHandle) & 0xF800FFFFu, 0x18000000u);  // type 3, slot 0
    MovieData* m = MovieOf(g);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind, MovieSurfaceScreen);
    EXPECT_EQ(m->Playing, 0);
    EXPECT_EQ(m->Frame.Pitch, (m->Frame.Format.PixelByte * 32 + 3) & ~3);

    // Stopped: drawing takes nothing.
    drawtest::FillPixels(g, 0x102030);
    Draw(g);
    EXPECT_EQ(ReadPixel(g, 10, 10), Quantize(0x102030));
    EXPECT_EQ(m->LastUpdateTick, -1);

    ASSERT_EQ(PlayGraphMovie(g), 0);
    Draw(g);
    ExpectFrame(g, 0);
    EXPECT_EQ(m->WaitingEvent, 1);  // the next frame is requested already
    AdvanceMs(350);
    Draw(g);
    ExpectFrame(g, 3);

    // At most one frame per presented picture, unless 18 ms have passed
    // since the last one: with frame 4 due, a frame taken 17 ms ago (and no
    // presentation since) holds it back; a presentation or 18 ms let it in.
    AdvanceMs(60);
    // Every read of the virtual clock moves it a little, from any thread: the
    // library's message thread reads it too, and on a loaded machine its reads
    // between the set-up of a case and the draw can add up to the one
    // millisecond that decides it. Time stands still for these cases.
    plat::testing::SetClockReadStep(0);
    struct Throttle {
        int32_t msAgo;
        bool present;
        int frameShown;
    };
    for (const Throttle& t : {Throttle{17, false, 3}, Throttle{17, true, 4}, Throttle{18, false, 4}}) {
        SCOPED_TRACE(t.msAgo);
        m->LastUpdateTick = GetMilliCountImpl(0) - t.msAgo;
        m->LastPresentCount = static_cast<int64_t>(GetPresentCounter());
        if (t.present) CountPresent();
        Draw(g);
        ExpectFrame(g, t.frameShown);
    }
    plat::testing::SetClockReadStep(100000);

    // Paused, the movie stands still however long.
    ASSERT_EQ(PauseGraphMovie(g), 0);
    EXPECT_EQ(m->Playing, 0);
    AdvanceMs(2000);
    Draw(g);
    ExpectFrame(g, 4);
    ASSERT_EQ(PlayGraphMovie(g), 0);
    Draw(g);  // the stream goes on from 410 ms
    ExpectFrame(g, 4);
    AdvanceMs(100);
    Draw(g);
    ExpectFrame(g, 5);

    // To the end: the last frame stays and nothing more is asked for.
    AdvanceMs(2000);
    Draw(g);
    ExpectFrame(g, 9);
    AdvanceMs(50);
    Draw(g);
    EXPECT_EQ(m->Playing, 0);
    ExpectFrame(g, 9);
    AdvanceMs(500);
    Draw(g);
    ExpectFrame(g, 9);
    EXPECT_EQ(ReleaseGraph(g, 0), 0);
    EXPECT_EQ(MovieTable.Count, 0);
}

TEST_P(MoviePlayback, SoundTrackReachesTheMixWhilePlaying) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    ASSERT_EQ(plat::dsound_testing::StartCapture(), 0);
    for (int i = 0; i < 10; ++i) {  // 200 ms stopped
        AdvanceMs(20);
        Draw(g);
    }
    PlayGraphMovie(g);
    for (int i = 0; i < 15; ++i) {  // 300 ms playing
        AdvanceMs(20);
        Draw(g);
    }
    PauseGraphMovie(g);
    for (int i = 0; i < 10; ++i) {  // 200 ms paused
        AdvanceMs(20);
        Draw(g);
    }
    const plat::dsound_testing::Capture c = plat::dsound_testing::ReadCapture();
    const size_t tenth = c.rate / 10;
    ASSERT_GE(c.samples.size() / 2, tenth * 7);
    auto peak = [&](size_t from, size_t to) {
        int v = 0;
        for (size_t i = from; i < to; ++i) v = std::max(v, std::abs(static_cast<int>(c.samples[i * 2])));
        return v;
    };
    EXPECT_EQ(peak(0, tenth * 2 - tenth / 10), 0);            // stopped
    EXPECT_GT(peak(tenth * 2 + tenth / 2, tenth * 4), 2000);  // the 440 Hz tone
    EXPECT_EQ(peak(tenth * 5 + tenth / 2, tenth * 7), 0);     // paused
}

TEST_P(MoviePlayback, TwentyFourBitFramesAreConvertedIntoTheGraphic) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    CopyFixture("silent_321x2.avi", "odd.avi");
    const HandleValue g = LoadMovie("movie.avi", MovieSurfaceRGB24);
    ASSERT_NE(g, -1);
    const MovieData* m = MovieOf(g);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind, MovieSurfaceRGB24);
    EXPECT_EQ(m->Frame.Format.PixelByte, 3);
    PlayGraphMovie(g);
    Draw(g);
    ExpectFrame(g, 0);
    // 321 pixels of 3 bytes: rows of 964 bytes.
    const HandleValue odd = LoadMovie("odd.avi", MovieSurfaceRGB24);
    ASSERT_NE(odd, -1);
    EXPECT_EQ(MovieOf(odd)->Frame.Pitch, 964);
    EXPECT_EQ(GetGraphData(odd)->Width, 321);
    // Rows of 963 bytes read at the surface's pitch and kept at the frame's.
    PlayGraphMovie(odd);
    Draw(odd);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(ReadPixel(odd, 2, y), Quantize(0xFFFFFF));
        EXPECT_EQ(ReadPixel(odd, 4, y), Quantize(FixtureColour(0)));
        EXPECT_EQ(ReadPixel(odd, 320, y), Quantize(FixtureColour(0)));
    }
}

TEST_P(MoviePlayback, AFailedSampleLockKeepsThePreviousFrame) {
    // No sound track: the sound buffer's locks stay out of the way of the
    // one lock fault below.
    CopyFixture("silent_321x2.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    MovieData* m = MovieOf(g);
    const auto encoded = [&](int frame) {
        const uint32_t c = FixtureColour(frame);
        return MakeColorValue(&m->Frame.Format, c >> 16 & 255, c >> 8 & 255, c & 255, 255);
    };
    // The pixel (10, 0) of the frame block, and of the sample's surface.
    const auto framePixel = [&] {
        return RawPixel(static_cast<const uint8_t*>(m->Frame.Pixels) + 10 * m->Frame.Format.PixelByte,
                        m->Frame.Format.PixelByte);
    };
    const auto samplePixel = [&] {
        plat::DDSURFACEDESC2 d{};
        d.dwSize = plat::DDSurfaceDesc2Size;
        if (m->FrameSurface->Lock(nullptr, &d, plat::DDLOCK_WAIT | plat::DDLOCK_READONLY, nullptr) != plat::DD_OK)
            return 0xFFFFFFFFu;
        const uint32_t v = RawPixel(static_cast<const uint8_t*>(d.lpSurface) + 10 * m->Frame.Format.PixelByte,
                                    m->Frame.Format.PixelByte);
        m->FrameSurface->Unlock(nullptr);
        return v;
    };
    PlayGraphMovie(g);
    Draw(g);
    EXPECT_EQ(framePixel(), encoded(0));
    ASSERT_EQ(m->WaitingEvent, 1);
    // Frame 1 is rendered into the sample before the draw, so that the next
    // lock made is the one of the frame copy.
    AdvanceMs(100);
    plat::STREAM_STATE state{};
    m->MultiMediaStream->GetState(&state);
    ASSERT_EQ(plat::WaitForSingleObject(m->FrameEvent, 0), plat::WAIT_OBJECT_0);
    ASSERT_EQ(samplePixel(), encoded(1));
    drawtest::FillPixels(g, 0x102030);
    const int32_t tickBefore = m->LastUpdateTick;
    plat::testing::InjectFault("Lock", 1);
    Draw(g);
    EXPECT_EQ(plat::testing::PendingFaults("Lock"), 0);
    plat::testing::ClearFaults();
    // The frame was taken and handed to the graphic, but it is still frame 0.
    EXPECT_NE(m->LastUpdateTick, tickBefore);
    EXPECT_EQ(framePixel(), encoded(0));
    EXPECT_EQ(samplePixel(), encoded(1));
    EXPECT_EQ(ReadPixel(g, 10, 0), Quantize(FixtureColour(0)));
    EXPECT_EQ(ReadPixel(g, 2, 1), Quantize(0xFFFFFF));
}

INSTANTIATE_TEST_SUITE_P(Outputs, MoviePlayback, ::testing::Values(Output::DirectDraw565, Output::Software),
                         [](const auto& info) { return std::string(drawtest::OutputName(info.param)); });

}  // namespace
