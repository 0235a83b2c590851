#include "graphics/blend/blit.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "graphics/blend/blend_pixel_ops.h"
#include "graphics/blend/blit_rows_sse2.h"
#include "graphics/blend/blit_rows_wide.h"
#include "graphics/blend/blit_setup.h"
#include "graphics/model/draw_state.h"
#include "platform/kernel/fast_memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZ_WIDE_STORES 1
#endif

using namespace blend_ops;

namespace {

struct BlitJob {
    uint8_t* Dst;
    intptr_t DstPitch;
    const uint8_t* Src;
    intptr_t SrcPitch;
    const uint8_t* Graph;  // null without blend graph
    intptr_t GraphPitch;
    int32_t W, H;
    uint32_t Key;
    bool Mmx;
    const uint8_t* RunMap;  // run-code path only
    size_t RunMapSize;
};

// The start of a row done several pixels at a time where a vector form of the
// loop exists; returns the pixels drawn.
template <class Dst, class Src, class Op, bool G, bool T>
int32_t VectorRow(uint8_t* dp, const uint8_t* sp, int32_t n, const Op& op, uint32_t key) {
#if defined(__SSE2__)
    if constexpr (!G && std::is_same_v<Src, Src8888Alpha> && std::is_same_v<Op, OpNone<true, false>>) {
#if defined(KZ_BLIT_ROWS_WIDE)
        // Sixteen at a time only where the order of the pixels cannot matter.
        if (plat::HasMaskedWideStores() && RowsApart(dp, sp, 4 * static_cast<size_t>(n))) {
            return AlphaSourceRow32Wide(dp, sp, n, T);
        }
#endif
        return AlphaSourceRow32(dp, sp, n, T);
    } else if constexpr (!G && std::is_same_v<Src, Src8888> && std::is_same_v<Op, OpAlpha<true, false, false>>) {
        return ConstLerpRow32(dp, sp, n, op.p.P, T, key);
    } else if constexpr (!G && std::is_same_v<Src, Src565> && std::is_same_v<Op, OpAlpha<false, false, true>>) {
        return Lerp6Row16(dp, sp, n, op.p.P >> 2, T, key);
    } else if constexpr (!G && T && std::is_same_v<Src, Src8888> && std::is_same_v<Op, OpNone<true, false>>) {
        return KeyCopyRow32(dp, sp, n, key);
    } else if constexpr (!G && T && std::is_same_v<Src, Src565> && std::is_same_v<Op, OpNone<false, false>>) {
        return KeyCopyRow16(dp, sp, n, key);
    }
#endif
    return 0;
}

// Per-pixel drawing: the key or alpha test, then the operation.
template <class Dst, class Src, class Op, bool G, bool T>
void PixelLoop(const BlitJob& j, const Src& src, const Op& op) {
    for (int32_t y = 0; y < j.H; ++y) {
        const uint8_t* sp = j.Src + y * j.SrcPitch;
        uint8_t* dp = j.Dst + y * j.DstPitch;
        const uint8_t* gp = nullptr;
        if constexpr (G) gp = j.Graph + y * j.GraphPitch;
        const int32_t done = VectorRow<Dst, Src, Op, G, T>(dp, sp, j.W, op, j.Key);
        sp += done * Src::Step;
        dp += done * Dst::Step;
        for (int32_t x = done; x < j.W; ++x, sp += Src::Step, dp += Dst::Step) {
            uint32_t g = 0;
            if constexpr (G) g = GraphAlphaWeight(gp[x]);
            DrawSourcePixel<Dst, Src, Op, G, T>(dp, sp, src, op, g, j.Key);
        }
    }
}

// 16-bit pixel pairs from the first drawn pixel of each row; with the key a
// pair with one keyed pixel draws the other alone, an odd last pixel is alone.
template <class Src, class PairOp, bool T>
void PairLoop(const BlitJob& j, const Src& src) {
    for (int32_t y = 0; y < j.H; ++y) {
        const uint8_t* sp = j.Src + y * j.SrcPitch;
        uint8_t* dp = j.Dst + y * j.DstPitch;
        int32_t x = 0;
        for (; x + 1 < j.W; x += 2, sp += 2 * Src::Step, dp += 4) {
            const uint32_t s0 = src.Color(sp), s1 = src.Color(sp + Src::Step);
            if constexpr (T) {
                const bool k0 = ColorKeySkip(src.KeyValue(sp), j.Key);
                const bool k1 = ColorKeySkip(src.KeyValue(sp + Src::Step), j.Key);
                if (k0 && k1) continue;
                if (k0) {
                    Store16(dp + 2, PairOp::Single(s1, Load16(dp + 2)));
                    continue;
                }
                if (k1) {
                    Store16(dp, PairOp::Single(s0, Load16(dp)));
                    continue;
                }
            }
            Store32(dp, PairOp::Pair(s0 | (s1 << 16), Load32(dp)));
        }
        if (x < j.W) {
            if constexpr (T) {
                if (ColorKeySkip(src.KeyValue(sp), j.Key)) continue;
            }
            Store16(dp, PairOp::Single(src.Color(sp), Load16(dp)));
        }
    }
}

// The next run of a row of the run map at *pos, for a row drawn up to x:
// false at the row's end (or the map's). n is cut at the row's end, so that
// a damaged map cannot draw past its row or read past its block.
inline bool NextRun(const BlitJob& j, size_t* pos, int32_t x, uint32_t* type, int32_t* n) {
    if (*pos >= j.RunMapSize) return false;
    const uint8_t run = j.RunMap[(*pos)++];
    *type = run >> 6;
    if (*type == 3) return false;
    *n = (run & 63) + 1;
    if (*n > j.W - x) *n = j.W - x;
    return true;
}

// Drawing over the transparency run code: no per-pixel key or alpha test.
// A damaged map cannot draw past its row or read past its block.
template <class Dst, class Src, class Op, bool G>
void RunCodeLoop(const BlitJob& j, const Src& src, const Op& op) {
    size_t pos = 0;
    for (int32_t y = 0; y < j.H; ++y) {
        const uint8_t* sRow = j.Src + y * j.SrcPitch;
        uint8_t* dRow = j.Dst + y * j.DstPitch;
        const uint8_t* gRow = nullptr;
        if constexpr (G) gRow = j.Graph + y * j.GraphPitch;
        int32_t x = 0;
        uint32_t type = 0;
        int32_t n = 0;
        for (; NextRun(j, &pos, x, &type, &n); x += n) {
            if (type != 0) {
                for (int32_t i = x; i < x + n; ++i) {
                    const uint8_t* sp = sRow + i * Src::Step;
                    uint8_t* dp = dRow + i * Dst::Step;
                    uint32_t g = 0;
                    if constexpr (G) g = GraphAlphaWeight(gRow[i]);
                    if (Src::HasAlpha && type == 2) {
                        Dst::Store(dp, op.template Apply<G, true>(src.Color(sp), Dst::Load(dp), g, src.Alpha(sp)));
                    } else {
                        Dst::Store(dp, op.template Apply<G, false>(src.Color(sp), Dst::Load(dp), g, 255));
                    }
                }
            }
        }
    }
}

// Whether the rows of the source and the destination share any byte.
bool RowsOverlap(const BlitJob& j, size_t rowBytes) {
    const auto span = [&](const uint8_t* first, intptr_t pitch) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(first);
        const uintptr_t last = a + static_cast<uintptr_t>(pitch * (j.H - 1)) + rowBytes;
        return pitch >= 0 ? std::pair{a, last} : std::pair{a + static_cast<uintptr_t>(pitch * (j.H - 1)), a + rowBytes};
    };
    const auto [d0, d1] = span(j.Dst, j.DstPitch);
    const auto [s0, s1] = span(j.Src, j.SrcPitch);
    return d0 < s1 && s0 < d1;
}

