#pragma once
// The packed add and subtract read channel by channel, as the reference and
// the kernel tests use them.
#include <cstdint>

#include "graphics/blend/blend_kernels.h"

namespace blendtest {

inline uint32_t SatU(uint32_t v, uint32_t max) {
    return v > max ? max : v;
}

// Add: the lowest field in full with saturation; the fields above on their
// upper bits, a full field set to all ones on overflow, else its lowest bit
// the carry from below.
inline uint32_t ModelAdd32(uint32_t s, uint32_t d, bool orLowBits) {
    const uint32_t sb = Blue32(s), sg = Green32(s), sr = Red32(s);
    const uint32_t db = Blue32(d), dg = Green32(d), dr = Red32(d);
    const uint32_t b = SatU(sb + db, 255);
    const uint32_t cb = sb + db > 255;
    const uint32_t gs = (sg >> 1) + (dg >> 1);
    const uint32_t g = gs >= 128 ? 255 : ((gs << 1) | cb);
    const uint32_t cg = gs >= 128;
    const uint32_t rs = (sr >> 1) + (dr >> 1);
    uint32_t r = rs >= 128 ? 255 : ((rs << 1) | cg);
    const uint32_t cr = rs >= 128;
    uint32_t gg = g;
    if (orLowBits) {
        gg |= (sg | dg) & 1;
        r |= (sr | dr) & 1;
    }
    return (cr << 24) | Pack32(r, gg, b);
}

inline uint32_t ModelSub32(uint32_t s, uint32_t d) {
    const uint32_t sb = Blue32(s), sg = Green32(s), sr = Red32(s);
    const uint32_t db = Blue32(d), dg = Green32(d), dr = Red32(d);
    const bool bOk = db >= sb;
    const uint32_t b = bOk ? db - sb : 0;
    const bool gOk = (dg >> 1) >= (sg >> 1);
    const uint32_t g = gOk ? ((((dg >> 1) - (sg >> 1)) << 1) | (bOk ? 1 : 0)) : 0;
    const bool rOk = (dr >> 1) >= (sr >> 1);
    const uint32_t r = rOk ? ((((dr >> 1) - (sr >> 1)) << 1) | (gOk ? 1 : 0)) : 0;
    return Pack32(r, g, b);
}

// 16-bit add: blue exact; green upper five bits with blue's carry as its
// lowest bit, 62 or 63 on overflow; red upper four bits with green's carry.
// carryIn replaces blue's lowest bits when blue is the receiving field of a
// pair's second pixel.
inline uint32_t ModelAdd16(uint32_t s, uint32_t d, bool orLowBits, int blueCarryIn, uint32_t* redCarry) {
    const uint32_t sb = Blue565(s), sg = Green565(s), sr = Red565(s);
    const uint32_t db = Blue565(d), dg = Green565(d), dr = Red565(d);
    uint32_t b, cb;
    if (blueCarryIn < 0) {
        b = SatU(sb + db, 31);
        cb = sb + db > 31;
    } else {
        const uint32_t bs = (sb >> 1) + (db >> 1);
        b = bs >= 16 ? 31 : ((bs << 1) | static_cast<uint32_t>(blueCarryIn));
        cb = bs >= 16;
    }
    const uint32_t gs = (sg >> 1) + (dg >> 1);
    uint32_t g = gs >= 32 ? (62 | cb) : ((gs << 1) | cb);
    const uint32_t cg = gs >= 32;
    const uint32_t rs = (sr >> 1) + (dr >> 1);
    uint32_t r = rs >= 16 ? 31 : ((rs << 1) | cg);
    *redCarry = rs >= 16;
    if (orLowBits) {
        g |= (sg | dg) & 1;
        r |= (sr | dr) & 1;
    }
    return Pack565(r, g, b);
}

inline uint32_t ModelSub16(uint32_t s, uint32_t d, int blueNoBorrowIn, bool* redNoBorrow) {
    const uint32_t sb = Blue565(s), sg = Green565(s), sr = Red565(s);
    const uint32_t db = Blue565(d), dg = Green565(d), dr = Red565(d);
    bool bOk;
    uint32_t b;
    if (blueNoBorrowIn < 0) {
        bOk = db >= sb;
        b = bOk ? db - sb : 0;
    } else {
        bOk = (db >> 1) >= (sb >> 1);
        b = bOk ? ((((db >> 1) - (sb >> 1)) << 1) | static_cast<uint32_t>(blueNoBorrowIn)) : 0;
    }
    const bool gOk = (dg >> 1) >= (sg >> 1);
    const uint32_t g = gOk ? (((dg >> 1) - (sg >> 1)) << 1) : 0;  // lowest green bit always 0
    const bool rOk = (dr >> 1) >= (sr >> 1);
    const uint32_t r = rOk ? ((((dr >> 1) - (sr >> 1)) << 1) | (gOk ? 1 : 0)) : 0;
    (void)bOk;
    *redNoBorrow = rOk;
    return Pack565(r, g, b);
}

}  // namespace blendtest
