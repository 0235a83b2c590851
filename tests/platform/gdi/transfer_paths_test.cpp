// The row-wise transfer against a pixel-by-pixel model of the same rule:
// every source and destination layout, with stretch, mirror and pictures
// that only partly overlap, must give the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace plat {
namespace {

using gdi_detail::DcTarget;
using gdi_detail::Source;

// Masks are zero for palette and grey layouts; palette says whether a colour table goes with the
// layout.
struct Layout {
    const char* name;
    int32_t bitCount;
    uint32_t r, g, b;
    bool palette;
};

// Includes 10-bit channels and a 16-bit layout with a non-contiguous red mask and an empty blue
// mask, plus 1, 4 and 8-bit depths.
const Layout kSources[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F, false},
    {"555", 16, 0x7C00, 0x03E0, 0x001F, false},
    {"888x32", 32, 0xFF0000, 0x00FF00, 0x0000FF, false},
    {"888x24", 24, 0xFF0000, 0x00FF00, 0x0000FF, false},
    {"bgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, false},
    {"wide10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, false},
    {"holes16", 16, 0xF00F, 0x0FF0, 0x0000, false},
    {"pal8", 8, 0, 0, 0, true},
    {"grey8", 8, 0, 0, 0, false},
    {"pal4", 4, 0, 0, 0, true},
    {"pal1", 1, 0, 0, 0, true},
};

// Targets are limited to common 16, 24 and 32-bit layouts and an 8-bit palette.
const Layout kTargets[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F, false},          {"555", 16, 0x7C00, 0x03E0, 0x001F, false},
    {"888x32", 32, 0xFF0000, 0x00FF00, 0x0000FF, false}, {"888x24", 24, 0xFF0000, 0x00FF00, 0x0000FF, false},
    {"bgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, false},  {"pal8", 8, 0, 0, 0, true},
};

// A negative sw or sh mirrors that axis, with sx or sy then naming the last column or row read.
struct Geometry {
    const char* name;
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
};

// Source is 23 x 17, destination 31 x 19.
const Geometry kGeometries[] = {
    {"same size", 2, 1, 20, 15, 1, 1, 20, 15},
    {"enlarge", 0, 0, 31, 19, 3, 2, 9, 7},
    {"shrink", 1, 1, 10, 8, 0, 0, 23, 17},
    {"mirror x", 0, 0, 23, 17, 22, 0, -23, 17},
    {"mirror y", 3, 0, 23, 17, 0, 16, 23, -17},
    {"off both edges", -5, -3, 40, 30, -4, 6, 40, 30},
    {"past the right", 25, 10, 20, 20, 10, 5, 20, 20},
    {"source starts left and above", 2, 2, 12, 9, -3, -2, 12, 9},
    {"mirror past the source's right", 1, 1, 12, 9, 25, 3, -12, 9},
    {"outside the source", 0, 0, 10, 10, 30, 30, 10, 10},
};

// Odd, unequal sizes make rows need padding and make the stretch ratios non-integral.
constexpr int32_t kSrcW = 23, kSrcH = 17, kDstW = 31, kDstH = 19;

// Reference: the per-pixel rule, read through the generic pixel helpers.
void ModelTransfer(const DcTarget& dst, const Geometry& g, const Source& src) {
    // Absolute source extents drive the scaling, and the signs only choose the stepping direction.
    int32_t aw = g.sw < 0 ? -g.sw : g.sw, ah = g.sh < 0 ? -g.sh : g.sh;
    // Same depth above 8 bits with identical masks means raw bytes are copied, including bits
    // outside the masks, so the transfer under test must keep those bits too.
    bool raw = src.bitCount == dst.layout.bitCount && src.bitCount > 8 && src.rMask == dst.layout.rMask &&
               src.gMask == dst.layout.gMask && src.bMask == dst.layout.bMask;
    for (int32_t y = 0; y < dst.view.height; ++y) {
        if (y < g.dy || y >= g.dy + g.dh) continue;
        // Samples at the centre of each destination pixel. In the enlarge case (dh 19, sh 7), y -
        // dy = 0 gives 7 / 38 = 0, and y - dy = 18 gives 37 * 7 / 38 = 6, the last source row;
        // int64 keeps the products from overflowing.
        int64_t k = ((2 * (int64_t{y} - g.dy) + 1) * ah) / (2 * int64_t{g.dh});
        int64_t sy = g.sh > 0 ? g.sy + k : g.sy - k;
        // Destination rows that map outside the source keep their existing bytes.
        if (sy < 0 || sy >= src.height) continue;
        for (int32_t x = 0; x < dst.view.width; ++x) {
            if (x < g.dx || x >= g.dx + g.dw) continue;
            int64_t kx = ((2 * (int64_t{x} - g.dx) + 1) * aw) / (2 * int64_t{g.dw});
            int64_t sx = g.sw > 0 ? g.sx + kx : g.sx - kx;
            if (sx < 0 || sx >= src.width) continue;
            uint32_t v;
            if (raw) {
                // Assembles the bitCount / 8 bytes little-endian, so a 24-bit pixel reads 3 bytes.
                const uint8_t* p = src.topRow + sy * src.rowStep + sx * (src.bitCount / 8);
                v = 0;
                for (int32_t i = 0; i < src.bitCount / 8; ++i) v |= uint32_t{p[i]} << (8 * i);
            } else {
                // Otherwise the pixel goes through RGB, so a palette target's index comes from
                // RgbToPixel.
                v = RgbToPixel(dst.layout,
                               gdi_detail::ReadSourceRgb(src, static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
            }
            WritePixel(dst.view, x, y, v);
        }
    }
}

// A linear congruential step; the low 8 bits, which have the shortest periods, are dropped.
uint32_t NextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

TEST(TransferPaths, EveryLayoutAndGeometryMatchesThePerPixelRule) {
    uint32_t palette[256];
    uint32_t seed = 12345;
    // A single random palette serves both palette sources and palette targets.
    for (uint32_t& p : palette) p = NextRandom(&seed) & 0xFFFFFFu;
    for (const Layout& from : kSources) {
        // Bottom-up rows, as DIBs usually are, so the row step is negative.
        int32_t stride = ((kSrcW * from.bitCount + 31) / 32) * 4;
        std::vector<uint8_t> srcBits(static_cast<size_t>(stride) * kSrcH);
        for (uint8_t& b : srcBits) b = static_cast<uint8_t>(NextRandom(&seed));
        Source src = {};
        // topRow is the last stored row, and rowStep is negative so that moving down the picture
        // walks back through memory.
        src.topRow = srcBits.data() + static_cast<size_t>(kSrcH - 1) * stride;
        src.rowStep = -stride;
        src.width = kSrcW;
        src.height = kSrcH;
        src.bitCount = from.bitCount;
        src.rMask = from.r, src.gMask = from.g, src.bMask = from.b;
        src.palette = from.palette ? palette : nullptr;
        for (const Layout& to : kTargets) {
            int32_t bpp = to.bitCount / 8;
            // The extra 5 bytes keep rows unpacked and the pitch off any 4-byte multiple.
            int32_t pitch = kDstW * bpp + 5;  // rows not packed
            DcTarget fast = {}, model = {};
            fast.layout = PixelLayout{to.bitCount, to.r, to.g, to.b, to.palette ? palette : nullptr};
            model.layout = fast.layout;
            for (const Geometry& g : kGeometries) {
                // Both buffers start with the same random bytes, so every pixel left untouched
                // must also match.
                std::vector<uint8_t> a(static_cast<size_t>(pitch) * kDstH), b;
                for (uint8_t& x : a) x = static_cast<uint8_t>(NextRandom(&seed));
                b = a;
                fast.view = PixelView{a.data(), pitch, kDstW, kDstH, bpp};
                model.view = PixelView{b.data(), pitch, kDstW, kDstH, bpp};
                gdi_detail::TransferRect(fast, g.dx, g.dy, g.dw, g.dh, src, g.sx, g.sy, g.sw, g.sh);
                ModelTransfer(model, g, src);
                ASSERT_EQ(a, b) << from.name << " -> " << to.name << ", " << g.name;
            }
        }
    }
}

// Same layout and size: whole rows move, and nothing past the rectangle is
// touched.
TEST(TransferPaths, SameLayoutCopyLeavesTheRestAlone) {
    // 0xAAAAAAAA marks pixels that must come through unchanged.
    std::vector<uint32_t> srcPx(kSrcW * kSrcH), dstPx(kDstW * kDstH, 0xAAAAAAAAu);
    for (size_t i = 0; i < srcPx.size(); ++i) srcPx[i] = static_cast<uint32_t>(i * 2654435761u);
    Source src = {};
    src.topRow = reinterpret_cast<const uint8_t*>(srcPx.data());
    src.rowStep = kSrcW * 4;
    src.width = kSrcW, src.height = kSrcH, src.bitCount = 32;
    src.rMask = 0xFF0000, src.gMask = 0xFF00, src.bMask = 0xFF;
    DcTarget dst = {};
    dst.view = PixelView{reinterpret_cast<uint8_t*>(dstPx.data()), kDstW * 4, kDstW, kDstH, 4};
    dst.layout = PixelLayout{32, 0xFF0000, 0xFF00, 0xFF, nullptr};
    // Equal sizes and layouts, with no stretch.
    gdi_detail::TransferRect(dst, 4, 2, 5, 3, src, 1, 1, 5, 3);
    for (int32_t y = 0; y < kDstH; ++y) {
        for (int32_t x = 0; x < kDstW; ++x) {
            bool inside = x >= 4 && x < 9 && y >= 2 && y < 5;
            // Destination (4, 2) maps to source (1, 1), so source row y - 2 + 1 and column x - 4 +
            // 1.
            uint32_t want = inside ? srcPx[(y - 2 + 1) * kSrcW + (x - 4 + 1)] : 0xAAAAAAAAu;
            ASSERT_EQ(dstPx[y * kDstW + x], want) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace plat
