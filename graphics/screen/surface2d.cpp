// The 2D surface piece table and the per-graphic operations on pieces.
#include "graphics/screen/surface2d.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/image/color_convert.h"
#include "graphics/image/mem_img.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface_data.h"
#include "platform/gdi/gdi.h"

namespace {

int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// Ends the current Direct3D scene when Flush3DBeforeDraw is set, then flushes the pending batch.
// This makes a 2D write land after the 3D drawing already queued. With the absent neighbour
// entries both calls do nothing.
void FlushDirect3DFirst() {
    if (ScreenModeState.Flush3DBeforeDraw != 0) ScreenNeighbours.EndSceneCurrent();
    ScreenNeighbours.FlushCurrentBatch();
}

// A bitmap's pixels as a GraphImage (DIB sections only).
bool BitmapImage(plat::HBITMAP bmp, const PixelFormatDesc* format, GraphImage* out) {
    // GetObjectA fills bmBits only for DIB sections, so any other bitmap is refused. The pitch is
    // rounded up to a multiple of 4: bmWidthBytes 30 gives 32. Returns false for a zero width or
    // height.
    plat::BITMAP bm{};
    if (bmp == nullptr || format == nullptr || plat::GetObjectA(bmp, sizeof(bm), &bm) == 0 || bm.bmBits == nullptr) {
        return false;
    }
    FillBytes(out, 0, sizeof(*out));
    out->Format = *format;
    out->Width = bm.bmWidth;
    out->Height = bm.bmHeight;
    out->Pitch = (bm.bmWidthBytes + 3) & ~3;
    out->Pixels = bm.bmBits;
    return out->Width > 0 && out->Height > 0;
}

// The spare bits (outside every channel) of a direct-colour software image's
// pixels in (x, y, w, h) made those of its transparent colour. A picture
// copied as it stands keeps its own spare bits (a 32-bit picture usually
// leaves its fourth byte 0), while the keyed blit compares whole pixels: the
// key colour would be drawn.
void MatchSpareBitsToKey(MEMIMG* img, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Only unpaletted, alpha-less 4-byte formats with a nonzero spare mask are changed. Example:
    // NM 0xFF000000 and TransColor 0xFF00FF00 give spare 0xFF000000, and every pixel in the
    // rectangle gets top byte 0xFF.
    const PixelFormatDesc* f = img->Format;
    if (img->PaletteFlag || img->AlphaFlag || f == nullptr || f->NM == 0 || f->PixelByte != 4) return;
    const uint32_t spare = img->TransColor & f->NM;
    for (int32_t j = 0; j < h; ++j) {
        uint8_t* row = img->Pixels + static_cast<ptrdiff_t>(y + j) * img->Pitch + static_cast<ptrdiff_t>(x) * 4;
        for (int32_t i = 0; i < w; ++i) {
            uint32_t v;
            CopyBytes(&v, row + i * 4, 4);
            v = (v & ~f->NM) | spare;
            CopyBytes(row + i * 4, &v, 4);
        }
    }
    // The pixel values just changed, so a transparency run map that was valid is rebuilt to match
    // them.
    if (img->RunMapValid) BuildTransparencyRunMap(img);
}

// The first index of the palette that holds key, or 0.
uint32_t FindPaletteKey(const MEMIMG& img, uint32_t key) {
    // The palette is read as 256 entries. For XRGB8888 images these are 4-byte entries compared on
    // their low 24 bits; for other kinds they are 2-byte entries compared whole. A miss and a hit
    // at index 0 both return 0.
    const uint8_t* pal = static_cast<const uint8_t*>(img.Palette);
    if (pal == nullptr) return 0;
    for (uint32_t i = 0; i < 256; ++i) {
        if (img.Kind == MemImgXRGB8888) {
            uint32_t e = 0;
            CopyBytes(&e, pal + i * 4, 4);
            if ((e & 0xFFFFFFu) == (key & 0xFFFFFFu)) return i;
        } else {
            uint16_t e = 0;
            CopyBytes(&e, pal + i * 2, 2);
            if (e == static_cast<uint16_t>(key)) return i;
        }
    }
    return 0;
}

// ORs every NM bit into each pixel of a 2- or 4-byte format; other pixel sizes are left untouched.
// Example: a 16-bit format with NM 0x8000 turns 0x001F into 0x801F.
void SetSpareBits(uint8_t* pixels, int32_t pitch, int32_t w, int32_t h, const PixelFormatDesc* f) {
    if (f == nullptr || f->NM == 0 || pixels == nullptr) return;
    for (int32_t y = 0; y < h; ++y, pixels += pitch) {
        if (f->PixelByte == 2) {
            for (int32_t x = 0; x < w; ++x) {
                uint16_t v;
                CopyBytes(&v, pixels + x * 2, 2);
                v = static_cast<uint16_t>(v | f->NM);
                CopyBytes(pixels + x * 2, &v, 2);
            }
        } else if (f->PixelByte == 4) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v;
                CopyBytes(&v, pixels + x * 4, 4);
                v |= f->NM;
                CopyBytes(pixels + x * 4, &v, 4);
            }
        }
    }
}

}  // namespace

