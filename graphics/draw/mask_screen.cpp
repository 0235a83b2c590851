/*
 * Keeps a byte mask and a work copy of the target and uses them to bracket each draw. The work
 * copy is a MEMIMG under software rendering, else a DirectDraw surface. BeginMaskDraw copies the
 * target's pixels under the clipped rectangle into the work copy. EndMaskDraw writes KeyColor over
 * every work pixel the mask closes, then copies the work copy back with KeyColor transparent, so
 * only pixels the mask leaves open are written back. MaskScreen holds this state; SetMaskEnabled
 * fails until CreateMaskScreen has made the mask buffer.
 */
#include "graphics/draw/mask_screen.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/color_convert.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/rects.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"

MaskScreenBlock MaskScreen{};

namespace {

// At 8 bits the DirectDraw path is used even when software drawing is set.
bool SoftwareRenderingOn() {
    return ScreenModeState.SoftwareDraw == 1 && ScreenModeState.ColorBitDepth != 8;
}

void EndDirect3DScene() {
    ScreenNeighbours.EndSceneCurrent();
}

// Falls back to 640 x 480 while the screen mode has no size.
void ScreenSize(int32_t* w, int32_t* h) {
    *w = ScreenModeState.Width > 0 ? ScreenModeState.Width : 640;
    *h = ScreenModeState.Height > 0 ? ScreenModeState.Height : 480;
}

// The work copy looked for depends on the rendering mode: the MEMIMG's pixels under software
// rendering, else the surface.
bool WorkCopyMissing() {
    if (SoftwareRenderingOn()) return MemImgHasPixels(&MaskScreen.WorkImage) == 0;
    return MaskScreen.WorkSurface == nullptr;
}

// The bracket's rectangle: the caller's corners clipped to the draw area and,
// since mask and work copy are screen-sized while a graphic target may be
// larger, to the screen as well. False when nothing is left.
bool ClipBracketRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::RECT* out) {
    plat::RECT r{x1, y1, x2, y2};
    ClipRectByRect(&r, &DrawState.DrawArea);
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    // A mask made for a smaller screen caps the rectangle: a 640 x 480 buffer under an 800 x 600
    // screen clips to 640 x 480, so mask reads stay inside it.
    if (MaskScreen.Buffer != nullptr) {
        w = MaskScreen.BufferWidth < w ? MaskScreen.BufferWidth : w;
        h = MaskScreen.BufferHeight < h ? MaskScreen.BufferHeight : h;
    }
    if (SoftwareRenderingOn()) {
        w = MaskScreen.WorkImage.Width < w ? MaskScreen.WorkImage.Width : w;
        h = MaskScreen.WorkImage.Height < h ? MaskScreen.WorkImage.Height : h;
    }
    const plat::RECT screen{0, 0, w, h};
    ClipRectByRect(&r, &screen);
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

// Only this case adds the client area's screen position to the target rectangle.
bool FrontScreenOnDirectDraw() {
    return DrawState.DrawTarget == FrontScreen && !SoftwareRenderingOn();
}

void ClientOrigin(int32_t* x, int32_t* y) {
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    *x = client.left;
    *y = client.top;
}

// Reverse flips which mask value closes a pixel: nonzero normally, zero when reversed.
bool PixelClosed(uint8_t maskByte) {
    return MaskScreen.Reverse == 0 ? maskByte != 0 : maskByte == 0;
}

// Writes KeyColor into the work pixels of rect that the mask closes. rect is
// in target (= mask) coordinates; pixels address the work pixel at rect's
// top-left. The mask is read byte by byte, so no read leaves the row.
void CloseMaskedPixels(const plat::RECT& rect, uint8_t* pixels, int32_t pitch) {
    // A SoftImageDepth of 0 counts as 16; pixel sizes other than 1, 2 or 4 bytes close nothing.
    const int32_t depth = ScreenModeState.SoftImageDepth != 0 ? ScreenModeState.SoftImageDepth : 16;
    const int32_t size = depth / 8;
    if (size != 1 && size != 2 && size != 4) return;
    const uint32_t key = MaskScreen.KeyColor;
    const int32_t w = rect.right - rect.left;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        // The mask is addressed in target coordinates, while row is counted from the top-left of
        // rect.
        const uint8_t* mask = MaskScreen.Buffer + static_cast<intptr_t>(y) * MaskScreen.Pitch + rect.left;
        uint8_t* row = pixels + static_cast<intptr_t>(y - rect.top) * pitch;
        for (int32_t x = 0; x < w; ++x) {
            if (!PixelClosed(mask[x])) continue;
            if (size == 1) {
                row[x] = static_cast<uint8_t>(key);
            } else if (size == 2) {
                const uint16_t v = static_cast<uint16_t>(key);
                CopyBytes(row + x * 2, &v, 2);
            } else {
                CopyBytes(row + x * 4, &key, 4);
            }
        }
    }
}

}  // namespace

