/*
 * Captures a rectangle of the draw target into the texture pieces of a graph.
 * G_D3D_GetDrawScreenGraph flushes the current device's batch and ends the scene. It then tries
 * the method remembered for the graph's kind, and if that fails it walks ScreenCaptureMethodTable
 * in order, remembering the first method that succeeds. Each method builds a Frame (source
 * surface, size, offset) and checks the rectangle with RectFits. For every piece it takes the
 * share PlaceBlock cuts at the frame's edge, writes only that piece's texels, then calls
 * SetSurfaceDataColorKey. Methods 3 and 4 run through CaptureThroughWork and differ only in the
 * step from the work texture into the piece.
 */
#include "graphics/d3d/screen_capture.h"

#include <algorithm>

#include "core/log.h"
#include "core/special_screens.h"
#include "core/system/main_window.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/image/color_convert.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/threads.h"
#include "platform/user/user.h"

namespace {

// What a capture reads from: a W x H frame at (ox, oy) of the source.
struct Frame {
    plat::IDirectDrawSurface7* source;
    int32_t w, h, ox, oy;
    bool desktop;
};

// Window mode, front screen and desktop coordinates: the frame is the
// desktop on the primary surface. A direct blit takes it only while the
// draw target's surface is that primary.
Frame TakeFrame(int32_t option, bool blit) {
    // Zero-initialised, so ox and oy stay 0 for a desktop frame.
    Frame f{};
    f.source = GetDrawTargetSurface();
    // With blit set, the desktop frame is also refused unless the draw target's surface is the
    // primary in the window, so a direct blit never reads desktop coordinates from another
    // surface.
    f.desktop = option == 0 && IsWindowMode() == 1 && DrawState.DrawTarget == FrontScreen &&
                (!blit || IsDrawTargetPrimaryInWindow() != 0);
    if (f.desktop) {
        f.w = plat::GetSystemMetrics(plat::SM_CXSCREEN);
        f.h = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    } else {
        GetGraphOrScreenSize(DrawState.DrawTarget, &f.w, &f.h);
        // Outside the desktop case, the frame is the draw target's own size, and its offset moves
        // every source rectangle.
        f.ox = DrawState.DrawTargetOffset.left;
        f.oy = DrawState.DrawTargetOffset.top;
    }
    return f;
}

// The rectangle must start inside the frame, have a size and fit the graph.
bool RectFits(const Frame& f, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GraphData* g) {
    // x1 equal to f.w still passes, and x2 may reach past the frame; PlaceBlock cuts each block at
    // the edge. The 64-bit difference keeps a huge x2 from overflowing. For example, x1 10 and x2
    // 110 needs a graph at least 100 wide.
    if (x1 < 0 || y1 < 0 || x2 <= x1 || y2 <= y1 || x1 > f.w || y1 > f.h) return false;
    return static_cast<int64_t>(x2) - x1 <= g->Width && static_cast<int64_t>(y2) - y1 <= g->Height;
}

// One piece's share: the frame's pixels at (sx, sy), w x h of them, go to
// (TexU, TexV) of its texture.
struct Block {
    const Surface3DData* piece;
    SurfaceData* sd;
    int32_t sx, sy, w, h;

