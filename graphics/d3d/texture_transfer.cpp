/*
 * Moves image pixels into the textures behind 3D pieces and locks those textures. Public calls
 * reach a piece's texture through its DataHandle's SurfaceData. Transfer is the common path: it
 * flushes the pending batch and clips the request with Place. It then converts into a locked
 * rectangle of the texture or, when the lock is refused, into a system-memory copy that the device
 * loads back. Graph-level transfers, fills and locks walk graph->Pieces and place each piece's
 * part at its TexU/TexV texels.
 */
#include "graphics/d3d/texture_transfer.h"

#include <algorithm>

#include "core/log.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/image/color_convert.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"

namespace {

// Edges are inclusive, so a rectangle equal to outer counts as inside.
bool Inside(const plat::RECT& inner, const plat::RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Locks `rect` of the piece's texture and points at its first texel. A
// texture held locked already hands out the open lock moved to `rect` (-2);
// a rectangle outside the open lock is refused with nothing counted.
int LockTextureRect(const Surface3DData* piece, const plat::RECT& rect, int32_t writeOnly, int32_t* pitch,
                    void** pixels, const PixelFormatDesc** format) {
    SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    if (sd == nullptr) return -1;
    // With no lock open, this is a plain lock of rect, and its result is returned unchanged.
    if (sd->LockCount == 0) return LockSurfaceData(piece->DataHandle, pitch, pixels, writeOnly, &rect, format);
    const plat::RECT open = sd->LockRect;
    const PixelFormatDesc* f = GetTextureColorFormat(sd->FormatIndex);
    if (!Inside(rect, open) || f == nullptr) return -1;
    int32_t openPitch = 0;
    void* openPixels = nullptr;
    // Asks for the open rectangle again. Only -2, the held-lock answer, is turned into a pointer;
    // any other result passes straight back.
    const int r = LockSurfaceData(piece->DataHandle, &openPitch, &openPixels, writeOnly, &open, format);
    if (r != -2) return r;
    *pitch = openPitch;
    *pixels = static_cast<uint8_t*>(openPixels) + static_cast<intptr_t>(rect.top - open.top) * openPitch +
              static_cast<intptr_t>(rect.left - open.left) * f->PixelByte;
    return -2;
}

// A request placed inside the image, its alpha image and the texture.
struct Placement {
    plat::RECT Source;
    int32_t X, Y;
};

bool Place(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t x, int64_t y, const GraphImage* image,
           const GraphImage* alphaImage, const SurfaceData* sd, Placement* out) {
    // A negative source start moves the destination by the same amount, and a negative destination
    // moves the source. For example, left -5 with x 10 becomes left 0, x 15.
    if (left < 0) {
        x -= left;
        left = 0;
    }
    if (top < 0) {
        y -= top;
        top = 0;
    }
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        y = 0;
    }
    int64_t width = image->Width, height = image->Height;
    if (alphaImage != nullptr) {
        width = std::min<int64_t>(width, alphaImage->Width);
        height = std::min<int64_t>(height, alphaImage->Height);
    }
    // right is clipped by the request, the image (and alpha image) and the room left in the
    // texture from x. A texture 256 wide with x 200 allows at most 56 columns past left.
    right = std::min({right, width, left + (sd->Width - x)});
    bottom = std::min({bottom, height, top + (sd->Height - y)});
    // false when nothing is left to copy after clipping.
    if (left >= right || top >= bottom) return false;
    out->Source = plat::RECT{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                             static_cast<int32_t>(bottom)};
    out->X = static_cast<int32_t>(x);
    out->Y = static_cast<int32_t>(y);
    return true;
}

void Convert(void* dest, int32_t destPitch, const PixelFormatDesc* destFormat, const SurfaceData* sd,
             const Placement& at, const GraphImage* image, const GraphImage* alphaImage) {
    // dest must already point at texel (X, Y); SrcRect picks the source area.
    ColorConvertRequest c;
    c.DestPixels = dest;
    c.DestPitch = destPitch;
    c.DestFormat = destFormat;
    c.SrcPixels = image->Pixels;
    c.SrcPitch = image->Pitch;
    c.SrcFormat = &image->Format;
    if (alphaImage != nullptr) {
        c.AlphaPixels = alphaImage->Pixels;
        c.AlphaPitch = alphaImage->Pitch;
        c.AlphaFormat = &alphaImage->Format;
    }
    c.SrcRect = &at.Source;
    // An image with no alpha of its own gives the key colour alpha 0.
    c.KeyToAlphaFlag = destFormat->AW != 0 && alphaImage == nullptr && image->Format.AW == 0 ? 1 : 0;
    c.KeyColor = sd->ColorKey;
    ConvertColorImage(c);
}

// The texture refused the lock: the picture goes into a system-memory copy
// of it and from there into the texture by the device.
int TransferThroughCopy(SurfaceData* sd, const TextureFormatSlot* slot, const Placement& at, const GraphImage* image,
                        const GraphImage* alphaImage) {
    plat::IDirect3DDevice7* device = G_D3D_GetCurrentDevice();
    plat::IDirectDraw7* ddraw = GetDirectDrawObject();
    if (device == nullptr || ddraw == nullptr) return -1;
    // The work surface has the texture's size and pixel format, so the same (X, Y) and rectangle
    // map across unchanged.
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    desc.dwWidth = sd->Width;
    desc.dwHeight = sd->Height;
    desc.ddsCaps.dwCaps = plat::DDSCAPS_TEXTURE | plat::DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat = slot->Format;
    plat::IDirectDrawSurface7* work = nullptr;
    if (ddraw->CreateSurface(&desc, &work, nullptr) != plat::DD_OK || work == nullptr) {
        // Failure to create the work surface ends the program, while a failed lock only returns.
        ExitWithFatalError("テンポラリテクスチャサーフェスの作成に失敗しました");
    }
    plat::DDSURFACEDESC2 locked{};
    locked.dwSize = plat::DDSurfaceDesc2Size;
    if (work->Lock(nullptr, &locked, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) != plat::DD_OK) {
        work->Release();
        return WriteLog("グラフィックのロックに失敗しました");
    }
    uint8_t* dest = static_cast<uint8_t*>(locked.lpSurface) + static_cast<intptr_t>(at.Y) * locked.lPitch +
                    static_cast<intptr_t>(at.X) * slot->Desc.PixelByte;
    Convert(dest, locked.lPitch, &slot->Desc, sd, at, image, alphaImage);
    work->Unlock(nullptr);
    sd->Surface->Restore();
    plat::POINT point{at.X, at.Y};
    // Load copies just the written rectangle from the work surface to the same point of the
    // texture.
    plat::RECT rect{at.X, at.Y, at.X + (at.Source.right - at.Source.left), at.Y + (at.Source.bottom - at.Source.top)};
    if (device->Load(sd->Surface, &point, work, &rect, 0) != plat::D3D_OK) {
        ExitWithFatalError("作業用テクスチャサーフェスから描画用テクスチャサーフェスへの画像転送に失敗しました");
    }
    work->Release();
    return 0;
}

int Transfer(HandleValue handle, int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t x, int64_t y,
             const GraphImage* image, const GraphImage* alphaImage) {
    if (Direct3DState.Direct3D == nullptr) return -1;
    // Flushed before touching the texture, for the same reason as in FillGraphSurface3Ds.
    G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    const Surface3DData* piece = LookupSurface3DData(handle);
    if (piece == nullptr) return -1;
    SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    const TextureFormatSlot* slot = sd != nullptr ? GetTextureFormatSlot(sd->FormatIndex) : nullptr;
    if (sd == nullptr || sd->Surface == nullptr || slot == nullptr) return -1;
    if (image == nullptr || image->Pixels == nullptr) return -1;
    // An alpha image without pixels is treated as absent, which also lets KeyToAlphaFlag apply.
    if (alphaImage != nullptr && alphaImage->Pixels == nullptr) alphaImage = nullptr;
    Placement at{};
    // When nothing is placed, the call still reaches the colour-key step and returns 0.
    if (Place(left, top, right, bottom, x, y, image, alphaImage, sd, &at)) {
        plat::RECT rect{at.X, at.Y, at.X + (at.Source.right - at.Source.left),
                        at.Y + (at.Source.bottom - at.Source.top)};
        // Held locked elsewhere over other texels: writing would miss them.
        if (sd->LockCount > 0 && !Inside(rect, sd->LockRect)) return -1;
        int32_t pitch = 0;
        void* pixels = nullptr;
        // Both 0 and -2 write directly and are followed by an unlock of the same rect; only -1
        // falls back to the copy.
        if (LockTextureRect(piece, rect, 1, &pitch, &pixels, nullptr) == -1) {
            if (TransferThroughCopy(sd, slot, at, image, alphaImage) != 0) return -1;
        } else {
            Convert(pixels, pitch, &slot->Desc, sd, at, image, alphaImage);
            UnlockSurface3DData(handle, &rect);
        }
    }
    // Runs for every call that gets this far, whether or not pixels were written.
    SetSurfaceDataColorKey(piece->DataHandle);
    return 0;
}

// The piece's own texels.
plat::RECT PieceRect(const Surface3DData* p) {
    return plat::RECT{p->TexU, p->TexV, p->TexU + p->Width, p->TexV + p->Height};
}

}  // namespace

