#pragma once
// Building blocks of the blit loops: pixel access for destinations and
// sources, and one operation per blend mode that turns (source, destination,
// blend-graph weight, alpha) into the new destination pixel. The factors that
// take part are template arguments, so each loop is compiled for exactly one
// combination and tests nothing per pixel but the key or the alpha byte.
#include <cstdint>

#include "graphics/blend/blend_kernels.h"
#include "graphics/blend/pixel_access.h"

namespace blend_ops {

// Destinations.
struct Dst16 {
    static constexpr bool Is32 = false;
    static constexpr int Step = 2;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static void Store(uint8_t* p, uint32_t v) { Store16(p, v); }
};
struct Dst32 {
    static constexpr bool Is32 = true;
    static constexpr int Step = 4;
    static uint32_t Load(const uint8_t* p) { return Load32(p); }
    static void Store(uint8_t* p, uint32_t v) { Store32(p, v); }
};

// Sources. Color gives the colour (the 16-bit word, or the whole 32-bit
// word), KeyValue what ColorKeySkip compares, Alpha the alpha byte.
struct Src565 {
    static constexpr bool HasAlpha = false;
    static constexpr bool Direct = true;
    static constexpr int Step = 2;
    uint32_t Color(const uint8_t* p) const { return Load16(p); }
    uint32_t KeyValue(const uint8_t* p) const { return Load16(p); }
    uint32_t Alpha(const uint8_t*) const { return 255; }
};
struct Src565Alpha {
    static constexpr bool HasAlpha = true;
    static constexpr bool Direct = true;
    static constexpr int Step = 4;
    uint32_t Color(const uint8_t* p) const { return Load16(p); }
    uint32_t KeyValue(const uint8_t* p) const { return Load32(p); }
    uint32_t Alpha(const uint8_t* p) const { return p[2]; }
};
struct Src8888 {
    static constexpr bool HasAlpha = false;
    static constexpr bool Direct = true;
    static constexpr int Step = 4;
    uint32_t Color(const uint8_t* p) const { return Load32(p); }
    uint32_t KeyValue(const uint8_t* p) const { return Load32(p); }
    uint32_t Alpha(const uint8_t*) const { return 255; }
};
struct Src8888Alpha {
    static constexpr bool HasAlpha = true;
    static constexpr bool Direct = true;
    static constexpr int Step = 4;
    uint32_t Color(const uint8_t* p) const { return Load32(p); }
    uint32_t KeyValue(const uint8_t* p) const { return Load32(p); }
    uint32_t Alpha(const uint8_t* p) const { return p[3]; }
};
// Palette sources read the source's own 256-entry palette directly, so an
// index at or above PaletteCount reads that image's entry, never another's.
struct SrcPalette16 {
    static constexpr bool HasAlpha = false;
    static constexpr bool Direct = false;
    static constexpr int Step = 1;
    const uint8_t* Palette;  // 256 little-endian 16-bit words
    uint32_t Color(const uint8_t* p) const { return Load16(Palette + 2 * p[0]); }
    uint32_t KeyValue(const uint8_t* p) const { return p[0]; }
    uint32_t Alpha(const uint8_t*) const { return 255; }
};
struct SrcPalette32 {
    static constexpr bool HasAlpha = false;
    static constexpr bool Direct = false;
    static constexpr int Step = 1;
    const uint8_t* Palette;  // 256 little-endian 32-bit words
    uint32_t Color(const uint8_t* p) const { return Load32(Palette + 4 * p[0]); }
    uint32_t KeyValue(const uint8_t* p) const { return p[0]; }
    uint32_t Alpha(const uint8_t*) const { return 255; }
};

// What an operation needs besides the pixels, fixed per call.
struct OpParams {
    uint32_t P;                   // BlendParam
    const int32_t* ParamRow;      // BlendMulTable[P]
    const int32_t* DiffRow;       // BlendDiffTable[P] through its zero column
    const uint8_t (*Alpha6)[64];  // BlendAlpha6Table[P >> 2]
    BrightRows Bright;            // rows of DrawBright
};

inline OpParams MakeOpParams(uint32_t param, uint32_t drawBright) {
    const uint32_t p = param & 255;
    return OpParams{p, BlendMulTable[p], BlendDiffRow(static_cast<int32_t>(p)), BlendAlpha6Table[p >> 2],
                    MakeBrightRows(drawBright)};
}

template <bool Is32, bool Bright>
inline uint32_t Brighten(const OpParams& p, uint32_t s) {
    if constexpr (!Bright) {
        return s;
    } else if constexpr (Is32) {
        return BrightModulation32(p.Bright, s);
    } else {
        return BrightModulation16(p.Bright, s);
    }
}

// The weight of the active factors among g and a (S = 8 per factor).
template <bool G, bool A>
inline uint32_t Weight(uint32_t g, uint32_t a) {
    if constexpr (G && A) {
        return g * a;
    } else if constexpr (G) {
        return g;
    } else if constexpr (A) {
        return a;
    } else {
        return 1;
    }
}
template <bool G, bool A>
constexpr int WeightShift = 8 * ((G ? 1 : 0) + (A ? 1 : 0));

template <bool Is32, int S>
inline uint32_t Lerp(uint32_t s, uint32_t d, uint32_t w) {
    if constexpr (Is32) {
        return LerpKernel32<S>(s, d, w);
    } else {
        return LerpKernel16<S>(s, d, w);
    }
}

// BlendNone (and BlendAlpha at 255): CopyKernel without factors, else
// LerpKernel with W = g a.
template <bool Is32, bool Bright>
struct OpNone {
    OpParams p;
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t g, uint32_t a) const {
        if constexpr (!G && !A) {
            if constexpr (!Bright) {
                return s;
            } else if constexpr (Is32) {
                return (d & 0xFF000000u) | BrightModulation32(p.Bright, s);
            } else {
                return BrightModulation16(p.Bright, s);
            }
        } else {
            return Lerp<Is32, WeightShift<G, A>>(Brighten<Is32, Bright>(p, s), d, Weight<G, A>(g, a));
        }
    }
};

