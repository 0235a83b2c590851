#pragma once
// A per-pixel reference for the triangle kernels, written straight from the
// blend formulas in 64-bit arithmetic with no tables and no bit tricks: the
// packed add and subtract are computed channel by channel from their stated
// per-channel behaviour. The engines' specialised loops must match it bit for
// bit.
#include <cstdint>

struct RefPixelInput {
    bool Is32 = true;
    int Mode = 0;   // BlendMode as set, 0..4 (parameter rules applied here)
    int Param = 0;  // BlendParam
    uint32_t Bright = 0xFFFFFF;
    int Source = 0;  // 0 RGB texel, 1 palette texel, 2 fill colour
    bool AlphaTexture = false;
    bool Trans = false;
    bool Graph = false;
    int GraphWeight = 0;  // g = BlendGraphAlphaTable[byte]
    uint32_t Texel = 0;   // RGB: the texel (32-bit) or colour word (16-bit); fill: the fill colour
    int Alpha = 0;        // RGB alpha texel: its alpha byte
    int Index = 0;        // palette texel: its index
    uint32_t Entry = 0;   // palette texel: its palette entry
    uint32_t Key = 0;     // the texture's TransColor
};

// The destination pixel after the kernel (unchanged when the pixel is skipped
// or the mode draws nothing).
uint32_t RefFlatPixel(const RefPixelInput& in, uint32_t dst);

// The texture source of in (Source 0 RGB or 1 palette): the colour, and for
// an alpha texture its alpha and whether it takes part as a factor. False when
// the pixel is skipped (the key matched, or under Trans a zero alpha outside
// mode 4).
bool RefTextureSource(const RefPixelInput& in, uint32_t* src, int64_t* a, bool* useA);

// The packed operations, per channel (channel values as blue, green, red).
uint32_t RefPackedAdd32(uint32_t s, uint32_t d);
uint32_t RefPackedSub32(uint32_t s, uint32_t d);
uint32_t RefPackedAdd16(uint32_t s, uint32_t d);
uint32_t RefPackedSub16(uint32_t s, uint32_t d);

int64_t RefFloorDiv(int64_t a, int64_t b);
int64_t RefMul(int64_t i, int64_t j);  // floor(i * j / 255)
