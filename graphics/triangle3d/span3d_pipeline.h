#pragma once
// The row loop and per-pixel pipeline every 3D span loop shares: depth test
// and write, perspective division, texel address and range test. The loop's
// own kernel finishes each pixel that passes.
#include <cstddef>
#include <cstdint>

#include "graphics/triangle3d/triangle3d.h"

namespace tri {

struct Span3DArgs {
    int32_t ZWrite;  // store depths (only with a depth image)
};

// Kernel(dst, texel, graphByte, q): q holds the quantities at the pixel.
// Quantities up to NQ are stepped per pixel (the flat loops need only Rhw,
// U, V and Z).
template <bool Is32, int TexBytes, bool Graph, int NQ, class Kernel>
inline void RunSpans3D(TriangleSetup3D& s, const Span3DArgs& args, Kernel&& kernel) {
    constexpr int dstBytes = Is32 ? 4 : 2;
    uint32_t rowValue[QuantityCount3D];
    for (int k = 0; k < QuantityCount3D; ++k) rowValue[k] = s.RowValue[k];
    uint8_t* dstRow = s.DstRow;
    uint8_t* depthRow = s.DepthRow;
    const bool zWrite = args.ZWrite != 0;
    const uint32_t texWidth = static_cast<uint32_t>(s.TexWidth), texHeight = static_cast<uint32_t>(s.TexHeight);
    for (int32_t i = 0; i < s.RowCount; ++i) {
        const SpanRow3D span = SpanTable3D[i];
        if (span.Count > 0) {
            uint32_t q[QuantityCount3D];
            const uint32_t x = static_cast<uint32_t>(span.X);
            for (int k = 0; k < NQ; ++k) {
                q[k] = s.StepX[k] * x + static_cast<uint32_t>(static_cast<int32_t>(s.StepX[k]) / 2) + rowValue[k];
            }
            if (q[QRhw] != 0) {
                uint8_t* d = dstRow + static_cast<ptrdiff_t>(span.X) * dstBytes;
                uint8_t* z = depthRow != nullptr ? depthRow + static_cast<ptrdiff_t>(span.X) * 2 : nullptr;
                for (int32_t c = 0; c < span.Count; ++c, d += dstBytes) {
                    do {
                        if (z != nullptr) {
                            const uint32_t depth = DepthValue3D(q[QZ]);
                            const uint16_t stored = static_cast<uint16_t>(z[0] | (z[1] << 8));
                            if (depth > stored) break;
                            if (zWrite) {
                                z[0] = static_cast<uint8_t>(depth);
                                z[1] = static_cast<uint8_t>(depth >> 8);
                            }
                        }
                        const int32_t rhw = static_cast<int32_t>(q[QRhw]);
                        if (rhw == 0) break;  // no division by zero inside the row
                        const uint32_t w = static_cast<uint32_t>(0x20000000 / rhw);
                        const uint32_t col =
                            (static_cast<uint32_t>(static_cast<int32_t>(q[QU]) >> 10) * texWidth * w) >> 19;
                        const uint32_t row =
                            (static_cast<uint32_t>(static_cast<int32_t>(q[QV]) >> 10) * texHeight * w) >> 19;
                        if (col >= texWidth || row >= texHeight) break;
                        const uint8_t* texel = s.TexPixels + static_cast<ptrdiff_t>(col) * TexBytes +
                                               static_cast<ptrdiff_t>(row) * s.TexPitch;
                        const uint8_t* graph =
                            Graph ? s.GraphPixels + col + static_cast<ptrdiff_t>(row) * s.GraphPitch : nullptr;
                        kernel(d, texel, graph, q);
                    } while (false);
                    if (z != nullptr) z += 2;
                    for (int k = 0; k < NQ; ++k) q[k] += s.StepX[k];
                }
            }
        }
        for (int k = 0; k < QuantityCount3D; ++k) rowValue[k] += s.StepY[k];
        dstRow += s.DstPitch;
        if (depthRow != nullptr) depthRow += s.DepthPitch;
    }
    for (int k = 0; k < QuantityCount3D; ++k) s.RowValue[k] = rowValue[k];
    s.DstRow = dstRow;
    s.DepthRow = depthRow;
}

using Loop3D = void (*)(TriangleSetup3D&, const Span3DArgs&);

}  // namespace tri
