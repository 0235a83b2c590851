// Movies around a display rebuild (released and reopened at their times),
// running and pausing every movie, overlays on the front surface, and frames
// into texture graphics.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/system/main_window.h"
#include "core/special_screens.h"
#include "core/system/subsystems.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/restore.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "movie/movie_frame_3d.h"
#include "movie/movie_frames.h"
#include "movie/movie_overlay.h"
#include "movie/movie_streams.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/dshow/dshow_testing.h"
#include "tests/movie/movie_test_env.h"

using namespace movietest;
using drawtest::Quantize;
using drawtest::ReadPixel;

namespace {

// s starts at STOP, which is what is returned if GetState leaves it untouched; m must have an open
// stream.
plat::STREAM_STATE StateOf(const MovieData* m) {
    plat::STREAM_STATE s = plat::STREAMSTATE_STOP;
    m->MultiMediaStream->GetState(&s);
    return s;
}

// A plain system-memory surface in the display's format, or null.
plat::IDirectDrawSurface7* MakePlainSurface(int32_t width, int32_t height) {
    // Needs the DirectDraw object of a started display; without one the helper gives null.
    plat::IDirectDraw7* dd = GetDirectDrawObject();
    if (dd == nullptr) return nullptr;
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    d.dwFlags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
    d.dwWidth = static_cast<plat::DWORD>(width);
    d.dwHeight = static_cast<plat::DWORD>(height);
    // The caller owns the surface and must Release it, or hand it to a record that releases it.
    d.ddsCaps.dwCaps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
    plat::IDirectDrawSurface7* surface = nullptr;
    return dd->CreateSurface(&d, &surface, nullptr) == plat::DD_OK ? surface : nullptr;
}

using MovieControl = MovieTest;

// Three copies of one movie: a is never played, b plays for 350 ms, c is left alone.
TEST_F(MovieControl, ReleasedMoviesComeBackAtTheirTimesAndOnlyPlayingOnesRun) {
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) CopyFixture("colours_32x24.avi", name);
    const HandleValue ga = LoadMovie("a.avi"), gb = LoadMovie("b.avi"), gc = LoadMovie("c.avi");
    ASSERT_NE(ga, -1);
    ASSERT_NE(gb, -1);
    ASSERT_NE(gc, -1);
    MovieData *a = MovieOf(ga), *b = MovieOf(gb), *c = MovieOf(gc);
    PlayGraphMovie(gb);
    Draw(gb);
    AdvanceMs(350);
    Draw(gb);
    // Frame 3 shows at 350 ms and frame 4 a further 100 ms on, so the fixture's frames change
    // every 100 ms.
    EXPECT_EQ(ReadPixel(gb, 10, 10), Quantize(FixtureColour(3)));

    // The display is about to be rebuilt.
    Subsystems.ReleaseAllMovieStreams();
    for (const MovieData* m : {a, b, c}) {
        EXPECT_EQ(m->FrameSurface, nullptr);
        EXPECT_EQ(m->MultiMediaStream, nullptr);
    }
    // Releasing drops every DirectShow object the movies held.
    EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
    // a never ran, so its saved time stays 0.
    EXPECT_EQ(a->SavedTime, 0);
    // SavedTime counts 100-ns units: 350 ms is 3,500,000, and the upper bound allows at most 10 ms
    // more.
    EXPECT_GE(b->SavedTime, 3500000);
    EXPECT_LT(b->SavedTime, 3600000);
    // Playing survives the release, so the reopen knows to restart b.
    EXPECT_EQ(b->Playing, 1);
    // Released movies do nothing and say so with 0.
    EXPECT_EQ(UpdateGraphMovieFrame(gb, 0), 0);
    EXPECT_EQ(PlayGraphMovie(ga), 0);
    EXPECT_EQ(a->Playing, 0);
    EXPECT_EQ(PauseGraphMovie(gb), 0);
    EXPECT_EQ(b->Playing, 1);

    // The rebuild brings them back where they were; only b runs.
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    for (const MovieData* m : {a, b, c}) ASSERT_NE(m->FrameSurface, nullptr);
    EXPECT_EQ(StateOf(a), plat::STREAMSTATE_STOP);
    // Only b, which was playing, runs after the reopen.
    EXPECT_EQ(StateOf(b), plat::STREAMSTATE_RUN);
    EXPECT_EQ(StateOf(c), plat::STREAMSTATE_STOP);
    Draw(gb);
    // b resumes at its saved time: still frame 3, then frame 4 after 100 ms.
    EXPECT_EQ(ReadPixel(gb, 10, 10), Quantize(FixtureColour(3)));
    AdvanceMs(100);
    Draw(gb);
    EXPECT_EQ(ReadPixel(gb, 10, 10), Quantize(FixtureColour(4)));

