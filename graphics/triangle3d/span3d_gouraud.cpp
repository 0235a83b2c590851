// The 3D span loops with vertex colours: every texel channel is scaled by the
// interpolated vertex colour and the interpolated vertex alpha takes the
// place of the blend parameter. Neither the parameter nor the brightness is
// read. The factors are used as interpolated, unclamped; each result keeps
// the low bits of its channel so that it cannot spill into a neighbour.
#include <array>
#include <utility>

#include "graphics/blend/blend_tables.h"
#include "graphics/triangle2d/triangle_kernels.h"
#include "graphics/triangle3d/span3d_loops.h"

namespace tri {
namespace {

template <bool Is32, int Mode, bool Palette, bool Graph, bool Alpha, bool Trans>
inline void GouraudPixel(const TriangleSetup3D& s, uint8_t* dst, const uint8_t* texel, const uint8_t* graphByte,
                         const uint32_t* q) {
    uint32_t src;
    uint32_t texAlpha = 0;
    bool useA = false;
    if (!ReadTexel<Is32, Mode, Palette, Alpha, Trans>(texel, s.TexPalette, s.TexKey, &src, &texAlpha, &useA)) return;
    const int64_t a = texAlpha;
    // Signed division, not a shift: -1 gives 0.
    const int64_t k[3] = {static_cast<int32_t>(q[QB]) / 16384, static_cast<int32_t>(q[QG]) / 16384,
                          static_cast<int32_t>(q[QR]) / 16384};
    // v is the interpolated vertex alpha and takes the place of BlendParam.
    const int64_t v = static_cast<int32_t>(q[QA]) / 16384;
    const int n = (Graph ? 1 : 0) + (useA ? 1 : 0);
    // As in FlatPixel, n counts the active factors, graph and texel alpha, and f is their product.
    const int64_t f = (Graph ? static_cast<int64_t>(BlendGraphAlphaTable[*graphByte]) : 1) * (useA ? a : 1);
    const uint32_t d = Is32 ? Load32(dst) : Load16(dst);

    int64_t out[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int64_t c = GetChannel<Is32>(src, ch);
        const int64_t dc = GetChannel<Is32>(d, ch);
        const int w = ChannelWidth<Is32>(ch);
        // t is the texel channel after vertex colouring; with k = 256 it equals c.
        const int64_t t = (c * k[ch]) >> 8;
        if constexpr (Mode == 0) {
            out[ch] = n == 0 ? t : dc + (((t - dc) * f) >> (8 * n));
        } else if constexpr (Mode == 1) {
            out[ch] = dc + (((t - dc) * v * f) >> (8 * (n + 1)));
        } else if constexpr (Mode == 2 || Mode == 3) {
            // With n = 0, c = 200, k = 256 and v = 256, the result is 200·256·256 >> 16 = 200.
            // With one factor the raw channel gets an extra 8-bit shift, and with two the
            // already-scaled t is used.
            out[ch] = n == 0 ? (c * k[ch] * v) >> 16 : (n == 1 ? (c * k[ch] * f * v) >> 24 : (t * f * v) >> 24);
        } else {
            // The channel-width shift normalises the destination channel. For 32-bit with c = 255,
            // k = 256 and dc = 128, the result is 255·256·128 >> 16 = 127.
            out[ch] = n == 0 ? (c * k[ch] * dc) >> (8 + w)
                             : (n == 1 ? (c * k[ch] * f * dc) >> (16 + w) : (t * f * dc) >> (16 + w));
        }
        // Wraps rather than clamps: a 5-bit blue result of 33 is stored as 1.
        out[ch] &= (int64_t{1} << w) - 1;
    }
    // Only the add and subtract modes go through the packed kernels, which read the whole
    // destination pixel.
    if constexpr (Mode == 2 || Mode == 3) {
        const uint32_t packed = PackChannels<Is32>(static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1]),
                                                   static_cast<uint32_t>(out[2]));
        if constexpr (Is32) {
            Store32(dst, Mode == 2 ? PackedAdd32(packed, d) : PackedSub32(packed, d));
        } else {
            Store16(dst, Mode == 2 ? PackedAdd16(packed, d) : PackedSub16(packed, d));
        }
    } else {
        StoreChannels<Is32>(dst, static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1]),
                            static_cast<uint32_t>(out[2]));
    }
}

template <bool Is32, int Mode, bool Palette, bool Graph, bool Alpha, bool Trans>
void GouraudLoop3D(TriangleSetup3D& s, const Span3DArgs& args) {
    constexpr int texBytes = Palette ? 1 : ((Is32 || Alpha) ? 4 : 2);
    // Runs with QuantityCount3D interpolated quantities, so the colour and alpha values arrive as
    // q.
    RunSpans3D<Is32, texBytes, Graph, QuantityCount3D>(
        s, args, [&s](uint8_t* d, const uint8_t* t, const uint8_t* g, const uint32_t* q) {
            GouraudPixel<Is32, Mode, Palette, Graph, Alpha, Trans>(s, d, t, g, q);
        });
}

template <bool Is32, int Mode, bool Palette, size_t I>
constexpr Loop3D GouraudAt() {
    // Brightness, bit 4, is not a switch here: indexes that differ only in that bit share one
    // loop.
    return &GouraudLoop3D < Is32, Mode, Palette, (I & 8) != 0, !Palette && (I & 2) != 0, (I & 1) != 0 > ;
}
template <bool Is32, int Mode, bool Palette, size_t... I>
constexpr std::array<Loop3D, 16> GouraudLoops(std::index_sequence<I...>) {
    return {GouraudAt<Is32, Mode, Palette, I>()...};
}
template <bool Is32, bool Palette>
constexpr std::array<std::array<Loop3D, 16>, 5> GouraudModes() {
    const auto seq = std::make_index_sequence<16>{};
    return {GouraudLoops<Is32, 0, Palette>(seq), GouraudLoops<Is32, 1, Palette>(seq),
            GouraudLoops<Is32, 2, Palette>(seq), GouraudLoops<Is32, 3, Palette>(seq),
            GouraudLoops<Is32, 4, Palette>(seq)};
}

// Indexed [depth][palette][mode][switches].
const std::array<std::array<Loop3D, 16>, 5> kGouraud[2][2] = {
    {GouraudModes<false, false>(), GouraudModes<false, true>()},
    {GouraudModes<true, false>(), GouraudModes<true, true>()},
};

}  // namespace

Loop3D SelectGouraudLoop3D(bool is32, bool palette, int mode, size_t index) {
    // Only the switch index is masked; mode must be between 0 and 4.
    return kGouraud[is32 ? 1 : 0][palette ? 1 : 0][mode][index & 15];
}

}  // namespace tri
