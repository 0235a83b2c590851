// The primary video stream and its samples: the desired format, samples on
// the caller's surface or on one of the stream's own, and frames written into
// the sample's rectangle at their time.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/ddraw/surface_record.h"
#include "platform/dshow/dshow_internal.h"
#include "platform/kernel/threads.h"
#include "platform/testing/config.h"

namespace plat {

namespace {

using dshow::Fault;

// The pixel layouts WriteFrame can fill. Unsupported makes FrameFormatSupported refuse a surface,
// and makes WriteFrame write nothing.
enum class FrameLayout { Unsupported, Rgb565, Rgb555, Rgb24, Xrgb32 };

// Matches on bit count and exact channel masks only, so any other RGB arrangement or any non-RGB
// format is Unsupported. For example, 16 bits with masks F800/07E0/001F is Rgb565, but the same
// masks at 24 bits fall through to Unsupported.
FrameLayout LayoutOf(const DDPIXELFORMAT& f) {
    if ((f.dwFlags & DDPF_RGB) == 0) return FrameLayout::Unsupported;
    if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F)
        return FrameLayout::Rgb565;
    if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F)
        return FrameLayout::Rgb555;
    // The 24- and 32-bit layouts share their masks and differ only in bytes per pixel.
    if ((f.dwRGBBitCount == 24 || f.dwRGBBitCount == 32) && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 &&
        f.dwBBitMask == 0xFF)
        return f.dwRGBBitCount == 24 ? FrameLayout::Rgb24 : FrameLayout::Xrgb32;
    return FrameLayout::Unsupported;
}

