// The 2D draw target: selection, clear, screen pixel locks, pixel read, and
// keeping the software front screen and the window in step.
#include "graphics/screen/draw_target.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system_state.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

DrawTargetStateBlock DrawTargetState{};
ScreenLockState ScreenLocks{};

namespace {

// Maps the three screen targets to their index in ScreenLocks.Slots; -1 means the value is a
// graphic handle.
int32_t ScreenSlot(int32_t target) {
    switch (target) {
    case FrontScreen:
        return 0;
    case WorkScreen:
        return 1;
    case BackScreen:
        return 2;
    default:
        return -1;
    }
}

void ScreenSize(int32_t* w, int32_t* h) {
    *w = 640;
    *h = 480;
    GetScreenSizeOrDefault(w, h);
}

// When this is true, the primary's clipper is removed while the front screen is the target and put
// back when another target is selected.
bool ClipperHandOver() {
    return IsWindowMode() != 0 || ScreenModeState.GdiFlipRequest != 0 || SystemState.MenuEnabled != 0;
}

// Ends the Direct3D scene if configured, then flushes the pending batch, so that 2D clears and
// reads come after queued 3D drawing.
void FlushDirect3D() {
    if (ScreenModeState.Flush3DBeforeDraw != 0) ScreenNeighbours.EndSceneCurrent();
    ScreenNeighbours.FlushCurrentBatch();
}

// The 2D piece and record behind a graphic, or false.
bool GraphPiece(int32_t handle, GraphData** graph, Surface2D** piece, SurfaceData** sd) {
    // Only the first piece is used. The outputs are written only when all three lookups succeed.
    GraphData* g = GetGraphData(handle);
    if (g == nullptr || g->PieceCount < 1) return false;
    Surface2D* p = GetSurface2DFast(g->Pieces[0]);
    if (p == nullptr) return false;
    SurfaceData* d = GetSurfaceData(p->DataHandle);
    if (d == nullptr) return false;
    *graph = g;
    *piece = p;
    *sd = d;
    return true;
}

// A texture graph as 2D target: its first piece's texels inside the texture
// (the depth buffer is left as it was). Where the texture's format is not the
// screen's, the 2D engines, which write screen pixels, must not draw into it.
int SelectTextureGraph2D(const GraphData* g) {
    // GetSurface3DTexturePlace gives the record that holds the texture and the texel offset of the
    // first piece. ForeignFormat is also 1 when either format is unknown.
    int32_t data = -1, u = 0, v = 0;
    if (g->PieceCount < 1 || ScreenNeighbours.GetSurface3DTexturePlace(g->Pieces[0], &data, &u, &v) != 0) return -1;
    const SurfaceData* sd = GetSurfaceData(data);
    if (sd == nullptr) return -1;
    DrawTargetStateBlock& t = DrawTargetState;
    t.Surface = sd->Surface;
    t.OffsetX = u;
    t.OffsetY = v;
    t.Width = g->Width;
    t.Height = g->Height;
    const PixelFormatDesc* own = GetSurfaceDataFormat(sd);
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    t.ForeignFormat = own == nullptr || screen == nullptr || IsSamePixelFormat(own, screen) == 0 ? 1 : 0;
    return 0;
}

bool WholePiece(const Surface2D* p, const SurfaceData* sd) {
    return p->DataX == 0 && p->DataY == 0 && p->Width == sd->Width && p->Height == sd->Height;
}

// A 56-byte BITMAPINFO: the header and three colour masks.
struct BitFieldsInfo {
    plat::BITMAPINFOHEADER Header;
    uint32_t Masks[4];
};

// A negative biHeight makes the DIB top-down, so row 0 is the top row. Without a format, the depth
// is 16 and the masks stay zero.
void BuildBitFieldsInfo(BitFieldsInfo* info, const PixelFormatDesc* f, int32_t w, int32_t h) {
    FillBytes(info, 0, sizeof(*info));
    info->Header.biSize = 40;
    info->Header.biWidth = w;
    info->Header.biHeight = -h;
    info->Header.biPlanes = 1;
    info->Header.biBitCount = f != nullptr ? f->ColorBitDepth : 16;
    info->Header.biCompression = plat::BI_BITFIELDS;
    if (f != nullptr) {
        info->Masks[0] = f->RM;
        info->Masks[1] = f->GM;
        info->Masks[2] = f->BM;
    }
}

}  // namespace