    // A movie that cannot come back does not keep the ones after it away.
    Subsystems.ReleaseAllMovieStreams();
    // With b's file gone, its reopen fails.
    std::filesystem::remove(drawtest::WorkDir() + "/b.avi");
    // The pass reports -1 but still reopens c, which comes after b.
    EXPECT_EQ(ReopenAllMovieStreams(), -1);
    EXPECT_NE(a->FrameSurface, nullptr);
    EXPECT_EQ(b->FrameSurface, nullptr);
    // The failed movie is left fully released, its frame pixels too.
    EXPECT_EQ(b->Frame.Pixels, nullptr);
    EXPECT_NE(c->FrameSurface, nullptr);
    EXPECT_EQ(UpdateGraphMovieFrame(gb, 0), 0);
    Draw(gb);  // still shows what it last received
    EXPECT_EQ(ReadPixel(gb, 10, 10), Quantize(FixtureColour(4)));
    // With its file back, the next pass reopens it.
    CopyFixture("colours_32x24.avi", "b.avi");
    // A later pass succeeds once b's file is back.
    EXPECT_EQ(ReopenAllMovieStreams(), 0);
    EXPECT_NE(b->FrameSurface, nullptr);
}

TEST_F(MovieControl, PlayAndPauseAllReachEveryMovieGraphicOnly) {
    for (const char* name : {"a.avi", "b.avi"}) CopyFixture("colours_32x24.avi", name);
    // A graphic with no movie, placed among the movie graphics to show that the play-all and
    // pause-all passes skip it.
    const HandleValue plain = CreateBlankGraph(8, 8, 0, 0, 0);
    const HandleValue ga = LoadMovie("a.avi"), gb = LoadMovie("b.avi");
    ASSERT_NE(ga, -1);
    ASSERT_NE(gb, -1);
    EXPECT_EQ(Subsystems.PlayAllGraphMovies(), 0);
    EXPECT_EQ(MovieOf(ga)->Playing, 1);
    EXPECT_EQ(MovieOf(gb)->Playing, 1);
    EXPECT_EQ(StateOf(MovieOf(gb)), plat::STREAMSTATE_RUN);
    EXPECT_EQ(Subsystems.PauseAllGraphMovies(), 0);
    EXPECT_EQ(MovieOf(ga)->Playing, 0);
    EXPECT_EQ(StateOf(MovieOf(ga)), plat::STREAMSTATE_STOP);
    // A graphic without a movie, and one that is no graphic.
    EXPECT_EQ(PlayGraphMovie(plain), 0);
    EXPECT_EQ(PauseGraphMovie(plain), 0);
    EXPECT_EQ(UpdateGraphMovieFrame(plain, 0), 0);
    EXPECT_EQ(CloseGraphMovie(plain), 0);
    // plain + 1 is not a graphic handle, so these give -1, unlike the 0 for a graphic without a
    // movie.
    EXPECT_EQ(PlayGraphMovie(plain + 1), -1);
    EXPECT_EQ(UpdateGraphMovieFrame(plain + 1, 0), -1);
    EXPECT_EQ(CloseGraphMovie(plain + 1), -1);
}

TEST_F(MovieControl, PlayingARunningMovieOrPausingAPausedOneCallsNothing) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    struct Step {
        const char* what;
        int (*control)(HandleValue);
        const char* call;  // the one call into the streams, or none
        int32_t playing;
    };
    // The steps run in order, each starting from the state the one before left.
    const Step steps[] = {
        {"play a stopped movie", PlayGraphMovie, "SetState", 1},
        {"play a running movie", PlayGraphMovie, nullptr, 1},
        {"pause a running movie", PauseGraphMovie, "Pause", 0},
        {"pause a paused movie", PauseGraphMovie, nullptr, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Baseline counts, taken before the control so only its own calls are measured.
        const int total = plat::dshow_testing::CallCount();
        const int named = s.call != nullptr ? plat::dshow_testing::CallCount(s.call) : 0;
        EXPECT_EQ(s.control(g), 0);
        EXPECT_EQ(MovieOf(g)->Playing, s.playing);
        EXPECT_EQ(plat::dshow_testing::CallCount(), total + (s.call != nullptr ? 1 : 0));
        if (s.call != nullptr) { EXPECT_EQ(plat::dshow_testing::CallCount(s.call), named + 1); }
    }
}

