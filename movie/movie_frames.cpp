/*
 * Moves frames from a movie's stream sample into its graphic, and runs or pauses movie streams.
 * UpdateGraphMovieFrame asks the sample for updates. A forced update is synchronous; otherwise it
 * goes through FrameEvent, so an update can stay pending between calls, which WaitingEvent marks.
 * TakeFrame copies each finished sample into Frame, hands it to the 2D or 3D transfer, and records
 * the present counter and the tick that throttle the next call. Play and pause act on the
 * multimedia stream and the media control and keep Playing in step with them; the all-movie forms
 * walk GraphTable.
 */
#include "movie/movie_frames.h"

#include <algorithm>
#include <cstring>

#include "core/clocks.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/movie_frame_2d.h"
#include "graphics/screen/present_frame.h"
#include "movie/movie_frame_3d.h"
#include "movie/movie_streams.h"
#include "platform/kernel/threads.h"

namespace {

// The movie of a graphic: *movie null with 0 for a graphic without one; -1
// for an invalid graphic or movie handle.
int MovieOfGraph(HandleValue graph, GraphData** g, MovieData** movie) {
    *movie = nullptr;
    *g = GetGraphData(graph);
    if (*g == nullptr) return -1;
    // A negative MovieHandle means the graphic has no movie. That is not an error.
    if ((*g)->MovieHandle < 0) return 0;
    *movie = GetMovieData((*g)->MovieHandle);
    return *movie != nullptr ? 0 : -1;
}

bool StreamsOpen(const MovieData* m) {
    // Both surfaces are null only while the streams are released.
    return m->FrameSurface != nullptr || m->OverlaySurface != nullptr;
}

// Copies the sample's rectangle into Frame, row by row, never past the
// locked surface or the frame block. A failed lock keeps the previous frame.
void CopySampleToFrame(MovieData* m) {
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    if (m->FrameSurface->Lock(nullptr, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_READONLY, nullptr) != plat::DD_OK)
        return;
    const plat::RECT& r = m->SampleRect;
    const int64_t pixelBytes = m->Frame.Format.PixelByte;
    // The rectangle must start inside the surface. Rows and row bytes are each the smallest of
    // three limits. Example: 320 pixels at 2 bytes is 640 bytes and a pitch of 640, but with left
    // 0 on a surface 300 wide only 600 bytes are copied.
    if (r.left >= 0 && r.top >= 0 && r.left <= static_cast<int64_t>(desc.dwWidth) &&
        r.top <= static_cast<int64_t>(desc.dwHeight)) {
        const int64_t rows = std::min<int64_t>({m->Height, m->Frame.Height, desc.dwHeight - r.top});
        const int64_t rowBytes =
            std::min<int64_t>({pixelBytes * m->Width, m->Frame.Pitch, pixelBytes * (desc.dwWidth - r.left)});
        const auto* src = static_cast<const uint8_t*>(desc.lpSurface) + r.top * desc.lPitch + r.left * pixelBytes;
        auto* dst = static_cast<uint8_t*>(m->Frame.Pixels);
        // rowBytes is 0 when left equals the surface width; then nothing is copied.
        for (int64_t y = 0; y < rows && rowBytes > 0; ++y) {
            std::memcpy(dst + y * m->Frame.Pitch, src + y * desc.lPitch, static_cast<size_t>(rowBytes));
        }
    }
    m->FrameSurface->Unlock(nullptr);
}

// The frame the sample holds now goes into the graphic.
void TakeFrame(MovieData* m, GraphData* g) {
    if (m->Frame.Pixels != nullptr && m->FrameSurface != nullptr) CopySampleToFrame(m);
    // Without a frame block there is nothing to hand on.
    if (m->Kind != MovieSurfaceOverlay && m->Frame.Pixels != nullptr) {
        if (g->Flags.TextureFlag != 0) {
            TransferMovieFrameToGraph3D(m, g);
        } else {
            TransferMovieFrameToGraph2D(m, g);
        }
    }
    // These two values are the throttle that UpdateGraphMovieFrame tests on its next call.
    m->LastPresentCount = static_cast<int64_t>(GetPresentCounter());
    m->LastUpdateTick = GetMilliCountImpl(0);
    // FrameEvent is created as manual-reset, so it stays signalled until it is reset here.
    plat::ResetEvent(m->FrameEvent);
    m->WaitingEvent = 0;
}

}  // namespace