int IsSoftwareRenderingOn() {
    return (ScreenModeState.SoftwareDraw == 1 && ScreenModeState.ColorBitDepth != 8) ? 1 : 0;
}

// MemImg and ForeignFormat are cleared first, so no pointer from the previous target survives a
// branch that does not set them.
int SelectDrawTarget2D(int32_t target, int32_t previous) {
    DrawTargetStateBlock& t = DrawTargetState;
    t.MemImg = nullptr;
    t.ForeignFormat = 0;
    const bool ddOutput = IsDirectDrawOutput() != 0;
    plat::HWND window = SystemState.MainWindow;
    // When leaving a front screen that drew into the temporary primary, the refresh timer stops
    // and the temporary copy is pushed to the real primary.
    if (previous == FrontScreen && OutputSurfaceSet.UseTempPrimary == 1) {
        plat::KillTimer(window, TempPrimaryTimerId);
        MirrorTempPrimaryToPrimary();
    }
    int32_t sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    if (target == FrontScreen) {
        t.Surface = GetFrontSurface();
        t.MemImg = MemImgHasPixels(&OutputSurfaceSet.FrontMemImg) ? &OutputSurfaceSet.FrontMemImg : nullptr;
        t.DepthMemImg = nullptr;
        t.OffsetX = t.OffsetY = 0;
        t.Width = sw;
        t.Height = sh;
        if (ddOutput) {
            if (ClipperHandOver() && OutputSurfaceSet.Primary != nullptr) OutputSurfaceSet.Primary->SetClipper(nullptr);
            // With a temporary primary, the clipper is put back, the primary's pixels are copied
            // into the temporary surface, and the timer starts, so drawing goes to the copy.
            if (OutputSurfaceSet.UseTempPrimary == 1 && OutputSurfaceSet.Primary != nullptr) {
                OutputSurfaceSet.Primary->SetClipper(DirectDrawState.Clipper);
                MirrorPrimaryToTempPrimary();
                plat::SetTimer(window, TempPrimaryTimerId, TempPrimaryTimerPeriod, TempPrimaryTimerProc);
            }
        }
    } else if (target == BackScreen) {
        t.Surface = OutputSurfaceSet.Back;
        t.MemImg = MemImgHasPixels(&OutputSurfaceSet.BackMemImg) ? &OutputSurfaceSet.BackMemImg : nullptr;
        t.DepthMemImg = MemImgHasPixels(&OutputSurfaceSet.ZMemImg) ? &OutputSurfaceSet.ZMemImg : nullptr;
        t.OffsetX = t.OffsetY = 0;
        t.Width = sw;
        t.Height = sh;
    } else if (const GraphData* tg = GetGraphData(target); tg != nullptr && tg->Flags.TextureFlag == 1) {
        if (SelectTextureGraph2D(tg) != 0) return -1;
    } else {
        GraphData* g = nullptr;
        Surface2D* p = nullptr;
        SurfaceData* sd = nullptr;
        if (!GraphPiece(target, &g, &p, &sd)) return -1;
        // A software record has no surface. A piece covering the whole record uses the image
        // itself; a cell gets a view of its own rectangle in PieceView, and its offsets are 0
        // because the view already starts at the cell.
        if (sd->SoftwareFlag == 1) {
            t.Surface = nullptr;
            // A cell graphic draws into its own cell, not its parent's corner.
            if (WholePiece(p, sd)) {
                t.MemImg = &sd->Image;
            } else if (SetupMemImgView(&t.PieceView, &sd->Image, p->DataX, p->DataY, p->Width, p->Height) != nullptr) {
                t.MemImg = &t.PieceView;
            } else {
                return -1;
            }
            t.OffsetX = t.OffsetY = 0;
        } else {
            t.Surface = sd->Surface;
            t.OffsetX = p->DataX;
            t.OffsetY = p->DataY;
        }
        t.Width = p->Width;
        t.Height = p->Height;
        t.DepthMemImg = MemImgHasPixels(&sd->DepthImage) ? &sd->DepthImage : nullptr;
    }
    // Every target other than the front screen puts the clipper back on the primary.
    if (target != FrontScreen && ddOutput && ClipperHandOver() && OutputSurfaceSet.Primary != nullptr) {
        OutputSurfaceSet.Primary->SetClipper(DirectDrawState.Clipper);
    }
    // Stays 0 when there is no surface or GetCaps fails.
    DrawState.TargetInVideoMemory = 0;
    if (t.Surface != nullptr) {
        plat::DDSCAPS2 caps{};
        if (t.Surface->GetCaps(&caps) == plat::DD_OK && (caps.dwCaps & plat::DDSCAPS_VIDEOMEMORY) != 0) {
            DrawState.TargetInVideoMemory = 1;
        }
    }
    return 0;
}