TEST_F(MovieControl, EveryGraphicDrawFetchesTheMovieFrame) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    // The whole graphic through each draw front end, at the top-left of the
    // draw target.
    const PrimitiveVertex white[3] = {
        {0, 0, 0, 0, 255, 255, 255, 255}, {32, 0, 1, 0, 255, 255, 255, 255}, {0, 24, 0, 1, 255, 255, 255, 255}};
    struct Draw {
        const char* what;
        // std::function lets the vertex case capture the white array.
        std::function<int(HandleValue)> draw;
    };
    const Draw draws[] = {
        {"at a point", [](HandleValue g) { return PutGraphImpl(0, 0, g, 0); }},
        {"stretched", [](HandleValue g) { return PutStretchedGraph(0, 0, 64, 48, g, 0); }},
        {"mirrored", [](HandleValue g) { return PutMirroredGraph(0, 0, g, 0); }},
        {"on corners", [](HandleValue g) { return PutGraphByCorners(0, 0, 32, 0, 32, 24, 0, 24, g, 0); }},
        {"as vertices", [&](HandleValue g) { return DrawVertexPrimitive(white, 3, PrimitiveTriangleList, g, 0); }},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        // A fresh movie for each draw front end, so each one starts at frame 0.
        const HandleValue g = LoadMovie("movie.avi");
        ASSERT_NE(g, -1);
        PlayGraphMovie(g);
        // The fill comes first, so a draw that did not fetch the frame would leave 0x102030
        // behind.
        drawtest::FillPixels(g, 0x102030);
        EXPECT_EQ(d.draw(g), 0);
        EXPECT_EQ(ReadPixel(g, 10, 10), Quantize(FixtureColour(0)));
        EXPECT_EQ(ReadPixel(g, 1, 1), Quantize(0xFFFFFF));
        EXPECT_EQ(ReleaseGraph(g, 0), 0);
    }
}

TEST_F(MovieControl, OverlayMoviesAreShownOnTheOverlayAndNotDrawn) {
    // The stand-in's overlay surfaces take no samples, so no open ends as an
    // overlay movie: the record of an open movie is made one, with a plain
    // surface standing in for its overlay (the record owns and releases it).
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    MovieData* m = MovieOf(g);
    ASSERT_NE(m, nullptr);
    m->OverlaySurface = MakePlainSurface(32, 24);
    ASSERT_NE(m->OverlaySurface, nullptr);
    // The kind is switched after the load, so draws take the overlay path.
    m->Kind = MovieSurfaceOverlay;
    drawtest::FillPixels(g, 0x102030);
    // The back screen is cleared to black, so any pixel a draw leaves there would show.
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    drawtest::FillPixels(BackScreen, 0x000000);
    plat::RECT client{};
    // Overlay destinations are in screen coordinates: the client area's origin plus the draw
    // position.
    GetClientAreaScreenRect(&client);
    struct Case {
        const char* what;
        std::function<int()> draw;
        plat::RECT dst;  // relative to the client area
    };
    // At a point, the 32x24 frame at (10,20) ends at (42,44). Stretched, the height follows the
    // scale: 24 × 3 = 72, so the bottom is 20 + 72 = 92 and not the requested 100.
    const Case cases[] = {
        {"at a point", [&] { return PutGraphImpl(10, 20, g, 0); }, {10, 20, 42, 44}},
        // 96 pixels across a 32-pixel frame: scale 3.
        {"stretched", [&] { return PutStretchedGraph(10, 20, 106, 100, g, 0); }, {10, 20, 106, 92}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = plat::ddraw_testing::LastOverlayUpdate().calls;
        // A draw of an overlay movie returns -1, yet moves the overlay exactly once.
        EXPECT_EQ(c.draw(), -1);
        const plat::ddraw_testing::OverlayUpdate o = plat::ddraw_testing::LastOverlayUpdate();
        EXPECT_EQ(o.calls, before + 1);
        EXPECT_EQ(o.surface, m->OverlaySurface);
        EXPECT_EQ(o.flags, plat::DDOVER_SHOW);
        EXPECT_EQ(o.src.left, 0);
        EXPECT_EQ(o.src.top, 0);
        EXPECT_EQ(o.src.right, 32);
        EXPECT_EQ(o.src.bottom, 24);
        EXPECT_EQ(o.dst.left, client.left + c.dst.left);
        EXPECT_EQ(o.dst.top, client.top + c.dst.top);
        EXPECT_EQ(o.dst.right, client.left + c.dst.right);
        EXPECT_EQ(o.dst.bottom, client.top + c.dst.bottom);
        // Nothing of the graphic reached the draw target.
        EXPECT_EQ(ReadPixel(BackScreen, 20, 30), 0u);
    }
}

// One draw of a playing movie leaves a frame request pending.
TEST_F(MovieControl, ForcedUpdateTakesOneFrameEvenWithOnePending) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadMovie("movie.avi");
    ASSERT_NE(g, -1);
    MovieData* m = MovieOf(g);
    PlayGraphMovie(g);
    Draw(g);
    ASSERT_EQ(m->WaitingEvent, 1);
    // The pending request is given up; the forced one waits for frame 1.
    EXPECT_EQ(UpdateGraphMovieFrame(g, 1), 0);
    EXPECT_EQ(m->Playing, 1);
    EXPECT_EQ(m->WaitingEvent, 0);
    EXPECT_EQ(ReadPixel(g, 10, 10), Quantize(FixtureColour(1)));
}