// Writes one frame into the sample's rectangle; colours are cut to the
// surface's channel widths.
void WriteFrame(SampleRecord* s, const dshow::VideoFrame& frame) {
    IDirectDrawSurface7* surface = &s->surface->rec->iface;
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSurfaceDesc2Size;
    // Locks only the sample's rectangle, so lpSurface points at the rectangle's top-left pixel and
    // rows are lPitch bytes apart. When the lock fails, the frame is dropped without any result
    // being reported.
    if (surface->Lock(&s->rect, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return;
    const FrameLayout layout = LayoutOf(desc.ddpfPixelFormat);
    // Copies only the overlap of frame and rectangle. A 320x240 frame in a 300x250 rectangle
    // writes 300 columns of 240 rows and leaves the last 10 rows as they were.
    const int32_t width = std::min<int32_t>(frame.width, s->rect.right - s->rect.left);
    const int32_t height = std::min<int32_t>(frame.height, s->rect.bottom - s->rect.top);
    for (int32_t y = 0; y < height; ++y) {
        // Source rows are always frame.width * 4 bytes apart, even when fewer columns are copied,
        // so a clipped row still starts at the right pixel.
        const uint8_t* in = frame.bgrx.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 4;
        auto* out = static_cast<uint8_t*>(desc.lpSurface) + static_cast<intptr_t>(y) * desc.lPitch;
        for (int32_t x = 0; x < width; ++x, in += 4) {
            const uint32_t b = in[0], g = in[1], r = in[2];
            switch (layout) {
            case FrameLayout::Rgb565: {
                // Keeps the top 5, 6 and 5 bits of red, green and blue. For example, r=255, g=128,
                // b=0 gives 31<<11 | 32<<5 | 0 = 0xFC00.
                const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                // memcpy stores the value in native byte order without needing a 2-byte-aligned
                // address.
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case FrameLayout::Rgb555: {
                // Uses the same 5-bit cut for all three channels and leaves the top bit 0. For
                // example, r=255, g=128, b=0 gives 0x7C00 | 0x200 = 0x7E00.
                const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case FrameLayout::Rgb24:
                out[x * 3] = static_cast<uint8_t>(b);
                out[x * 3 + 1] = static_cast<uint8_t>(g);
                out[x * 3 + 2] = static_cast<uint8_t>(r);
                break;
            case FrameLayout::Xrgb32:
                out[x * 4] = static_cast<uint8_t>(b);
                out[x * 4 + 1] = static_cast<uint8_t>(g);
                out[x * 4 + 2] = static_cast<uint8_t>(r);
                // The fourth byte of each pixel is written as 0.
                out[x * 4 + 3] = 0;
                break;
            // The loops still run over every pixel, but nothing is stored.
            case FrameLayout::Unsupported:
                break;
            }
        }
    }
    // Unlocks with the same rectangle that was locked above.
    surface->Unlock(&s->rect);
}

// Every video interface on the record answers for the other two, and each success adds one to the
// single count they share. Test faults can hide the IAMMediaStream and IDirectDrawMediaStream
// faces, but not IMediaStream. Any other IID gets E_NOINTERFACE with *out left null.
HRESULT VideoFacet(VideoStreamRecord* v, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IMediaStream) {
        *out = &v->media;
    } else if (iid == IID_IAMMediaStream) {
        if (Fault("QueryInterface:IAMMediaStream")) return E_NOINTERFACE;
        *out = &v->am;
    } else if (iid == IID_IDirectDrawMediaStream) {
        if (Fault("QueryInterface:IDirectDrawMediaStream")) return E_NOINTERFACE;
        *out = &v->dd;
    } else {
        return E_NOINTERFACE;
    }
    ++v->refs;
    return S_OK;
}

// A Release when the count is already 0 returns 0 and changes nothing. At zero the owning movie
// stream's video pointer is cleared before the record is deleted, so the owner is not left
// pointing at freed memory.
ULONG ReleaseVideo(VideoStreamRecord* v) {
    if (v->refs == 0) return 0;
    if (--v->refs > 0) return v->refs;
    if (v->owner != nullptr) v->owner->video = nullptr;
    --dshow::LiveObjects();
    delete v;
    return 0;
}

}  // namespace

namespace dshow {

// CreateSample uses this to accept only surfaces that WriteFrame can actually fill.
bool FrameFormatSupported(const DDPIXELFORMAT& format) {
    return LayoutOf(format) != FrameLayout::Unsupported;
}

// Expects a frame held in m->ahead; Update makes sure of this. Each following frame that is due
// replaces the one to be shown, and the first future frame is kept back. For example, with
// now=100, ahead=90 and the source giving 95 then 120: 95 is written and 120 stays in ahead with
// haveAhead 1.
void PresentDueFrame(MovieStreamRecord* m, SampleRecord* sample) {
    VideoFrame show = std::move(m->ahead);
    // If the source ends inside the loop, haveAhead stays 0 and the last due frame is the one
    // shown.
    m->haveAhead = 0;
    const STREAM_TIME now = StreamTime(m);
    // A late stream skips to the picture that shows now.
    while (NextVideoFrame(m->source, &m->ahead)) {
        if (m->ahead.time > now) {
            m->haveAhead = 1;
            break;
        }
        // The older candidate moves into ahead, which the next NextVideoFrame call is given to
        // fill.
        std::swap(show, m->ahead);
    }
    WriteFrame(sample, show);
}

}  // namespace dshow

// ---- the video stream ------------------------------------------------------

HRESULT IMediaStream::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return VideoFacet(rec, iid, out);
}
ULONG IMediaStream::AddRef() {
    dshow::CountCall("AddRef");
    // All three faces count on one record, so an AddRef through one face is balanced by a Release
    // through any other.
    return ++rec->refs;
}
ULONG IMediaStream::Release() {
    dshow::CountCall("Release");
    return ReleaseVideo(rec);
}

HRESULT IAMMediaStream::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return VideoFacet(rec, iid, out);
}
ULONG IAMMediaStream::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IAMMediaStream::Release() {
    dshow::CountCall("Release");
    return ReleaseVideo(rec);
}

HRESULT IDirectDrawMediaStream::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return VideoFacet(rec, iid, out);
}
ULONG IDirectDrawMediaStream::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IDirectDrawMediaStream::Release() {
    dshow::CountCall("Release");
    return ReleaseVideo(rec);
}

