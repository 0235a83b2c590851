#pragma once
// The lookup tables every software drawing routine blends through, the blend
// mode values, and the processor flag that chooses the MMX-style kernels.
#include <cstdint>

// Values of DrawState.BlendMode; software drawing draws nothing for others.
enum : int32_t {
    BlendNone = 0,
    BlendAlpha = 1,
    BlendAdd = 2,
    BlendSubtract = 3,
    BlendMultiply = 4,
};

// [i][j] = floor(i * j / 255).
extern int32_t BlendMulTable[256][256];
// [p][255 + k] = trunc(p * k / 255) for k = -255..255; column 511 unused.
// Address a row through its zero column (BlendDiffRow) so that a signed
// difference indexes it directly.
extern int32_t BlendDiffTable[256][512];
// [w][x][y] = floor((w * x + (63 - w) * y) / 63): x weighted w / 63.
extern uint8_t BlendAlpha6Table[64][64][64];
// Blend-graph byte -> weight 0..255, rebuilt by BuildBlendGraphAlphaTable.
extern uint8_t BlendGraphAlphaTable[256];

// Fills BlendDiffTable, BlendMulTable and BlendAlpha6Table, in that order.
void BuildBlendTables();

struct GraphData;
// Fills BlendGraphAlphaTable for border parameter B and border range R (both
// taken as 0..255); graph is not read. Returns 0.
int32_t BuildBlendGraphAlphaTable(const GraphData* graph, int32_t borderParam, int32_t borderRange);

inline const int32_t* BlendDiffRow(int32_t param) {
    return &BlendDiffTable[param & 255][255];
}

// The processor flag the blits read (1: the MMX kernels of the 32-bit halving,
// saturating add and saturating subtract). DirectDraw start-up copies the
// processor's MMX flag here; 0 until then.
void SetBlendMMXUsable(int32_t flag);
int32_t GetBlendMMXUsable();
