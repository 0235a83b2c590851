/*
 * Draws a source MEMIMG scaled into a destination rectangle, mirrored along any axis whose corners
 * come reversed, under DrawState's blend settings with an optional colour key and blend graph.
 * BlitMemImgStretched checks the images and hands an unscaled, unmirrored draw to BlitMemImg.
 * Otherwise it fills a StretchJob with 16.16 steps, clip offsets and start pointers.
 * VisitPixelKinds picks the pixel types, Dispatch the operation, RunStretch the graph and key
 * flags, and StretchLoop maps destination pixels to source pixels through accumulators.
 */
#include "graphics/blend/stretch_blit.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "graphics/blend/blend_pixel_ops.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/blit_setup.h"
#include "graphics/model/draw_state.h"

using namespace blend_ops;

namespace {

struct StretchJob {
    uint8_t* Dst;  // first pixel of the clipped rectangle
    intptr_t DstPitch;
    int32_t W, H;        // clipped size
    const uint8_t* Src;  // source pixel of the first drawn column and row
    intptr_t SrcColStep, SrcRowStep;
    const uint8_t* Graph;  // null without blend graph
    intptr_t GraphColStep, GraphRowStep;
    // StepX and StepY are the destination length, in 1/65536 of a pixel, that one source pixel
    // covers. AccX0 and AccY0 are what is left of the first drawn source pixel's share after
    // clipping.
    int64_t StepX, StepY, AccX0, AccY0;
    // Source columns and rows left to the right (or left, mirrored) of the
    // start, so that stepping can never leave the source.
    int64_t ColsLeft, RowsLeft;
    uint32_t Key;
};

// One row of destination pixels per source row step; acc counts what is left
// of the current source pixel's share in 1/65536 of a destination pixel. The
// general stop test advances while acc <= 0; the early one stops at acc = 0.
template <bool Early>
inline bool KeepAdvancing(int64_t acc) {
    // With step 0x8000 (halving), an advance that brings acc to exactly 0 takes one more source
    // pixel under the general test but stops under the early one.
    return Early ? acc < 0 : acc <= 0;
}

template <class Dst, class Src, class Op, bool G, bool T, bool Early>
void StretchLoop(const StretchJob& j, const Src& src, const Op& op) {
    // Every row shows the same source columns: step through them once.
    std::vector<int32_t> cols(static_cast<size_t>(j.W));
    {
        // cols[x] is the source column, counted from the start, for destination column x. For
        // example, width 4 drawn 8 wide gives step 0x20000 and acc starting at 0x20000, so cols
        // are 0, 0, 1, 1, 2, 2, 3, 3.
        int64_t acc = j.AccX0, colsLeft = j.ColsLeft;
        int32_t k = 0;
        for (int32_t x = 0; x < j.W; ++x) {
            cols[static_cast<size_t>(x)] = k;
            if (x + 1 < j.W) {
                acc -= 0x10000;
                if (acc <= 0) {
                    do {
                        // ColsLeft holds k at the source's last column while acc still grows, so
                        // the loop ends even when rounding asks for more columns than remain.
                        if (colsLeft > 0) {
                            ++k;
                            --colsLeft;
                        }
                        acc += j.StepX;
                    } while (KeepAdvancing<Early>(acc));
                }
            }
        }
    }
    // A plain copy shows the same destination row again while the source row
    // stays: copy the row already drawn.
    constexpr bool PlainCopy =
        !G && !T && !Src::HasAlpha && Src::Direct && std::is_same_v<Op, OpNone<Dst::Is32, false>>;
    const uint8_t* sRow = j.Src;
    const uint8_t* gRow = j.Graph;
    // Only the plain copy uses these: the last source row drawn and the destination row it went
    // to.
    const uint8_t* lastSrcRow = nullptr;
    const uint8_t* lastDstRow = nullptr;
    int64_t accY = j.AccY0, rowsLeft = j.RowsLeft;
    for (int32_t y = 0; y < j.H; ++y) {
        uint8_t* dp = j.Dst + y * j.DstPitch;
        if constexpr (PlainCopy) {
            // A repeated source row copies from the row where it was first drawn in full.
            if (sRow == lastSrcRow) {
                std::memcpy(dp, lastDstRow, static_cast<size_t>(j.W) * Dst::Step);
            } else {
                for (int32_t x = 0; x < j.W; ++x) {
                    Dst::Store(dp + x * Dst::Step, src.Color(sRow + cols[static_cast<size_t>(x)] * j.SrcColStep));
                }
                lastSrcRow = sRow;
                lastDstRow = dp;
            }
        }
        // A bound of 0 under the plain copy skips the per-pixel path, which that case has already
        // handled.
        for (int32_t x = 0; x < (PlainCopy ? 0 : j.W); ++x, dp += Dst::Step) {
            const intptr_t k = cols[static_cast<size_t>(x)];
            const uint8_t* sp = sRow + k * j.SrcColStep;
            uint32_t g = 0;
            // The graph has one byte per pixel, so it is read at the same column k with its own
            // one-byte step, negative when mirrored.
            if constexpr (G) g = GraphAlphaWeight(gRow[k * j.GraphColStep]);
            DrawSourcePixel<Dst, Src, Op, G, T>(dp, sp, src, op, g, j.Key);
        }
        // Rows step as the columns do, and the graph row moves with the source row.
        if (y + 1 < j.H) {
            accY -= 0x10000;
            if (accY <= 0) {
                do {
                    if (rowsLeft > 0) {
                        sRow += j.SrcRowStep;
                        if constexpr (G) gRow += j.GraphRowStep;
                        --rowsLeft;
                    }
                    accY += j.StepY;
                } while (KeepAdvancing<Early>(accY));
            }
        }
    }
}

// Turns the run-time graph and key flags into template arguments, so each of the four loop forms
// is compiled without per-pixel tests.
template <class Dst, class Src, class Op, bool Early = false>
void RunStretch(const StretchJob& j, const Src& src, const Op& op, bool g, bool t) {
    if (g) {
        if (t) {
            StretchLoop<Dst, Src, Op, true, true, Early>(j, src, op);
        } else {
            StretchLoop<Dst, Src, Op, true, false, Early>(j, src, op);
        }
    } else if (t) {
        StretchLoop<Dst, Src, Op, false, true, Early>(j, src, op);
    } else {
        StretchLoop<Dst, Src, Op, false, false, Early>(j, src, op);
    }
}

// Plain draws (no blend graph, brightness or alpha) of the two loop families
// that step with the early stop test.
template <class Dst, class Src, class Op>
void RunStretchEarly(const StretchJob& j, const Src& src, const Op& op, bool t) {
    if (t) {
        StretchLoop<Dst, Src, Op, false, true, true>(j, src, op);
    } else {
        StretchLoop<Dst, Src, Op, false, false, true>(j, src, op);
    }
}

// The blit's selection, with no halving, no Lerp6, no pixel pairs and no
// add-at-255 shortcut.
template <class Dst, class Src>
void Dispatch(const StretchJob& j, const Src& src, const BlitSettings& set, bool mmx) {
    constexpr bool Is32 = Dst::Is32;
    const OpParams& p = set.Params;
    const bool g = j.Graph != nullptr, t = set.Trans, bright = set.Bright;
    // No blend graph, brightness or source alpha: only these draws use the early stop test.
    const bool plain = !g && !bright && !Src::HasAlpha;
    switch (set.Mode) {
    case BlendNone:
        if (plain) {
            RunStretchEarly<Dst>(j, src, OpNone<Is32, false>{p}, t);
        } else if (bright) {
            RunStretch<Dst>(j, src, OpNone<Is32, true>{p}, g, t);
        } else {
            RunStretch<Dst>(j, src, OpNone<Is32, false>{p}, g, t);
        }
        break;
    case BlendAlpha:
        if (bright) {
            RunStretch<Dst>(j, src, OpAlpha<Is32, true, false>{p}, g, t);
        } else {
            RunStretch<Dst>(j, src, OpAlpha<Is32, false, false>{p}, g, t);
        }
        break;
    case BlendAdd:
        if (bright) {
            RunStretch<Dst>(j, src, OpAdd<Is32, true>{p}, g, t);
        } else {
            RunStretch<Dst>(j, src, OpAdd<Is32, false>{p}, g, t);
        }
        break;
    case BlendSubtract:
        // A plain subtract at parameter 255 uses the saturating op, with its MMX form only for
        // 32-bit pixels when MMX is usable.
        if (plain && p.P == 255) {
            if (Is32 && mmx) {
                RunStretchEarly<Dst>(j, src, OpSatSub<Is32, true>{}, t);
            } else {
                RunStretchEarly<Dst>(j, src, OpSatSub<Is32, false>{}, t);
            }
        } else if (bright) {
            RunStretch<Dst>(j, src, OpSub<Is32, true>{p}, g, t);
        } else {
            RunStretch<Dst>(j, src, OpSub<Is32, false>{p}, g, t);
        }
        break;
    case BlendMultiply:
        if (bright) {
            RunStretch<Dst>(j, src, OpMul<Is32, true>{p}, g, t);
        } else {
            RunStretch<Dst>(j, src, OpMul<Is32, false>{p}, g, t);
        }
        break;
    default:
        break;
    }
}

}  // namespace