// Only what is missing is made, so repeated calls keep existing buffers. Example: width 641 gives
// pitch 644. The mask starts zeroed, so with Reverse 0 no pixel is closed. If the mask allocation
// fails, Buffer stays null and 0 is still returned; a failed work copy ends the program.
int CreateMaskScreen(int32_t makeBuffer, int32_t makeWork) {
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    if (makeBuffer && MaskScreen.Buffer == nullptr) {
        const int32_t pitch = (w + 3) / 4 * 4;
        MaskScreen.Buffer = static_cast<uint8_t*>(TrackedAllocZeroed(pitch * h, __FILE__, __LINE__));
        if (MaskScreen.Buffer != nullptr) {
            MaskScreen.Pitch = pitch;
            MaskScreen.BufferWidth = w;
            MaskScreen.BufferHeight = h;
        }
    }
    if (makeWork && MaskScreen.WorkSurface == nullptr) {
        if (SoftwareRenderingOn()) {
            if (MemImgHasPixels(&MaskScreen.WorkImage) == 0) {
                if (AllocMemImg(&MaskScreen.WorkImage, w, h, -1) != 0) {
                    ExitWithFatalError("マスク用 MEMIMG の作成に失敗しました");
                }
                MaskScreen.WorkImageMade = 1;
            }
            DrawState.MaskWorkInVideoMemory = 0;
        } else {
            plat::IDirectDraw7* dd = GetDirectDrawObject();
            plat::DDSURFACEDESC2 desc{};
            desc.dwSize = sizeof(desc);
            desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH;
            desc.dwWidth = static_cast<plat::DWORD>(w);
            desc.dwHeight = static_cast<plat::DWORD>(h);
            // Offscreen plain surface, in system memory when software drawing is set, else usable
            // by the 3D device. Its source colour key is KeyColor for the keyed blit back.
            desc.ddsCaps.dwCaps = plat::DDSCAPS_OFFSCREENPLAIN |
                                  (ScreenModeState.SoftwareDraw ? plat::DDSCAPS_SYSTEMMEMORY : plat::DDSCAPS_3DDEVICE);
            plat::IDirectDrawSurface7* surface = nullptr;
            if (dd == nullptr || dd->CreateSurface(&desc, &surface, nullptr) != 0 || surface == nullptr) {
                ExitWithFatalError("マスク用サーフェスの作成に失敗しました");
            }
            plat::DDCOLORKEY key{MaskScreen.KeyColor, MaskScreen.KeyColor};
            surface->SetColorKey(plat::DDCKEY_SRCBLT, &key);
            plat::DDSCAPS2 caps{};
            surface->GetCaps(&caps);
            // The surface's actual placement decides later whether EndMaskDraw reads it through
            // the system-memory work surface.
            DrawState.MaskWorkInVideoMemory = (caps.dwCaps & plat::DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;
            MaskScreen.WorkSurface = surface;
            MaskScreen.WorkImageMade = 0;
        }
    }
    return 0;
}

// The MEMIMG is freed here only when this code made it (WorkImageMade 1). Exists is left alone, so
// RecreateMaskScreen can rebuild afterwards.
int ReleaseMaskScreenBuffers() {
    if (MaskScreen.Buffer != nullptr) {
        TrackedFree(MaskScreen.Buffer);
        MaskScreen.Buffer = nullptr;
    }
    if (MaskScreen.WorkSurface != nullptr) {
        MaskScreen.WorkSurface->Release();
        MaskScreen.WorkSurface = nullptr;
    }
    if (MaskScreen.WorkImageMade == 1) {
        FreeMemImg(&MaskScreen.WorkImage);
        MaskScreen.WorkImageMade = 0;
    }
    return 0;
}

// Both parts are rebuilt only when Exists is set. Enabling again refreshes the draw offset and
// hands Direct3D the new work surface.
int RecreateMaskScreen() {
    CreateMaskScreen(MaskScreen.Exists, MaskScreen.Exists);
    if (DrawState.MaskEnabled) SetMaskEnabled(1);
    return 0;
}

// The mask is switched off before the buffers go, so Direct3D is told to stop using the work
// surface first. MaskActive ends at 0 because Exists is cleared.
int EndMaskScreen() {
    WaitWhileInactive();
    if (DrawState.MaskEnabled) SetMaskEnabled(0);
    ReleaseMaskScreenBuffers();
    if (MemImgHasPixels(&MaskScreen.WorkImage)) FreeMemImg(&MaskScreen.WorkImage);
    MaskScreen.WorkImageMade = 0;
    MaskScreen.Exists = 0;
    DrawState.MaskActive = (DrawState.MaskEnabled && MaskScreen.Exists) ? 1 : 0;
    return 0;
}

// Returns -1 and changes nothing while there is no mask buffer.
int SetMaskEnabled(int32_t on) {
    if (MaskScreen.Buffer == nullptr) return -1;
    DrawState.MaskEnabled = on;
    DrawState.MaskActive = (DrawState.MaskEnabled && MaskScreen.Exists) ? 1 : 0;
    // With the mask out of effect and a windowed front screen drawn through DirectDraw (no
    // temporary primary), the offset is the client area's screen rectangle. Otherwise it is the
    // whole target at the origin.
    if ((MaskScreen.Exists == 0 || DrawState.MaskEnabled == 0) && DrawState.DrawTarget == FrontScreen &&
        IsTempPrimaryUsed() == 0 && IsWindowMode() != 0 && !SoftwareRenderingOn()) {
        GetClientAreaScreenRect(&DrawState.DrawTargetOffset);
    } else {
        int32_t w = 0, h = 0;
        GetGraphOrScreenSize(DrawState.DrawTarget, &w, &h);
        DrawState.DrawTargetOffset = plat::RECT{0, 0, w, h};
    }
    // Direct3D is told on every call, with the current work surface, which may be null.
    Direct3DDraws.SetMaskRenderTarget(DrawState.MaskEnabled, MaskScreen.WorkSurface);
    return 0;
}

int GetMaskEnabled() {
    return DrawState.MaskEnabled;
}

plat::IDirectDrawSurface7* GetMaskWorkSurface() {
    return MaskScreen.WorkSurface;
}

MEMIMG* GetMaskWorkMemImg() {
    return &MaskScreen.WorkImage;
}

// Does nothing without both a work copy and a mask buffer. Ends any Direct3D scene before touching
// surfaces. The source rectangle r is copied into the work copy at the unshifted position (x, y).
// Always returns 0.
int BeginMaskDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::IDirectDrawSurface7* surface,
                  const GraphImage* image) {
    if (WorkCopyMissing() || MaskScreen.Buffer == nullptr) return 0;
    EndDirect3DScene();
    plat::RECT r{};
    if (!ClipBracketRect(x1, y1, x2, y2, &r)) return 0;
    const int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    if (FrontScreenOnDirectDraw()) {
        int32_t ox = 0, oy = 0;
        ClientOrigin(&ox, &oy);
        r.left += ox;
        r.right += ox;
        r.top += oy;
        r.bottom += oy;
    }
    if (SoftwareRenderingOn()) {
        if (image != nullptr) {
            LoadGraphImageIntoMemImg(image, nullptr, &MaskScreen.WorkImage, r.left, r.top, w, h, x, y, 0);
        }
    } else if (surface != nullptr) {
        // Copies the target surface's rectangle r into the work surface at (x, y).
        MaskScreen.WorkSurface->BltFast(static_cast<plat::DWORD>(x), static_cast<plat::DWORD>(y), surface, &r, 0);
    } else if (image != nullptr) {
        plat::RECT lockRect{x, y, x + w, y + h};
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        if (MaskScreen.WorkSurface->Lock(&lockRect, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) == 0) {
            // The graphic image is converted into the screen's format as it is written to the
            // locked work surface.
            ConvertColorImage({.DestPixels = desc.lpSurface,
                               .DestPitch = desc.lPitch,
                               .DestFormat = GetScreenPixelFormat(),
                               .SrcPixels = image->Pixels,
                               .SrcPitch = image->Pitch,
                               .SrcFormat = &image->Format,
                               .SrcRect = &r});
            MaskScreen.WorkSurface->Unlock(&lockRect);
        }
    }
    return 0;
}

int EndMaskDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::IDirectDrawSurface7* surface, GraphImage* image) {
    // Unlike BeginMaskDraw, this also needs the mask to be active.
    if (DrawState.MaskActive == 0 || WorkCopyMissing() || MaskScreen.Buffer == nullptr) return 0;
    EndDirect3DScene();
    plat::RECT r{};
    if (!ClipBracketRect(x1, y1, x2, y2, &r)) return 0;
    int32_t dx = r.left, dy = r.top;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (FrontScreenOnDirectDraw()) {
        int32_t ox = 0, oy = 0;
        ClientOrigin(&ox, &oy);
        dx += ox;
        dy += oy;
    }
    // Key out the closed pixels of the work copy.
    if (SoftwareRenderingOn()) {
        MEMIMG& work = MaskScreen.WorkImage;
        uint8_t* p = work.Pixels + static_cast<intptr_t>(r.top) * work.Pitch +
                     static_cast<intptr_t>(r.left) * GetMemImgPixelByte(&work);
        CloseMaskedPixels(r, p, work.Pitch);
    } else {
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        plat::RECT lockRect = r;
        // If the work surface cannot be locked, the target is left as the draw made it.
        if (MaskScreen.WorkSurface->Lock(&lockRect, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) != 0) {
            return 0;
        }
        CloseMaskedPixels(r, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch);
        MaskScreen.WorkSurface->Unlock(&lockRect);
    }
    // Copy the work copy back with the key colour transparent.
    if (SoftwareRenderingOn()) {
        if (image != nullptr) {
            StoreMemImgIntoGraphImage(image, &MaskScreen.WorkImage, r.left, r.top, w, h, dx, dy, MaskScreen.KeyColor,
                                      1);
        }
    } else if (surface != nullptr) {
        surface->BltFast(static_cast<plat::DWORD>(dx), static_cast<plat::DWORD>(dy), MaskScreen.WorkSurface, &r,
                         plat::DDBLTFAST_SRCCOLORKEY);
    } else if (image != nullptr) {
        plat::IDirectDrawSurface7* from = MaskScreen.WorkSurface;
        plat::RECT readRect = r;
        // A work surface in video memory is first copied to the origin of the system-memory work
        // surface, and that copy is read instead.
        if (DrawState.MaskWorkInVideoMemory == 1) {
            // Reading video memory is slow: go through the system-memory work surface.
            CopySurfaceRect(GetWorkSurface(), MaskScreen.WorkSurface, 0, 0, &r, -1);
            from = GetWorkSurface();
            readRect = plat::RECT{0, 0, w, h};
        }
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        if (from != nullptr && from->Lock(&readRect, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_READONLY, nullptr) == 0) {
            const plat::RECT src{0, 0, w, h};
            // Pixels equal to KeyColor are skipped, so closed pixels of the image keep what the
            // draw put there.
            ConvertColorImage({.DestPixels = image->Pixels,
                               .DestPitch = image->Pitch,
                               .DestFormat = &image->Format,
                               .SrcPixels = desc.lpSurface,
                               .SrcPitch = desc.lPitch,
                               .SrcFormat = GetScreenPixelFormat(),
                               .DestX = dx,
                               .DestY = dy,
                               .SrcRect = &src,
                               .KeyColor = MaskScreen.KeyColor,
                               .SkipKeyFlag = 1});
            from->Unlock(&readRect);
        }
    }
    return 0;
}

