/*
 * Fills the global blend lookup tables, rebuilds the blend-graph weight table for each border
 * setting, and stores the MMX flag that blits read back through its getter.
 */
#include "graphics/blend/blend_tables.h"

int32_t BlendMulTable[256][256];
int32_t BlendDiffTable[256][512];
uint8_t BlendAlpha6Table[64][64][64];
uint8_t BlendGraphAlphaTable[256];

static int32_t BlendMMXUsable = 0;

void BuildBlendTables() {
    for (int32_t p = 0; p < 256; ++p) {
        for (int32_t k = -255; k <= 255; ++k) {
            BlendDiffTable[p][255 + k] = p * k / 255;  // C++ division truncates toward zero
        }
    }
    for (int32_t i = 0; i < 256; ++i) {
        for (int32_t j = 0; j < 256; ++j) BlendMulTable[i][j] = i * j / 255;
    }
    for (int32_t w = 0; w < 64; ++w) {
        for (int32_t x = 0; x < 64; ++x) {
            for (int32_t y = 0; y < 64; ++y) {
                // w = 63 gives x exactly and w = 0 gives y, so the sum never exceeds 63 * 63 and
                // fits a byte after the division.
                BlendAlpha6Table[w][x][y] = static_cast<uint8_t>((w * x + (63 - w) * y) / 63);
            }
        }
    }
}

static int32_t ClampByte(int32_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int32_t BuildBlendGraphAlphaTable(const GraphData* graph, int32_t borderParam, int32_t borderRange) {
    (void)graph;
    // The caller clamps both; clamping again keeps R + 1 away from zero.
    const int32_t b = ClampByte(borderParam);
    const int32_t r = ClampByte(borderRange);
    const int32_t q = 65536 / (r + 1);
    // Example: R = 255 gives q = 256; with B = 255 the offset is 256 - 512 * 255 / 256 = -254, so
    // only v = 255 maps to weight 1 and every other v clamps to 0.
    const int32_t offset = 256 - (q + 256) * b / 256;
    for (int32_t v = 0; v < 256; ++v) {
        BlendGraphAlphaTable[v] = static_cast<uint8_t>(ClampByte(v * 256 / (r + 1) + offset));
    }
    return 0;
}

void SetBlendMMXUsable(int32_t flag) {
    // Any non-zero flag is stored as 1, so readers compare against 0 or 1 only.
    BlendMMXUsable = flag != 0 ? 1 : 0;
}
int32_t GetBlendMMXUsable() {
    return BlendMMXUsable;
}
