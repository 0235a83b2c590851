// The reference: one pixel at a time, each channel computed with explicit
// floor and truncating divisions, the packed add and subtract read as what
// they do to each channel. Nothing here calls the library's kernels.
#include "blend_reference_models.h"
#include "blend_test_support.h"

namespace blendtest {

namespace {

// C++ division truncates toward zero, so the quotient steps down one when there is a remainder and
// the signs differ. For example, -7 / 2 gives -3 with remainder -1, which becomes -4.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// Plain C++ truncation toward zero, so -7 / 2 = -3. Only the 16-bit alpha path without factors
// rounds this way.
int64_t TruncDiv(int64_t a, int64_t b) {
    return a / b;
}

// The channels are 64-bit so that products of up to four 8-bit factors, near 255^4, fit.
struct Ch {
    int64_t r, g, b;
};
// A 32-bit word gives bytes 2, 1 and 0, and byte 3 is dropped. A 565 word gives its 5, 6 and 5-bit
// fields.
Ch Split(uint32_t v, bool is32) {
    if (is32) return Ch{(v >> 16) & 255, (v >> 8) & 255, v & 255};
    return Ch{(v >> 11) & 31, (v >> 5) & 63, v & 31};
}
// Each channel must already fit its field, because nothing is masked here and an out-of-range
// value would spill into its neighbour.
uint32_t Join(const Ch& c, bool is32) {
    if (is32) return static_cast<uint32_t>((c.r << 16) | (c.g << 8) | c.b);
    return static_cast<uint32_t>((c.r << 11) | (c.g << 5) | c.b);
}
// Applies f to each channel pair, passing 0 for red, 1 for green and 2 for blue so that f can pick
// per-channel values.
template <class F>
Ch Map(const Ch& a, const Ch& b, F f) {
    return Ch{f(a.r, b.r, 0), f(a.g, b.g, 1), f(a.b, b.b, 2)};
}
// Channel 0 reads bits 16 to 23 of the brightness, channel 1 bits 8 to 15, and channel 2 bits 0 to
// 7.
int64_t BrightByte(uint32_t bright, int channel) {
    return channel == 0 ? (bright >> 16) & 255 : (channel == 1 ? (bright >> 8) & 255 : bright & 255);
}

}  // namespace

// A carry-in of -1 means blue is added in full with saturation. The red carry is discarded.
uint32_t RefSatAdd16Single(uint32_t s, uint32_t d) {
    uint32_t carry;
    return ModelAdd16(s, d, false, -1, &carry);
}
uint32_t RefSatSub16Single(uint32_t s, uint32_t d) {
    bool nb;
    return ModelSub16(s, d, -1, &nb);
}
// The first pixel sits in the low half. Its red carry-out becomes the second pixel's blue
// carry-in.
uint32_t RefSatAdd16Pair(uint32_t s, uint32_t d) {
    uint32_t carry;
    const uint32_t lo = ModelAdd16(s & 0xFFFF, d & 0xFFFF, false, -1, &carry);
    const uint32_t hi = ModelAdd16(s >> 16, d >> 16, false, static_cast<int>(carry), &carry);
    return lo | (hi << 16);
}
uint32_t RefSatSub16Pair(uint32_t s, uint32_t d) {
    bool nb;
    const uint32_t lo = ModelSub16(s & 0xFFFF, d & 0xFFFF, -1, &nb);
    const uint32_t hi = ModelSub16(s >> 16, d >> 16, nb ? 1 : 0, &nb);
    return lo | (hi << 16);
}

// Pair kernels apply only to 16-bit per-pixel blits of a plain source at P = 255, in mode 2 (add)
// or mode 3 (subtract). Every other case returns 0.
int RefPairKernel(const RefSettings& st, bool plainSource) {
    if (st.is32 || st.driver != Driver::Blit || !plainSource || st.param != 255) return 0;
    if (st.mode == 2) return 2;
    if (st.mode == 3) return 3;
    return 0;
}

// Returns false when the pixel must be left untouched; otherwise writes the new destination word
// to *out.
bool RefPixel(const RefSettings& st, const RefSource& src, uint32_t g, uint32_t d, uint32_t* out) {
    const bool is32 = st.is32;
    int mode = st.mode;
    const int64_t P = st.param;
    // Modes outside 0 to 4 draw nothing. Alpha at P = 255 is treated as a copy, and modes 1 to 3
    // at P = 0 draw nothing, while multiply still draws at P = 0.
    if (mode < 0 || mode > 4) return false;
    if (mode == 1 && P == 255) mode = 0;
    if ((mode == 1 || mode == 2 || mode == 3) && P == 0) return false;

    // Which factors take part for this pixel.
    bool useA = src.hasAlpha;
    // In run-code drawing, the alpha factor is used only in translucent runs (type 2). The caller
    // skips the pixels of type 0.
    if (st.driver == Driver::RunCode) {
        if (src.hasAlpha) useA = src.runType == 2;
    } else if (st.trans) {
        // With trans on, alpha 0 is skipped and alpha 255 is drawn without the alpha factor. A
        // source without alpha is skipped when its key value equals the key.
        if (src.hasAlpha) {
            if (src.alpha == 0) return false;
            if (src.alpha == 255) useA = false;
        } else if (src.keyValue == src.transColor) {
            return false;
        }
    }
    const bool useG = st.graph;
    const bool brightOn = (st.bright & 0xFFFFFF) != 0xFFFFFF;
    const bool plain = !useG && !brightOn && !src.hasAlpha;
    const bool perPixelBlit = st.driver == Driver::Blit;
    const int64_t a = src.alpha;
    // W multiplies the active 8-bit factors and S adds 8 for each one. With a graph weight of 160
    // and alpha 128, W = 20480 and S = 16, a factor of 0.3125.
    int64_t W = 1;
    int S = 0;
    if (useG) {
        W *= g;
        S += 8;
    }
    if (useA) {
        W *= a;
        S += 8;
    }
    const bool anyFactor = useG || useA;

    const Ch s = Split(src.color, is32), dc = Split(d, is32);
    Ch s1 = s;
    // Brightness scales each source channel by its brightness byte / 255, floored, before any
    // blend.
    if (brightOn) {
        s1 = Map(s, s, [&](int64_t v, int64_t, int ch) { return FloorDiv(BrightByte(st.bright, ch) * v, 255); });
    }
    // The field widths the multiply mode divides by: 8 for each 32-bit channel, and 5, 6, 5 for
    // 565.
    const int width[3] = {is32 ? 8 : 5, is32 ? 8 : 6, is32 ? 8 : 5};

    switch (mode) {
    case 0:
        // A copy without factors writes the source word unchanged. The other mode 0 results keep
        // the destination's byte 3 on 32-bit.
        if (!anyFactor) {
            if (!brightOn) {
                *out = src.color;
            } else {
                *out = Join(s1, is32) | (is32 ? (d & 0xFF000000u) : 0);
            }
        } else {
            *out = Join(Map(s1, dc,
                            [&](int64_t sv, int64_t dv, int) { return dv + FloorDiv((sv - dv) * W, int64_t{1} << S); }),
                        is32) |
                   (is32 ? (d & 0xFF000000u) : 0);
        }
        return true;
    case 1:
        // Halving sums the per-channel halves. Join fills only 24 bits, so the 32-bit byte 3 comes
        // out as 0.
        if (plain && perPixelBlit && P == 128) {
            *out = Join(Map(s, dc, [](int64_t sv, int64_t dv, int) { return (sv >> 1) + (dv >> 1); }), is32);
            return true;
        }
        if (!anyFactor) {
            // With no factor, 32-bit floors (s - d) P / 256. A plain 16-bit per-pixel blit uses
            // the 6-bit weight. Other 16-bit cases truncate P (s - d) / 255.
            if (is32) {
                *out = Join(Map(s1, dc, [&](int64_t sv, int64_t dv, int) { return dv + FloorDiv((sv - dv) * P, 256); }),
                            true) |
                       (d & 0xFF000000u);
            } else if (plain && perPixelBlit) {
                const int64_t w6 = P >> 2;
                *out = Join(
                    Map(s, dc, [&](int64_t sv, int64_t dv, int) { return FloorDiv(w6 * sv + (63 - w6) * dv, 63); }),
                    false);
            } else {
                *out = Join(Map(s1, dc, [&](int64_t sv, int64_t dv, int) { return dv + TruncDiv(P * (sv - dv), 255); }),
                            false);
            }
        } else {
            *out = Join(Map(s1, dc,
                            [&](int64_t sv, int64_t dv, int) {
                                // With factors, P joins W over a shift of 8 + S. For example, s =
                                // 255, d = 0, P = 128 and alpha 128 give floor(255 * 16384 /
                                // 65536) = 63.
                                return dv + FloorDiv((sv - dv) * P * W, int64_t{1} << (8 + S));
                            }),
                        is32) |
                   (is32 ? (d & 0xFF000000u) : 0);
        }
        return true;
    case 2:
    case 3: {
        // The unscaled add and subtract forms apply to a plain source at P = 255, for per-pixel
        // blits and, in subtract only, stretched ones.
        const bool shortcut = plain && P == 255 && (perPixelBlit || (st.driver == Driver::Stretch && mode == 3));
        if (shortcut) {
            if (is32) {
                // The MMX form saturates each of the four bytes, byte 3 included. Subtract takes
                // the destination minus the source.
                if (st.mmx) {
                    uint32_t r = 0;
                    for (int i = 0; i < 32; i += 8) {
                        const int64_t x = (src.color >> i) & 255, y = (d >> i) & 255;
                        int64_t v = mode == 2 ? x + y : y - x;
                        v = v < 0 ? 0 : (v > 255 ? 255 : v);
                        r |= static_cast<uint32_t>(v) << i;
                    }
                    *out = r;
                } else {
                    *out = mode == 2 ? ModelAdd32(src.color, d, false) : ModelSub32(src.color, d);
                }
            } else {
                *out = mode == 2 ? RefSatAdd16Single(src.color, d) : RefSatSub16Single(src.color, d);
            }
            return true;
        }
        Ch s2;
        if (!anyFactor) {
            // The source is scaled first (here P v / 255, floored) and then combined with the
            // destination by the packed add or subtract.
            s2 = Map(s1, s1, [&](int64_t v, int64_t, int) { return FloorDiv(P * v, 255); });
        } else if (is32) {
            s2 = Map(s1, s1, [&](int64_t v, int64_t, int) { return FloorDiv(v * P * W, int64_t{1} << (8 + S)); });
        } else if (brightOn && useA && !useG) {
            s2 = Map(s, s, [&](int64_t v, int64_t, int ch) {
                const int64_t weighted = FloorDiv(v * a, 256);
                return FloorDiv(P * FloorDiv(BrightByte(st.bright, ch) * weighted, 255), 255);
            });
        } else {
            s2 = Map(s1, s1,
                     [&](int64_t v, int64_t, int) { return FloorDiv(P * FloorDiv(v * W, int64_t{1} << S), 255); });
        }
        const uint32_t scaled = Join(s2, is32);
        if (is32) {
            *out = mode == 2 ? ModelAdd32(scaled, d, true) : ModelSub32(scaled, d);
        } else {
            uint32_t carry;
            bool nb;
            *out = mode == 2 ? ModelAdd16(scaled, d, true, -1, &carry) : ModelSub16(scaled, d, -1, &nb);
        }
        return true;
    }
    // Multiply divides s W d by two to the field width plus S. For example, 8-bit 255 by 255 >> 8
    // gives 254, and 565 red 31 by 31 >> 5 gives 30. The 32-bit byte 3 comes from the destination.
    default: {
        int ch = 0;
        const Ch m = Map(s1, dc, [&](int64_t sv, int64_t dv, int c) {
            ch = c;
            return FloorDiv(sv * W * dv, int64_t{1} << (width[c] + S));
        });
        (void)ch;
        *out = Join(m, is32) | (is32 ? (d & 0xFF000000u) : 0);
        return true;
    }
    }
}

}  // namespace blendtest