int ClearTargetScreen2D() {
    if (IsDisplayAvailable() == 0) return -1;
    FlushDirect3D();
    const DrawTargetStateBlock& t = DrawTargetState;
    const int r = SystemState.BackgroundRed, g = SystemState.BackgroundGreen, b = SystemState.BackgroundBlue;
    // In software mode only the target's images are cleared, the colour image and the depth image,
    // with depth set to 0xFFFF.
    if (IsSoftwareRenderingOn()) {
        // A plain clear: the current blend mode and brightness play no part.
        if (t.MemImg != nullptr && t.MemImg->Format != nullptr) {
            ClearMemImgRect(t.MemImg, nullptr, MakeColorValue(t.MemImg->Format, r, g, b, 255));
        }
        if (t.DepthMemImg != nullptr) ClearMemImgRect(t.DepthMemImg, nullptr, 0xFFFF);
        return 0;
    }
    const int32_t target = DrawState.DrawTarget;
    if (target == FrontScreen || target == BackScreen) {
        if (t.Surface == nullptr) return -1;
        int32_t w = 0, h = 0;
        ScreenSize(&w, &h);
        plat::RECT rect{0, 0, w, h};
        // In window mode the front screen's colour fill is moved to the window's screen position.
        // The Z buffer fill below uses the unshifted screen rectangle for both screens.
        if (target == FrontScreen && IsWindowMode() != 0) {
            plat::RECT win{};
            GetWindowScreenRect(&win);
            rect = plat::RECT{win.left, win.top, win.left + w, win.top + h};
        }
        plat::DDBLTFX fx{};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = ScreenColorFromRGB(r, g, b);
        // With DDBLT_WAIT, so a busy blitter cannot drop the clear.
        t.Surface->Blt(&rect, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
        if (OutputSurfaceSet.ZBuffer != nullptr) {
            plat::RECT zr{0, 0, w, h};
            plat::DDBLTFX zfx{};
            zfx.dwSize = sizeof(zfx);
            zfx.dwFillDepth = 0xFFFF;
            OutputSurfaceSet.ZBuffer->Blt(&zr, nullptr, nullptr, plat::DDBLT_DEPTHFILL | plat::DDBLT_WAIT, &zfx);
        }
        return 0;
    }
    GraphData* gd = GetGraphData(target);
    // Texture graphs are not cleared here and still return 0.
    if (gd != nullptr && gd->Flags.TextureFlag == 1) return 0;
    Surface2D* p = nullptr;
    SurfaceData* sd = nullptr;
    if (!GraphPiece(target, &gd, &p, &sd)) return -1;
    // Only the graphic's own cell: siblings sharing the record keep their pixels.
    plat::RECT rect{p->DataX, p->DataY, p->DataX + p->Width, p->DataY + p->Height};
    if (sd->SoftwareFlag == 1) {
        if (MemImgHasPixels(&sd->DepthImage)) ClearMemImgRect(&sd->DepthImage, &rect, 0xFFFF);
        if (sd->Image.Format != nullptr) {
            ClearMemImgRect(&sd->Image, &rect, MakeColorValue(sd->Image.Format, r, g, b, 255));
        }
        return 0;
    }
    if (sd->Surface == nullptr) return -1;
    if (sd->DepthSurface != nullptr) {
        plat::DDBLTFX zfx{};
        zfx.dwSize = sizeof(zfx);
        zfx.dwFillDepth = 0xFFFF;
        sd->DepthSurface->Blt(&rect, nullptr, nullptr, plat::DDBLT_DEPTHFILL | plat::DDBLT_WAIT, &zfx);
    }
    plat::DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = ScreenColorFromRGB(r, g, b);
    sd->Surface->Blt(&rect, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    return 0;
}

// In software mode nothing is locked; the image's pitch, pixels and format are handed out, and
// UnlockScreenPixels pushes the front image back to the window. For a cell the pointer starts at
// the cell. Example: DataX 16, DataY 8, pitch 1280 at 2 bytes per pixel gives an offset of 8 *
// 1280 + 16 * 2 = 10272.
int LockScreenPixels(int32_t target, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
    if (IsDisplayAvailable() == 0) return -1;
    if (IsSoftwareRenderingOn()) {
        const MEMIMG* img = nullptr;
        uint8_t* p = nullptr;
        if (target == FrontScreen || target == BackScreen) {
            if (target == FrontScreen) ReloadFrontMemImg();
            img = target == FrontScreen ? &OutputSurfaceSet.FrontMemImg : &OutputSurfaceSet.BackMemImg;
            p = img->Pixels;
        } else {
            const Surface2D* piece = GetSurface2DFast(target);
            const SurfaceData* sd = piece != nullptr ? GetSurfaceData(piece->DataHandle) : nullptr;
            if (sd == nullptr || !MemImgHasPixels(&sd->Image)) return -1;
            img = &sd->Image;
            p = sd->Image.Pixels + static_cast<intptr_t>(piece->DataY) * sd->Image.Pitch +
                static_cast<intptr_t>(piece->DataX) * GetMemImgPixelByte(&sd->Image);
        }
        if (pitch != nullptr) *pitch = img->Pitch;
        if (pixels != nullptr) *pixels = p;
        if (format != nullptr) *format = img->Format;
        return 0;
    }
    const int32_t slot = ScreenSlot(target);
    if (slot < 0) {
        const Surface2D* piece = GetSurface2DFast(target);
        if (piece == nullptr) return -1;
        int32_t lp = 0;
        void* px = nullptr;
        const PixelFormatDesc* f = nullptr;
        // Every result other than -1 is passed back to the caller unchanged, with the pointer
        // moved to the piece's own pixels.
        const int r = LockSurfaceData(piece->DataHandle, &lp, &px, 0, nullptr, &f);
        if (r == -1) return -1;
        // The piece's own pixels: a cell starts at its offset in the record.
        if (px != nullptr && f != nullptr) {
            px = static_cast<uint8_t*>(px) + static_cast<intptr_t>(piece->DataY) * lp +
                 static_cast<intptr_t>(piece->DataX) * f->PixelByte;
        }
        // pitch and pixels are written only when both pointers are given; this also applies to the
        // screen paths below.
        if (pitch != nullptr && pixels != nullptr) {
            *pitch = lp;
            *pixels = px;
        }
        if (format != nullptr) *format = f;
        return r;
    }
    plat::IDirectDrawSurface7* surface = target == FrontScreen
                                             ? GetFrontSurface()
                                             : (target == WorkScreen ? OutputSurfaceSet.Work : OutputSurfaceSet.Back);
    // The format is written before the lock is tried, so the caller receives it even when the lock
    // fails.
    if (format != nullptr) *format = GetScreenPixelFormat();
    ScreenLockSlot& s = ScreenLocks.Slots[slot];
    // A second lock of the same screen returns -2 with the pointer already held, and the lock
    // count does not change.
    if (s.Locked != 0) {
        if (pitch != nullptr && pixels != nullptr) {
            *pitch = s.Pitch;
            *pixels = s.Pixels;
        }
        return -2;
    }
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    if (surface == nullptr || surface->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) {
        WriteLog("グラフィックのロックに失敗しました\n");
        return -1;
    }
    if (pitch != nullptr && pixels != nullptr) {
        *pitch = desc.lPitch;
        *pixels = desc.lpSurface;
    }
    s.Pitch = desc.lPitch;
    s.Pixels = desc.lpSurface;
    s.Locked = 1;
    // While any screen lock is held, ScreenLocked stays 1, and the setters that check it do
    // nothing.
    ++ScreenLocks.ScreenLockCount;
    SetScreenLockFlag(1);
    return 0;
}

int UnlockScreenPixels(int32_t target) {
    // In software mode only the front screen does work: the whole front image is copied to the
    // window.
    if (IsSoftwareRenderingOn()) {
        if (target == FrontScreen) {
            int32_t w = 0, h = 0;
            ScreenSize(&w, &h);
            const plat::RECT all{0, 0, w, h};
            UpdateWindowFromFrontMemImg(&all);
        }
        return 0;
    }
    const int32_t slot = ScreenSlot(target);
    if (slot < 0) {
        const Surface2D* piece = GetSurface2DFast(target);
        if (piece == nullptr) return -1;
        UnlockSurfaceData(piece->DataHandle, nullptr);
        return 0;
    }
    ScreenLockSlot& s = ScreenLocks.Slots[slot];
    // Unlocking a screen that is not locked returns -1 and leaves the count alone.
    if (s.Locked == 0) return -1;
    plat::IDirectDrawSurface7* surface = target == FrontScreen
                                             ? GetFrontSurface()
                                             : (target == WorkScreen ? OutputSurfaceSet.Work : OutputSurfaceSet.Back);
    if (surface != nullptr) surface->Unlock(nullptr);
    s.Locked = 0;
    s.Pixels = nullptr;
    // The count is floored at 0, and ScreenLocked is cleared only when the last screen lock is
    // released.
    if (--ScreenLocks.ScreenLockCount <= 0) {
        ScreenLocks.ScreenLockCount = 0;
        SetScreenLockFlag(0);
    }
    return 0;
}

// Returns null for no blend graph, for a texture graph, or for a record whose image has no pixels.
MEMIMG* GetBlendGraphMemImg() {
    if (DrawState.BlendGraph == -1) return nullptr;
    GraphData* g = nullptr;
    Surface2D* p = nullptr;
    SurfaceData* sd = nullptr;
    if (!GraphPiece(DrawState.BlendGraph, &g, &p, &sd) || g->Flags.TextureFlag == 1) return nullptr;
    if (!MemImgHasPixels(&sd->Image)) return nullptr;
    return &sd->Image;
}

int UpdateWindowFromFrontMemImg(const plat::RECT* rect) {
    if (rect == nullptr) return 0;
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    // The rect is clipped to the screen, and an empty result returns 0. Example: r.top 100,
    // r.bottom 200, h 480 gives a source y of 280.
    plat::RECT r = *rect;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > w) r.right = w;
    if (r.bottom > h) r.bottom = h;
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    const MEMIMG& img = OutputSurfaceSet.FrontMemImg;
    // The front image must cover at least the screen size, or nothing is drawn.
    if (!MemImgHasPixels(&img) || img.Width < w || img.Height < h) return 0;
    BitFieldsInfo info;
    BuildBitFieldsInfo(&info, img.Format, w, h);
    plat::HDC dc = plat::GetDC(SystemState.MainWindow);
    if (dc != nullptr) {
        plat::StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, h - r.bottom,
                            r.right - r.left, r.bottom - r.top, img.Pixels,
                            reinterpret_cast<const plat::BITMAPINFO*>(&info), plat::DIB_RGB_COLORS, plat::SRCCOPY);
        plat::ReleaseDC(SystemState.MainWindow, dc);
    }
    return 0;
}