// Forwards to the piece's SurfaceData; -1 when the handle names no piece.
int LockSurface3DData(HandleValue piece, int32_t* pitch, void** pixels, int32_t writeOnly, const plat::RECT* rect,
                      const PixelFormatDesc** format) {
    const Surface3DData* p = LookupSurface3DData(piece);
    if (p == nullptr) return -1;
    return LockSurfaceData(p->DataHandle, pitch, pixels, writeOnly, rect, format);
}

int UnlockSurface3DData(HandleValue piece, plat::RECT* rect) {
    const Surface3DData* p = LookupSurface3DData(piece);
    if (p == nullptr) return -1;
    return UnlockSurfaceData(p->DataHandle, rect);
}

int TransferImageToSurface3D(const plat::RECT* srcRect, int32_t x, int32_t y, HandleValue piece,
                             const GraphImage* image, const GraphImage* alphaImage) {
    // A null rectangle gives -1. Its edges are widened to 64 bits as Transfer's parameters.
    if (srcRect == nullptr) return -1;
    return Transfer(piece, srcRect->left, srcRect->top, srcRect->right, srcRect->bottom, x, y, image, alphaImage);
}

int TransferImageToGraph3D(int32_t offsetX, int32_t offsetY, GraphData* graph, const GraphImage* image,
                           const GraphImage* alphaImage) {
    if (graph == nullptr) return -1;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface3DData* p = LookupSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        // Each piece takes its own graph rectangle shifted by the offset. Offset (10, 0) and a
        // piece at GraphX 256, 256 wide read columns 266 to 522.
        const int64_t left = static_cast<int64_t>(p->GraphX) + offsetX, top = static_cast<int64_t>(p->GraphY) + offsetY;
        if (Transfer(graph->Pieces[i], left, top, left + p->Width, top + p->Height, p->TexU, p->TexV, image,
                     alphaImage) != 0) {
            return -1;
        }
    }
    return 0;
}