template <class Dst, class Src>
void CopyRows(const BlitJob& j) {
    const size_t bytes = static_cast<size_t>(j.W) * Src::Step;
    if (RowsOverlap(j, bytes)) {
        for (int32_t y = 0; y < j.H; ++y) std::memmove(j.Dst + y * j.DstPitch, j.Src + y * j.SrcPitch, bytes);
        return;
    }
    const bool solid = j.SrcPitch == j.DstPitch && static_cast<size_t>(j.SrcPitch) == bytes;
    if (bytes * static_cast<size_t>(j.H) > plat::StreamingStoreThreshold()) {
        // Larger than the cache keeps: streaming stores, without reading the
        // destination first.
        if (solid) {
            plat::StreamCopy(j.Dst, j.Src, bytes * static_cast<size_t>(j.H));
        } else {
            for (int32_t y = 0; y < j.H; ++y) plat::StreamCopy(j.Dst + y * j.DstPitch, j.Src + y * j.SrcPitch, bytes);
        }
        return;
    }
    if (solid) {
        // Rows without padding on both sides: one block.
        std::memcpy(j.Dst, j.Src, bytes * static_cast<size_t>(j.H));
        return;
    }
    for (int32_t y = 0; y < j.H; ++y) plat::CopySpan(j.Dst + y * j.DstPitch, j.Src + y * j.SrcPitch, bytes);
}

