// The point and stretched draws of the 2D back end.
#include <algorithm>
#include <bit>

#include "core/numbers.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/stretch_blit.h"
#include "graphics/draw/draw2d_common.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/draw2d_stretch_rect.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"

using namespace draw2d;

namespace {

// The int slot carries a float's bits. They are reinterpreted as a float and only then converted
// with FloatToInt.
int32_t FloatBitsToInt(int32_t bits) {
    return FloatToInt(std::bit_cast<float>(bits));
}

}  // namespace

// The software path blits the whole piece into SoftwareDestination. Otherwise the piece's box is
// clipped to DrawArea in 64 bits, so x + Width cannot overflow, and the source rectangle is the
// clipped box shifted back by (x, y). For example, x = -10 with Width 50 and area left 0 gives dst
// 0..40 and src 10..50.
int DrawSurface2D(int32_t x, int32_t y, HandleValue pieceHandle, int32_t trans) {
    if (!IsDisplayAvailable()) return -1;
    Surface2D* piece = GetSurface2DFast(pieceHandle);
    if (piece == nullptr) return -1;
    SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    if (sd == nullptr) return -1;
    const MEMIMG* blendGraph = GetBlendGraphMemImg();

    if (IsSoftwareRenderingOn()) {
        MEMIMG view;  // set by PieceImage for a piece that is part of its image (no 2 KB clear per draw)
        MEMIMG* dst = SoftwareDestination();
        const MEMIMG* src = PieceImage(piece, sd, &view);
        if (dst == nullptr || src == nullptr) return -1;
        BlitMemImg(dst, src, x, y, trans, blendGraph);
        return 0;
    }

    FinishDirect3DWork();
    const plat::RECT& area = DrawState.DrawArea;
    const int64_t l = std::max<int64_t>(x, area.left), t = std::max<int64_t>(y, area.top);
    const int64_t r = std::min<int64_t>(static_cast<int64_t>(x) + piece->Width, area.right);
    const int64_t b = std::min<int64_t>(static_cast<int64_t>(y) + piece->Height, area.bottom);
    if (r <= l || b <= t) return 0;
    const plat::RECT dst{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                         static_cast<int32_t>(b)};
    const plat::RECT src{static_cast<int32_t>(l - x), static_cast<int32_t>(t - y), static_cast<int32_t>(r - x),
                         static_cast<int32_t>(b - y)};
    if (BeginSoftDrawOnSurfaces(piece, 1, &src, &dst, 0, nullptr, nullptr) < 0) return -1;
    if (SoftDrawBridge.DirectBlt) {
        // Wait for a busy surface, and report a blit that did not happen.
        const plat::DWORD flags =
            (trans ? plat::DDBLTFAST_SRCCOLORKEY : plat::DDBLTFAST_NOCOLORKEY) | plat::DDBLTFAST_WAIT;
        // BltFast takes a non-const RECT pointer, so the bridge's source rectangle is copied into
        // a local first.
        plat::RECT srcRect = SoftDrawBridge.SrcRect;
        const plat::HRESULT hr = SoftDrawBridge.DstSurface->BltFast(
            static_cast<plat::DWORD>(SoftDrawBridge.DstRect.left), static_cast<plat::DWORD>(SoftDrawBridge.DstRect.top),
            SoftDrawBridge.SrcSurface, &srcRect, flags);
        // Any non-zero HRESULT is reported as -1.
        return hr == 0 ? 0 : -1;
    }
    BlitMemImg(SoftDrawBridge.DstImage, SoftDrawBridge.SrcImage, x, y, trans, blendGraph);
    EndSoftDrawOnSurfaces();
    return 0;
}

int PutGraph2D(int32_t x, int32_t y, GraphData* graph, int32_t trans, int32_t intFlag) {
    // The current batch is flushed before the graphic is checked, so even a rejected call flushes
    // it.
    ScreenNeighbours.FlushCurrentBatch();
    if (graph == nullptr || graph->PieceCount < 1) return -1;
    if (intFlag != 1) {
        x = FloatBitsToInt(x);
        y = FloatBitsToInt(y);
    }
    // Only the graphic's first piece is drawn.
    return DrawSurface2D(x, y, graph->Pieces[0], trans);
}

int PutStretchedGraph2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t trans,
                        int32_t intFlag, HandleValue pieceHandle) {
    if (!IsDisplayAvailable()) return -1;
    if (intFlag != 1) {
        x1 = FloatBitsToInt(x1);
        y1 = FloatBitsToInt(y1);
        x2 = FloatBitsToInt(x2);
        y2 = FloatBitsToInt(y2);
    }
    // r keeps the caller's order and is what the stretch blit receives, so a reversed pair draws
    // mirrored. d is the sorted box used for clipping. For example, x1 = 100 and x2 = 20 give d
    // 20..100 and mirrorX 1.
    const plat::RECT r{x1, y1, x2, y2};
    const plat::RECT d{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const int32_t mirrorX = x2 < x1 ? 1 : 0, mirrorY = y2 < y1 ? 1 : 0;

    Surface2D* piece = nullptr;
    int32_t srcW = 0, srcH = 0;
    // With piece -1, the source size comes from the graphic's Width and Height, not the first
    // piece's own size.
    if (pieceHandle == -1) {
        if (graph == nullptr || graph->PieceCount < 1) return -1;
        pieceHandle = graph->Pieces[0];
        piece = GetSurface2DFast(pieceHandle);
        srcW = graph->Width;
        srcH = graph->Height;
    } else {
        piece = GetSurface2DFast(pieceHandle);
        if (piece != nullptr) {
            srcW = piece->Width;
            srcH = piece->Height;
        }
    }
    if (piece == nullptr) return -1;
    SurfaceData* sd = GetSurfaceData(piece->DataHandle);
    if (sd == nullptr) return -1;
    const MEMIMG* blendGraph = GetBlendGraphMemImg();

    if (IsSoftwareRenderingOn()) {
        MEMIMG view;  // set by PieceImage for a piece that is part of its image (no 2 KB clear per draw)
        MEMIMG* dst = SoftwareDestination();
        const MEMIMG* src = PieceImage(piece, sd, &view);
        if (dst == nullptr || src == nullptr) return -1;
        BlitMemImgStretched(dst, src, &r, trans, blendGraph);
        return 0;
    }

    FinishDirect3DWork();
    // An empty destination is rejected only on the surface path; the software path above hands it
    // straight to the blit.
    if (d.right == d.left || d.bottom == d.top) return -1;
    // An unmirrored draw at exactly the source size goes through DrawSurface2D instead, which can
    // use a single BltFast. For example, d 10..74 with srcW 64 qualifies.
    if (d.right - static_cast<int64_t>(d.left) == srcW && d.bottom - static_cast<int64_t>(d.top) == srcH && !mirrorX &&
        !mirrorY) {
        return DrawSurface2D(d.left, d.top, pieceHandle, trans);
    }
    plat::RECT clipped{}, s{};
    // Only the clipped destination and the source span that maps onto it are passed to the bridge.
    if (ComputeStretchSourceRect(&d, srcW, srcH, mirrorX, mirrorY, &DrawState.DrawArea, &clipped, &s) != 0) {
        return -1;
    }
    if (BeginSoftDrawOnSurfaces(piece, 0, &s, &clipped, 0, nullptr, nullptr) < 0) return -1;
    BlitMemImgStretched(SoftDrawBridge.DstImage, SoftDrawBridge.SrcImage, &r, trans, blendGraph);
    EndSoftDrawOnSurfaces();
    return 0;
}
