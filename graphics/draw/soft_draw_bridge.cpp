// The software-draw bridge between the software engines and DirectDraw
// surfaces, and the DirectDraw branch of the 2D rectangle fill and line.
#include "graphics/draw/soft_draw_bridge.h"

#include "core/bytes.h"
#include "graphics/blend/draw_line.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/image/color_convert.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface_data.h"

// Shared by BeginSoftDrawOnSurfaces and EndSoftDrawOnSurfaces. Begin fills it, the caller draws
// through DstImage and SrcImage or blits with DirectBlt, and End reads the lock flags and
// work-copy choices to convert back, unlock and copy out. There is one global block, so a second
// Begin before the matching End overwrites the first bracket's state.
SoftDrawBridgeBlock SoftDrawBridge{};

namespace {

// Right and bottom are exclusive, so {2, 0, 5, 1} gives 3. An unordered rectangle gives a negative
// size.
int32_t RectW(const plat::RECT& r) {
    return r.right - r.left;
}
int32_t RectH(const plat::RECT& r) {
    return r.bottom - r.top;
}

plat::RECT Moved(const plat::RECT& r, int32_t dx, int32_t dy) {
    return plat::RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The software engines' format follows the screen depth. A 16-bit screen, or no screen format at
// all, gets RGB565; any other depth gets XRGB8888. A 555 screen is also 16 bits and so also gets
// 565, which is why Begin sets Convert for it.
const PixelFormatDesc* SoftwareFormat() {
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    const int depth = screen != nullptr ? screen->ColorBitDepth : 16;
    return GetMemImgFormatDesc(depth == 16 ? MemImgRGB565 : MemImgXRGB8888, 0, 0);
}

// Makes the same decision as SoftwareFormat but returns the kind code. The two must stay in step,
// because WrapPixels takes the pixel size from this kind while the conversions use
// SoftwareFormat's description.
int32_t SoftwareKind() {
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    return (screen == nullptr || screen->ColorBitDepth == 16) ? MemImgRGB565 : MemImgXRGB8888;
}

// Whether the surface can hold a (w x h) copy at (0, 0).
bool SurfaceHolds(plat::IDirectDrawSurface7* s, int32_t w, int32_t h) {
    // A null surface, or a failed GetSurfaceDesc, counts as too small. The callers then refuse the
    // draw instead of copying past the edge of a work surface.
    if (s == nullptr) return false;
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    if (s->GetSurfaceDesc(&d) != plat::DD_OK) return false;
    return w <= static_cast<int32_t>(d.dwWidth) && h <= static_cast<int32_t>(d.dwHeight);
}

// Locks only the given rectangle, so lpSurface points at that rectangle's top-left pixel, not at
// the surface origin. On failure nothing is locked and the outputs are left unchanged.
bool LockRect(plat::IDirectDrawSurface7* s, plat::RECT* r, uint8_t** pixels, int32_t* pitch) {
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    if (s->Lock(r, &d, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return false;
    *pixels = static_cast<uint8_t*>(d.lpSurface);
    *pitch = d.lPitch;
    return true;
}

// In-place conversion of a locked rectangle (pixels at its top-left).
void ConvertInPlace(uint8_t* pixels, int32_t pitch, int32_t w, int32_t h, const PixelFormatDesc* to,
                    const PixelFormatDesc* from) {
    // Source and destination are the same memory with the same pitch. An empty rectangle or a
    // missing format returns before any pixel is touched.
    if (to == nullptr || from == nullptr || w <= 0 || h <= 0) return;
    const plat::RECT r{0, 0, w, h};
    ConvertColorImage({.DestPixels = pixels,
                       .DestPitch = pitch,
                       .DestFormat = to,
                       .SrcPixels = pixels,
                       .SrcPitch = pitch,
                       .SrcFormat = from,
                       .SrcRect = &r});
}

// Sets up a wrapper over borrowed pixels; the pointer is biased so that the
// given origin addresses the first locked pixel.
bool WrapPixels(MEMIMG* wrapper, uint8_t* locked, int32_t pitch, int32_t originX, int32_t originY, int32_t width,
                int32_t height, uint32_t trans) {
    // The wrapper is cleared first, so no field left from the previous bracket survives into
    // SetupMemImg.
    FillBytes(wrapper, 0, sizeof(*wrapper));
    const int32_t pb = SoftwareKind() == MemImgRGB565 ? 2 : 4;
    // The wrapper never claims more columns than one row of the surface has.
    if (pitch > 0 && width > pitch / pb) width = pitch / pb;
    // The bias moves the pointer back by the origin, so the wrapper can be addressed in draw
    // coordinates. For example, origin (10, 5) with 2-byte pixels and pitch 1280 gives a bias of
    // 20 + 6400 = 6420, and Pixels + 5 * 1280 + 10 * 2 lands back on the locked pixel. Only the
    // locked rectangle is backed by the lock, so draws must stay inside the clipped rectangle.
    const intptr_t bias = static_cast<intptr_t>(originX) * pb + static_cast<intptr_t>(originY) * pitch;
    // The bias is subtracted in integer arithmetic because the result can point before the locked
    // memory.
    wrapper->Pixels = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(locked) - static_cast<uintptr_t>(bias));
    // A non-zero result is a failure. The wrapper is cleared again so that a half-built wrapper is
    // never used.
    if (SetupMemImg(wrapper, width, height, pitch, trans, SoftwareKind(), 0, 0, 0) != 0) {
        FillBytes(wrapper, 0, sizeof(*wrapper));
        return false;
    }
    return true;
}

// Each surface is unlocked with the same rectangle it was locked with. Clearing both flags makes a
// second call harmless, so End may follow any exit of Begin.
void UnlockAll(SoftDrawBridgeBlock& b) {
    if (b.DstLocked != 0 && b.DstSurface != nullptr) b.DstSurface->Unlock(&b.DstRect);
    if (b.SrcLocked != 0 && b.SrcSurface != nullptr) b.SrcSurface->Unlock(&b.SrcRect);
    b.DstLocked = 0;
    b.SrcLocked = 0;
}

}  // namespace

// Returns 0 in one of two states: DirectBlt is 1 with surfaces and rectangles set and nothing
// locked, or DstImage (and SrcImage for a piece) is ready, with any surfaces it wraps locked. On
// -1 nothing is left locked. When a work copy in the software format is used, or a MEMIMG target
// has its own format, colour1 and colour2 are rewritten in place. With software rendering on, it
// returns 0 at once and leaves the block as it was.
int BeginSoftDrawOnSurfaces(Surface2D* piece, int32_t allowDirect, const plat::RECT* srcRect, const plat::RECT* dstRect,
                            int32_t writesScreenFormat, uint32_t* colour1, uint32_t* colour2) {
    if (IsSoftwareRenderingOn()) return 0;
    SoftDrawBridgeBlock& b = SoftDrawBridge;
    // These resets run before any refusal, so End never sees stale lock flags or images from the
    // previous bracket.
    b.DstLocked = b.SrcLocked = 0;
    b.DstUseWork = b.SrcUseWork = 0;
    b.SrcImage = nullptr;
    b.DstImage = nullptr;
    if (dstRect == nullptr) return -1;
    const DrawStateBlock& ds = DrawState;
    const DrawTargetStateBlock& t = DrawTargetState;
    // The engines write screen pixels: a texture target of another format
    // (and size of pixel) takes none of them.
    if (ds.MaskActive == 0 && t.ForeignFormat != 0) return -1;
    // While masking is on, every draw goes to the mask's work surface instead of the target.
    plat::IDirectDrawSurface7* dest = ds.MaskActive != 0 ? GetMaskWorkSurface() : t.Surface;
    SurfaceData* sd = piece != nullptr ? GetSurfaceData(piece->DataHandle) : nullptr;
    // A piece whose data handle resolves to nothing is refused.
    if (piece != nullptr && sd == nullptr) return -1;

    // Blending is needed unless the mode is 0 or mode 1 at 255, the source has no alpha channel in
    // use, and no blend graph is set (-1 is none). Brightness counts when any of the three low
    // bytes is below 0xFF, so 0xFFFF80 is a modulated draw.
    const bool needBlend = !(ds.BlendMode == 0 || (ds.BlendMode == 1 && ds.BlendParam == 255)) ||
                           (sd != nullptr && sd->Flags.AlphaChFlag == 1) || ds.BlendGraph != -1;
    const bool bright = (ds.DrawBright & 0xFFFFFFu) != 0xFFFFFFu;
    const bool destVideo = ds.MaskActive != 0 ? ds.MaskWorkInVideoMemory != 0 : ds.TargetInVideoMemory == 1;

    // A plain copy between two hardware surfaces in the same kind of memory is handed back as a
    // single blit. End then finds nothing locked and nothing to copy.
    if (allowDirect == 1 && sd != nullptr && sd->SoftwareFlag == 0 && !needBlend && !bright && dest != nullptr &&
        ((destVideo && sd->Flags.SystemMemFlag == 0) || (!destVideo && sd->Flags.SystemMemFlag == 1)) &&
        srcRect != nullptr) {
        b.DirectBlt = 1;
        b.SrcSurface = sd->Surface;
        // The source moves by the piece's place in its data surface. The destination moves by the
        // target's offset plus the draw-target offset.
        b.SrcRect = Moved(*srcRect, piece->DataX, piece->DataY);
        b.DstSurface = dest;
        b.DstRect = Moved(*dstRect, t.OffsetX + ds.DrawTargetOffset.left, t.OffsetY + ds.DrawTargetOffset.top);
        return 0;
    }
    b.DirectBlt = 0;
    // A 555 or other screen does not match the 565 or XRGB software format, so its pixels must be
    // converted both ways.
    b.Convert = (ScreenModeState.ColorType == ColorType555 || ScreenModeState.ColorType == ColorTypeOther) ? 1 : 0;

    // The destination corners may come in either order. They are swapped so that clipping and the
    // sizes below work on an ordered rectangle.
    plat::RECT c = *dstRect;
    if (c.left > c.right) {
        const int32_t x = c.left;
        c.left = c.right;
        c.right = x;
    }
    if (c.top > c.bottom) {
        const int32_t y = c.top;
        c.top = c.bottom;
        c.bottom = y;
    }
    // The clipped rectangle is kept for End, which converts back exactly this area. An empty clip
    // is refused while nothing is locked yet.
    ClipRectByRect(&c, &ds.DrawArea);
    b.ClippedDstRect = c;
    if (c.left >= c.right || c.top >= c.bottom) return -1;

    const PixelFormatDesc* screen = GetScreenPixelFormat();
    const PixelFormatDesc* soft = SoftwareFormat();
    if (screen == nullptr || soft == nullptr) return -1;

    // Source checks first, so that a refusal leaves nothing locked.
    plat::RECT srcR{};
    // The source rectangle must lie inside the piece. For a 64 x 64 piece, {0, 0, 65, 10} is
    // refused.
    if (sd != nullptr) {
        if (srcRect == nullptr) return -1;
        srcR = *srcRect;
        if (srcR.left < 0 || srcR.top < 0 || srcR.right > piece->Width || srcR.bottom > piece->Height ||
            srcR.left >= srcR.right || srcR.top >= srcR.bottom) {
            return -1;
        }
    }

    // Destination.
    if (ds.MaskActive == 0 && t.MemImg != nullptr && MemImgHasPixels(t.MemImg)) {
        // A MEMIMG target with pixels is drawn on directly: no lock, no work copy, and End has
        // nothing to do.
        b.DstImage = t.MemImg;
        // The callers' colours are screen values; a MEMIMG graphic of another
        // format (a 565 image on a 555 screen) needs them in its own.
        const PixelFormatDesc* own = t.MemImg->Format;
        // Colours are only converted when the image's format differs from the screen's.
        if (own != nullptr && IsSamePixelFormat(own, screen) == 0) {
            if (colour1 != nullptr) *colour1 = ConvertColorValue(own, screen, *colour1);
            if (colour2 != nullptr) *colour2 = ConvertColorValue(own, screen, *colour2);
        }
    } else {
        // A surface target with no surface is refused.
        if (dest == nullptr) return -1;
        // Brightness is applied to 565 or XRGB fields too, so a modulated draw
        // on a 555 or other screen goes through the converting work copy.
        b.DstUseWork =
            ((destVideo && needBlend) || (b.Convert == 1 && (needBlend || bright || writesScreenFormat == 0))) ? 1 : 0;
        // TargetRect is the clipped area in surface coordinates. End copies the work surface back
        // to its top-left corner.
        b.TargetRect = Moved(c, ds.DrawTargetOffset.left + t.OffsetX, ds.DrawTargetOffset.top + t.OffsetY);
        b.TargetSurface = dest;
        uint8_t* px = nullptr;
        int32_t pitch = 0;
        if (b.DstUseWork == 1) {
            // The clipped area is copied to the Work surface's origin, so the work pixels start at
            // (0, 0) and DstRect is just the size.
            plat::IDirectDrawSurface7* work = OutputSurfaceSet.Work;
            if (!SurfaceHolds(work, RectW(c), RectH(c))) return -1;
            CopySurfaceRect(work, dest, 0, 0, &b.TargetRect, -1);
            b.DstSurface = work;
            b.DstRect = plat::RECT{0, 0, RectW(c), RectH(c)};
        } else {
            b.DstSurface = dest;
            b.DstRect = b.TargetRect;
        }
        // On a failed lock nothing is locked yet, so there is nothing to undo.
        if (!LockRect(b.DstSurface, &b.DstRect, &px, &pitch)) return -1;
        b.DstLocked = 1;
        // Only a work copy is converted. The caller's colours follow into the software format so
        // they match the converted pixels.
        if (b.DstUseWork == 1 && b.Convert == 1) {
            ConvertInPlace(px, pitch, RectW(c), RectH(c), soft, screen);
            if (colour1 != nullptr) *colour1 = ConvertColorValue(soft, screen, *colour1);
            if (colour2 != nullptr) *colour2 = ConvertColorValue(soft, screen, *colour2);
        }
        // The wrapper's origin is the clip's top-left, so the engines keep using draw coordinates.
        // This is true even when the locked pixels are the work copy at (0, 0).
        if (!WrapPixels(&b.DstWrapper, px, pitch, c.left, c.top, ds.DrawScreenSize[0], ds.DrawScreenSize[1], 0)) {
            UnlockAll(b);
            return -1;
        }
        b.DstImage = &b.DstWrapper;
    }

    // Source.
    if (sd == nullptr) {
        b.SrcImage = nullptr;
    } else if (sd->SoftwareFlag == 1) {
        // A software source with no offset is used as it is. Otherwise a view starting at the
        // piece's offset gives the piece its own (0, 0).
        if (piece->DataX == 0 && piece->DataY == 0) {
            b.SrcImage = &sd->Image;
        } else {
            FillBytes(&b.SrcWrapper, 0, sizeof(b.SrcWrapper));
            if (SetupMemImgView(&b.SrcWrapper, &sd->Image, piece->DataX, piece->DataY, piece->Width, piece->Height) ==
                nullptr) {
                UnlockAll(b);
                return -1;
            }
            b.SrcImage = &b.SrcWrapper;
        }
    } else {
        // A hardware source is copied to Work2 when it is in video memory or needs conversion, so
        // that only system-memory pixels in the software format are wrapped.
        b.SrcUseWork = (sd->Flags.SystemMemFlag == 0 || b.Convert == 1) ? 1 : 0;
        const plat::RECT r = Moved(srcR, piece->DataX, piece->DataY);
        uint8_t* px = nullptr;
        int32_t pitch = 0;
        if (b.SrcUseWork == 1) {
            plat::IDirectDrawSurface7* work2 = OutputSurfaceSet.Work2;
            if (!SurfaceHolds(work2, RectW(r), RectH(r))) {
                UnlockAll(b);
                return -1;
            }
            CopySurfaceRect(work2, sd->Surface, 0, 0, &r, -1);
            b.SrcSurface = work2;
            b.SrcRect = plat::RECT{0, 0, RectW(r), RectH(r)};
        } else {
            b.SrcSurface = sd->Surface;
            b.SrcRect = r;
        }
        if (b.SrcSurface == nullptr || !LockRect(b.SrcSurface, &b.SrcRect, &px, &pitch)) {
            UnlockAll(b);
            return -1;
        }
        b.SrcLocked = 1;
        if (b.SrcUseWork == 1 && b.Convert == 1) ConvertInPlace(px, pitch, RectW(r), RectH(r), soft, screen);
        // The surface colour key, given as 0x00RRGGBB, becomes the wrapper's transparent value in
        // the software format.
        const uint32_t key =
            MakeColorValue(soft, (sd->ColorKey >> 16) & 0xFF, (sd->ColorKey >> 8) & 0xFF, sd->ColorKey & 0xFF, 255);
        // The origin is the source rectangle's top-left, so the source is addressed in piece
        // coordinates.
        if (!WrapPixels(&b.SrcWrapper, px, pitch, srcR.left, srcR.top, piece->Width, piece->Height, key)) {
            UnlockAll(b);
            return -1;
        }
        b.SrcImage = &b.SrcWrapper;
    }
    return 0;
}

// Undoes Begin. A converted work copy is turned back into the screen format over the clipped area,
// the surfaces are unlocked, and the work copy is copied to the target. After a direct blit, a
// MEMIMG target or a refusal, the lock flags are 0 and only the flags are reset.
int EndSoftDrawOnSurfaces() {
    if (IsSoftwareRenderingOn()) return 0;
    SoftDrawBridgeBlock& b = SoftDrawBridge;
    if (b.DstUseWork == 1 && b.Convert == 1 && b.DstLocked == 1) {
        const plat::RECT& c = b.ClippedDstRect;
        // DstWrapper.Pixels is biased by the clip's top-left, so adding that offset back gives the
        // first locked work pixel. The 2-byte size is used when the wrapper has no format.
        uint8_t* first =
            b.DstWrapper.Pixels + static_cast<intptr_t>(c.top) * b.DstWrapper.Pitch +
            static_cast<intptr_t>(c.left) * (b.DstWrapper.Format != nullptr ? b.DstWrapper.Format->PixelByte : 2);
        ConvertInPlace(first, b.DstWrapper.Pitch, RectW(c), RectH(c), GetScreenPixelFormat(), b.DstWrapper.Format);
    }
    // The lock flag is read before UnlockAll clears it. The copy back to the target runs after
    // both surfaces are unlocked.
    const int32_t dstLocked = b.DstLocked;
    UnlockAll(b);
    if (b.DstUseWork == 1 && dstLocked == 1) {
        // The work copy holds the area at its origin, sized like TargetRect.
        const plat::RECT from{0, 0, RectW(b.TargetRect), RectH(b.TargetRect)};
        CopySurfaceRect(b.TargetSurface, OutputSurfaceSet.Work, b.TargetRect.left, b.TargetRect.top, &from, -1);
    }
    b.DstUseWork = 0;
    b.SrcUseWork = 0;
    return 0;
}

// Batched draws, and the 3D scene when the mode asks for it, are flushed first so that earlier
// work lands before the lock. A zero-length line draws nothing. A line's box grows by one to take
// in its end pixel, so (3, 4)-(3, 9) gives {3, 4, 4, 10}. The colour is a screen value that Begin
// may convert. The result is -1 only when Begin refuses.
int DrawShapeOnSurfaces(int32_t shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    ScreenNeighbours.FlushCurrentBatch();
    if (ScreenModeState.Flush3DBeforeDraw != 0) ScreenNeighbours.EndSceneCurrent();
    if (shape == Shape2DLine && x1 == x2 && y1 == y2) return 0;
    const int32_t grow = shape == Shape2DLine ? 1 : 0;
    const plat::RECT rect{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 > x2 ? x1 : x2) + grow, (y1 > y2 ? y1 : y2) + grow};
    if (BeginSoftDrawOnSurfaces(nullptr, 0, nullptr, &rect, 1, &colour, nullptr) < 0) return -1;
    if (SoftDrawBridge.DstImage != nullptr) {
        if (shape == Shape2DFill) {
            FillMemImgBox(SoftDrawBridge.DstImage, x1, y1, x2, y2, colour);
        } else {
            DrawMemImgLine(SoftDrawBridge.DstImage, x1, y1, x2, y2, colour);
        }
    }
    EndSoftDrawOnSurfaces();
    return 0;
}

// Hooks this file's surface branch and the display, software-rendering, mask and target queries
// into the blend engine's table.
int InstallShape2DTargets() {
    Shape2DTargets.DisplayReady = [] { return static_cast<int32_t>(IsDisplayAvailable()); };
    Shape2DTargets.SoftwareRendering = [] { return static_cast<int32_t>(IsSoftwareRenderingOn()); };
    Shape2DTargets.MaskWorkImage = GetMaskWorkMemImg;
    Shape2DTargets.TargetImage = [] { return DrawTargetState.MemImg; };
    Shape2DTargets.DrawOnSurfaces = DrawShapeOnSurfaces;
    return 0;
}