int ReloadFrontMemImg() {
    // Runs only for GDI output when the front image is marked stale. The window's pixels pass
    // through a compatible bitmap and then GetDIBits into FrontMemImg.
    if (ScreenModeState.GdiOutput == 0 || OutputSurfaceSet.FrontMemImgStale == 0) return 0;
    MEMIMG& img = OutputSurfaceSet.FrontMemImg;
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    if (!MemImgHasPixels(&img) || img.Width < w || img.Height < h) return 0;
    plat::HWND window = SystemState.MainWindow;
    plat::HDC dc = plat::GetDC(window);
    if (dc == nullptr) return 0;
    plat::HDC mem = plat::CreateCompatibleDC(dc);
    plat::HBITMAP bmp = plat::CreateCompatibleBitmap(dc, w, h);
    if (mem != nullptr && bmp != nullptr) {
        plat::HGDIOBJ old = plat::SelectObject(mem, bmp);
        plat::BitBlt(mem, 0, 0, w, h, dc, 0, 0, plat::SRCCOPY);
        plat::SelectObject(mem, old);
        BitFieldsInfo info;
        BuildBitFieldsInfo(
            &info, OutputSurfaceSet.BackMemImg.Format != nullptr ? OutputSurfaceSet.BackMemImg.Format : img.Format, w,
            h);
        // The rows land at the image's own pitch only when it matches the DIB's.
        plat::GetDIBits(mem, bmp, 0, static_cast<plat::UINT>(h), img.Pixels, reinterpret_cast<plat::BITMAPINFO*>(&info),
                        plat::DIB_RGB_COLORS);
        // The stale flag is cleared only when both GDI objects were created, so a failed attempt
        // is retried on the next call.
        OutputSurfaceSet.FrontMemImgStale = 0;
    }
    if (bmp != nullptr) plat::DeleteObject(bmp);
    if (mem != nullptr) plat::DeleteDC(mem);
    plat::ReleaseDC(window, dc);
    return 0;
}