// Reports only the source's width and height, in each description that is not null. No pixel
// format flag is set, so the caller's surface decides the format. The palette comes back null and
// flags 0.
HRESULT IDirectDrawMediaStream::GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                                          DWORD* flags) {
    dshow::CountCall("GetFormat");
    MovieStreamRecord* m = rec->owner;
    if (m == nullptr || m->source == nullptr) return MS_E_NOTINIT;
    if (Fault("GetFormat")) return E_FAIL;
    int32_t width = 0, height = 0;
    dshow::GetVideoSize(m->source, &width, &height);
    for (DDSURFACEDESC* d : {current, desired}) {
        if (d == nullptr) continue;
        d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
        d->dwWidth = static_cast<DWORD>(width);
        d->dwHeight = static_cast<DWORD>(height);
    }
    if (palette != nullptr) *palette = nullptr;
    if (flags != nullptr) *flags = 0;
    return S_OK;
}

// The rectangle and flags arguments are ignored. The sample holds one surface reference and one
// reference on this video stream, and its Release drops both.
HRESULT IDirectDrawMediaStream::CreateSample(IDirectDrawSurface* surface, const RECT*, DWORD,
                                             IDirectDrawStreamSample** out) {
    dshow::CountCall("CreateSample");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    MovieStreamRecord* m = rec->owner;
    if (m == nullptr || m->source == nullptr) return MS_E_NOTINIT;
    if (Fault("CreateSample")) return E_FAIL;
    int32_t width = 0, height = 0;
    dshow::GetVideoSize(m->source, &width, &height);
    // A zero width or height means there is no picture to take samples of.
    if (width == 0 || height == 0) return MS_E_NOSTREAM;
    RECT rect{0, 0, width, height};
    if (surface != nullptr) {
        // Frames are written into real memory surfaces of a known format only.
        if (surface->rec == nullptr) return MS_E_INCOMPATIBLE;
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSurfaceDesc2Size;
        surface->rec->iface.GetSurfaceDesc(&desc);
        // The caller's surface may be larger than the video, but not smaller in either dimension.
        // Frames go to its top-left width x height area.
        if (static_cast<int32_t>(desc.dwWidth) < width || static_cast<int32_t>(desc.dwHeight) < height ||
            !dshow::FrameFormatSupported(desc.ddpfPixelFormat))
            return MS_E_INCOMPATIBLE;
        surface->AddRef();
    } else {
        // A surface of the stream's own choosing, in the display's format,
        // with the frame placed "dshow.sample.margin" pixels in from its
        // top-left corner (0 unless a test asks for more).
        const int32_t margin =
            static_cast<int32_t>(std::clamp<int64_t>(testing::GetConfigInt("dshow.sample.margin", 0), 0, 64));
        // The margin is clamped to 0..64. With margin 8 and 320x240 video, the new surface is
        // 328x248 and the rect is {8, 8, 328, 248}.
        if (m->ddraw == nullptr) return E_FAIL;
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSurfaceDesc2Size;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = static_cast<DWORD>(width + margin);
        desc.dwHeight = static_cast<DWORD>(height + margin);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface7* own = nullptr;
        // Any CreateSurface failure is reported as E_OUTOFMEMORY.
        if (m->ddraw->owner->CreateSurface(&desc, &own, nullptr) != DD_OK) return E_OUTOFMEMORY;
        DDPIXELFORMAT format{};
        own->GetPixelFormat(&format);
        // The display's format may not be one LayoutOf knows. In that case the new surface is
        // released again and the call fails.
        if (!dshow::FrameFormatSupported(format)) {
            own->Release();
            return MS_E_INCOMPATIBLE;
        }
        surface = &own->rec->v1;  // the reference CreateSurface gave
        rect = RECT{margin, margin, margin + width, margin + height};
    }
    // The nothrow form lets an allocation failure release the surface reference taken above and
    // return E_OUTOFMEMORY.
    auto* s = new (std::nothrow) SampleRecord{};
    if (s == nullptr) {
        surface->Release();
        return E_OUTOFMEMORY;
    }
    s->iface.rec = s;
    s->video = rec;
    // Keeps the video record alive for as long as the sample exists. The sample's Release balances
    // this through ReleaseVideo.
    ++rec->refs;
    s->surface = surface;
    s->rect = rect;
    ++dshow::LiveObjects();
    *out = &s->iface;
    return S_OK;
}

// ---- samples ---------------------------------------------------------------

HRESULT IDirectDrawStreamSample::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The sample answers only its own IID.
    if (iid != IID_IDirectDrawStreamSample) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
}

