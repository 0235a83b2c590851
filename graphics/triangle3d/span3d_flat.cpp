// The flat 3D span loops: the texel, unchanged, goes through the kernel of
// its destination depth, source kind, mode and switches; vertex colours take
// no part.
#include <array>
#include <utility>

#include "graphics/blend/blend_tables.h"
#include "graphics/triangle2d/triangle_kernels.h"
#include "graphics/triangle3d/span3d_loops.h"

namespace tri {
namespace {

template <bool Is32, int Mode, int Source, bool Graph, bool Bright, bool Alpha, bool Trans>
void FlatLoop3D(TriangleSetup3D& s, const Span3DArgs& args) {
    // The flat kernel's context is rebuilt from the 3D setup on each call. Fill stays zero, since
    // the 3D tables have no fill source.
    KernelContext k{};
    k.ParamMulRow = s.ParamMulRow;
    k.ParamDiffRow = s.ParamDiffRow;
    k.BrightRowR = s.BrightMulRowR;
    k.BrightRowG = s.BrightMulRowG;
    k.BrightRowB = s.BrightMulRowB;
    k.GraphAlpha = BlendGraphAlphaTable;
    k.Palette = s.TexPalette;
    k.Param = static_cast<uint32_t>(s.ParamMulRow[255]);  // row p of the table at 255 is p itself
    k.Key = s.TexKey;
    // The texel width follows the same rule as the 2D loops.
    constexpr int texBytes = Source == SourcePalette ? 1 : ((Is32 || Alpha) ? 4 : 2);
    // Runs the flat kernel over the spans with four interpolated quantities; the kernel ignores
    // the quantity pointer.
    RunSpans3D<Is32, texBytes, Graph, 4>(s, args,
                                         [&k](uint8_t* d, const uint8_t* t, const uint8_t* g, const uint32_t*) {
                                             FlatPixel<Is32, Mode, Source, Graph, Bright, Alpha, Trans>(k, d, t, g);
                                         });
}

template <bool Is32, int Mode, int Source, size_t I>
constexpr Loop3D FlatAt() {
    // The switch bits are the same as in 2D: 8 graph, 4 brightness, 2 alpha (RGB only), 1 trans.
    return &FlatLoop3D < Is32, Mode, Source, (I & 8) != 0, (I & 4) != 0, Source == SourceRgb && (I & 2) != 0,
           (I & 1) != 0 > ;
}
template <bool Is32, int Mode, int Source, size_t... I>
constexpr std::array<Loop3D, 16> FlatLoops(std::index_sequence<I...>) {
    return {FlatAt<Is32, Mode, Source, I>()...};
}
template <bool Is32, int Source>
constexpr std::array<std::array<Loop3D, 16>, 5> FlatModes() {
    const auto seq = std::make_index_sequence<16>{};
    return {FlatLoops<Is32, 0, Source>(seq), FlatLoops<Is32, 1, Source>(seq), FlatLoops<Is32, 2, Source>(seq),
            FlatLoops<Is32, 3, Source>(seq), FlatLoops<Is32, 4, Source>(seq)};
}

// Indexed [depth][palette][mode][switches]; there is no fill source here.
const std::array<std::array<Loop3D, 16>, 5> kFlat[2][2] = {
    {FlatModes<false, SourceRgb>(), FlatModes<false, SourcePalette>()},
    {FlatModes<true, SourceRgb>(), FlatModes<true, SourcePalette>()},
};

}  // namespace

Loop3D SelectFlatLoop3D(bool is32, bool palette, int mode, size_t index) {
    // Only the switch index is masked to 15, so mode must already lie between 0 and 4.
    return kFlat[is32 ? 1 : 0][palette ? 1 : 0][mode][index & 15];
}

}  // namespace tri