// BlendAlpha 1..254. Without factors: 32-bit LerpKernel W = P; 16-bit
// Lerp6Kernel16 (Use6: plain per-pixel drawing) or DiffLerpKernel16.
template <bool Is32, bool Bright, bool Use6>
struct OpAlpha {
    OpParams p;
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t g, uint32_t a) const {
        if constexpr (!G && !A) {
            if constexpr (Is32) {
                return LerpKernel32<8>(Brighten<Is32, Bright>(p, s), d, p.P);
            } else if constexpr (Use6) {
                return Lerp6Kernel16(p.Alpha6, s, d);
            } else {
                return DiffLerpKernel16(p.DiffRow, Brighten<Is32, Bright>(p, s), d);
            }
        } else {
            return Lerp<Is32, 8 + WeightShift<G, A>>(Brighten<Is32, Bright>(p, s), d, p.P * Weight<G, A>(g, a));
        }
    }
};

// ScaleSource for BlendAdd and BlendSubtract.
template <bool Is32, bool Bright, bool G, bool A>
inline uint32_t ScaleSourceFor(const OpParams& p, uint32_t s, uint32_t g, uint32_t a) {
    if constexpr (!G && !A) {
        const uint32_t s1 = Brighten<Is32, Bright>(p, s);
        if constexpr (Is32) {
            return ScaleSource32(p.ParamRow, s1);
        } else {
            return ScaleSource16(p.ParamRow, s1);
        }
    } else if constexpr (Is32) {
        return ScaleSourceWeighted32<WeightShift<G, A>>(Brighten<Is32, Bright>(p, s), p.P, Weight<G, A>(g, a));
    } else if constexpr (Bright && A && !G) {
        return ScaleSourceAlphaBright16(p.ParamRow, p.Bright, s, a);
    } else {
        return ScaleSourceWeighted16<WeightShift<G, A>>(p.ParamRow, Brighten<Is32, Bright>(p, s), Weight<G, A>(g, a));
    }
}

template <bool Is32, bool Bright>
struct OpAdd {
    OpParams p;
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t g, uint32_t a) const {
        const uint32_t s2 = ScaleSourceFor<Is32, Bright, G, A>(p, s, g, a);
        if constexpr (Is32) {
            return AddKernel32(s2, d);
        } else {
            return AddKernel16(s2, d);
        }
    }
};

template <bool Is32, bool Bright>
struct OpSub {
    OpParams p;
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t g, uint32_t a) const {
        const uint32_t s2 = ScaleSourceFor<Is32, Bright, G, A>(p, s, g, a);
        if constexpr (Is32) {
            return SubKernel32(s2, d);
        } else {
            return SubKernel16(s2, d);
        }
    }
};