// There is nothing to end; it returns 0 unconditionally.
int EndSurface2DAccess() {
    return 0;
}

// Reserves a table slot, checks the geometry, and allocates a zeroed piece. The piece either
// shares sharePiece's record, raising its reference count, or gets a new record sized width x
// height that uses GraphCreateSettings' transparent colour. The result is the handle from
// HandleTableInsert, or -1.
HandleValue AddSurface2D(int32_t width, int32_t height, int32_t graphX, int32_t graphY, int32_t ownerGraph,
                         Surface2D* sharePiece, int32_t dataX, int32_t dataY, const GraphCreateFlags* flags) {
    // The display check: GDI output is on or a DirectDraw object exists. Without either, nothing
    // is reserved.
    if (IsDisplayAvailable() == 0) {
        WriteLog("ＫＺライブラリが初期化されていません\n");
        return -1;
    }
    const int32_t slot = HandleTableReserve(&Surface2DTable);
    if (slot < 0) return -1;
    // Positions and sizes are kept in 16 bits; anything else would wrap.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || graphX < 0 || graphY < 0 || graphX > 0xFFFF ||
        graphY > 0xFFFF || dataX < 0 || dataY < 0 || dataX > 0xFFFF || dataY > 0xFFFF) {
        WriteLogFormat("２Ｄグラフィックの位置かサイズが不正です %d %d %d %d\n", dataX, dataY, width, height);
        return -1;
    }
    // Zeroed allocation, so fields not set below start at 0.
    auto* p = static_cast<Surface2D*>(TrackedAllocZeroed(sizeof(Surface2D), __FILE__, __LINE__));
    if (p == nullptr) {
        WriteLog("メモリの確保に失敗しました in AddSurface2D \n");
        return -1;
    }
    // A shared piece holds one reference on the record. DeleteSurface2D gives it back, and the
    // record goes away only when the count reaches 0.
    if (sharePiece != nullptr) {
        if (IncSurfaceDataRef(sharePiece->DataHandle) < 0) {
            TrackedFree(p);
            return -1;
        }
        p->DataHandle = sharePiece->DataHandle;
    } else {
        p->DataHandle = AddSurfaceData(1, width, height, GraphCreateSettings.TransColor, flags);
        if (p->DataHandle == -1) {
            WriteLog("メモリの確保に失敗しました in AddSurface2D \n");
            TrackedFree(p);
            return -1;
        }
    }
    p->GraphX = static_cast<uint16_t>(graphX);
    p->GraphY = static_cast<uint16_t>(graphY);
    p->OwnerGraph = ownerGraph;
    p->DataX = static_cast<uint16_t>(dataX);
    p->DataY = static_cast<uint16_t>(dataY);
    p->Width = static_cast<uint16_t>(width);
    p->Height = static_cast<uint16_t>(height);
    // No lost flag until SetSurface2DLostFlag attaches one.
    p->LostFlag = nullptr;
    return HandleTableInsert(&Surface2DTable, slot, p);
}