// The plain keyed copy over the run map of a source without alpha: each row's
// opaque runs, joined where they follow one another, copied as spans.
template <class Src>
void RunCodeCopy(const BlitJob& j) {
    size_t pos = 0;
    for (int32_t y = 0; y < j.H; ++y) {
        const uint8_t* sRow = j.Src + y * j.SrcPitch;
        uint8_t* dRow = j.Dst + y * j.DstPitch;
        int32_t x = 0, spanStart = 0, spanEnd = 0;
        uint32_t type = 0;
        int32_t n = 0;
        for (; NextRun(j, &pos, x, &type, &n); x += n) {
            if (type != 0) {
                if (x != spanEnd) {
                    std::memcpy(dRow + spanStart * Src::Step, sRow + spanStart * Src::Step,
                                static_cast<size_t>(spanEnd - spanStart) * Src::Step);
                    spanStart = x;
                }
                spanEnd = x + n;
            }
        }
        std::memcpy(dRow + spanStart * Src::Step, sRow + spanStart * Src::Step,
                    static_cast<size_t>(spanEnd - spanStart) * Src::Step);
    }
}

#if defined(KZ_WIDE_STORES)
// RunCodeCopy with 512-bit moves: an opaque run (at most 64 pixels, 256
// bytes) is moved as up to four 64-byte pieces that overlap where the run is
// not a multiple of 64 bytes, or, under 64 bytes, as one piece under a mask
// that ends at the run's end. No loop on the run's length.
template <int Step>
__attribute__((target("avx512f,avx512bw,bmi2"))) void RunCodeCopyWide(const BlitJob& j) {
    constexpr int PerPiece = 64 / Step;
    size_t pos = 0;
    for (int32_t y = 0; y < j.H; ++y) {
        const uint8_t* sRow = j.Src + y * j.SrcPitch;
        uint8_t* dRow = j.Dst + y * j.DstPitch;
        int32_t x = 0;
        uint32_t type = 0;
        int32_t n = 0;
        for (; NextRun(j, &pos, x, &type, &n); x += n) {
            if (type != 0) {
                const uint8_t* s = sRow + x * Step;
                uint8_t* d = dRow + x * Step;
                const size_t bytes = static_cast<size_t>(n) * Step;
                if (n >= PerPiece) {
                    // First and last 64 bytes (overlapping), and for a run of
                    // more than two pieces (32-bit only) the two inside ones.
                    const __m512i first = _mm512_loadu_si512(s), last = _mm512_loadu_si512(s + bytes - 64);
                    if (bytes > 128) {
                        const __m512i second = _mm512_loadu_si512(s + 64), third = _mm512_loadu_si512(s + bytes - 128);
                        _mm512_storeu_si512(d + 64, second);
                        _mm512_storeu_si512(d + bytes - 128, third);
                    }
                    _mm512_storeu_si512(d, first);
                    _mm512_storeu_si512(d + bytes - 64, last);
                } else if constexpr (Step == 4) {
                    const __mmask16 mask = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<uint32_t>(n)));
                    _mm512_mask_storeu_epi32(d, mask, _mm512_maskz_loadu_epi32(mask, s));
                } else {
                    const __mmask32 mask = _bzhi_u32(0xFFFFFFFFu, static_cast<uint32_t>(n));
                    _mm512_mask_storeu_epi16(d, mask, _mm512_maskz_loadu_epi16(mask, s));
                }
            }
        }
    }
}
#endif

