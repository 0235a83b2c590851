// DrawMemImgTriangle: guards, kernel choice and the span loops of the 2D
// triangle. One loop per combination of destination depth, source kind,
// blend mode and modifier switches, chosen once per triangle.
#include <array>
#include <cstddef>
#include <utility>

#include "core/log.h"
#include "graphics/blend/blend_params.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/draw_area.h"
#include "graphics/triangle2d/triangle2d.h"
#include "graphics/triangle2d/triangle2d_walk.h"
#include "graphics/triangle2d/triangle_kernels.h"

namespace {

// Everything a span loop reads, filled once per triangle by DrawMemImgTriangle and passed by
// reference to the chosen loop. Because it is value-initialised there, the texture and graph
// fields stay null or zero on the fill path.
struct Span2DArgs {
    const Triangle2DSetup* Setup;
    uint8_t* DstPixels;
    int32_t DstPitch;
    const uint8_t* TexPixels;
    int32_t TexPitch;
    uint64_t LimitU;  // texture width and height in 14.18
    uint64_t LimitV;
    const uint8_t* GraphPixels;
    int32_t GraphPitch;
    tri::KernelContext Kernel;
};
using Loop2D = void (*)(const Span2DArgs&);

// Walks the clipped spans that WalkRows2D yields, puts the destination pointer at the span's first
// pixel and then steps u and v by DuDx and DvDx for each pixel. A palette texel is one index byte;
// a 32-bit destination or an alpha texture uses four bytes per texel, otherwise two.
template <bool Is32, int Mode, int Source, bool Graph, bool Bright, bool Alpha, bool Trans>
void SpanLoop2D(const Span2DArgs& a) {
    constexpr int dstBytes = Is32 ? 4 : 2;
    constexpr int texBytes = Source == tri::SourcePalette ? 1 : ((Is32 || Alpha) ? 4 : 2);
    const Triangle2DSetup& s = *a.Setup;
    const tri::KernelContext k = a.Kernel;
    tri::WalkRows2D(s, [&](int32_t row, int32_t x, int32_t count, uint32_t u, uint32_t v) {
        // The row and pitch are multiplied in ptrdiff_t, so a large row times the pitch does not
        // overflow 32 bits.
        uint8_t* p = a.DstPixels + static_cast<ptrdiff_t>(row) * a.DstPitch + static_cast<ptrdiff_t>(x) * dstBytes;
        if constexpr (Source == tri::SourceFill) {
            for (int32_t i = 0; i < count; ++i, p += dstBytes) {
                tri::FlatPixel<Is32, Mode, Source, false, false, false, false>(k, p, nullptr, nullptr);
            }
        } else {
            const uint32_t du = s.DuDx, dv = s.DvDx;
            for (int32_t i = 0; i < count; ++i, p += dstBytes, u += du, v += dv) {
                // No wrap and no clamp: coordinates outside the texture, negative
                // ones included (large as unsigned), are skipped.
                if (u >= a.LimitU || v >= a.LimitV) continue;
                // Drops the 18 fraction bits to get the texel. For example, u = 0x50000 (1.25 in
                // 14.18) gives column 1.
                const ptrdiff_t col = u >> 18, trow = v >> 18;
                const uint8_t* texel = a.TexPixels + col * texBytes + trow * a.TexPitch;
                // The blend graph holds one byte per texel at the same column and row, so its
                // offset has no texBytes factor.
                const uint8_t* graph = Graph ? a.GraphPixels + col + trow * a.GraphPitch : nullptr;
                tri::FlatPixel<Is32, Mode, Source, Graph, Bright, Alpha, Trans>(k, p, texel, graph);
            }
        }
    });
}

// Index of a loop: blend graph << 3 | brightness << 2 | alpha channel << 1 | trans.
template <bool Is32, int Mode, int Source, size_t I>
constexpr Loop2D LoopAt() {
    // The fill loop ignores the switches, so all 16 entries point to the same loop and the caller
    // uses entry 0.
    if constexpr (Source == tri::SourceFill) {
        return &SpanLoop2D<Is32, Mode, Source, false, false, false, false>;
    } else {
        // The alpha bit takes effect only for RGB sources; for a palette source, indexes that
        // differ only in bit 2 select the same loop.
        return &SpanLoop2D < Is32, Mode, Source, (I & 8) != 0, (I & 4) != 0, Source == tri::SourceRgb && (I & 2) != 0,
               (I & 1) != 0 > ;
    }
}
template <bool Is32, int Mode, int Source, size_t... I>
constexpr std::array<Loop2D, 16> LoopsOf(std::index_sequence<I...>) {
    return {LoopAt<Is32, Mode, Source, I>()...};
}
// One row of 16 loops for each blend mode from 0 to 4, indexed by the mode number.
template <bool Is32, int Source>
constexpr std::array<std::array<Loop2D, 16>, 5> ModeLoops() {
    const auto seq = std::make_index_sequence<16>{};
    return {LoopsOf<Is32, 0, Source>(seq), LoopsOf<Is32, 1, Source>(seq), LoopsOf<Is32, 2, Source>(seq),
            LoopsOf<Is32, 3, Source>(seq), LoopsOf<Is32, 4, Source>(seq)};
}

// [depth 16/32][source RGB/palette/fill][mode][switches]
const std::array<std::array<Loop2D, 16>, 5> kLoops[2][3] = {
    {ModeLoops<false, tri::SourceRgb>(), ModeLoops<false, tri::SourcePalette>(), ModeLoops<false, tri::SourceFill>()},
    {ModeLoops<true, tri::SourceRgb>(), ModeLoops<true, tri::SourcePalette>(), ModeLoops<true, tri::SourceFill>()},
};

// The fill colour brightened once, whatever DrawBright is (full brightness
// leaves it as it is). A 16-bit colour keeps its low 16 bits only.
uint32_t PrepareFillColour(bool is32, uint32_t colour, uint32_t bright) {
    // DrawBright is read as bytes: red from bits 16 to 23, green from 8 to 15 and blue from 0 to
    // 7. Byte 3 is ignored.
    const int32_t* rowR = BlendMulTable[(bright >> 16) & 0xFF];
    const int32_t* rowG = BlendMulTable[(bright >> 8) & 0xFF];
    const int32_t* rowB = BlendMulTable[bright & 0xFF];
    if (is32) {
        // The 32-bit fill keeps its byte 3 and maps each colour byte through its channel's row.
        return (colour & 0xFF000000u) | (static_cast<uint32_t>(rowR[(colour >> 16) & 0xFF]) << 16) |
               (static_cast<uint32_t>(rowG[(colour >> 8) & 0xFF]) << 8) | static_cast<uint32_t>(rowB[colour & 0xFF]);
    }
    colour &= 0xFFFFu;
    // In 5-6-5 form the channels index their rows directly: red from 0 to 31, green from 0 to 63,
    // blue from 0 to 31.
    return (static_cast<uint32_t>(rowR[colour >> 11]) << 11) | (static_cast<uint32_t>(rowG[(colour >> 5) & 63]) << 5) |
           static_cast<uint32_t>(rowB[colour & 31]);
}

bool IsColourKind(int32_t kind) {
    return kind == MemImgRGB565 || kind == MemImgXRGB8888;
}

}  // namespace

