// Reference kernels written from the formulas, channel by channel.
#include "tests/graphics/triangle2d/reference_kernel.h"

// C++ division truncates toward zero. When the remainder is nonzero and the signs differ, the
// quotient is lowered by one. Example: -7 / 2 gives q = -3 with remainder -1, so the result is -4.
int64_t RefFloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The floor of i * j / 255. RefMul(255, x) is x, and RefMul(128, 200) is floor(25600 / 255) = 100.
int64_t RefMul(int64_t i, int64_t j) {
    return RefFloorDiv(i * j, 255);
}

namespace {

struct Channels {
    int64_t v[3];  // blue, green, red
};

// 32-bit: three 8-bit fields from bit 0. 16-bit 565: blue 5 bits, green 6 bits at bit 5, red 5
// bits at bit 11. Bits above red are dropped.
Channels Split(bool is32, uint32_t p) {
    if (is32) return {{p & 255, (p >> 8) & 255, (p >> 16) & 255}};
    return {{p & 31, (p >> 5) & 63, (p >> 11) & 31}};
}

// Channels are not masked, so a value above its width spills into the next field.
uint32_t Join(bool is32, int64_t b, int64_t g, int64_t r) {
    if (is32) return static_cast<uint32_t>((r << 16) | (g << 8) | b);
    return static_cast<uint32_t>((r << 11) | (g << 5) | b);
}

// Bits per channel: 8 in 32-bit, 6 for green and 5 for the others in 565.
int Width(bool is32, int ch) {
    return is32 ? 8 : (ch == 1 ? 6 : 5);
}

int64_t Pow2(int k) {
    return int64_t{1} << k;
}

}  // namespace

// Blue is added in full and saturates at 255, setting a carry. Green and red add their halves. A
// sum above 127 saturates to 255; otherwise it is doubled and ORed with the incoming carry and
// both low bits. Example: green 3 + 5 gives halves 1 + 2 = 3, so 6 | 1 | 1 = 7. The carry out of
// red lands in bit 24.
uint32_t RefPackedAdd32(uint32_t s, uint32_t d) {
    const Channels cs = Split(true, s), cd = Split(true, d);
    int64_t out[3];
    int64_t sum = cs.v[0] + cd.v[0];
    int64_t carry = sum > 255;
    out[0] = sum > 255 ? 255 : sum;
    for (int ch = 1; ch < 3; ++ch) {
        const int64_t up = (cs.v[ch] >> 1) + (cd.v[ch] >> 1);
        const bool sat = up > 127;
        out[ch] = sat ? 255 : ((up * 2) | carry | (cs.v[ch] & 1) | (cd.v[ch] & 1));
        carry = sat;
    }
    return Join(true, out[0], out[1], out[2]) | static_cast<uint32_t>(carry << 24);
}

// d minus s. Blue clamps at 0 and sets a borrow. Green and red subtract halves: a negative result
// gives 0, otherwise the result is doubled plus 1 unless the lower channel borrowed. Example: 10 -
// 4 gives 5 - 2 = 3, so 7 with no blue borrow.
uint32_t RefPackedSub32(uint32_t s, uint32_t d) {
    const Channels cs = Split(true, s), cd = Split(true, d);
    int64_t out[3];
    const int64_t diff = cd.v[0] - cs.v[0];
    bool borrow = diff < 0;
    out[0] = borrow ? 0 : diff;
    for (int ch = 1; ch < 3; ++ch) {
        const int64_t up = (cd.v[ch] >> 1) - (cs.v[ch] >> 1);
        const bool b = up < 0;
        out[ch] = b ? 0 : up * 2 + (borrow ? 0 : 1);
        borrow = b;
    }
    return Join(true, out[0], out[1], out[2]);
}