template <class Dst, class Src, class Op>
void RunOp(const BlitJob& j, const Src& src, const Op& op, bool g, bool t, bool runCode) {
    if (runCode) {
        if (g) {
            RunCodeLoop<Dst, Src, Op, true>(j, src, op);
        } else {
            RunCodeLoop<Dst, Src, Op, false>(j, src, op);
        }
    } else if (g) {
        if (t) {
            PixelLoop<Dst, Src, Op, true, true>(j, src, op);
        } else {
            PixelLoop<Dst, Src, Op, true, false>(j, src, op);
        }
    } else if (t) {
        PixelLoop<Dst, Src, Op, false, true>(j, src, op);
    } else {
        PixelLoop<Dst, Src, Op, false, false>(j, src, op);
    }
}

// Plain draws only: no blend graph, no run code.
template <class Dst, class Src, class Op>
void RunPlain(const BlitJob& j, const Src& src, const Op& op, bool t) {
    if (t) {
        PixelLoop<Dst, Src, Op, false, true>(j, src, op);
    } else {
        PixelLoop<Dst, Src, Op, false, false>(j, src, op);
    }
}

template <class Src, class PairOp>
void RunPairs(const BlitJob& j, const Src& src, bool t) {
    if (t) {
        PairLoop<Src, PairOp, true>(j, src);
    } else {
        PairLoop<Src, PairOp, false>(j, src);
    }
}