// Every rejected input returns without drawing, and only the undersized blend graph is logged. The
// steps run in order: check the images, resolve the blend mode, clip, set up the vertices, fill
// the kernel context, then run one loop for the whole triangle.
void DrawMemImgTriangle(MEMIMG* dst, const MEMIMG* tex, const MemImgVertex2D v[3], int32_t trans,
                        const MEMIMG* blendGraph, uint32_t colour) {
    if (dst == nullptr || v == nullptr || dst->Pixels == nullptr) return;
    if (!IsColourKind(dst->Kind) || dst->PaletteFlag == 1 || dst->AlphaFlag == 1) return;
    if (tex != nullptr) {
        // The texture must have the destination's kind, so that its texel layout matches the
        // kernel's depth.
        if (tex->Kind != dst->Kind || tex->Pixels == nullptr || tex->Width <= 0 || tex->Height <= 0) return;
        if (tex->PaletteFlag == 1 && tex->Palette == nullptr) return;
    }

    const uint32_t modeValue = static_cast<uint32_t>(DrawState.BlendMode);
    // The cast makes a negative BlendMode huge, so -1 (0xFFFFFFFF) is also rejected here; only
    // modes 0 to 4 have loop rows.
    if (modeValue > 4) return;
    int mode = static_cast<int>(modeValue);
    const int32_t param = ClampBlendParam(DrawState.BlendParam);
    // The parameter rules may rewrite mode, for instance alpha blending at 255 arrives at the
    // kernels as no blending; false ends the draw.
    if (!ApplyBlendParamRules(&mode, param)) return;

    tri::AreaBox area;
    if (!tri::DrawAreaInside(dst, &area)) return;
    Triangle2DSetup setup;
    // Setup fails on coordinates out of range, three collinear vertices or an edge without whole
    // rows.
    if (SetupTriangle2D(v, area.Left, area.Top, area.Right, area.Bottom, &setup) != 0) return;

    const bool is32 = dst->Kind == MemImgXRGB8888;
    const uint32_t bright = DrawState.DrawBright;
    Span2DArgs a{};
    a.Setup = &setup;
    a.DstPixels = dst->Pixels;
    a.DstPitch = dst->Pitch;
    // The table rows are chosen once here, so each pixel only indexes them.
    a.Kernel.ParamMulRow = BlendMulTable[param];
    a.Kernel.ParamDiffRow = BlendDiffRow(param);
    a.Kernel.BrightRowR = BlendMulTable[(bright >> 16) & 0xFF];
    a.Kernel.BrightRowG = BlendMulTable[(bright >> 8) & 0xFF];
    a.Kernel.BrightRowB = BlendMulTable[bright & 0xFF];
    a.Kernel.GraphAlpha = BlendGraphAlphaTable;
    // The parameter is also kept as a plain number, for the kernels that multiply by it directly.
    a.Kernel.Param = static_cast<uint32_t>(param);

    Loop2D loop;
    if (tex == nullptr) {
        a.Kernel.Fill = PrepareFillColour(is32, colour, bright);
        loop = kLoops[is32][tri::SourceFill][mode][0];
    } else {
        const bool palette = tex->PaletteFlag == 1;
        const bool graph = blendGraph != nullptr;
        // The graph must cover the whole texture, since its byte is read at each drawn texel's
        // column and row.
        if (graph &&
            (blendGraph->Pixels == nullptr || blendGraph->Width < tex->Width || blendGraph->Height < tex->Height)) {
            WriteLog("ブレンドグラフがテクスチャより小さいため描画しません in DrawMemImgTriangle\n");
            return;
        }
        a.TexPixels = tex->Pixels;
        a.TexPitch = tex->Pitch;
        // The limits are in 14.18 like u and v. The shift is done in 64 bits because a width of
        // 16384 shifted left by 18 is already 2^32.
        a.LimitU = static_cast<uint64_t>(tex->Width) << 18;
        a.LimitV = static_cast<uint64_t>(tex->Height) << 18;
        if (graph) {
            a.GraphPixels = blendGraph->Pixels;
            a.GraphPitch = blendGraph->Pitch;
        }
        a.Kernel.Palette = static_cast<const uint8_t*>(tex->Palette);
        a.Kernel.Key = tex->TransColor;
        // Only an RGB texture with AlphaFlag 1 takes the alpha-channel loops.
        const bool alpha = !palette && tex->AlphaFlag == 1;
        // For example, a graph, DrawBright 0x808080, no alpha and a nonzero trans give 8|4|0|1 =
        // 13. The brightness bit is clear only when all three colour bytes are 255.
        const size_t index = (graph ? 8u : 0u) | ((bright & 0xFFFFFF) != 0xFFFFFF ? 4u : 0u) | (alpha ? 2u : 0u) |
                             (trans != 0 ? 1u : 0u);
        loop = kLoops[is32][palette ? tri::SourcePalette : tri::SourceRgb][mode][index];
    }
    loop(a);
}