// An unknown handle returns 0 and does nothing. The piece's record is deleted only when its last
// reference goes, so other pieces that share it keep their pixels.
int DeleteSurface2D(HandleValue handle) {
    Surface2D* p = GetSurface2DFast(handle);
    if (p == nullptr) return 0;
    if (DecSurfaceDataRef(p->DataHandle) == 0) DeleteSurfaceData(p->DataHandle);
    HandleTableRemove(&Surface2DTable, handle);
    TrackedFree(p);
    return 0;
}

int DeleteAllSurface2D() {
    if (IsDisplayAvailable() == 0) return -1;
    // Empty slots yield handle -1 and are skipped.
    const int32_t top = Surface2DTable.End;  // as it stood when the walk began
    for (int32_t slot = 0; slot < top; ++slot) {
        const HandleValue handle = HandleTableHandleAt(&Surface2DTable, slot);
        if (handle != -1) DeleteSurface2D(handle);
    }
    return 0;
}

// Same display check as DeleteAllSurface2D, which repeats it.
int DeleteAllSurface2DChecked() {
    if (IsDisplayAvailable() == 0) return -1;
    return DeleteAllSurface2D();
}

// Attaching a flag clears it to 0; passing null detaches any flag. An unknown handle returns 0.
int SetSurface2DLostFlag(HandleValue handle, int* flag) {
    Surface2D* p = GetSurface2DFast(handle);
    if (p == nullptr) return 0;
    p->LostFlag = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

// Copies a source rectangle into one piece's record at (destX, destY) in record coordinates.
// sourceKind 1 reads the pixels from DIB bitmaps; any other kind reads them from the given
// GraphImages. After clipping, the pixels go either into the record's software image or through a
// lock of its DirectDraw surface. Every successful path ends by refreshing the record's colour
// key.
int TransferImageToSurface2DRect(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                                 plat::HBITMAP alphaBitmap, const plat::RECT* srcRect, int32_t destX, int32_t destY,
                                 HandleValue piece, int32_t sourceKind, const GraphImage* image,
                                 const GraphImage* alphaImage, int32_t singleChannel) {
    if (IsDisplayAvailable() == 0) return -1;
    // While the screen is locked, the transfer is skipped but reported as success.
    if (DrawState.ScreenLocked != 0) return 0;
    Surface2D* p = GetSurface2DFast(piece);
    SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    if (sd == nullptr || srcRect == nullptr) return -1;

    GraphImage colourImg{};
    GraphImage alphaImg{};
    const GraphImage* src = image;
    const GraphImage* alpha = alphaImage;
    // For bitmap sources alphaImage is ignored: alpha comes only from alphaBitmap, and both
    // bitmaps are read with bitmapFormat.
    if (sourceKind == 1) {
        if (!BitmapImage(colourBitmap, bitmapFormat, &colourImg)) return -1;
        src = &colourImg;
        alpha = nullptr;
        if (alphaBitmap != nullptr) {
            if (!BitmapImage(alphaBitmap, bitmapFormat, &alphaImg)) return -1;
            alpha = &alphaImg;
        }
    }
    if (src == nullptr || src->Pixels == nullptr) return -1;

    // Clip to the source image, its alpha image and the record.
    plat::RECT s = *srcRect;
    // A negative source origin moves the destination forward, and a negative destination moves the
    // source forward. Example: srcRect left -3 with destX 10 gives left 0 and destX 13; destX -5
    // then adds 5 to left and sets destX 0.
    if (s.left < 0) {
        destX -= s.left;
        s.left = 0;
    }
    if (s.top < 0) {
        destY -= s.top;
        s.top = 0;
    }
    if (destX < 0) {
        s.left -= destX;
        destX = 0;
    }
    if (destY < 0) {
        s.top -= destY;
        destY = 0;
    }
    int32_t srcW = src->Width, srcH = src->Height;
    if (alpha != nullptr) {
        srcW = Min(srcW, alpha->Width);
        srcH = Min(srcH, alpha->Height);
    }
    // Right and bottom are limited by the source (and its alpha) and by the space left in the
    // record. Example: source width 100, left 0, destX 50, record width 120 gives right = min(100,
    // 0 + 70) = 70, so w is 70.
    s.right = Min(s.right, srcW);
    s.bottom = Min(s.bottom, srcH);
    s.right = Min(s.right, s.left + (sd->Width - destX));
    s.bottom = Min(s.bottom, s.top + (sd->Height - destY));
    // A rectangle clipped to nothing still refreshes the colour key and returns 0.
    if (s.left >= s.right || s.top >= s.bottom) {
        SetSurfaceDataColorKey(p->DataHandle);
        return 0;
    }
    const int32_t w = s.right - s.left;
    const int32_t h = s.bottom - s.top;

    if (sd->SoftwareFlag == 1) {
        // TransferSwitch 0 passes keyFlag 1 to the loader; any other value passes 0.
        const int keyFlag = GraphCreateSettings.TransferSwitch == 0 ? 1 : 0;
        if (LoadGraphImageIntoMemImg(src, alpha, &sd->Image, s.left, s.top, w, h, destX, destY, keyFlag) < 0) {
            return -1;
        }
        MatchSpareBitsToKey(&sd->Image, destX, destY, w, h);
        // For a paletted record, the RGB of TransColor (0xRRGGBB) is built as a colour value in
        // the palette's format and then looked up to get the key index. Example: TransColor
        // 0x00FF00FF gives r 255, g 0, b 255. A record depth of 16 selects format kind 0, any
        // other depth kind 1.
        if (sd->Flags.PaletteFlag == 1) {
            const uint32_t tc = GraphCreateSettings.TransColor;
            const PixelFormatDesc* f =
                GetMemImgFormatDesc(sd->Flags.ColorBitDepth != 16 ? 1 : 0, sd->Flags.AlphaChFlag, 0);
            if (f != nullptr) {
                const uint32_t key = MakeColorValue(f, (tc >> 16) & 0xFF, (tc >> 8) & 0xFF, tc & 0xFF, 255);
                sd->Image.TransColor = FindPaletteKey(sd->Image, key);
            }
        }
    } else {
        // Transfers into surfaces are refused on 8-bit screens.
        if (ScreenModeState.ColorBitDepth == 8) {
            // Palette screens are not offered by this program.
            WriteLog("８ビット画面のサーフェスへの転送には対応していません\n");
            return -1;
        }
        if (sd->Surface == nullptr) return -1;
        // Only the destination rectangle is locked, write-only.
        plat::RECT lockRect{destX, destY, destX + w, destY + h};
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        if (sd->Surface->Lock(&lockRect, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) != plat::DD_OK) {
            WriteLog("２Ｄサーフェスのロックに失敗しました");
            return -1;
        }
        // The dither option applies only to bitmap sources, and the single-channel flag only to
        // image sources.
        const int dither = sourceKind == 1 ? GraphCreateSettings.TransferConvertOption : 0;
        const int fromRed = sourceKind == 1 ? 0 : singleChannel;
        const PixelFormatDesc* screen = GetScreenPixelFormat();
        ConvertColorImage({.DestPixels = desc.lpSurface,
                           .DestPitch = desc.lPitch,
                           .DestFormat = screen,
                           .SrcPixels = src->Pixels,
                           .SrcPitch = src->Pitch,
                           .SrcFormat = &src->Format,
                           .SrcRect = &s,
                           .DitherMode = dither,
                           .AlphaFromRedFlag = fromRed});
        // Screen colour values, the colour key among them, carry the spare
        // bits; some direct copies leave them clear, and a keyed blit would
        // then show the key colour.
        SetSpareBits(static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, w, h, screen);
        // Unlocks the same rectangle that was locked.
        sd->Surface->Unlock(&lockRect);
    }
    SetSurfaceDataColorKey(p->DataHandle);
    return 0;
}

// Transfers a whole piece: the source rectangle starts at (srcX, srcY) with the piece's size and
// lands at the piece's own cell (DataX, DataY) of its record.
int TransferImageToSurface2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                             int32_t srcX, int32_t srcY, HandleValue piece, int32_t sourceKind, const GraphImage* image,
                             const GraphImage* alphaImage, int32_t singleChannel) {
    const Surface2D* p = GetSurface2DFast(piece);
    if (p == nullptr) return -1;
    const plat::RECT r{srcX, srcY, srcX + p->Width, srcY + p->Height};
    return TransferImageToSurface2DRect(bitmapFormat, colourBitmap, alphaBitmap, &r, p->DataX, p->DataY, piece,
                                        sourceKind, image, alphaImage, singleChannel);
}

