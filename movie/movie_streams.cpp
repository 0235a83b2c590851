/*
 * Owns the movie records. MovieTable maps handles to MovieData blocks allocated here.
 * OpenMovieStreams builds a record's filter graph and multimedia stream, its DirectDraw video
 * stream and sample, and either an overlay surface or a system-memory frame surface with the Frame
 * block that frames are copied into. Opening is a fixed chain of steps inside one do-while block,
 * and any failure breaks to a single exit. That exit releases every interface the record may hold,
 * deletes a temporary copy made by this call and logs the message. ReleaseAllMovieStreams keeps
 * each record but drops its interfaces after saving the stream time. ReopenAllMovieStreams
 * rebuilds them from FileName, seeks back and resumes a movie that was playing.
 */
#include "movie/movie_streams.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "file/temp_file.h"
#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/threads.h"

namespace {

HandleTableSlot MovieSlots[MovieTableSize];

// Frames larger than this on either side are refused at open: the frame
// block would be unreasonably large, and its size comes from the file. A
// movie is never left open without frames for its graphic.
constexpr int32_t MaxFrameSide = 8192;
// The copy to a temporary file moves at most this many bytes per read.
constexpr int32_t CopyBlockSize = 0x100000;

template <class T>
void ReleaseAndClear(T*& p) {
    if (p == nullptr) return;
    p->Release();
    p = nullptr;
}

// The message for a file that cannot be opened; a name longer than any the
// record holds is cut so that the message keeps its end.
void FileMessage(char* out, size_t size, const char* name) {
    std::snprintf(out, size, "ファイル:%.*s が開けませんでした", MovieFileNameSize - 1, name);
}

// OpenFile on the record's FileName. S_OK or the stream's failure.
plat::HRESULT OpenFileByName(plat::IAMMultiMediaStream* stream, const char* fileName) {
    plat::WCHAR wide[MovieFileNameSize + 1];
    // Passing -1 converts the terminator too. The wide buffer is one element larger than any name
    // the record holds. A failed conversion never reaches OpenFile.
    const int n = plat::MultiByteToWideChar(plat::CP_ACP, 0, fileName, -1, wide, MovieFileNameSize + 1);
    if (n == 0) return plat::E_INVALIDARG;
    return stream->OpenFile(wide, 0);
}

// Copies FileName's file through the file access set into a new private
// temporary file, whose path then replaces FileName, and opens the copy.
// 0, or -1 with the copy (when one was made) already deleted.
int OpenThroughTemporaryCopy(MovieData* m, plat::IAMMultiMediaStream* stream, int32_t* madeCopy) {
    // TempCopy set means FileName already names a copy.
    if (m->TempCopy == 1) return -1;  // a reopen of a copy: never copied again
    const FileHandle source = FileAccessOpen(m->FileName, 0, 1);
    if (source == 0) return -1;
    FileAccessSeek(source, 0, SEEK_END);
    const int32_t length = FileAccessTell(source);
    FileAccessSeek(source, 0, SEEK_SET);
    // A negative length from Tell leaves the buffer null, so the open fails before any copy is
    // made.
    void* buffer = length >= 0 ? TrackedAlloc(CopyBlockSize, __FILE__, __LINE__) : nullptr;
    if (buffer == nullptr) {
        FileAccessClose(source);
        return -1;
    }
    const plat::HANDLE copy = CreateTempFile(m->FileName);
    if (copy == nullptr) {
        FileAccessClose(source);
        TrackedFree(buffer);
        return -1;
    }
    // From here on, FileName is the copy, so TempCopy is set first: the failure exit of
    // OpenMovieStreams deletes the copy through madeCopy.
    m->TempCopy = 1;
    *madeCopy = 1;
    // Each pass copies up to CopyBlockSize bytes. The loop ends when length bytes are copied, or
    // when a read or a write comes up short.
    for (int32_t left = length; left > 0;) {
        const int32_t block = left < CopyBlockSize ? left : CopyBlockSize;
        const int32_t read = FileAccessRead(buffer, 1, static_cast<uint32_t>(block), source);
        if (read <= 0) break;
        plat::DWORD written = 0;
        plat::WriteFile(copy, buffer, static_cast<plat::DWORD>(read), &written, nullptr);
        if (written < static_cast<plat::DWORD>(read)) break;
        left -= read;
    }
    FileAccessClose(source);
    plat::CloseHandle(copy);
    TrackedFree(buffer);
    return OpenFileByName(stream, m->FileName) == plat::S_OK ? 0 : -1;
}

int32_t SoftDepth() {
    // A SoftImageDepth of 0 counts as 16.
    return ScreenModeState.SoftImageDepth == 0 ? 16 : ScreenModeState.SoftImageDepth;
}

// The pixel format of a movie frame surface of the kind.
bool FrameSurfaceFormat(int32_t kind, plat::DDPIXELFORMAT* out) {
    switch (kind) {
    case MovieSurfaceOverlay: {
        const plat::DDPIXELFORMAT* f = GetOverlayPixelFormat();
        if (f == nullptr) return false;
        *out = *f;
        return true;
    }
    case MovieSurfaceRGB24:
        // 24-bit, red in the high byte and blue in the low byte, no alpha.
        SetupDDPixelFormat(out, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        return true;
    default: {
        const plat::DDPIXELFORMAT* f = nullptr;
        if (GetSoftwareRenderingFlag() != 0) {
            // The software screen's format: 565, or 32-bit 8-8-8.
            f = GetMemImgDDFormat(SoftDepth() == 16 ? 0 : 1, 0, 0);
        } else {
            // What the public GetDisplayDDPixelFormat gives; the lock is held.
            f = GetScreenDDPixelFormat();
        }
        if (f == nullptr) return false;
        *out = *f;
        return true;
    }
    }
}

// Releases every interface of a record that a failed open may have set, in
// the order the failure exit releases them.
void ReleaseOpenInterfaces(MovieData* m) {
    // Clearing each pointer lets a later release or close pass over the same record without
    // releasing anything twice.
    ReleaseAndClear(m->VideoStream);
    ReleaseAndClear(m->DDVideoStream);
    ReleaseAndClear(m->Sample);
    ReleaseAndClear(m->SampleSurface);
    ReleaseAndClear(m->FrameSurface);
    ReleaseAndClear(m->OverlaySurface);
    ReleaseAndClear(m->AMVideoStream);
    ReleaseAndClear(m->MultiMediaStream);
    ReleaseAndClear(m->DirectDraw4);
}

}  // namespace

HandleTable MovieTable{HandleTypeMovie,      MovieTableSize, MovieSlots,
                       HandleTableFullFails, nullptr,        HandleTableLowestFree};
// Each newly opened record takes a copy of this value as its HalfWidthAlpha.
int32_t MovieHalfWidthAlphaSetting = 0;

int OpenMovieStreams(plat::IDirectDraw7* dd, MovieData* m, const char* name, int32_t* width, int32_t* height,
                     int32_t kind) {
    char message[MovieFileNameSize + 64];  // the name and the message's own text
    // 1. A reopen starts without the old frame.
    if (m->Frame.Pixels != nullptr) TrackedFree(m->Frame.Pixels);
    m->Frame.Pixels = nullptr;
    // Names the record cannot hold are refused before anything is made.
    if (name == nullptr || std::strlen(name) >= static_cast<size_t>(MovieFileNameSize)) {
        FileMessage(message, sizeof message, name != nullptr ? name : "");
        WriteLog(message);
        return -1;
    }
    // 2. The kind the display allows.
    if (kind == MovieSurfaceOverlay && GetOverlayPixelFormat() == nullptr) kind = MovieSurfaceRGB24;
    if (kind == MovieSurfaceRGB24 && SoftDepth() == 32) kind = MovieSurfaceScreen;

    // local owns the multimedia stream until the file is open. Only then does it move into the
    // record, so before that the exit releases it through local.
    plat::IAMMultiMediaStream* local = nullptr;
    plat::IDirectDrawSurface* surface = nullptr;
    int32_t madeCopy = 0;
    const char* failure = nullptr;
    // A do-while(false) block: every break jumps to the failure exit below it.
    do {
        if (plat::CoCreateInstance(plat::CLSID_FilterGraph, nullptr,
                                   plat::CLSCTX_INPROC_SERVER | plat::CLSCTX_INPROC_HANDLER, plat::IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&m->GraphBuilder)) < 0) {
            failure = "CLSID_FilterGraph の作成に失敗しました";
            break;
        }
        if (plat::CoCreateInstance(plat::CLSID_AMMultiMediaStream, nullptr, plat::CLSCTX_INPROC_SERVER,
                                   plat::IID_IAMMultiMediaStream, reinterpret_cast<void**>(&local)) < 0) {
            failure = "IAMMultimediaインターフェイスを取得できませんでした！";
            break;
        }
        if (local->Initialize(plat::STREAMTYPE_READ, plat::AMMSF_NOGRAPHTHREAD, m->GraphBuilder) < 0) {
            failure = "ストリームを読み取り用にセットアップできませんでした！";
            break;
        }
        if (m->GraphBuilder->QueryInterface(plat::IID_IMediaControl, reinterpret_cast<void**>(&m->MediaControl)) < 0) {
            failure = "IID_IMediaControlインターフェイスの取得に失敗しました";
            break;
        }
        // Without a DirectDraw object (software output without one) there is
        // nothing to render into.
        if (dd == nullptr ||
            dd->QueryInterface(plat::IID_IDirectDraw4, reinterpret_cast<void**>(&m->DirectDraw4)) != plat::S_OK) {
            failure = "DirectDraw4オブジェクトを取得できませんでした";
            break;
        }
        if (local->AddMediaStream(m->DirectDraw4, &plat::MSPID_PrimaryVideo, 0, nullptr) < 0) {
            failure = "プライマリビデオストリームを追加できませんでした！";
            break;
        }
        if (local->AddMediaStream(nullptr, &plat::MSPID_PrimaryAudio, plat::AMMSF_ADDDEFAULTRENDERER, nullptr) < 0) {
            failure = "デフォルトサウンドレンダラを追加できませんでした！\n";
            break;
        }
        // 10. A reopen passes FileName itself: nothing to copy then.
        if (name != m->FileName) std::memcpy(m->FileName, name, std::strlen(name) + 1);
        // The file is opened directly first. The temporary copy is tried only when that fails.
        if (OpenFileByName(local, m->FileName) != plat::S_OK && OpenThroughTemporaryCopy(m, local, &madeCopy) != 0) {
            // The message names the caller's file, not the copy.
            FileMessage(message, sizeof message, name != m->FileName ? name : m->FileName);
            failure = message;
            break;
        }
        m->MultiMediaStream = local;
        local = nullptr;
        if (m->GraphBuilder->QueryInterface(plat::IID_IMediaSeeking, reinterpret_cast<void**>(&m->MediaSeeking)) < 0) {
            failure = "メディアシーキングインターフェースの取得に失敗しました";
            break;
        }
        if (m->GraphBuilder->QueryInterface(plat::IID_IBasicAudio, reinterpret_cast<void**>(&m->BasicAudio)) < 0) {
            failure = "BasicAudio インターフェースの取得に失敗しました";
            break;
        }
        if (m->MultiMediaStream->GetMediaStream(plat::MSPID_PrimaryVideo, &m->VideoStream) < 0) {
            failure = "プライマリビデオストリームインターフェイスを取得できませんでした！";
            break;
        }
        if (m->VideoStream->QueryInterface(plat::IID_IAMMediaStream, reinterpret_cast<void**>(&m->AMVideoStream)) < 0) {
            failure = "AMMediaStreamインターフェイスの取得に失敗しました";
            break;
        }
        if (m->VideoStream->QueryInterface(plat::IID_IDirectDrawMediaStream,
                                           reinterpret_cast<void**>(&m->DDVideoStream)) < 0) {
            failure = "DirectDrawメディアストリームインターフェイスを取得できませんでした！";
            break;
        }
        // 16. The video's size; none means the file holds no movie.
        plat::DDSURFACEDESC desired{};
        desired.dwSize = plat::DDSurfaceDescSize;
        plat::DWORD flags = 0;
        // GetFormat fills desired with the video's own size and format.
        m->DDVideoStream->GetFormat(nullptr, nullptr, &desired, &flags);
        if (desired.dwWidth == 0 || desired.dwHeight == 0) {
            failure = "動画ファイルではない可能性があります！";
            break;
        }
        // 17. The frame surface of the settled kind.
        plat::DDSURFACEDESC desc{};
        desc.dwSize = plat::DDSurfaceDescSize;
        desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH | plat::DDSD_PIXELFORMAT;
        desc.dwWidth = desired.dwWidth;
        desc.dwHeight = desired.dwHeight;
        // An overlay goes into video memory; every other kind is a plain offscreen surface in
        // system memory.
        desc.ddsCaps.dwCaps = kind == MovieSurfaceOverlay ? plat::DDSCAPS_OVERLAY | plat::DDSCAPS_VIDEOMEMORY
                                                          : plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
        // The surface is created through the IDirectDraw interface of dd, which takes the older
        // DDSURFACEDESC.
        plat::IDirectDraw* first = nullptr;
        plat::HRESULT made = plat::E_FAIL;
        if (FrameSurfaceFormat(kind, &desc.ddpfPixelFormat) &&
            dd->QueryInterface(plat::IID_IDirectDraw, reinterpret_cast<void**>(&first)) == plat::S_OK) {
            made = first->CreateSurface(&desc, &surface, nullptr);
        }
        // The IDirectDraw interface is released whatever CreateSurface returned.
        if (first != nullptr) first->Release();
        if (made != plat::DD_OK) {
            surface = nullptr;
            failure = "DirectDrawSurface オブジェクトの作成に失敗しました";
            break;
        }
        // 18. A stream that refuses the surface picks one of its own.
        m->Kind = kind;
        if (m->DDVideoStream->CreateSample(surface, nullptr, plat::DDSFF_PROGRESSIVERENDER, &m->Sample) < 0) {
            // Released here once; the pointer is cleared so that step 19
            // does not release it a second time.
            ReleaseAndClear(surface);
            m->Kind = MovieSurfaceScreen;
            // Passing no surface lets the stream create its own. The kind then counts as the
            // screen kind.
            if (m->DDVideoStream->CreateSample(nullptr, nullptr, 0, &m->Sample) < 0) {
                m->Sample = nullptr;
                failure = "ストリームサンプルを作成できませんでした！";
                break;
            }
        }
        // 19. The sample holds the surface now.
        ReleaseAndClear(surface);
        if (m->Sample->GetSurface(&m->SampleSurface, &m->SampleRect) < 0) {
            failure = "ストリームサンプルからIDirectDrawSurfaceインターフェイスを取得できませんでした！";
            break;
        }
        // The frame size is taken from the rectangle of the sample surface that the stream
        // reports, not from the surface itself.
        m->Width = m->SampleRect.right - m->SampleRect.left;
        m->Height = m->SampleRect.bottom - m->SampleRect.top;
        if (m->Width > MaxFrameSide || m->Height > MaxFrameSide) {
            std::snprintf(message, sizeof message, "動画のサイズが大きすぎます 幅 %d 高さ %d (縦横 %d ピクセルまで)",
                          m->Width, m->Height, MaxFrameSide);
            failure = message;
            break;
        }
        // With half-width alpha the caller sees only the colour half. Example: 640 is reported as
        // 320.
        if (width != nullptr) *width = m->HalfWidthAlpha == 1 ? m->Width / 2 : m->Width;
        if (height != nullptr) *height = m->Height;
        // 21. The frame's format and block.
        plat::DDSURFACEDESC2 surfaceDesc{};
        surfaceDesc.dwSize = plat::DDSurfaceDesc2Size;
        // An overlay gets OverlaySurface and no frame block. Every other kind gets FrameSurface
        // and a Frame block that frames are copied into.
        if (m->Kind == MovieSurfaceOverlay) {
            if (m->SampleSurface->QueryInterface(plat::IID_IDirectDrawSurface7,
                                                 reinterpret_cast<void**>(&m->OverlaySurface)) < 0) {
                failure = "IDirectDrawSurface7インターフェイスを取得できませんでした！";
                break;
            }
            m->OverlaySurface->GetSurfaceDesc(&surfaceDesc);
            PixelFormatFromDDPixelFormat(&surfaceDesc.ddpfPixelFormat, &m->Frame.Format);
        } else {
            if (m->SampleSurface->QueryInterface(plat::IID_IDirectDrawSurface4,
                                                 reinterpret_cast<void**>(&m->FrameSurface)) < 0) {
                failure = "IDirectDrawSurface4インターフェイスを取得できませんでした！";
                break;
            }
            m->FrameSurface->GetSurfaceDesc(&surfaceDesc);
            PixelFormatFromDDPixelFormat(&surfaceDesc.ddpfPixelFormat, &m->Frame.Format);
            m->Frame.Width = m->Width;
            m->Frame.Height = m->Height;
            // Sizes from the file, within MaxFrameSide: computed wide, so the
            // block is never smaller than the rows copied into it.
            const size_t pitch = (static_cast<size_t>(m->Frame.Format.PixelByte) * static_cast<size_t>(m->Width) + 3) &
                                 ~static_cast<size_t>(3);
            m->Frame.Pitch = static_cast<int32_t>(pitch);
            // With a zero side no block is allocated. Frame.Pixels stays null, and TakeFrame then
            // hands nothing on.
            if (m->Width > 0 && m->Height > 0) {
                m->Frame.Pixels = TrackedAllocZeroed(static_cast<int32_t>(pitch * static_cast<size_t>(m->Height)),
                                                     __FILE__, __LINE__);
            }
        }
        // 22. The event for asynchronous updates.
        if (m->FrameEvent != nullptr) plat::CloseHandle(m->FrameEvent);
        // Manual-reset and not signalled to begin with.
        m->FrameEvent = plat::CreateEventA(nullptr, 1, 0, nullptr);
        m->WaitingEvent = 0;
        // -1 keeps the first update after an open from being throttled.
        m->LastPresentCount = -1;
        m->LastUpdateTick = -1;
        return 0;
    } while (false);