// ShowMovieOverlay is called directly on a hand-made 320x240 record over a 640x480 client area,
// with alignment caps set per case.
TEST_F(MovieControl, OverlayRectanglesFollowTheClientAreaTheClipAndTheAlignment) {
    plat::IDirectDrawSurface7* surface = MakePlainSurface(320, 240);
    ASSERT_NE(surface, nullptr);
    MovieData m{};
    m.OverlaySurface = surface;
    m.Width = 320;
    m.Height = 240;
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    ASSERT_EQ(client.right - client.left, 640);
    ASSERT_EQ(client.bottom - client.top, 480);
    const int32_t cx = client.left, cy = client.top;
    // x so that the destination's left edge lies 1 past a 4-pixel boundary.
    const int32_t offBoundary = ((1 - cx) % 4 + 4) % 4 + 4;

    // show 0 asks for a hidden overlay; the alignment numbers are written into the display caps
    // for that case only.
    struct Case {
        const char* what;
        int32_t x, y, scale, show;
        plat::DWORD alignCaps;
        int32_t srcBoundary, srcSize, dstBoundary, dstSize;
        bool called;
        plat::RECT src, dst;  // dst relative to the client area
        plat::DWORD flags;
    };
    // Left cut: x -100 drops 100 source columns, leaving a destination 220 wide. Scaled and cut:
    // at scale 2, 100 screen pixels are 50 source pixels, and the right edge is -100 + 640 = 540.
    // Destination aligned: the left edge moves down to the boundary, and the width of 320 is
    // already a multiple of 4. Source aligned: the source left of 102 rounds down to 96, a
    // multiple of 8, and the width 224 already fits 16, while the destination stays 320 - 102 =
    // 218 wide. Scale 0 and wholly outside make no call.
    const Case cases[] = {
        {"inside", 10, 20, 1, 1, 0, 0, 0, 0, 0, true, {0, 0, 320, 240}, {10, 20, 330, 260}, plat::DDOVER_SHOW},
        {"left cut", -100, 0, 1, 1, 0, 0, 0, 0, 0, true, {100, 0, 320, 240}, {0, 0, 220, 240}, plat::DDOVER_SHOW},
        {"right and bottom cut",
         400,
         300,
         1,
         1,
         0,
         0,
         0,
         0,
         0,
         true,
         {0, 0, 240, 180},
         {400, 300, 640, 480},
         plat::DDOVER_SHOW},
        {"scaled and cut", -100, 0, 2, 1, 0, 0, 0, 0, 0, true, {50, 0, 320, 240}, {0, 0, 540, 480}, plat::DDOVER_SHOW},
        {"destination aligned",
         offBoundary,
         0,
         1,
         1,
         plat::DDCAPS_ALIGNBOUNDARYDEST | plat::DDCAPS_ALIGNSIZEDEST,
         0,
         0,
         4,
         4,
         true,
         {0, 0, 320, 240},
         {offBoundary - 1, 0, offBoundary - 1 + 320, 240},
         plat::DDOVER_SHOW},
        {"source aligned",
         -102,
         0,
         1,
         1,
         plat::DDCAPS_ALIGNBOUNDARYSRC | plat::DDCAPS_ALIGNSIZESRC,
         8,
         16,
         0,
         0,
         true,
         {96, 0, 320 - (320 - 96) % 16, 240},
         {0, 0, 218, 240},
         plat::DDOVER_SHOW},
        {"hidden", 10, 20, 1, 0, 0, 0, 0, 0, 0, true, {}, {}, plat::DDOVER_HIDE},
        {"scale 0", 10, 20, 0, 1, 0, 0, 0, 0, 0, false, {}, {}, 0},
        {"wholly outside", 700, 0, 1, 1, 0, 0, 0, 0, 0, false, {}, {}, 0},
    };
    // The display caps are saved so each case can set its own alignment; they are restored after
    // the loop.
    const plat::DDCAPS savedCaps = DirectDrawState.DisplayCaps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectDrawState.DisplayCaps.dwCaps = savedCaps.dwCaps | c.alignCaps;
        DirectDrawState.DisplayCaps.dwAlignBoundarySrc = c.srcBoundary;
        DirectDrawState.DisplayCaps.dwAlignSizeSrc = c.srcSize;
        DirectDrawState.DisplayCaps.dwAlignBoundaryDest = c.dstBoundary;
        DirectDrawState.DisplayCaps.dwAlignSizeDest = c.dstSize;
        const int32_t before = plat::ddraw_testing::LastOverlayUpdate().calls;
        EXPECT_EQ(ShowMovieOverlay(c.x, c.y, c.scale, &m, c.show), 0);
        const plat::ddraw_testing::OverlayUpdate o = plat::ddraw_testing::LastOverlayUpdate();
        EXPECT_EQ(o.calls, before + (c.called ? 1 : 0));
        // A case with no call has nothing more to check.
        if (!c.called) continue;
        EXPECT_EQ(o.surface, surface);
        // The overlay is shown on the front surface.
        EXPECT_EQ(o.dest, GetFrontSurface());
        EXPECT_EQ(o.flags, c.flags);
        // Hiding sends no source rectangle.
        EXPECT_EQ(o.hasSrc, c.show);
        if (c.show == 0) continue;
        EXPECT_EQ(o.src.left, c.src.left);
        EXPECT_EQ(o.src.top, c.src.top);
        EXPECT_EQ(o.src.right, c.src.right);
        EXPECT_EQ(o.src.bottom, c.src.bottom);
        EXPECT_EQ(o.dst.left, cx + c.dst.left);
        EXPECT_EQ(o.dst.top, cy + c.dst.top);
        EXPECT_EQ(o.dst.right, cx + c.dst.right);
        EXPECT_EQ(o.dst.bottom, cy + c.dst.bottom);
    }
    DirectDrawState.DisplayCaps = savedCaps;
    // A movie whose streams are released is left alone.
    m.OverlaySurface = nullptr;
    const int32_t before = plat::ddraw_testing::LastOverlayUpdate().calls;
    EXPECT_EQ(ShowMovieOverlay(10, 20, 1, &m, 1), 0);
    EXPECT_EQ(plat::ddraw_testing::LastOverlayUpdate().calls, before);
    // m no longer points at the surface, so the test releases it itself.
    surface->Release();
}