    // Source is in the frame's surface coordinates, moved by the frame offset. Texels is the same
    // size at the piece's place in its texture.
    plat::RECT Source(const Frame& f) const { return plat::RECT{sx + f.ox, sy + f.oy, sx + f.ox + w, sy + f.oy + h}; }
    plat::RECT Texels() const { return plat::RECT{piece->TexU, piece->TexV, piece->TexU + w, piece->TexV + h}; }
};

// The piece's block cut at the frame's edge; false when nothing of it is in
// the frame (or the piece has no texture).
bool PlaceBlock(const Frame& f, int32_t x1, int32_t y1, const Surface3DData* p, Block* out) {
    // Done in 64 bits so x1 plus the piece's place cannot overflow. For example, with a 640-wide
    // frame, x1 600 and a piece at GraphX 0 of width 256, w becomes min(256, 40) = 40.
    const int64_t sx = static_cast<int64_t>(x1) + p->GraphX, sy = static_cast<int64_t>(y1) + p->GraphY;
    if (sx > f.w || sy > f.h) return false;
    const int64_t w = std::min<int64_t>(p->Width, f.w - sx), h = std::min<int64_t>(p->Height, f.h - sy);
    // sx equal to f.w passes the test above but gives w 0 and is rejected here.
    if (w <= 0 || h <= 0) return false;
    SurfaceData* sd = PieceSurfaceData(p);
    if (sd == nullptr || sd->Surface == nullptr) return false;
    *out = Block{
        p, sd, static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

int32_t PieceCount(const GraphData* g) {
    // The count is capped at GraphPieceMax, so the loops never index Pieces past its end.
    return g->PieceCount < GraphPieceMax ? g->PieceCount : GraphPieceMax;
}

// Key colour to alpha 0, everything else opaque, in a format with alpha.
void ConvertBlock(void* dest, int32_t destPitch, const PixelFormatDesc* destFormat, const void* src, int32_t srcPitch,
                  const PixelFormatDesc* srcFormat, const plat::RECT& srcRect, const SurfaceData* sd) {
    ColorConvertRequest c;
    c.DestPixels = dest;
    c.DestPitch = destPitch;
    c.DestFormat = destFormat;
    c.SrcPixels = src;
    c.SrcPitch = srcPitch;
    c.SrcFormat = srcFormat;
    c.SrcRect = &srcRect;
    // Key-to-alpha is asked only when the destination format's AW is non-zero; otherwise pixels
    // are converted as they are.
    c.KeyToAlphaFlag = destFormat->AW != 0 ? 1 : 0;
    c.KeyColor = sd->ColorKey;
    ConvertColorImage(c);
}

// The descriptor is cleared and sized before every Lock. DDLOCK_WAIT makes the lock wait instead
// of failing busy. hr is kept so callers can log the failure.
bool LockRect(plat::IDirectDrawSurface7* s, plat::RECT* rect, plat::DWORD flags, plat::DDSURFACEDESC2* desc,
              plat::HRESULT* hr) {
    *desc = plat::DDSURFACEDESC2{};
    desc->dwSize = plat::DDSurfaceDesc2Size;
    *hr = s->Lock(rect, desc, plat::DDLOCK_WAIT | flags, nullptr);
    return *hr == plat::DD_OK;
}

// A system-memory texture of the piece texture's size and format.
plat::IDirectDrawSurface7* MakeWorkTexture(const SurfaceData* sd, plat::HRESULT* hr) {
    // The slot is null for a FormatIndex outside 0..8; that case is reported as DDERR_GENERIC.
    const TextureFormatSlot* slot = GetTextureFormatSlot(sd->FormatIndex);
    plat::IDirectDraw7* ddraw = GetDirectDrawObject();
    if (slot == nullptr || ddraw == nullptr) {
        *hr = plat::DDERR_GENERIC;
        return nullptr;
    }
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH | plat::DDSD_PIXELFORMAT;
    // The work texture is the whole texture's size, not the block's, so the block can sit at the
    // same TexU, TexV texels it will occupy in the piece.
    desc.dwWidth = sd->Width;
    desc.dwHeight = sd->Height;
    desc.ddpfPixelFormat = slot->Format;
    desc.ddsCaps.dwCaps = plat::DDSCAPS_TEXTURE | plat::DDSCAPS_SYSTEMMEMORY;
    plat::IDirectDrawSurface7* work = nullptr;
    *hr = ddraw->CreateSurface(&desc, &work, nullptr);
    if (*hr != plat::DD_OK) return nullptr;
    return work;
}

// The source's DC for the methods through GDI, released on every way out.
struct SourceDc {
    plat::IDirectDrawSurface7* surface = nullptr;
    plat::HDC dc = nullptr;
    // The DC is released only if one was obtained; OpenGdiSource sets surface and dc together.
    ~SourceDc() {
        if (dc != nullptr) surface->ReleaseDC(dc);
    }
};

// The frame, the size checks and the source's DC, as the methods through
// GDI begin. 0, or -1 (logged with `message` and the method's name when the
// DC is refused).
int OpenGdiSource(int32_t option, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GraphData* graph,
                  const char* message, const char* method, Frame* f, SourceDc* source) {
    *f = TakeFrame(option, false);
    // A missing source or an unfit rectangle fails without a log entry.
    if (f->source == nullptr || !RectFits(*f, x1, y1, x2, y2, graph)) return -1;
    plat::HDC dc = nullptr;
    const plat::HRESULT hr = f->source->GetDC(&dc);
    // The failure is logged and its result returned; the destructor has nothing to release because
    // dc was never stored.
    if (hr != plat::DD_OK) return WriteLogFormat(message, method, hr);
    source->surface = f->source;
    source->dc = dc;
    return 0;
}

// The frame's block into the work texture at the piece's place through GDI.
// The messages name the method; 0, or -1 after logging.
int BlitIntoWork(const char* method, const Frame& f, plat::HDC sourceDc, const Block& b,
                 plat::IDirectDrawSurface7* work) {
    plat::HDC workDc = nullptr;
    plat::HRESULT hr = work->GetDC(&workDc);
    if (hr != plat::DD_OK) {
        return WriteLogFormat("Error  %s 　作業用テクスチャサーフェスのＤＣ取得に失敗しました  GetDC  ReturnValue:%d",
                              method, hr);
    }
    const plat::RECT s = b.Source(f);
    // GetLastError is read before ReleaseDC so the release cannot replace the BitBlt error code.
    if (plat::BitBlt(workDc, b.piece->TexU, b.piece->TexV, b.w, b.h, sourceDc, s.left, s.top, plat::SRCCOPY) == 0) {
        const plat::DWORD error = plat::GetLastError();
        work->ReleaseDC(workDc);
        return WriteLogFormat(
            "Error  %s 　作業用テクスチャサーフェスへのイメージ転送に失敗しました  BitBlt  ErrorCode:%x", method,
            error);
    }
    // The DC must be released before the step locks or loads the work texture.
    hr = work->ReleaseDC(workDc);
    if (hr != plat::DD_OK) {
        return WriteLogFormat(
            "Error  %s 　作業用テクスチャサーフェスのＤＣ解放に失敗しました  ReleaseDC  ReturnValue:%d", method, hr);
    }
    return 0;
}

// The methods through a work texture share their course; only the step
// from the work texture into the piece differs.
using WorkStep = int (*)(const Frame& f, int32_t x1, int32_t y1, const Block& b, plat::IDirectDrawSurface7* work);

// The source DC stays open across all pieces and is released by SourceDc on any return. Each piece
// gets its own work texture, created, filled, stepped and released. Unlike methods 1 and 2, a
// missing piece is skipped here rather than failing the capture.
int CaptureThroughWork(const char* method, WorkStep step, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       GraphData* graph, int32_t option) {
    Frame f{};
    SourceDc source;
    if (OpenGdiSource(option, x1, y1, x2, y2, graph, "Error  %s 　ＤＣ取得に失敗しました  GetDC  ReturnValue:%d",
                      method, &f, &source) != 0)
        return -1;
    plat::HRESULT hr = plat::DD_OK;
    for (int32_t i = 0; i < PieceCount(graph); ++i) {
        const Surface3DData* p = GetSurface3DDataFast(graph->Pieces[i]);
        Block b{};
        if (p == nullptr || !PlaceBlock(f, x1, y1, p, &b)) continue;
        plat::IDirectDrawSurface7* work = MakeWorkTexture(b.sd, &hr);
        if (work == nullptr) {
            return WriteLogFormat(
                "Error  %s 　作業用テクスチャサーフェスの作成に失敗しました  CreateSurface  ReturnValue:%d", method,
                hr);
        }
        // The step runs only after a successful blit. The work texture is released before the
        // result is checked, so no failure path keeps it.
        const int result = BlitIntoWork(method, f, source.dc, b, work) == 0 ? step(f, x1, y1, b, work) : -1;
        work->Release();
        if (result != 0) return -1;
        // The colour key is set only once the piece's texels have been written.
        SetSurfaceDataColorKey(p->DataHandle);
    }
    return 0;
}

// Converts only the piece's block of the work texture: a texture shared by
// the cells of a graph keeps every other cell's texels.
int ConvertFromWork(const Frame&, int32_t, int32_t, const Block& b, plat::IDirectDrawSurface7* work) {
    const PixelFormatDesc* format = GetTextureColorFormat(b.sd->FormatIndex);
    if (format == nullptr) return -1;
    plat::RECT texels = b.Texels();
    plat::DDSURFACEDESC2 dest, src;
    plat::HRESULT hr;
    // The same texel rectangle is locked in both surfaces because the work texture holds the block
    // at the piece's own texels.
    if (!LockRect(b.sd->Surface, &texels, plat::DDLOCK_WRITEONLY, &dest, &hr)) {
        return WriteLogFormat(
            "Error  G_D3D_GetDrawScreenGraphFunction3 　転送先テクスチャサーフェスのロックに失敗しました  Lock  "
            "ReturnValue:%d",
            hr);
    }
    if (!LockRect(work, &texels, plat::DDLOCK_READONLY, &src, &hr)) {
        // The destination lock is undone before reporting that the work texture could not be
        // locked.
        b.sd->Surface->Unlock(&texels);
        return WriteLogFormat(
            "Error  G_D3D_GetDrawScreenGraphFunction3 　作業用テクスチャサーフェスのロックに失敗しました  Lock  "
            "ReturnValue:%d",
            hr);
    }
    // Relative to the locked pointers, which start at the rectangle's top-left corner, so the
    // block begins at (0, 0) in both.
    const plat::RECT all{0, 0, b.w, b.h};
    ConvertBlock(dest.lpSurface, dest.lPitch, format, src.lpSurface, src.lPitch, format, all, b.sd);
    work->Unlock(&texels);
    b.sd->Surface->Unlock(&texels);
    return 0;
}

constexpr int32_t LoadAttempts = 10;

// Loads only the piece's block into the texture, retrying while the
// texture is busy.
int LoadFromWork(const Frame& f, int32_t x1, int32_t y1, const Block& b, plat::IDirectDrawSurface7* work) {
    plat::IDirect3DDevice7* device = G_D3D_GetCurrentDevice();
    if (device == nullptr) return -1;
    plat::POINT point{b.piece->TexU, b.piece->TexV};
    plat::RECT rect = b.Texels();
    plat::HRESULT hr = plat::DD_OK;
    // At most LoadAttempts Load calls. Only DDERR_SURFACEBUSY retries, after a Restore and a 1 ms
    // sleep; any other result ends the loop at once.
    for (int32_t attempt = 1;; ++attempt) {
        hr = device->Load(b.sd->Surface, &point, work, &rect, 0);
        if (hr != plat::DDERR_SURFACEBUSY || attempt == LoadAttempts) break;
        b.sd->Surface->Restore();
        plat::Sleep(1);
    }
    if (hr == plat::D3D_OK) return 0;
    // On failure, three log lines record the screen size, mode, load point and rectangle, the
    // texture's flags, and the block's place before returning -1.
    int32_t sw = 0, sh = 0;
    GetScreenSizeOrDefault(&sw, &sh);
    WriteLogFormat("hr:%d  W:%d  H:%d  FullMode:%d  Point x:%d y:%d   Rect top:%d bottom:%d left:%d right:%d", hr, sw,
                   sh, IsWindowMode() == 1 ? 0 : 1, point.x, point.y, rect.top, rect.bottom, rect.left, rect.right);
    WriteLogFormat("AlphaCh:%d  AlphaTest:%d  ColorBitDepth:%d", b.sd->Flags.AlphaChFlag, b.sd->Flags.AlphaTestFlag,
                   b.sd->Flags.ColorBitDepth);
    WriteLogFormat(
        "ScreenColor:%d  SizeX:%d  SizeY:%d  DrawPointX:%d  DrawPointY:%d  WndRect.left:%d  WndRect.top:%d  left:%d  "
        "top:%d",
        GetSoftImageBitDepthRaw(), b.w, b.h, b.piece->GraphX, b.piece->GraphY, f.ox, f.oy, x1, y1);
    return -1;
}

}  // namespace

// The remembered index is a position in this table, not the method's number: position 0 is
// Function5 and position 2 is Function3. The trailing null ends the fallback scan.
ScreenCaptureMethod ScreenCaptureMethodTable[ScreenCaptureMethodCount + 1] = {
    G_D3D_GetDrawScreenGraphFunction5, G_D3D_GetDrawScreenGraphFunction1, G_D3D_GetDrawScreenGraphFunction3,
    G_D3D_GetDrawScreenGraphFunction2, G_D3D_GetDrawScreenGraphFunction4, nullptr,
};

// Blits straight from the draw target's surface into each piece's texture, with no format
// conversion. A missing piece fails the whole method, while a piece outside the frame is skipped.
int G_D3D_GetDrawScreenGraphFunction1(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph,
                                      int32_t option) {
    const Frame f = TakeFrame(option, true);
    if (f.source == nullptr || !RectFits(f, x1, y1, x2, y2, graph)) return -1;
    for (int32_t i = 0; i < PieceCount(graph); ++i) {
        const Surface3DData* p = GetSurface3DDataFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        Block b{};
        if (!PlaceBlock(f, x1, y1, p, &b)) continue;
        plat::RECT source = b.Source(f);
        // The destination point is the piece's texel offset, so other cells sharing the texture
        // are untouched.
        const plat::HRESULT hr = b.sd->Surface->BltFast(p->TexU, p->TexV, f.source, &source, 0);
        if (hr != plat::DD_OK) {
            return WriteLogFormat("Error G_D3D_GetDrawScreenGraphFunction1  BltFast ReturnValue:%d", hr);
        }
        SetSurfaceDataColorKey(p->DataHandle);
    }
    return 0;
}

// Copies through GDI from the target's DC straight into each piece texture's own DC, with no work
// texture and no key-to-alpha conversion.
int G_D3D_GetDrawScreenGraphFunction2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph,
                                      int32_t option) {
    Frame f{};
    SourceDc source;
    if (OpenGdiSource(option, x1, y1, x2, y2, graph, "Error  %s  ＤＣ取得に失敗しました  GetDC ReturnValue:%d",
                      "G_D3D_GetDrawScreenGraphFunction2", &f, &source) != 0)
        return -1;
    plat::HRESULT hr = plat::DD_OK;
    for (int32_t i = 0; i < PieceCount(graph); ++i) {
        const Surface3DData* p = GetSurface3DDataFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        Block b{};
        if (!PlaceBlock(f, x1, y1, p, &b)) continue;
        plat::HDC dc = nullptr;
        hr = b.sd->Surface->GetDC(&dc);
        if (hr != plat::DD_OK) {
            return WriteLogFormat(
                "Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスのＤＣ取得に失敗しました  GetDC "
                "ReturnValue:%d",
                hr);
        }
        const plat::RECT s = b.Source(f);
        if (plat::BitBlt(dc, p->TexU, p->TexV, b.w, b.h, source.dc, s.left, s.top, plat::SRCCOPY) == 0) {
            const plat::DWORD error = plat::GetLastError();
            b.sd->Surface->ReleaseDC(dc);
            return WriteLogFormat(
                "Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスへのイメージ転送に失敗しました  "
                "BitBlt  ErrorCode:%x",
                error);
        }
        hr = b.sd->Surface->ReleaseDC(dc);
        if (hr != plat::DD_OK) {
            return WriteLogFormat(
                "Error  G_D3D_GetDrawScreenGraphFunction2 　作業用テクスチャサーフェスのＤＣ解放に失敗しました  "
                "ReleaseDC ReturnValue:%d",
                hr);
        }
        SetSurfaceDataColorKey(p->DataHandle);
    }
    return 0;
}

int G_D3D_GetDrawScreenGraphFunction3(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph,
                                      int32_t option) {
    return CaptureThroughWork("G_D3D_GetDrawScreenGraphFunction3", ConvertFromWork, x1, y1, x2, y2, graph, option);
}

int G_D3D_GetDrawScreenGraphFunction4(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph,
                                      int32_t option) {
    return CaptureThroughWork("G_D3D_GetDrawScreenGraphFunction4", LoadFromWork, x1, y1, x2, y2, graph, option);
}

// Copies the whole area once into the screen-sized work surface, then converts each piece's part
// from the screen format into the piece's format.
int G_D3D_GetDrawScreenGraphFunction5(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph,
                                      int32_t option) {
    const Frame f = TakeFrame(option, false);
    plat::IDirectDrawSurface7* work = GetWorkSurface();
    if (f.source == nullptr || work == nullptr || !RectFits(f, x1, y1, x2, y2, graph)) return -1;
    // A desktop frame is refused so the table moves on to another method.
    if (f.desktop) return -1;
    // What the pieces read, from (x1, y1): the graph's size cut at the frame
    // and at the work surface, which is only screen-sized.
    plat::DDSURFACEDESC2 workDesc{};
    workDesc.dwSize = plat::DDSurfaceDesc2Size;
    if (work->GetSurfaceDesc(&workDesc) != plat::DD_OK) return -1;
    // For example, a graph 300 wide, a frame 640 wide, x1 400 and a 1024-wide work surface give cw
    // = min(300, 240, 1024) = 240.
    const int64_t cw = std::min<int64_t>({graph->Width, static_cast<int64_t>(f.w) - x1, workDesc.dwWidth});
    const int64_t ch = std::min<int64_t>({graph->Height, static_cast<int64_t>(f.h) - y1, workDesc.dwHeight});
    // Nothing falls inside the frame (for example x1 equal to f.w), so this counts as success with
    // nothing copied.
    if (cw <= 0 || ch <= 0) return 0;
    // The source area goes to (0, 0) of the work surface, so work coordinates are counted from
    // (x1, y1).
    const plat::RECT copy{x1 + f.ox, y1 + f.oy, static_cast<int32_t>(x1 + f.ox + cw),
                          static_cast<int32_t>(y1 + f.oy + ch)};
    // Converting a work surface the copy never reached would report stale
    // pixels as captured.
    if (CopySurfaceRect(work, f.source, 0, 0, &copy, -1) != 0) return -1;
    // Only the part the copy wrote is locked and read.
    plat::RECT locked{0, 0, static_cast<int32_t>(cw), static_cast<int32_t>(ch)};
    plat::DDSURFACEDESC2 src;
    plat::HRESULT hr;
    if (!LockRect(work, &locked, plat::DDLOCK_READONLY, &src, &hr)) {
        return WriteLogFormat(
            "Error  G_D3D_GetDrawScreenGraphFunction5 　作業用テクスチャサーフェスのロックに失敗しました  Lock  "
            "ReturnValue:%d",
            hr);
    }
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    int result = 0;
    // The loop stops at the first failure. A break still reaches the work surface's Unlock below.
    for (int32_t i = 0; i < PieceCount(graph) && result == 0; ++i) {
        const Surface3DData* p = GetSurface3DDataFast(graph->Pieces[i]);
        Block b{};
        if (p == nullptr || !PlaceBlock(f, x1, y1, p, &b)) continue;
        // Only what the work surface holds: a block reaching past it is cut.
        b.w = static_cast<int32_t>(std::min<int64_t>(b.w, cw - p->GraphX));
        b.h = static_cast<int32_t>(std::min<int64_t>(b.h, ch - p->GraphY));
        const PixelFormatDesc* format = GetTextureColorFormat(b.sd->FormatIndex);
        if (b.w <= 0 || b.h <= 0 || format == nullptr) continue;
        plat::RECT texels = b.Texels();
        plat::DDSURFACEDESC2 dest;
        if (!LockRect(b.sd->Surface, &texels, plat::DDLOCK_WRITEONLY, &dest, &hr)) {
            result = WriteLogFormat(
                "Error  G_D3D_GetDrawScreenGraphFunction5 　転送先テクスチャサーフェスのロックに失敗しました  Lock  "
                "ReturnValue:%d",
                hr);
            break;
        }
        // The piece's place relative to (x1, y1), which is exactly where it lies in the work
        // surface.
        const plat::RECT from{p->GraphX, p->GraphY, p->GraphX + b.w, p->GraphY + b.h};
        ConvertBlock(dest.lpSurface, dest.lPitch, format, src.lpSurface, src.lPitch, screen, from, b.sd);
        b.sd->Surface->Unlock(&texels);
        SetSurfaceDataColorKey(p->DataHandle);
    }
    work->Unlock(&locked);
    return result;
}

int G_D3D_GetDrawScreenGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option) {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Direct3D == nullptr || graph == nullptr) return -1;
    // Nothing can be read from a target Direct3D cannot use: not a success.
    if (d.TargetUnusable != 0) return -1;
    // Batched draws must reach the target, and the scene must end, before its pixels are read.
    G_D3D_FlushBatch(d.CurrentDevice);
    G_D3D_EndSceneCurrent();
    // Only the first piece decides whether the graph counts as having transparency.
    const Surface3DData* first = GetSurface3DData(graph->Pieces[0]);
    if (first == nullptr) return -1;
    const SurfaceData* sd = PieceSurfaceData(first);
    const bool alpha = sd != nullptr && (sd->Flags.AlphaChFlag != 0 || sd->Flags.AlphaTestFlag != 0);
    // A reference, so the scan below writes the remembered index straight into the state block.
    int32_t& remembered = alpha ? d.CaptureMethodAlpha : d.CaptureMethodPlain;
    int result = -1;
    // After start-up clears the block this is 0, so Function5 goes first. A -1 left by a total
    // failure skips straight to the scan.
    if (remembered >= 0 && remembered < ScreenCaptureMethodCount)
        result = ScreenCaptureMethodTable[remembered](x1, y1, x2, y2, graph, option);
    if (result != 0) {
        // The scan restarts at position 0 and may run the remembered method once more. For
        // example, if remembered 2 fails, positions 0 to 4 are tried in turn.
        for (remembered = 0; ScreenCaptureMethodTable[remembered] != nullptr; ++remembered) {
            result = ScreenCaptureMethodTable[remembered](x1, y1, x2, y2, graph, option);
            if (result == 0) break;
        }
        // -1 makes the next call skip the remembered attempt and scan at once.
        if (result != 0) remembered = -1;
    }
    // Called after the attempt, whether it succeeded or failed.
    EndSurface3DAccess();
    return result;
}