// Each piece takes its part of the source offset by its GraphX/GraphY. The first failing piece
// stops the walk with -1; pieces before it keep their new pixels. At most GraphPieceMax pieces are
// visited.
int TransferImageToGraph2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                           int32_t srcX, int32_t srcY, GraphData* graph, int32_t sourceKind, const GraphImage* image,
                           const GraphImage* alphaImage) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface2D* p = GetSurface2DFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        if (TransferImageToSurface2D(bitmapFormat, colourBitmap, alphaBitmap, srcX + p->GraphX, srcY + p->GraphY,
                                     graph->Pieces[i], sourceKind, image, alphaImage, graph->SingleChannel) == -1) {
            return -1;
        }
    }
    return 0;
}

// Pieces that the destination rectangle does not overlap are skipped. Example: a piece at GraphX
// 256 and width 256, with destX 200 and w 100, overlaps. s.left moves by 56 and px is 0, then
// s.right is capped at s.left + 256. The single-channel flag is always passed as 0 here.
int TransferImageRectToGraph2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                               plat::HBITMAP alphaBitmap, const plat::RECT* srcRect, int32_t destX, int32_t destY,
                               GraphData* graph, int32_t sourceKind, const GraphImage* image,
                               const GraphImage* alphaImage) {
    if (IsDisplayAvailable() == 0 || graph == nullptr || srcRect == nullptr) return -1;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface2D* p = GetSurface2DFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        const int32_t w = srcRect->right - srcRect->left;
        const int32_t h = srcRect->bottom - srcRect->top;
        if (destX >= p->GraphX + p->Width || destY >= p->GraphY + p->Height || destX + w <= p->GraphX ||
            destY + h <= p->GraphY) {
            continue;
        }
        plat::RECT s = *srcRect;
        int32_t px, py;
        if (destX < p->GraphX) {
            s.left += p->GraphX - destX;
            px = 0;
        } else {
            px = destX - p->GraphX;
        }
        if (destY < p->GraphY) {
            s.top += p->GraphY - destY;
            py = 0;
        } else {
            py = destY - p->GraphY;
        }
        s.right = Min(s.right, s.left + (p->Width - px));
        s.bottom = Min(s.bottom, s.top + (p->Height - py));
        if (TransferImageToSurface2DRect(bitmapFormat, colourBitmap, alphaBitmap, &s, p->DataX + px, p->DataY + py,
                                         graph->Pieces[i], sourceKind, image, alphaImage, 0) == -1) {
            return -1;
        }
    }
    return 0;
}