void BlitMemImgStretched(MEMIMG* dst, const MEMIMG* src, const plat::RECT* rect, int32_t trans,
                         const MEMIMG* blendGraph) {
    if (rect == nullptr || !CheckBlitImages(dst, src, blendGraph)) return;
    // Reversed corners mirror that axis and are swapped: left 100 and right 20 give d.left 20,
    // d.right 100 and mirrorX.
    const bool mirrorX = rect->right < rect->left, mirrorY = rect->bottom < rect->top;
    const ClipBox d{mirrorX ? rect->right : rect->left, mirrorY ? rect->bottom : rect->top,
                    mirrorX ? rect->left : rect->right, mirrorY ? rect->top : rect->bottom};
    const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
    if (dw == 0 || dh == 0) return;
    if (dw == src->Width && dh == src->Height && !mirrorX && !mirrorY) {
        BlitMemImg(dst, src, static_cast<int32_t>(d.left), static_cast<int32_t>(d.top), trans, blendGraph);
        return;
    }
    // dw << 16 must fit in 31 bits, and each step must be at least 1.
    if (dw >= 32768 || dh >= 32768) return;
    // Destination length per source pixel in 16.16: 8 wide from 4 gives 0x20000, and 100 from 300
    // gives 21845. A source more than 65536 times the destination size gives 0, and nothing is
    // drawn.
    const int64_t stepX = static_cast<int64_t>(static_cast<uint32_t>(dw << 16) / static_cast<uint32_t>(src->Width));
    const int64_t stepY = static_cast<int64_t>(static_cast<uint32_t>(dh << 16) / static_cast<uint32_t>(src->Height));
    if (stepX == 0 || stepY == 0) return;
    const ClipBox c = ClipBoxToArea(d, DrawAreaBox());
    const int64_t w = c.right - c.left, h = c.bottom - c.top;
    if (w <= 0 || h <= 0) return;
    BlitSettings set;
    if (!ReadBlitSettings(&set, trans)) return;

    // ox and oy are the destination pixels cut off by clipping, and kx and ky are the whole source
    // pixels they cover. With step 0x20000 and ox 3, kx is 1 and AccX0 is 0x10000, so drawing
    // starts on the second half of source column 1.
    const int64_t ox = c.left - d.left, oy = c.top - d.top;
    const int64_t kx = (ox << 16) / stepX, ky = (oy << 16) / stepY;
    if (kx >= src->Width || ky >= src->Height) return;
    const int32_t spb = SourcePixelByte(src), dpb = DestPixelByte(dst);
    // When mirrored, the start column counts from the right: width 4 and kx 1 give column 2, and
    // the column step is then negative.
    const int64_t col = mirrorX ? src->Width - 1 - kx : kx;
    const int64_t row = mirrorY ? src->Height - 1 - ky : ky;

    StretchJob j{};
    j.W = static_cast<int32_t>(w);
    j.H = static_cast<int32_t>(h);
    j.DstPitch = dst->Pitch;
    j.Dst = dst->Pixels + static_cast<intptr_t>(c.top) * j.DstPitch + static_cast<intptr_t>(c.left) * dpb;
    j.SrcColStep = mirrorX ? -spb : spb;
    j.SrcRowStep = mirrorY ? -static_cast<intptr_t>(src->Pitch) : src->Pitch;
    j.Src = src->Pixels + static_cast<intptr_t>(row) * src->Pitch + static_cast<intptr_t>(col) * spb;
    if (blendGraph != nullptr) {
        j.GraphColStep = mirrorX ? -1 : 1;
        j.GraphRowStep = mirrorY ? -static_cast<intptr_t>(blendGraph->Pitch) : blendGraph->Pitch;
        j.Graph = blendGraph->Pixels + static_cast<intptr_t>(row) * blendGraph->Pitch + static_cast<intptr_t>(col);
    }
    j.StepX = stepX;
    j.StepY = stepY;
    j.AccX0 = stepX - ((ox << 16) % stepX);
    j.AccY0 = stepY - ((oy << 16) % stepY);
    // Columns and rows left in the stepping direction. The count is the same with or without
    // mirroring, since kx and ky are measured from where stepping starts.
    j.ColsLeft = src->Width - 1 - kx;
    j.RowsLeft = src->Height - 1 - ky;
    j.Key = src->TransColor;
    const bool mmx = GetBlendMMXUsable() != 0;

    VisitPixelKinds(dst, src, [&](auto dstAccess, const auto& srcReader) {
        Dispatch<decltype(dstAccess)>(j, srcReader, set, mmx);
    });
}
