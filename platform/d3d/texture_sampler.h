#pragma once
// Texels for the pixel pipeline: texel coordinates along a span (affine or
// divided by rhw), point and bilinear sampling with clamp or wrap addressing
// and the colour key, and the plain texel copy of untouched draws.
#include <cstdint>

#include "platform/d3d/raster_state.h"

namespace plat {

// At most this many pixels are sampled at once.
constexpr int kMaxTexelRun = 64;

// Affine texel coordinates along a row, in 48.16 texels: pixel k of the
// span lies at (s0 + k * ds, t0 + k * dt).
struct AffineCoords {
    int64_t s0, ds, t0, dt;
};
AffineCoords Affine(const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y);

// The texels of a stage for n pixels (n <= kMaxTexelRun) from x0 on row y, as
// 0xAARRGGBB. A keyed texel clears its pixel's `alive` flag, or counts as
// transparent black when keyed texels are blended.
void SampleTexels(const RasterState& rs, const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y, int n,
                  uint32_t* out, uint8_t* alive);

// The plain copy (RasterState::copyTexels): stage 0's texels straight into
// the target row, keyed texels left out.
void CopyTexelRow(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int n, uint8_t* row);
// The same copy from texel coordinates the caller worked out (any n).
void CopyTexelRun(const RasterState& rs, const AffineCoords& c, int n, uint8_t* row);
// Texel for pixel over `rows` rows of n pixels, the texture row stepping by
// tRow, the target's rows from dst: done only when every texel read lies in
// the texture (false: nothing done).
bool CopyTexelBlock(const RasterState& rs, const AffineCoords& first, int64_t tRow, int n, int rows, uint8_t* dst);

}  // namespace plat
