#pragma once
// The one-colour pixel operations of the rectangle fill and the line: the
// colour is settled once per call (brightness, scaling), so per pixel only the
// mode's kernel runs. No blend graph, alpha, key, halving, Lerp6, saturating
// shortcut or MMX form takes part here.
#include <cstdint>

#include "graphics/blend/blend_kernels.h"
#include "graphics/blend/blend_params.h"
#include "graphics/blend/blend_pixel_ops.h"
#include "graphics/model/draw_state.h"

namespace blend_ops {

struct ShapeColor {
    int32_t Mode;     // BlendNone..BlendMultiply after the parameter tests
    uint32_t S;       // the colour after brightness (16-bit: low word only)
    uint32_t Scaled;  // ScaleSource of S for BlendAdd and BlendSubtract
    uint32_t P;       // BlendParam
    const int32_t* DiffRow;
};

// Brightness of the shapes: each channel times its brightness byte >> 8 (not
// the blits' BlendMulTable), so a channel loses a step once any brightness
// byte is below 255 for it. Byte 3 of a 32-bit colour stays.
inline uint32_t ShapeBright16(uint32_t c, uint32_t bright) {
    const uint32_t r = (Red565(c) * ((bright >> 16) & 0xFF)) >> 8;
    const uint32_t g = (Green565(c) * ((bright >> 8) & 0xFF)) >> 8;
    const uint32_t b = (Blue565(c) * (bright & 0xFF)) >> 8;
    return Pack565(r, g, b);
}
inline uint32_t ShapeBright32(uint32_t c, uint32_t bright) {
    const uint32_t r = (Red32(c) * ((bright >> 16) & 0xFF)) >> 8;
    const uint32_t g = (Green32(c) * ((bright >> 8) & 0xFF)) >> 8;
    const uint32_t b = (Blue32(c) * (bright & 0xFF)) >> 8;
    return (c & 0xFF000000u) | Pack32(r, g, b);
}

// Reads DrawState; false when nothing is to be drawn.
inline bool PrepareShapeColor(ShapeColor* sc, bool is32, uint32_t colour) {
    int32_t mode = DrawState.BlendMode;
    const int32_t param = ClampBlendParam(DrawState.BlendParam);
    if (mode < BlendNone || mode > BlendMultiply) return false;
    if (!ApplyBlendParamRules(&mode, param)) return false;
    const uint32_t p = static_cast<uint32_t>(param);
    uint32_t s = is32 ? colour : (colour & 0xFFFF);
    if (BrightIsOn(DrawState.DrawBright))
        s = is32 ? ShapeBright32(s, DrawState.DrawBright) : ShapeBright16(s, DrawState.DrawBright);
    sc->Mode = mode;
    sc->S = s;
    sc->P = p;
    sc->DiffRow = BlendDiffRow(static_cast<int32_t>(p));
    sc->Scaled = is32 ? ScaleSource32(BlendMulTable[p], s) : ScaleSource16(BlendMulTable[p], s);
    return true;
}

template <bool Is32, int32_t Mode>
inline uint32_t ShapePixel(const ShapeColor& c, uint32_t d) {
    if constexpr (Mode == BlendNone) {
        return c.S;
    } else if constexpr (Mode == BlendAlpha) {
        if constexpr (Is32) {
            return LerpKernel32<8>(c.S, d, c.P);
        } else {
            return DiffLerpKernel16(c.DiffRow, c.S, d);
        }
    } else if constexpr (Mode == BlendAdd) {
        return Is32 ? AddKernel32(c.Scaled, d) : AddKernel16(c.Scaled, d);
    } else if constexpr (Mode == BlendSubtract) {
        return Is32 ? SubKernel32(c.Scaled, d) : SubKernel16(c.Scaled, d);
    } else {
        return Is32 ? MulKernel32<0>(c.S, d, 1) : MulKernel16<0>(c.S, d, 1);
    }
}

}  // namespace blend_ops