// The movie tests with Direct3D set to "hal", so movie graphics can load as textures.
class MovieTexture : public MovieTest {
  protected:
    void SetUp() override {
        // Set before MovieTest::SetUp, so the base set-up starts with it.
        direct3D_ = "hal";
        MovieTest::SetUp();
    }
};

TEST_F(MovieTexture, FramesReachTheTexturesAndDeadPiecesAreSkipped) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    const HandleValue g = LoadGraphOrMovieFile("movie.avi", 1, 0, MovieSurfaceScreen);
    ASSERT_NE(g, -1);
    GraphData* graph = GetGraphData(g);
    // A texture graphic, so its frames go through the 3D transfer.
    ASSERT_EQ(graph->Flags.TextureFlag, 1);
    MovieData* m = MovieOf(g);
    PlayGraphMovie(g);
    Draw(g);
    // The texture format keeps at least five bits of each channel.
    EXPECT_EQ(ReadPixel(g, 10, 10) & 0xF8F8F8, FixtureColour(0) & 0xF8F8F8);
    // The 0xF8F8F8 mask keeps the top five bits of each channel, so white compares as F8F8F8.
    EXPECT_EQ(ReadPixel(g, 1, 1) & 0xF8F8F8, 0xF8F8F8u);

    // A piece handle that names nothing is passed over; the others still
    // get their rectangles.
    drawtest::FillPixels(g, 0x102030);
    // A copy of the graphic with a dead piece first and the real piece second.
    GraphData withDead = *graph;
    withDead.Pieces[0] = graph->Pieces[0] ^ 0x00010000;  // a stale check number
    // The real piece sits in slot 1, so the frame reaches the texture only if the dead slot 0 is
    // passed over and the transfer does not end there.
    withDead.Pieces[1] = graph->Pieces[0];
    withDead.PieceCount = 2;
    // The dead piece does not make the transfer fail.
    EXPECT_EQ(TransferMovieFrameToGraph3D(m, &withDead), 0);
    EXPECT_EQ(ReadPixel(g, 10, 10) & 0xF8F8F8, FixtureColour(0) & 0xF8F8F8);
}

}  // namespace