// BlendMultiply: P plays no part.
template <bool Is32, bool Bright>
struct OpMul {
    OpParams p;
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t g, uint32_t a) const {
        const uint32_t s1 = Brighten<Is32, Bright>(p, s);
        if constexpr (Is32) {
            return MulKernel32<WeightShift<G, A>>(s1, d, Weight<G, A>(g, a));
        } else {
            return MulKernel16<WeightShift<G, A>>(s1, d, Weight<G, A>(g, a));
        }
    }
};

// The special kernels of plain draws (no blend graph, brightness or alpha).
template <bool Is32>
struct OpHalf {
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t, uint32_t) const {
        if constexpr (Is32) {
            return HalfKernel32(s, d);
        } else {
            return HalfKernel16(s, d);
        }
    }
};
template <bool Is32, bool Mmx>
struct OpSatAdd {
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t, uint32_t) const {
        if constexpr (!Is32) {
            return SatAddKernel16(s, d);
        } else if constexpr (Mmx) {
            return SatAddKernel32Mmx(s, d);
        } else {
            return SatAddKernel32(s, d);
        }
    }
};
template <bool Is32, bool Mmx>
struct OpSatSub {
    template <bool G, bool A>
    uint32_t Apply(uint32_t s, uint32_t d, uint32_t, uint32_t) const {
        if constexpr (!Is32) {
            return SatSubKernel16(s, d);
        } else if constexpr (Mmx) {
            return SatSubKernel32Mmx(s, d);
        } else {
            return SatSubKernel32(s, d);
        }
    }
};

// 16-bit pair kernels: Pair on two pixels (first in the low half), Single on
// one.
struct PairHalf16 {
    static uint32_t Pair(uint32_t s, uint32_t d) { return HalfKernel16Pair(s, d); }
    static uint32_t Single(uint32_t s, uint32_t d) { return HalfKernel16(s, d); }
};
struct PairSatAdd16 {
    static uint32_t Pair(uint32_t s, uint32_t d) { return SatAddKernel16Pair(s, d); }
    static uint32_t Single(uint32_t s, uint32_t d) { return SatAddKernel16(s, d); }
};
struct PairSatSub16 {
    static uint32_t Pair(uint32_t s, uint32_t d) { return SatSubKernel16Pair(s, d); }
    static uint32_t Single(uint32_t s, uint32_t d) { return SatSubKernel16(s, d); }
};

// One source pixel onto one destination pixel, g the blend-graph weight. An
// alpha source is drawn with its alpha as a factor; under T a zero alpha is
// skipped and a full one drawn without the factor. Other sources are skipped
// under T when the key matches. Always inlined: the per-pixel loops that call
// it are vectorised by the compiler only when it is part of them early.
template <class Dst, class Src, class Op, bool G, bool T>
[[gnu::always_inline]] inline void DrawSourcePixel(uint8_t* dp, const uint8_t* sp, const Src& src, const Op& op,
                                                   uint32_t g, uint32_t key) {
    if constexpr (Src::HasAlpha) {
        const uint32_t a = src.Alpha(sp);
        if constexpr (T) {
            if (a == 0) return;
            if (a == 255) {
                Dst::Store(dp, op.template Apply<G, false>(src.Color(sp), Dst::Load(dp), g, a));
                return;
            }
        }
        Dst::Store(dp, op.template Apply<G, true>(src.Color(sp), Dst::Load(dp), g, a));
    } else {
        if constexpr (T) {
            if (ColorKeySkip(src.KeyValue(sp), key)) return;
        }
        Dst::Store(dp, op.template Apply<G, false>(src.Color(sp), Dst::Load(dp), g, 0));
    }
}

// Clamps each edge of r into clip (an inverted r first becomes empty at its
// left or top edge), the draw-area clip every software drawing routine uses.
struct ClipBox {
    int64_t left, top, right, bottom;
};
inline ClipBox ClipBoxToArea(ClipBox r, const ClipBox& clip) {
    if (r.left > r.right) r.right = r.left;
    if (r.top > r.bottom) r.bottom = r.top;
    auto clampInto = [](int64_t v, int64_t lo, int64_t hi) { return v > hi ? hi : (v < lo ? lo : v); };
    r.bottom = clampInto(r.bottom, clip.top, clip.bottom);
    r.top = clampInto(r.top, clip.top, clip.bottom);
    r.right = clampInto(r.right, clip.left, clip.right);
    r.left = clampInto(r.left, clip.left, clip.right);
    return r;
}

}  // namespace blend_ops