// One piece covers the whole graphic at graph and data position (0, 0). PieceCount is set to 1
// before the add, so on failure it stays 1 while Pieces[0] holds -1.
int CreateGraphSurface2Ds(GraphData* graph) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    graph->PieceCount = 1;
    graph->Pieces[0] =
        AddSurface2D(graph->Width, graph->Height, 0, 0, GetGraphDataHandle(graph), nullptr, 0, 0, &graph->Flags);
    return graph->Pieces[0] == -1 ? -1 : 0;
}

// The derived graphic shares the record of the parent's first piece. Its cell is offset by the
// parent's own DataX/DataY, so nested cells compose: a parent cell at DataX 32 with x 8 gives
// DataX 40. PieceCount is set only after the add succeeds.
int DeriveGraphSurface2Ds(GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height, GraphData* parent) {
    if (graph == nullptr || parent == nullptr || parent->PieceCount < 1) return -1;
    Surface2D* pp = GetSurface2DFast(parent->Pieces[0]);
    if (pp == nullptr) return -1;
    // The cell lies inside the parent piece, and a cell of a cell inside the
    // parent's own cell of the shared record.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > pp->Width || y + height > pp->Height) return -1;
    graph->Pieces[0] =
        AddSurface2D(width, height, 0, 0, GetGraphDataHandle(graph), pp, pp->DataX + x, pp->DataY + y, &graph->Flags);
    if (graph->Pieces[0] == -1) return -1;
    graph->PieceCount = 1;
    return 0;
}