    // The failure exit.
    ReleaseOpenInterfaces(m);
    ReleaseAndClear(local);
    ReleaseAndClear(surface);
    ReleaseAndClear(m->GraphBuilder);
    ReleaseAndClear(m->MediaControl);
    ReleaseAndClear(m->MediaSeeking);
    ReleaseAndClear(m->BasicAudio);
    // Only a copy made by this call is deleted here.
    if (madeCopy == 1) {
        plat::DeleteFileA(m->FileName);
        m->TempCopy = 0;
    }
    WriteLog(failure);
    return -1;
}

HandleValue OpenMovieToGraph(const char* name, int32_t* width, int32_t* height, int32_t kind) {
    const int32_t slot = HandleTableReserve(&MovieTable);
    if (slot < 0) return -1;
    // The zeroed block starts with every interface pointer, FrameEvent and Frame.Pixels null.
    auto* m = static_cast<MovieData*>(TrackedAllocZeroed(sizeof(MovieData), __FILE__, __LINE__));
    if (m == nullptr) {
        WriteLog("メモリの確保に失敗しました in OpenMovieToGraph");
        return -1;
    }
    m->HalfWidthAlpha = MovieHalfWidthAlphaSetting;
    m->TempCopy = 0;
    // The streams are built on the current DirectDraw object. A failed open frees the record.
    if (OpenMovieStreams(GetDirectDrawObject(), m, name, width, height, kind) == -1) {
        if (m->FrameEvent != nullptr) plat::CloseHandle(m->FrameEvent);
        TrackedFree(m);
        WriteLog("ムービーファイルオープン処理時にエラーが発生しました");
        return -1;
    }
    m->Playing = 0;
    const HandleValue handle = HandleTableInsert(&MovieTable, slot, m);
    // Check holds the check value of the handle it was inserted under.
    m->Check = HandleCheck(handle);
    return handle;
}