int GetDrawTargetPixel(int32_t x, int32_t y) {
    if (IsDisplayAvailable() == 0) return -1;
    // Returns 0 while locked, and -1 when there is no display or the point is outside
    // DrawScreenSize. The target offset is added only after that bounds check.
    if (DrawState.ScreenLocked != 0) return 0;
    if (SystemState.ActiveFlag == 0) WaitWhileInactive();
    FlushDirect3D();
    if (x < 0 || y < 0 || x >= DrawState.DrawScreenSize[0] || y >= DrawState.DrawScreenSize[1]) return -1;
    const int32_t target = DrawState.DrawTarget;
    x += DrawState.DrawTargetOffset.left;
    y += DrawState.DrawTargetOffset.top;
    // The front screen in a window partly off the desktop: only on-desktop pixels exist.
    if (target == FrontScreen && (x < 0 || y < 0 || (SystemState.DesktopWidth > 0 && x >= SystemState.DesktopWidth) ||
                                  (SystemState.DesktopHeight > 0 && y >= SystemState.DesktopHeight))) {
        return -1;
    }
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    // Only -1 counts as a failed lock; the read is then reported as 0.
    if (LockGraphPixels(target, &pitch, &pixels, &f) == -1) return 0;
    uint32_t value = 0;
    if (pixels != nullptr && f != nullptr) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + static_cast<intptr_t>(y) * pitch;
        switch (f->ColorBitDepth) {
        case 8:
            value = row[x];
            break;
        case 16:
            CopyBytes(&value, row + static_cast<intptr_t>(x) * 2, 2);
            break;
        case 32:
            CopyBytes(&value, row + static_cast<intptr_t>(x) * 4, 4);
            break;
        default:
            value = 0;
            break;
        }
    }
    UnlockGraphPixels(target);
    if (f == nullptr) return 0;
    // An 8-bit value is an index into the target record's palette, whose entries are 2 bytes for
    // RGB565 and 4 bytes otherwise. Index 5 therefore reads at byte 10 or 20. The palette's format
    // then becomes the source format.
    if (f->ColorBitDepth == 8) {
        GraphData* g = nullptr;
        Surface2D* p = nullptr;
        SurfaceData* sd = nullptr;
        if (!GraphPiece(target, &g, &p, &sd) || !MemImgHasPixels(&sd->Image) || sd->Image.Palette == nullptr) return 0;
        if (sd->Image.Kind == MemImgRGB565) {
            uint16_t e = 0;
            CopyBytes(&e, static_cast<const uint8_t*>(sd->Image.Palette) + value * 2, 2);
            value = e;
        } else {
            CopyBytes(&value, static_cast<const uint8_t*>(sd->Image.Palette) + value * 4, 4);
        }
        f = GetMemImgFormatDesc(sd->Image.Kind, 0, 0);
        if (f == nullptr) return 0;
    }
    const PixelFormatDesc* out = GetScreenPixelFormat();
    // When software rendering uses a depth other than the screen's, the result is converted to the
    // software image format: kind 0 for 16-bit, and 1 otherwise.
    if (IsSoftwareRenderingOn() && ScreenModeState.ColorBitDepth != GetSoftImageBitDepth()) {
        out = GetMemImgFormatDesc(GetSoftImageBitDepth() == 16 ? 0 : 1, 0, 0);
    }
    if (out == nullptr) return static_cast<int>(value);
    return static_cast<int>(ConvertColorValue(out, f, value));
}

// These 2D hooks do nothing and return 0. The setters call them whether or not Direct3D is in use.
int OnDrawAreaChanged2D(const plat::RECT*) {
    return 0;
}
int OnMaskEnabledChanged2D(int32_t) {
    return 0;
}
int OnWorldMatrixChanged2D(const float*) {
    return 0;
}
int OnViewMatrixChanged2D(const float*) {
    return 0;
}
int OnProjectionMatrixChanged2D(const float*) {
    return 0;
}
int OnZWriteChanged2D(int32_t) {
    return 0;
}
int OnZCompareChanged2D(int32_t) {
    return 0;
}