// DeleteSurface2D returns 0 in every case, so once the loop is reached the result is 0.
int DeleteGraphSurface2Ds(GraphData* graph) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    int result = 0;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) result |= DeleteSurface2D(graph->Pieces[i]);
    return result;
}

// A record shared by several pieces is restored once for each of those pieces. The result is
// nonzero when any restore returned nonzero.
int RestoreGraphSurface2Ds(GraphData* graph) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    int result = 0;
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface2D* p = GetSurface2DFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        result |= RestoreSurfaceData(p->DataHandle);
    }
    return result;
}

// The lost output surfaces are restored first, then the record of every occupied slot, again once
// per piece that shares it.
int RestoreAllSurface2D() {
    if (IsDisplayAvailable() == 0) return -1;
    RestoreLostOutputSurfaces();
    int result = 0;
    for (int32_t slot = 0; slot < Surface2DTable.End; ++slot) {
        const auto* p = static_cast<const Surface2D*>(HandleTableRecordAt(&Surface2DTable, slot));
        if (p != nullptr) result |= RestoreSurfaceData(p->DataHandle);
    }
    return result;
}

// Queued 3D drawing is flushed first so it cannot overtake the fill. FillSurfaceData gets only
// each piece's record handle, not its cell.
int FillGraphSurface2Ds(GraphData* graph, int32_t r, int32_t g, int32_t b, int32_t a) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    FlushDirect3DFirst();
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) {
        const Surface2D* p = GetSurface2DFast(graph->Pieces[i]);
        if (p == nullptr) return -1;
        FillSurfaceData(p->DataHandle, r, g, b, a);
    }
    return 0;
}

// The front, work and back screens are locked directly. For a graphic, the first piece supplies
// the pitch and pixels; the other pieces are locked with null pitch and pixels, so the caller sees
// the first piece's. A -2 from any piece is passed on; on a -1, the pieces already locked are
// unlocked in reverse order.
int LockGraphSurface2Ds(int32_t target, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
    if (target == FrontScreen || target == WorkScreen || target == BackScreen) {
        return LockScreenPixels(target, pitch, pixels, format);
    }
    GraphData* g = GetGraphData(target);
    if (g == nullptr || g->PieceCount < 1) return -1;
    const int first = LockScreenPixels(g->Pieces[0], pitch, pixels, format);
    if (first == -1) return -1;
    int result = first;
    for (int32_t i = 1; i < g->PieceCount && i < GraphPieceMax; ++i) {
        const int r = LockScreenPixels(g->Pieces[i], nullptr, nullptr, format);
        if (r == -1) {
            for (int32_t j = i - 1; j >= 0; --j) UnlockScreenPixels(g->Pieces[j]);
            return -1;
        }
        if (r == -2) result = -2;
    }
    return result;
}

