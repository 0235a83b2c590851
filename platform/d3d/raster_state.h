#pragma once
// What the rasteriser works from: the device's states and surfaces turned
// into one record per draw call, the vertex it reads, and the interpolation
// planes of one primitive.
#include <cstdint>

#include "platform/d3d/d3d_record.h"
#include "platform/d3d/pixel_codec.h"
#include "platform/d3d/texel_convert.h"

namespace plat {

constexpr int kRasterStages = d3d_testing::kStageCount;

struct TextureSource {
    const uint8_t* pixels;
    int32_t pitch;
    int32_t width, height;
    PixelCodec codec;
    int32_t hasKey;  // the colour key applies to this texture
    // Keyed: raw & keyMask within [keyLow, keyHigh]. Bits outside the
    // format's fields (the X byte of X8R8G8B8) take no part.
    uint32_t keyMask, keyLow, keyHigh;
};

struct StageSetup {
    uint8_t colorOp, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg1, alphaArg2;
    int32_t textured;      // a texture is bound
    int32_t readsTexture;  // an argument of the stage is TEXTURE
    int32_t wrap;          // WRAP addressing; otherwise clamped
    int32_t magLinear, minLinear;
    TextureSource tex;
};

struct RasterState {
    // The render target and its depth surface (depthPixels null: no depth test).
    uint8_t* pixels;
    int32_t pitch;
    PixelCodec codec;
    uint8_t* depthPixels;
    int32_t depthPitch;
    // Pixels outside [left, right) x [top, bottom) are not drawn.
    int32_t clipLeft, clipTop, clipRight, clipBottom;

    int32_t stageCount;  // stages before the first whose colour operation is DISABLE
    StageSetup stages[kRasterStages];
    uint32_t textureFactor;
    int32_t flat;
    int32_t perspective;
    DWORD cullMode;
    int32_t alphaTest;
    DWORD alphaFunc;
    uint32_t alphaRef;
    int32_t depthTest;
    DWORD depthFunc;
    int32_t depthWrite;
    int32_t blend;
    DWORD srcBlend, dstBlend;
    int32_t colourKeyDiscards;  // keyed texels discard the pixel (else they turn transparent black)
    int32_t usesSpecular;
    // The draw is a plain copy of stage 0's texels into a target without
    // alpha: no colour, key, depth or blend takes part, and alpha only
    // through an alpha test of the texel's own alpha.
    int32_t copyTexels;
    // The same copy, for primitives whose every vertex is opaque white
    // (stage 0 modulates the texel by the diffuse colour).
    int32_t copyWhenWhite;
    // Texel colour fields -> target pixel, when they differ (null: the
    // texel's colour bits are the pixel's).
    const TexelConversion* copyConversion;
    // The copy's alpha test (copyAlphaTest 1): texels whose raw &
    // copyAlphaMask is at most copyAlphaBelow are left out.
    int32_t copyAlphaTest;
    uint32_t copyAlphaMask, copyAlphaBelow;
};

// A vertex as the rasteriser reads it: the texture coordinates are those of
// the set each stage reads.
struct RasterVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float uv[kRasterStages][2];
};

// value(x, y) = base + dx * x + dy * y, in render-target pixels.
struct Plane {
    double base, dx, dy;
    double At(double x, double y) const { return base + dx * x + dy * y; }
};

// Texel coordinates are 48.16 fixed point in texels.
constexpr int kTexelFracBits = 16;
constexpr double kTexelOne = 65536.0;
constexpr double kTexelCoordLimit = 70368744177664.0;  // 2^46: far beyond any texture
constexpr double kTexelStepLimit = 1099511627776.0;    // 2^40

// The nearest whole number, within +-limit (NaN gives 0).
inline int64_t ToFixed(double v, double limit) {
    if (!(v == v)) return 0;
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    double f = v + 0.5;
    int64_t i = static_cast<int64_t>(f);
    return static_cast<double>(i) > f ? i - 1 : i;
}

struct PrimitiveSetup {
    Plane colour[2][4];  // diffuse and specular: alpha, red, green, blue (0..255)
    uint32_t flatDiffuse, flatSpecular;
    Plane z;
    Plane q;                        // rhw, perspective only
    Plane uv[kRasterStages][2];     // texture coordinates (times rhw with perspective)
    int32_t linear[kRasterStages];  // bilinear sampling for this primitive
    // Without perspective: the coordinates in 48.16 texels, and their step
    // from one pixel to the next along a row.
    Plane texel[kRasterStages][2];
    int64_t texelStep[kRasterStages][2];
};

// The raster state of a device's draw, built in two steps. The first reads only the device's render and
// texture-stage states, so its result stands until one of them is set (the
// device's stateVersion changes); the second fills in what comes from the
// surfaces (target, viewport, depth, textures, their formats and keys, and
// whether the draw is a plain copy), which may change between any two draws:
// false (nothing to draw) when the target or a texture cannot be used, with
// *result the answer to give.
void BuildRasterStates(const DeviceRecord* device, RasterState* out);
bool BindRasterSurfaces(const DeviceRecord* device, RasterState* out, HRESULT* result);

// Draws the pixels [x0, x1) of row y of a primitive.
void ShadeSpan(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int32_t x1);
// The raw value of every pixel of a primitive whose pixels all come out the
// same (flat, no texel read, no alpha test, depth test or blending); false
// when they may differ.
bool ConstantPixel(const RasterState& rs, const PrimitiveSetup& ps, uint32_t* raw);

// Coverage and interpolation of one triangle (provoking: the vertex whose
// colours flat shading uses) and one line.
void DrawTriangle(const RasterState& rs, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                  const RasterVertex& provoking);
void DrawLine(const RasterState& rs, const RasterVertex& a, const RasterVertex& b);
// Six vertices of a triangle list that make an upright rectangle the way
// quads are queued (top-left, top-right, bottom-left, then bottom-right,
// bottom-left, top-right) with texture coordinates that follow the axes,
// under a plain texel copy (copyTexels, or copyWhenWhite with every vertex
// opaque white): drawn as one, in whole rows, with the pixels and texels of
// the two triangles. false (nothing drawn) for anything else.
bool DrawCopiedRectangle(const RasterState& rs, const RasterVertex q[6]);

}  // namespace plat