namespace {

// The MEMIMG target described as a GraphImage for the mask screen.
bool TargetAsImage(GraphImage* image) {
    // The image borrows the MEMIMG's pixel pointer, so the mask bracket reads and writes the
    // target itself. False when there are no pixels or no known format.
    const MEMIMG* m = DrawTargetState.MemImg;
    if (m == nullptr || !MemImgHasPixels(m)) return false;
    const PixelFormatDesc* f = GetMemImgFormatDesc(m->Kind, m->AlphaFlag, m->PaletteFlag);
    if (f == nullptr) return false;
    FillBytes(image, 0, sizeof(*image));
    image->Format = *f;
    image->Width = m->Width;
    image->Height = m->Height;
    image->Pitch = m->Pitch;
    image->Pixels = m->Pixels;
    return true;
}

}  // namespace

// A MEMIMG target goes through the image path; otherwise the target surface is used, and a null
// surface makes the DirectDraw bracket copy nothing.
int BeginMaskDrawTarget(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    GraphImage image;
    if (TargetAsImage(&image)) {
        BeginMaskDraw(x1, y1, x2, y2, nullptr, &image);
    } else {
        BeginMaskDraw(x1, y1, x2, y2, DrawTargetState.Surface, nullptr);
    }
    return 0;
}

int EndMaskDrawTarget(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    GraphImage image;
    if (TargetAsImage(&image)) {
        EndMaskDraw(x1, y1, x2, y2, nullptr, &image);
    } else {
        EndMaskDraw(x1, y1, x2, y2, DrawTargetState.Surface, nullptr);
    }
    return 0;
}

int InstallMaskScreenEntries() {
    // This entry returns the previous enabled state, so a caller can put it back afterwards.
    Subsystems.SetMaskEnabled = [](int32_t on) {
        const int32_t was = DrawState.MaskEnabled;
        SetMaskEnabled(on);
        return was;
    };
    ScreenNeighbours.EndMaskScreen = EndMaskScreen;
    ScreenNeighbours.SetMaskEnabled = SetMaskEnabled;
    ScreenNeighbours.ReleaseMaskScreenBuffers = ReleaseMaskScreenBuffers;
    ScreenNeighbours.RecreateMaskScreen = RecreateMaskScreen;
    return 0;
}