int TransferImageRectToGraph3D(const plat::RECT* srcRect, int32_t destX, int32_t destY, GraphData* graph,
                               const GraphImage* image, const GraphImage* alphaImage) {
    if (graph == nullptr || srcRect == nullptr) return -1;
    const int64_t width = static_cast<int64_t>(srcRect->right) - srcRect->left;
    const int64_t height = static_cast<int64_t>(srcRect->bottom) - srcRect->top;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface3DData* p = LookupSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        // Example: srcRect (0, 0, 100, 50) placed at (200, 10) over a piece at (256, 0), 256
        // square, with TexU 0. The overlap is columns 256 to 300 and rows 10 to 60, read from
        // source (56, 0) and written to texel (0, 10).
        const int64_t left = std::max<int64_t>(destX, p->GraphX), top = std::max<int64_t>(destY, p->GraphY);
        const int64_t right = std::min<int64_t>(destX + width, p->GraphX + p->Width);
        const int64_t bottom = std::min<int64_t>(destY + height, p->GraphY + p->Height);
        if (left >= right || top >= bottom) continue;
        const int64_t sx = srcRect->left + (left - destX), sy = srcRect->top + (top - destY);
        if (Transfer(graph->Pieces[i], sx, sy, sx + (right - left), sy + (bottom - top), p->TexU + (left - p->GraphX),
                     p->TexV + (top - p->GraphY), image, alphaImage) != 0) {
            return -1;
        }
    }
    return 0;
}

int FillGraphSurface3Ds(GraphData* graph, int32_t r, int32_t g, int32_t b, int32_t a) {
    if (Direct3DState.Direct3D == nullptr || graph == nullptr) return -1;
    // Pending draws read these textures as they are now.
    G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface3DData* p = LookupSurface3DData(graph->Pieces[i]);
        if (p == nullptr) return -1;
        SurfaceData* sd = GetSurfaceData(p->DataHandle);
        const PixelFormatDesc* format = sd != nullptr ? GetTextureColorFormat(sd->FormatIndex) : nullptr;
        // A piece whose texture record or format is missing is skipped, unlike a missing piece,
        // which fails the call.
        if (sd == nullptr || sd->Surface == nullptr || format == nullptr) continue;
        plat::RECT rect = PieceRect(p);
        plat::DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        // The fill colour is computed per piece from that piece's own texture format.
        fx.dwFillColor = MakeColorValue(format, r, g, b, a);
        sd->Surface->Blt(&rect, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    }
    return 0;
}

int LockGraphSurface3Ds(GraphData* graph, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
    if (graph == nullptr) return -1;
    // The flush happens only while Direct3D is on; the lock is still tried without it.
    if (Direct3DState.Direct3D != nullptr) G_D3D_FlushBatch(Direct3DState.CurrentDevice);
    if (graph->PieceCount != 1) return -1;
    const Surface3DData* p = LookupSurface3DData(graph->Pieces[0]);
    if (p == nullptr) return -1;
    int32_t lockPitch = 0;
    void* lockPixels = nullptr;
    // A readable lock (writeOnly 0) of the piece's own texels. format is passed straight through
    // even when pitch or pixels is null.
    const int r = LockTextureRect(p, PieceRect(p), 0, &lockPitch, &lockPixels, format);
    if (r != -1 && pitch != nullptr && pixels != nullptr) {
        *pitch = lockPitch;
        *pixels = lockPixels;
    }
    return r;
}

int UnlockGraphSurface3Ds(GraphData* graph) {
    if (graph == nullptr) return 0;
    // Each piece is unlocked with a null rectangle, and the results are ignored.
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) UnlockSurface3DData(graph->Pieces[i], nullptr);
    return 0;
}