// Returns 0 in every case; an unknown graphic does nothing.
int UnlockGraphSurface2Ds(int32_t target) {
    if (target == FrontScreen || target == WorkScreen || target == BackScreen) {
        UnlockScreenPixels(target);
        return 0;
    }
    GraphData* g = GetGraphData(target);
    if (g == nullptr) return 0;
    for (int32_t i = 0; i < g->PieceCount && i < GraphPieceMax; ++i) UnlockScreenPixels(g->Pieces[i]);
    return 0;
}

// ORs value << NL into each pixel of the normalized rectangle. Example: NL 24 and value 255 give
// 0xFF000000. When the 4-byte mask is exactly 0xFF000000, only memory byte 3 of each pixel is
// ORed, which is the top byte on little-endian layouts. A null input or an NM of 0 returns 0
// untouched.
int OrAlphaBits(plat::RECT* rect, uint8_t* pixels, int32_t pitch, const PixelFormatDesc* format, int32_t value) {
    if (rect == nullptr || pixels == nullptr || format == nullptr || format->NM == 0) return 0;
    NormalizeRect(rect);
    int32_t w = 0, h = 0;
    GetRectSize(rect, &w, &h);
    uint8_t* row =
        pixels + static_cast<intptr_t>(format->PixelByte) * rect->left + static_cast<intptr_t>(pitch) * rect->top;
    const uint32_t v = static_cast<uint32_t>(value) << format->NL;
    for (int32_t y = 0; y < h; ++y, row += pitch) {
        if (format->PixelByte == 2) {
            for (int32_t x = 0; x < w; ++x) {
                uint16_t px;
                CopyBytes(&px, row + x * 2, 2);
                px = static_cast<uint16_t>(px | v);
                CopyBytes(row + x * 2, &px, 2);
            }
        } else if (format->PixelByte == 4) {
            if (format->NM == 0xFF000000u) {
                for (int32_t x = 0; x < w; ++x) row[x * 4 + 3] = static_cast<uint8_t>(row[x * 4 + 3] | value);
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t px;
                    CopyBytes(&px, row + x * 4, 4);
                    px |= v;
                    CopyBytes(row + x * 4, &px, 4);
                }
            }
        }
    }
    return 0;
}