ULONG IDirectDrawStreamSample::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}

ULONG IDirectDrawStreamSample::Release() {
    dshow::CountCall("Release");
    SampleRecord* s = rec;
    if (s->refs == 0) return 0;
    if (--s->refs > 0) return s->refs;
    // The owner is read before ReleaseVideo below, because that call may delete the video record.
    MovieStreamRecord* m = s->video->owner;
    // A sample freed while it holds the pending update gives up its claim, so the movie stream
    // keeps no pointer to it.
    if (m != nullptr && m->pendingSample == s) {
        m->pendingSample = nullptr;
        m->pendingEvent = nullptr;
    }
    s->surface->Release();
    ReleaseVideo(s->video);
    --dshow::LiveObjects();
    delete s;
    return 0;
}

// The flags and the two trailing arguments are ignored. ServiceStream runs first and may complete
// a pending update. The movie stream holds at most one pending update, and while one is waiting
// every Update on any of its samples, the pending one included, returns MS_E_BUSY.
HRESULT IDirectDrawStreamSample::Update(DWORD, HANDLE event, void*, DWORD_PTR) {
    dshow::CountCall("Update");
    SampleRecord* s = rec;
    MovieStreamRecord* m = s->video->owner;
    if (m == nullptr || m->source == nullptr) return MS_E_NOTINIT;
    dshow::ServiceStream(m);
    if (m->pendingSample != nullptr) return MS_E_BUSY;
    if (Fault("Update")) return E_FAIL;
    if (m->haveAhead == 0) {
        // With no held frame and nothing left in the source, the result is MS_S_ENDOFSTREAM and
        // the sample is left as it was.
        if (!dshow::NextVideoFrame(m->source, &m->ahead)) return MS_S_ENDOFSTREAM;
        m->haveAhead = 1;
    }
    const STREAM_TIME now = dshow::StreamTime(m);
    if (m->ahead.time > now) {
        // With an event, the update is left pending until ServiceStream clears pendingSample.
        // CompletionStatus reports on it in the meantime.
        if (event != nullptr) {
            m->pendingSample = s;
            m->pendingEvent = event;
            return MS_S_PENDING;
        }
        // Waiting for the frame: on a running clock until its time; a stopped
        // stream shows it at once, as nothing would bring it closer.
        if (m->running != 0) {
            const STREAM_TIME wait = m->ahead.time - now;
            // Stream time is in 100-ns units, and the wait is rounded up to whole milliseconds so
            // the frame is due on waking. For example, a wait of 15001 gives (15001 + 9999) /
            // 10000 = 2 ms.
            Sleep(static_cast<DWORD>((wait + 9999) / 10000));
        }
    }
    dshow::PresentDueFrame(m, s);
    // The sound track gets a turn after every presented frame.
    dshow::FeedSound(m);
    return S_OK;
}

// The timeout argument is ignored. A sample that does not hold the pending update reports S_OK.
// COMPSTAT_ABORT drops the claim without showing the frame. Otherwise ServiceStream gets one
// chance, and MS_S_PENDING means it did not complete the update.
HRESULT IDirectDrawStreamSample::CompletionStatus(DWORD flags, DWORD) {
    dshow::CountCall("CompletionStatus");
    MovieStreamRecord* m = rec->video->owner;
    if (m == nullptr) return MS_E_NOTINIT;
    if (m->pendingSample != rec) return S_OK;
    if ((flags & COMPSTAT_ABORT) != 0) {
        m->pendingSample = nullptr;
        m->pendingEvent = nullptr;
        return S_OK;
    }
    dshow::ServiceStream(m);
    return m->pendingSample == rec ? MS_S_PENDING : S_OK;
}

HRESULT IDirectDrawStreamSample::GetSurface(IDirectDrawSurface** surface, RECT* rect) {
    dshow::CountCall("GetSurface");
    if (Fault("GetSurface")) return E_FAIL;
    if (surface != nullptr) {
        // The caller receives its own reference and must release it. The rect is in surface
        // coordinates, margin included.
        rec->surface->AddRef();
        *surface = rec->surface;
    }
    if (rect != nullptr) *rect = rec->rect;
    return S_OK;
}

}  // namespace plat