// The same chain as the 32-bit add, with 565 limits: blue saturates at 31; green halves above 31
// give 62 before the ORs, so at most 63; red halves above 15 give 31. Nothing carries out of red.
uint32_t RefPackedAdd16(uint32_t s, uint32_t d) {
    const Channels cs = Split(false, s), cd = Split(false, d);
    const int64_t sum = cs.v[0] + cd.v[0];
    const int64_t carryB = sum > 31;
    const int64_t b = sum > 31 ? 31 : sum;
    const int64_t upG = (cs.v[1] >> 1) + (cd.v[1] >> 1);
    const bool satG = upG > 31;
    const int64_t g = (satG ? 62 : upG * 2) | carryB | (cs.v[1] & 1) | (cd.v[1] & 1);
    const int64_t upR = (cs.v[2] >> 1) + (cd.v[2] >> 1);
    const int64_t r = upR > 15 ? 31 : ((upR * 2) | (satG ? 1 : 0) | (cs.v[2] & 1) | (cd.v[2] & 1));
    return Join(false, b, g, r);
}

// Blue and green clamp at 0. Green gets no +1 and ignores the blue borrow. Red gets +1 unless
// green borrowed.
uint32_t RefPackedSub16(uint32_t s, uint32_t d) {
    const Channels cs = Split(false, s), cd = Split(false, d);
    const int64_t diff = cd.v[0] - cs.v[0];
    const int64_t b = diff < 0 ? 0 : diff;
    const int64_t upG = (cd.v[1] >> 1) - (cs.v[1] >> 1);
    const bool borrowG = upG < 0;
    const int64_t g = borrowG ? 0 : upG * 2;
    const int64_t upR = (cd.v[2] >> 1) - (cs.v[2] >> 1);
    const int64_t r = upR < 0 ? 0 : upR * 2 + (borrowG ? 0 : 1);
    return Join(false, b, g, r);
}

// A palette texel is skipped when Trans is on and its index equals Key; otherwise it gives its
// entry and no alpha. Without an alpha texture, an RGB texel under Trans is skipped when it equals
// Key. With an alpha texture, alpha is always a factor when Trans is off; under Trans only an
// alpha of 255 drops out.
bool RefTextureSource(const RefPixelInput& in, uint32_t* src, int64_t* a, bool* useA) {
    *a = 0;
    *useA = false;
    if (in.Source == 1) {
        if (in.Trans && static_cast<uint32_t>(in.Index) == in.Key) return false;
        *src = in.Entry;
        return true;
    }
    *src = in.Texel;
    if (in.AlphaTexture) {
        *a = in.Alpha;
        if (in.Trans) {
            if (*a == 0 && in.Mode != 4) return false;
            *useA = *a != 255;
        } else {
            *useA = true;
        }
    } else if (in.Trans && *src == in.Key) {
        return false;
    }
    return true;
}