MovieData* GetMovieData(HandleValue movie) {
    return static_cast<MovieData*>(HandleTableFind(&MovieTable, movie));
}

int CloseGraphMovie(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return -1;
    // A graphic without a movie is not an error.
    if (g->MovieHandle < 0) return 0;
    return CloseMovieHandle(g->MovieHandle);
}

int CloseMovieHandle(HandleValue movie) {
    MovieData* m = GetMovieData(movie);
    if (m == nullptr) return -1;
    // The overlay is hidden first, so it does not stay on the front surface once its surface is
    // released.
    if (m->Kind == MovieSurfaceOverlay && m->OverlaySurface != nullptr) {
        m->OverlaySurface->UpdateOverlay(nullptr, GetFrontSurface(), nullptr, plat::DDOVER_HIDE, nullptr);
    }
    if (m->Frame.Pixels != nullptr) TrackedFree(m->Frame.Pixels);
    m->Frame.Pixels = nullptr;
    ReleaseAndClear(m->FrameSurface);
    ReleaseAndClear(m->OverlaySurface);
    ReleaseAndClear(m->SampleSurface);
    ReleaseAndClear(m->Sample);
    ReleaseAndClear(m->DDVideoStream);
    ReleaseAndClear(m->AMVideoStream);
    ReleaseAndClear(m->VideoStream);
    ReleaseAndClear(m->BasicAudio);
    ReleaseAndClear(m->MediaSeeking);
    ReleaseAndClear(m->DirectDraw4);
    ReleaseAndClear(m->MediaControl);
    ReleaseAndClear(m->GraphBuilder);
    ReleaseAndClear(m->MultiMediaStream);
    // The copy goes once the streams no longer read it; it never outlives
    // the record.
    if (m->TempCopy == 1) {
        plat::DeleteFileA(m->FileName);
        m->TempCopy = 0;
    }
    if (m->FrameEvent != nullptr) plat::CloseHandle(m->FrameEvent);
    // The handle is removed before the record is freed, so no lookup finds freed memory.
    HandleTableRemove(&MovieTable, movie);
    TrackedFree(m);
    return 0;
}

