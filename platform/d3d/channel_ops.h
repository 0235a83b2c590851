#pragma once
// Colours of a run of pixels kept channel by channel (alpha, red, green, blue,
// 0..255 each), and the texture-stage operations and blend factors worked on
// them: one simple loop per channel, which the compiler turns into vector
// code.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

constexpr int kChunkPixels = 64;

struct ChannelBlock {
    uint16_t c[4][kChunkPixels];  // alpha, red, green, blue
};

void SplitChannels(const uint32_t* argb, int n, ChannelBlock* out);
void JoinChannels(const ChannelBlock& in, int n, uint32_t* argb);
void FillChannels(uint32_t argb, int n, ChannelBlock* out);

// One stage operation (D3DTOP_*) on one channel of n pixels: the result is
// `out`, or one of the arguments when the operation selects it. Operations
// outside the set act as SELECTARG1.
const uint16_t* ChannelOp(DWORD op, const uint16_t* a, const uint16_t* b, int n, uint16_t* out);

// src * srcFactor + dst * dstFactor per channel (D3DBLEND_* factors; one
// outside the set acts as ONE for the source and ZERO for the target),
// rounded, at most 255, into out.
void BlendChannels(DWORD srcFactor, DWORD dstFactor, const ChannelBlock& src, const ChannelBlock& dst, int n,
                   ChannelBlock* out);

}  // namespace plat