template <class Dst, class Src>
void Dispatch(const BlitJob& j, const Src& src, const BlitSettings& set, bool runCode) {
    constexpr bool Is32 = Dst::Is32;
    const OpParams& p = set.Params;
    const bool g = j.Graph != nullptr, t = set.Trans, bright = set.Bright;
    // The special kernels serve plain per-pixel drawing only.
    const bool special = !g && !bright && !Src::HasAlpha && !runCode;
    switch (set.Mode) {
    case BlendNone:
        if (special && !t && Src::Direct) {
            CopyRows<Dst, Src>(j);
        } else if (runCode && !g && !bright && Src::Direct && !Src::HasAlpha && !RowsOverlap(j, j.W * Src::Step)) {
#if defined(KZ_WIDE_STORES)
            if (plat::HasMaskedWideStores()) {
                RunCodeCopyWide<Src::Step>(j);
                break;
            }
#endif
            RunCodeCopy<Src>(j);
        } else if (bright) {
            RunOp<Dst>(j, src, OpNone<Is32, true>{p}, g, t, runCode);
        } else {
            RunOp<Dst>(j, src, OpNone<Is32, false>{p}, g, t, runCode);
        }
        break;
    case BlendAlpha:
        if (special && p.P == 128) {
            if constexpr (Is32) {
                RunPlain<Dst>(j, src, OpHalf<true>{}, t);
            } else {
                RunPairs<Src, PairHalf16>(j, src, t);
            }
        } else if (bright) {
            RunOp<Dst>(j, src, OpAlpha<Is32, true, false>{p}, g, t, runCode);
        } else if (!Is32 && special) {
            RunOp<Dst>(j, src, OpAlpha<Is32, false, true>{p}, g, t, runCode);
        } else {
            RunOp<Dst>(j, src, OpAlpha<Is32, false, false>{p}, g, t, runCode);
        }
        break;
    case BlendAdd:
        if (special && p.P == 255) {
            if constexpr (Is32) {
                if (j.Mmx) {
                    RunPlain<Dst>(j, src, OpSatAdd<true, true>{}, t);
                } else {
                    RunPlain<Dst>(j, src, OpSatAdd<true, false>{}, t);
                }
            } else {
                RunPairs<Src, PairSatAdd16>(j, src, t);
            }
        } else if (bright) {
            RunOp<Dst>(j, src, OpAdd<Is32, true>{p}, g, t, runCode);
        } else {
            RunOp<Dst>(j, src, OpAdd<Is32, false>{p}, g, t, runCode);
        }
        break;
    case BlendSubtract:
        if (special && p.P == 255) {
            if constexpr (Is32) {
                if (j.Mmx) {
                    RunPlain<Dst>(j, src, OpSatSub<true, true>{}, t);
                } else {
                    RunPlain<Dst>(j, src, OpSatSub<true, false>{}, t);
                }
            } else {
                RunPairs<Src, PairSatSub16>(j, src, t);
            }
        } else if (bright) {
            RunOp<Dst>(j, src, OpSub<Is32, true>{p}, g, t, runCode);
        } else {
            RunOp<Dst>(j, src, OpSub<Is32, false>{p}, g, t, runCode);
        }
        break;
    case BlendMultiply:
        if (bright) {
            RunOp<Dst>(j, src, OpMul<Is32, true>{p}, g, t, runCode);
        } else {
            RunOp<Dst>(j, src, OpMul<Is32, false>{p}, g, t, runCode);
        }
        break;
    default:
        break;
    }
}

}  // namespace

void BlitMemImg(MEMIMG* dst, const MEMIMG* src, int32_t x, int32_t y, int32_t trans, const MEMIMG* blendGraph) {
    if (!CheckBlitImages(dst, src, blendGraph)) return;
    const ClipBox area = DrawAreaBox();
    const ClipBox r =
        ClipBoxToArea({x, y, static_cast<int64_t>(x) + src->Width, static_cast<int64_t>(y) + src->Height}, area);
    const int64_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    BlitSettings set;
    if (!ReadBlitSettings(&set, trans)) return;

    const intptr_t sx = static_cast<intptr_t>(r.left - x), sy = static_cast<intptr_t>(r.top - y);
    const int32_t spb = SourcePixelByte(src), dpb = DestPixelByte(dst);
    BlitJob j{};
    j.W = static_cast<int32_t>(w);
    j.H = static_cast<int32_t>(h);
    j.SrcPitch = src->Pitch;
    j.DstPitch = dst->Pitch;
    j.Src = src->Pixels + sy * j.SrcPitch + sx * spb;
    j.Dst = dst->Pixels + static_cast<intptr_t>(r.top) * j.DstPitch + static_cast<intptr_t>(r.left) * dpb;
    if (blendGraph != nullptr) {
        j.GraphPitch = blendGraph->Pitch;
        j.Graph = blendGraph->Pixels + sy * j.GraphPitch + sx;
    }
    j.Key = src->TransColor;
    j.Mmx = GetBlendMMXUsable() != 0;
    const bool runCode =
        trans == 1 && src->RunMapValid == 1 && src->RunMap != nullptr && j.W == src->Width && j.H == src->Height;
    if (runCode) {
        j.RunMap = src->RunMap;
        j.RunMapSize = (static_cast<size_t>(src->Width) + 5) * static_cast<size_t>(src->Height);
    }

    VisitPixelKinds(dst, src, [&](auto dstAccess, const auto& srcReader) {
        Dispatch<decltype(dstAccess)>(j, srcReader, set, runCode);
    });
}