int ReleaseAllMovieStreams() {
    for (int32_t slot = 0; slot < MovieTable.End; ++slot) {
        auto* m = static_cast<MovieData*>(HandleTableRecordAt(&MovieTable, slot));
        // Free slots and records that are already released are skipped, so a second call keeps the
        // SavedTime from the first.
        if (m == nullptr || (m->FrameSurface == nullptr && m->OverlaySurface == nullptr)) continue;
        // SavedTime is reset first, so a record without a stream reopens at time 0.
        m->SavedTime = 0;
        if (m->MultiMediaStream != nullptr) m->MultiMediaStream->GetTime(&m->SavedTime);
        // Frame.Pixels, FrameEvent, Kind and Playing stay in the record. The reopen frees the old
        // frame block at its step 1.
        ReleaseOpenInterfaces(m);
        ReleaseAndClear(m->GraphBuilder);
        ReleaseAndClear(m->MediaControl);
        ReleaseAndClear(m->MediaSeeking);
        ReleaseAndClear(m->BasicAudio);
    }
    return 0;
}

int ReopenAllMovieStreams() {
    int result = 0;
    for (int32_t slot = 0; slot < MovieTable.End; ++slot) {
        auto* m = static_cast<MovieData*>(HandleTableRecordAt(&MovieTable, slot));
        // Only released records, with both surfaces null, are reopened.
        if (m == nullptr || m->FrameSurface != nullptr || m->OverlaySurface != nullptr) continue;
        // One movie that cannot come back does not keep the others released.
        if (OpenMovieStreams(GetDirectDrawObject(), m, m->FileName, nullptr, nullptr, m->Kind) == -1) {
            result = -1;
            continue;
        }
        // The stream seeks back to the time saved at release. Playing has survived the release, so
        // a movie that was running runs again.
        m->MultiMediaStream->Seek(m->SavedTime);
        if (m->Playing == 1) m->MultiMediaStream->SetState(plat::STREAMSTATE_RUN);
    }
    return result;
}

int RestoreMovieSurfaces(GraphData* graph) {
    if (graph == nullptr) return 0;
    MovieData* m = GetMovieData(graph->MovieHandle);
    if (m == nullptr) return 0;
    // Only a lost surface is restored. A record without a movie handle, or with an invalid one,
    // does nothing.
    if (m->FrameSurface != nullptr && m->FrameSurface->IsLost() != plat::DD_OK) m->FrameSurface->Restore();
    if (m->OverlaySurface != nullptr && m->OverlaySurface->IsLost() != plat::DD_OK) m->OverlaySurface->Restore();
    return 0;
}