int UpdateGraphMovieFrame(HandleValue graph, int32_t force) {
    GraphData* g = nullptr;
    MovieData* m = nullptr;
    if (MovieOfGraph(graph, &g, &m) != 0) return -1;
    if (m == nullptr || !StreamsOpen(m)) return 0;

    if (force == 1) {
        // The sample cannot take a second update while one is pending.
        if (m->WaitingEvent == 1) {
            m->Sample->CompletionStatus(plat::COMPSTAT_ABORT, 0);
            m->WaitingEvent = 0;
        }
        // This update is synchronous, with no event. Any result other than S_OK marks the movie as
        // not playing.
        if (m->Sample->Update(0, nullptr, nullptr, 0) != plat::S_OK) {
            m->Playing = 0;
            return 0;
        }
        TakeFrame(m, g);
        return 0;
    }

    plat::STREAM_STATE state = plat::STREAMSTATE_STOP;
    m->MultiMediaStream->GetState(&state);
    if (m->Playing != 1 || state != plat::STREAMSTATE_RUN) return 0;
    // Unsigned subtraction survives the tick wrapping around. Example: last 0xFFFFFFFE, now 5,
    // gives since 7. A LastUpdateTick of -1 after an open gives a large value.
    const uint32_t since = static_cast<uint32_t>(GetMilliCountImpl(0)) - static_cast<uint32_t>(m->LastUpdateTick);
    if (static_cast<int64_t>(GetPresentCounter()) == m->LastPresentCount && since < 18) return 0;

    int taken = 0;
    if (m->WaitingEvent == 1) {
        // A zero-timeout wait: if the pending update has not finished, the call does nothing more.
        if (plat::WaitForSingleObject(m->FrameEvent, 0) != plat::WAIT_OBJECT_0) return 0;
        TakeFrame(m, g);
        taken = 1;
    }
    // A pending update that was taken above counts as one of the two frames.
    while (taken < 2) {
        const plat::HRESULT hr = m->Sample->Update(0, m->FrameEvent, nullptr, 0);
        // The update is queued and FrameEvent will signal when it finishes. The next call picks it
        // up.
        if (hr == plat::MS_S_PENDING) {
            m->WaitingEvent = 1;
            return 0;
        }
        if (hr != plat::S_OK) {
            // The end of the stream, or a stream that no longer delivers.
            m->Playing = 0;
            return 0;
        }
        TakeFrame(m, g);
        ++taken;
    }
    return 0;
}

int PlayGraphMovie(HandleValue graph) {
    GraphData* g = nullptr;
    MovieData* m = nullptr;
    if (MovieOfGraph(graph, &g, &m) != 0) return -1;
    // Both the state change and the Playing flag are skipped for a movie that is already running.
    if (m == nullptr || !StreamsOpen(m) || m->Playing == 1) return 0;
    m->MultiMediaStream->SetState(plat::STREAMSTATE_RUN);
    m->Playing = 1;
    return 0;
}

int PauseGraphMovie(HandleValue graph) {
    GraphData* g = nullptr;
    MovieData* m = nullptr;
    if (MovieOfGraph(graph, &g, &m) != 0) return -1;
    if (m == nullptr || !StreamsOpen(m) || m->Playing == 0) return 0;
    // Pausing goes through the media control, while running goes through the stream state.
    m->MediaControl->Pause();
    m->Playing = 0;
    return 0;
}

int PlayAllGraphMovies() {
    // Free slots give a null record. Graphics without a movie are skipped.
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        const auto* g = static_cast<const GraphData*>(HandleTableRecordAt(&GraphTable, slot));
        if (g != nullptr && g->MovieHandle >= 0) PlayGraphMovie(HandleTableHandleAt(&GraphTable, slot));
    }
    return 0;
}

int PauseAllGraphMovies() {
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        const auto* g = static_cast<const GraphData*>(HandleTableRecordAt(&GraphTable, slot));
        if (g != nullptr && g->MovieHandle >= 0) PauseGraphMovie(HandleTableHandleAt(&GraphTable, slot));
    }
    return 0;
}