uint32_t RefFlatPixel(const RefPixelInput& in, uint32_t dst) {
    const bool is32 = in.Is32;
    int mode = in.Mode;
    const int64_t p = in.Param;
    // Modes outside 0..4 leave dst. Mode 1 at full param 255 behaves as mode 0. Modes 1 to 3 with
    // param 0 draw nothing.
    if (mode < 0 || mode > 4) return dst;
    if (mode == 1 && p == 255) mode = 0;
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return dst;

    const int64_t bright[3] = {in.Bright & 255, (in.Bright >> 8) & 255, (in.Bright >> 16) & 255};
    bool brightOn = (in.Bright & 0xFFFFFF) != 0xFFFFFF;
    const bool graph = in.Graph && in.Source != 2;
    uint32_t src = 0;
    int64_t a = 0;
    bool useA = false;

    // A fill colour ignores the graph weight. It is scaled by bright here and keeps its top byte
    // in 32-bit.
    if (in.Source == 2) {
        src = is32 ? in.Texel : (in.Texel & 0xFFFF);
        const Channels f = Split(is32, src);
        const uint32_t top = is32 ? (src & 0xFF000000u) : 0;
        src = Join(is32, RefMul(bright[0], f.v[0]), RefMul(bright[1], f.v[1]), RefMul(bright[2], f.v[2])) | top;
        brightOn = false;  // applied once to the colour
    } else if (!RefTextureSource(in, &src, &a, &useA)) {
        return dst;
    }

    const Channels raw = Split(is32, src), d = Split(is32, dst);
    int64_t c[3];
    for (int ch = 0; ch < 3; ++ch) c[ch] = brightOn ? RefMul(bright[ch], raw.v[ch]) : raw.v[ch];
    // n counts the 8-bit factors and F is their product, so dividing by 2^(8n) blends by F /
    // 256^n. Example: weight 128 and alpha 64 give n = 2 and F = 8192, a blend of one eighth.
    const int n = (graph ? 1 : 0) + (useA ? 1 : 0);
    const int64_t F = (graph ? in.GraphWeight : 1) * (useA ? a : 1);
    const uint32_t dstTop = dst & 0xFF000000u;
    int64_t out[3];

    switch (mode) {
    case 0:
        if (n == 0) {
            // With no factors and no bright the source is copied. With bright, the scaled colour
            // is written and 32-bit keeps the destination's top byte.
            if (!brightOn) return is32 ? src : (src & 0xFFFF);
            return is32 ? (Join(true, c[0], c[1], c[2]) | dstTop) : Join(false, c[0], c[1], c[2]);
        }
        for (int ch = 0; ch < 3; ++ch) out[ch] = d.v[ch] + RefFloorDiv((c[ch] - d.v[ch]) * F, Pow2(8 * n));
        break;
    case 1:
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t diff = c[ch] - d.v[ch];
            if (n == 0) {
                // 32-bit floors over 256, while 16-bit divides by 255 truncating toward zero.
                // Example: p = 128 and diff = -1 give -1 in 32-bit but 0 in 16-bit.
                out[ch] = is32 ? d.v[ch] + RefFloorDiv(diff * p, 256) : d.v[ch] + (p * diff) / 255;
            } else {
                out[ch] = d.v[ch] + RefFloorDiv(diff * p * F, Pow2(8 * (n + 1)));
            }
        }
        break;
    case 2:
    case 3: {
        int64_t s[3];
        for (int ch = 0; ch < 3; ++ch) {
            // In 16-bit with bright and alpha but no graph, alpha, bright and param are each
            // applied with their own floor.
            if (!is32 && brightOn && useA && !graph) {
                s[ch] = RefMul(p, RefMul(bright[ch], RefFloorDiv(raw.v[ch] * a, 256)));
            } else if (n == 0) {
                s[ch] = RefMul(p, c[ch]);
            } else if (is32) {
                s[ch] = RefFloorDiv(c[ch] * F * p, Pow2(8 * (n + 1)));
            } else {
                s[ch] = RefMul(p, RefFloorDiv(c[ch] * F, Pow2(8 * n)));
            }
        }
        const uint32_t sp = Join(is32, s[0], s[1], s[2]);
        // The packed result is returned as it is. The 32-bit add keeps its red carry in bit 24
        // rather than the destination's top byte.
        if (is32) return mode == 2 ? RefPackedAdd32(sp, dst) : RefPackedSub32(sp, dst);
        return mode == 2 ? RefPackedAdd16(sp, dst) : RefPackedSub16(sp, dst);
    }
    case 4:
        for (int ch = 0; ch < 3; ++ch) {
            // 16-bit divides by the channel's range as well. Example: red 31 * 31 with n = 0 is
            // floor(961 / 32) = 30.
            const int shift = is32 ? 8 * (n + 1) : 8 * n + Width(false, ch);
            out[ch] = RefFloorDiv(c[ch] * d.v[ch] * F, Pow2(shift));
        }
        break;
    }
    return is32 ? (Join(true, out[0], out[1], out[2]) | dstTop) : Join(false, out[0], out[1], out[2]);
}