// Captures (x1, y1)-(x2, y2) of the current draw target into the graphic's first piece. The
// rectangle must match the graphic's size and lie inside DrawScreenSize. Example: x1 10 and x2 74
// require a graphic 64 wide.
int GetDrawScreenGraph2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph) {
    if (IsDisplayAvailable() == 0 || graph == nullptr) return -1;
    if (ScreenModeState.Flush3DBeforeDraw != 0) ScreenNeighbours.EndSceneCurrent();
    const int32_t w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0 || w != graph->Width || h != graph->Height || x1 < 0 || y1 < 0 ||
        x2 > DrawState.DrawScreenSize[0] || y2 > DrawState.DrawScreenSize[1]) {
        return -1;
    }
    const Surface2D* p = graph->PieceCount >= 1 ? GetSurface2DFast(graph->Pieces[0]) : nullptr;
    SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    if (sd == nullptr || p->Width < w || p->Height < h) return -1;
    const DrawTargetStateBlock& t = DrawTargetState;
    // The capture lands in the graphic's own cell of the record, and is read
    // from the target's own cell when the target is a cell graphic.
    plat::RECT dRect{p->DataX, p->DataY, p->DataX + w, p->DataY + h};
    const plat::RECT s{x1, y1, x2, y2};

    // Software rendering copies from the target's memory image. For the front screen that image is
    // reloaded first so it holds the current front pixels.
    if (IsSoftwareRenderingOn()) {
        if (DrawState.DrawTarget == FrontScreen) ReloadFrontMemImg();
        if (t.MemImg == nullptr) return -1;
        CopyMemImgRect(&sd->Image, t.MemImg, &s, p->DataX, p->DataY);
        return 0;
    }
    int32_t wx = 0, wy = 0;
    // On the front screen the source is moved by the window's screen position. For every target it
    // is also moved by the target's OffsetX/OffsetY.
    if (DrawState.DrawTarget == FrontScreen) {
        plat::RECT win{};
        GetWindowScreenRect(&win);
        wx = win.left;
        wy = win.top;
    }
    ScreenNeighbours.FlushCurrentBatch();
    if (ScreenModeState.Flush3DBeforeDraw != 0) ScreenNeighbours.EndSceneCurrent();
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    plat::RECT sMoved{s.left + wx + t.OffsetX, s.top + wy + t.OffsetY, s.right + wx + t.OffsetX,
                      s.bottom + wy + t.OffsetY};
    // The branch is chosen by where the target's pixels live (surface or memory image) and what
    // kind of record the piece has (surface or software).
    if (t.Surface != nullptr && sd->SoftwareFlag == 0 && sd->Surface != nullptr) {
        sd->Surface->Blt(&dRect, t.Surface, &sMoved, plat::DDBLT_WAIT, nullptr);
        // After the blit, the spare/alpha bits of the captured pixels are set to 255 when the
        // screen format has any.
        if (screen != nullptr && screen->NM != 0) {
            plat::DDSURFACEDESC2 desc{};
            desc.dwSize = plat::DDSurfaceDesc2Size;
            if (sd->Surface->Lock(&dRect, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) != plat::DD_OK) {
                return -1;
            }
            plat::RECT local{0, 0, w, h};
            OrAlphaBits(&local, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, screen, 255);
            sd->Surface->Unlock(&dRect);
        }
    } else if (t.MemImg != nullptr && MemImgHasPixels(t.MemImg) && sd->SoftwareFlag == 1) {
        CopyMemImgRect(&sd->Image, t.MemImg, &s, p->DataX, p->DataY);
    } else if (t.Surface != nullptr && sd->SoftwareFlag == 1) {
        // A surface target into a software record is staged through the Work surface at (0, 0),
        // overwriting its top-left w x h. The staged pixels are then converted into the piece's
        // cell of the image.
        plat::IDirectDrawSurface7* work = OutputSurfaceSet.Work;
        if (work == nullptr || !MemImgHasPixels(&sd->Image)) return -1;
        CopySurfaceRect(work, t.Surface, 0, 0, &sMoved, -1);
        plat::RECT wr{0, 0, w, h};
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        if (work->Lock(&wr, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return -1;
        ConvertColorImage({.DestPixels = sd->Image.Pixels,
                           .DestPitch = sd->Image.Pitch,
                           .DestFormat = sd->Image.Format,
                           .SrcPixels = desc.lpSurface,
                           .SrcPitch = desc.lPitch,
                           .SrcFormat = screen,
                           .DestX = p->DataX,
                           .DestY = p->DataY,
                           .SrcRect = &wr});
        // dRect is in record coordinates, matching where the conversion wrote.
        OrAlphaBits(&dRect, sd->Image.Pixels, sd->Image.Pitch, sd->Image.Format, 255);
        work->Unlock(&wr);
    } else if (t.MemImg != nullptr && MemImgHasPixels(t.MemImg) && sd->Surface != nullptr) {
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        if (sd->Surface->Lock(&dRect, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return -1;
        ConvertColorImage({.DestPixels = desc.lpSurface,
                           .DestPitch = desc.lPitch,
                           .DestFormat = screen,
                           .SrcPixels = t.MemImg->Pixels,
                           .SrcPitch = t.MemImg->Pitch,
                           .SrcFormat = t.MemImg->Format,
                           .SrcRect = &s});
        plat::RECT local{0, 0, w, h};
        OrAlphaBits(&local, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, screen, 255);
        sd->Surface->Unlock(&dRect);
    } else {
        // No matching combination of target and record: nothing is captured and the call returns
        // -1.
        return -1;
    }
    return 0;
}
