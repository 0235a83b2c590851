// BlitMemImg: every loop against the per-pixel reference over a table of
// settings and random pixels (MMX flag both ways), and the fixed cases.
#include <gtest/gtest.h>

#include <random>

#include "blend_test_support.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"
#include "platform/kernel/fast_memory.h"

namespace {

using namespace blendtest;

// The third kind of source, Palette, holds one index byte per pixel.
enum SourceType { Direct = 0, WithAlpha = 1, Palette = 2 };

// Run bytes of a row, built from the classification the run code stands for.
int PixelRunType(const TestImage& src, int x, int y) {
    // 0 means skipped (a keyed pixel or alpha 0), 1 opaque (not keyed, or alpha 255), and 2
    // translucent. A palette source compares its index byte, not the colour.
    const MEMIMG& m = src.img;
    if (m.PaletteFlag) return src.Get(x, y) == m.TransColor ? 0 : 1;
    if (m.AlphaFlag) {
        // The 565 kind with alpha keeps alpha in bits 16 to 23 of its four-byte pixel; the 32-bit
        // kind keeps it in byte 3.
        const uint32_t a = m.Kind == MemImgRGB565 ? (src.Get(x, y) >> 16) & 255 : src.Get(x, y) >> 24;
        return a == 0 ? 0 : (a == 255 ? 1 : 2);
    }
    return src.Get(x, y) == m.TransColor ? 0 : 1;
}

// Each byte holds the run type in its top two bits and the run length minus one in its low six, so
// a run is at most 64 pixels. Each row ends with 0xC0. For example, three opaque pixels give 0x42
// then 0xC0.
std::vector<uint8_t> BuildRunMap(const TestImage& src) {
    std::vector<uint8_t> map;
    for (int y = 0; y < src.img.Height; ++y) {
        int x = 0;
        while (x < src.img.Width) {
            const int t = PixelRunType(src, x, y);
            int n = 1;
            while (x + n < src.img.Width && n < 64 && PixelRunType(src, x + n, y) == t) ++n;
            map.push_back(static_cast<uint8_t>((t << 6) | (n - 1)));
            x += n;
        }
        map.push_back(0xC0);
    }
    // A row uses at most width + 1 bytes (runs of one pixel plus the end byte). This resize
    // therefore only pads, filling with 0xC0 up to width + 5 bytes per row.
    map.resize(static_cast<size_t>(src.img.Width + 5) * src.img.Height, 0xC0);
    return map;
}

// Builds what the reference needs for one source pixel. For a palette source, keyValue is the
// index and the colour is its two or four-byte entry. For an alpha source, the colour and alpha
// are split. Otherwise the raw word is both colour and key value, so a 32-bit key comparison
// includes byte 3.
RefSource SourceAt(const TestImage& src, int i, int j) {
    const MEMIMG& m = src.img;
    RefSource r{};
    const uint32_t raw = src.Get(i, j);
    r.transColor = m.TransColor;
    r.keyValue = raw;
    if (m.PaletteFlag) {
        uint32_t e = 0;
        std::memcpy(&e, m.PaletteArea + raw * (m.Kind == MemImgRGB565 ? 2 : 4), m.Kind == MemImgRGB565 ? 2 : 4);
        r.color = e;
    } else if (m.AlphaFlag) {
        r.hasAlpha = true;
        r.color = m.Kind == MemImgRGB565 ? raw & 0xFFFF : raw;
        r.alpha = m.Kind == MemImgRGB565 ? (raw >> 16) & 255 : raw >> 24;
    } else {
        r.color = raw;
    }
    return r;
}

// The expected destination after BlitMemImg, pixel by pixel.
void ReferenceBlit(TestImage& dst, const TestImage& src, int x, int y, int trans, const TestImage* graph,
                   const RefSettings& base, bool runCode) {
    // Clips the source rectangle to the draw area only, which every test here places inside the
    // destination. An empty intersection leaves the reference untouched.
    const plat::RECT a = DrawState.DrawArea;
    const int l = std::max<int>(x, a.left), t = std::max<int>(y, a.top);
    const int r = std::min<int>(x + src.img.Width, a.right), b = std::min<int>(y + src.img.Height, a.bottom);
    if (r <= l || b <= t) return;
    RefSettings st = base;
    st.driver = runCode ? Driver::RunCode : Driver::Blit;
    // The pair kernels need a source with no alpha, no blend graph and brightness off (low 24 bits
    // all ones).
    const bool plainSource = !src.img.AlphaFlag && !st.graph && (st.bright & 0xFFFFFF) == 0xFFFFFF;
    const int pairKind = RefPairKernel(st, plainSource);
    for (int py = t; py < b; ++py) {
        // Pairs start at the left clip edge, so their pairing depends on the clipped origin. A
        // pair that is fully keyed is skipped, a pair with one keyed pixel draws the other alone,
        // and an unkeyed pair takes the pair form, carrying between its two pixels.
        if (pairKind != 0) {
            int px = l;
            for (; px + 1 < r; px += 2) {
                const RefSource s0 = SourceAt(src, px - x, py - y), s1 = SourceAt(src, px + 1 - x, py - y);
                const bool k0 = trans && s0.keyValue == s0.transColor, k1 = trans && s1.keyValue == s1.transColor;
                if (k0 && k1) continue;
                if (k0 || k1) {
                    const int q = k0 ? px + 1 : px;
                    const RefSource& s = k0 ? s1 : s0;
                    dst.Set(q, py,
                            pairKind == 2 ? RefSatAdd16Single(s.color, dst.Get(q, py))
                                          : RefSatSub16Single(s.color, dst.Get(q, py)));
                    continue;
                }
                const uint32_t S = s0.color | (s1.color << 16), D = dst.Get(px, py) | (dst.Get(px + 1, py) << 16);
                const uint32_t v = pairKind == 2 ? RefSatAdd16Pair(S, D) : RefSatSub16Pair(S, D);
                dst.Set(px, py, v & 0xFFFF);
                dst.Set(px + 1, py, v >> 16);
            }
            // With an odd width, the last pixel has no partner and gets the single form.
            if (px < r) {
                const RefSource s = SourceAt(src, px - x, py - y);
                if (!(trans && s.keyValue == s.transColor)) {
                    dst.Set(px, py,
                            pairKind == 2 ? RefSatAdd16Single(s.color, dst.Get(px, py))
                                          : RefSatSub16Single(s.color, dst.Get(px, py)));
                }
            }
            continue;
        }
        for (int px = l; px < r; ++px) {
            RefSource s = SourceAt(src, px - x, py - y);
            RefSettings pst = st;
            // Run-code drawing takes each pixel's type from the same classification used to build
            // the map, and type 0 pixels are left alone.
            if (runCode) {
                s.runType = PixelRunType(src, px - x, py - y);
                if (s.runType == 0) continue;
            }
            // The graph byte is read at the source position, not the destination position, and
            // passed through the ramp table. Without a graph, g is 0 and RefPixel does not read
            // it.
            const uint32_t g = graph ? BlendGraphAlphaTable[graph->Get(px - x, py - y)] : 0;
            uint32_t out;
            if (RefPixel(pst, s, g, dst.Get(px, py), &out)) dst.Set(px, py, out);
        }
    }
}

// The settings of one case, kept only for the failure message.
struct Combo {
    int kind, srcType, mode, param, trans;
    uint32_t bright;
    bool graph, mmx, runCode;
};

TEST(BlitMemImg, EveryLoopMatchesReference) {
    BuildBlendTables();
    // This ramp stays fixed for the whole loop, so graph weights come from one table.
    BuildBlendGraphAlphaTable(nullptr, 100, 60);
    std::mt19937 rng(77);
    // The parameter values cover refusals at 0, weights 0 to 3 at 1, halving at 128, a general
    // weight at 200, and the copy and pair forms at 255.
    const int params[] = {0, 1, 128, 200, 255};
    // 0xFFFFFF leaves brightness off; the second value has a different byte for each channel.
    const uint32_t brights[] = {0xFFFFFF, 0x40C0FF};
    // Positions straddling each edge of the draw area, inside, and outside.
    const int positions[][2] = {{-3, -2}, {5, 3}, {30, 8}, {2, 1}, {40, 4}, {-20, 0}, {1, 6}};
    const int widths[] = {7, 8, 21, 37};  // the wider rows take the vector forms too
    int combos = 0;
    for (int kind : {MemImgRGB565, MemImgXRGB8888})
        for (int srcType : {Direct, WithAlpha, Palette})
            for (int mode = 0; mode <= 5; ++mode)
                for (int param : params)
                    for (int trans : {0, 1, 2})
                        for (uint32_t bright : brights)
                            for (bool graph : {false, true})
                                for (bool mmx : {false, true})
                                    for (bool runCode : {false, true}) {
                                        const Combo c{kind, srcType, mode, param, trans, bright, graph, mmx, runCode};
                                        TestImage src, dst, dstRef, gimg;
                                        const int sw = widths[rng() % 4], sh = 5;
                                        src.Make(kind, sw, sh, srcType == WithAlpha, srcType == Palette);
                                        src.Randomize(rng);
                                        // Keyed pixels, and alpha 0 and 255, in good number.
                                        src.img.TransColor =
                                            srcType == Palette
                                                ? rng() % 256
                                                : (kind == MemImgRGB565 ? src.Get(0, 0) & 0xFFFF : src.Get(0, 0));
                                        for (int j = 0; j < sh; ++j) {
                                            for (int i = 0; i < sw; ++i) {
                                                // A quarter of the pixels become alpha 0 (or keyed),
                                                // and a quarter become alpha 255. For a direct
                                                // 32-bit source, another quarter differ from the key
                                                // only in byte 3, which the reference counts as not
                                                // keyed.
                                                const uint32_t roll = rng() % 4;
                                                if (srcType == WithAlpha) {
                                                    const uint32_t v = src.Get(i, j);
                                                    if (kind == MemImgRGB565) {
                                                        src.Set(i, j,
                                                                (v & 0xFF00FFFF) | ((roll == 0   ? 0u
                                                                                     : roll == 1 ? 255u
                                                                                                 : (v >> 16) & 255)
                                                                                    << 16));
                                                    } else {
                                                        src.Set(i, j,
                                                                (v & 0x00FFFFFF) | ((roll == 0   ? 0u
                                                                                     : roll == 1 ? 255u
                                                                                                 : v >> 24)
                                                                                    << 24));
                                                    }
                                                } else if (roll == 0) {
                                                    src.Set(i, j, src.img.TransColor);
                                                } else if (roll == 1 && kind == MemImgXRGB8888 && srcType == Direct) {
                                                    src.Set(
                                                        i, j,
                                                        src.img.TransColor ^ 0x01000000u);  // differs in byte 3 only
                                                }
                                            }
                                        }
                                        std::vector<uint8_t> runMap;
                                        if (runCode) {
                                            runMap = BuildRunMap(src);
                                            src.img.RunMap = runMap.data();
                                            src.img.RunMapValid = 1;
                                        }
                                        if (graph) {
                                            // The graph is one column and two rows larger than the
                                            // source, so every source pixel has a graph byte.
                                            gimg.Make(MemImgChannel8, sw + 1, sh + 2, false, false);
                                            gimg.Randomize(rng);
                                        }
                                        dst.Make(kind, 48, 12, false, false);
                                        dst.Randomize(rng);
                                        dstRef.Make(kind, 48, 12, false, false);
                                        // dstRef starts as a byte copy of dst, canaries included,
                                        // so any difference comes from the drawing.
                                        std::memcpy(dstRef.buffer.data(), dst.buffer.data(), dst.buffer.size());

                                        // The draw area leaves a border around the 48 x 12
                                        // destination, so positions near the edges get clipped.
                                        const plat::RECT area{2, 1, 46, 10};
                                        SetDrawSettings(mode, param, bright, area);
                                        SetBlendMMXUsable(mmx ? 1 : 0);
                                        const auto& pos = positions[rng() % 7];
                                        // Run-code blits always sit at (4,2). With a width of at
                                        // most 37 and a height of 5, they stay inside the draw
                                        // area and are never clipped.
                                        const int x = runCode ? 4 : pos[0], y = runCode ? 2 : pos[1];
                                        BlitMemImg(&dst.img, &src.img, x, y, trans, graph ? &gimg.img : nullptr);

                                        // The reference uses run-code drawing only when the blit
                                        // uses run code and trans is 1. Other trans values, or no
                                        // run map, are drawn per pixel.
                                        const bool takesRunCode = runCode && trans == 1;
                                        // The driver is overwritten inside ReferenceBlit.
                                        RefSettings st{
                                            mode,         static_cast<uint32_t>(param), bright, trans != 0, mmx, graph,
                                            Driver::Blit, kind == MemImgXRGB8888};
                                        ReferenceBlit(dstRef, src, x, y, trans, graph ? &gimg : nullptr, st,
                                                      takesRunCode);
                                        ++combos;
                                        ASSERT_TRUE(dst.CanariesIntact());
                                        for (int py = 0; py < 12; ++py) {
                                            for (int px = 0; px < 48; ++px) {
                                                ASSERT_EQ(dst.Get(px, py), dstRef.Get(px, py))
                                                    << "kind " << c.kind << " src " << c.srcType << " mode " << c.mode
                                                    << " P " << c.param << " trans " << c.trans << " bright "
                                                    << std::hex << c.bright << std::dec << " graph " << c.graph
                                                    << " mmx " << c.mmx << " run " << c.runCode << " at " << px << ","
                                                    << py << " pos " << x << "," << y;
                                            }
                                        }
                                    }
    // Resets the flag so that tests run afterwards start from the plain path.
    SetBlendMMXUsable(0);
    // The count is the product of the loop sizes: 2 * 3 * 6 * 5 * 3 * 2 * 2 * 2 * 2 = 8640 cases.
    EXPECT_EQ(combos, 2 * 3 * 6 * 5 * 3 * 2 * 2 * 2 * 2);
}

class BlitCases : public ::testing::Test {
  protected:
    // The defaults are copy mode, P = 0, brightness off and an 8 x 4 area. Each test changes the
    // area as needed.
    void SetUp() override {
        BuildBlendTables();
        SetBlendMMXUsable(0);
        SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 8, 4});
    }
};

TEST_F(BlitCases, ClipsToDrawAreaOnlyAndReadsGraphFromTheSameColumn) {
    TestImage src, dst, graph;
    src.Make(MemImgXRGB8888, 4, 2, false, false);
    for (int i = 0; i < 4; ++i) {
        // Every source pixel is a different multiple of 0x00102030, so a pixel taken from the
        // wrong column or row would show.
        src.Set(i, 0, 0x00102030u * (i + 1));
        src.Set(i, 1, 0x00102030u * (i + 5));
    }
    dst.Make(MemImgXRGB8888, 8, 4, false, false);
    dst.Fill(0x00FFFFFF);
    // The draw area is smaller than the image: nothing outside it changes.
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{2, 1, 6, 3});
    BlitMemImg(&dst.img, &src.img, 0, 0, 0, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The 4 x 2 source at the origin meets the area from (2,1) to (6,3) only at columns 2
            // and 3 of row 1.
            const bool inside = x >= 2 && x < 4 && y == 1;
            EXPECT_EQ(dst.Get(x, y), inside ? src.Get(x, y) : 0x00FFFFFFu) << x << "," << y;
        }
    }
    EXPECT_TRUE(dst.CanariesIntact());
    // Left edge straddled: drawing starts at source column area.left - x,
    // and the blend graph is read from that column too.
    graph.Make(MemImgChannel8, 4, 2, false, false);
    // The graph bytes are 0, 80, 160 and 240, one per column.
    for (int i = 0; i < 4; ++i) graph.Set(i, 0, static_cast<uint32_t>(i * 80));
    BuildBlendGraphAlphaTable(nullptr, 128, 255);  // identity: weight = graph byte
    dst.Fill(0);
    // This area starts at column 2, so the first pixel drawn is source column 2, whose graph byte
    // is 160.
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{2, 0, 8, 1});
    src.Set(2, 0, 0x00FFFFFF);
    BlitMemImg(&dst.img, &src.img, 0, 0, 0, &graph.img);
    // Column 2 of the source over black with weight 160: 255 * 160 >> 8 = 159.
    EXPECT_EQ(dst.Get(2, 0), 0x009F9F9Fu);
    EXPECT_EQ(dst.Get(1, 0), 0u);
    // Entirely outside: nothing.
    dst.Fill(0x11);
    // At x = 8 the source starts at the right edge of the area, and at x = -4 it ends before
    // column 0, so neither draws anything.
    BlitMemImg(&dst.img, &src.img, 8, 0, 0, nullptr);
    BlitMemImg(&dst.img, &src.img, -4, 0, 0, nullptr);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.Get(x, 0), 0x11u);
}

TEST_F(BlitCases, RunCodeAgainstClippedHalving) {
    TestImage src, dst;
    src.Make(MemImgXRGB8888, 3, 1, false, false);
    src.Fill(0x00010101);
    src.img.TransColor = 0x00FF00FF;
    // 0x42 is type 1 (opaque) with a length of 3, and 0xC0 ends the row. The zero bytes pad the
    // map.
    std::vector<uint8_t> map = {0x42, 0xC0, 0, 0, 0, 0, 0, 0};  // 3 opaque pixels
    src.img.RunMap = map.data();
    src.img.RunMapValid = 1;
    dst.Make(MemImgXRGB8888, 8, 1, false, false);
    dst.Fill(0x77010101);
    SetDrawSettings(1, 128, 0xFFFFFF, plat::RECT{0, 0, 8, 1});
    BlitMemImg(&dst.img, &src.img, 0, 0, 1, nullptr);  // run code: LerpKernel, byte 3 kept
    // The trace is 1 + floor((1 - 1) * 128 / 256) = 1 per channel, with byte 3 kept as 0x77.
    EXPECT_EQ(dst.Get(0, 0), 0x77010101u);
    BlitMemImg(&dst.img, &src.img, 0, 0, 2, nullptr);  // trans 2: per-pixel, halving
    // Halving gives (1 >> 1) + (1 >> 1) = 0 per channel, and byte 3 comes out 0.
    EXPECT_EQ(dst.Get(0, 0), 0u);
    dst.Fill(0x77010101);
    // Drawn from x = -1, source columns 1 and 2 land on destination columns 0 and 1, and column 2
    // keeps its value.
    BlitMemImg(&dst.img, &src.img, -1, 0, 1, nullptr);  // clipped: halving
    EXPECT_EQ(dst.Get(0, 0), 0u);
    EXPECT_EQ(dst.Get(1, 0), 0u);
    EXPECT_EQ(dst.Get(2, 0), 0x77010101u);
}

// Sprite rows through the run code: opaque runs of every length from 1 to 64
// (runs of 16 to 64 pixels are moved in whole pieces) between keyed gaps,
// rows longer than 128 pixels, both colour kinds, the destination starting
// at an odd column. Keyed pixels keep the destination, the others are the
// source, and nothing outside the drawn rows changes.
// With the 512-bit pieces where the processor has them, and the plain spans.
TEST_F(BlitCases, RunCodeCopiesLongOpaqueRunsExactly) {
    // As the trace labels show, -1 uses the processor's own wide-store setting and 0 uses the
    // plain spans.
    for (int wide : {-1, 0})
        for (int kind : {MemImgXRGB8888, MemImgRGB565}) {
            SCOPED_TRACE(kind);
            SCOPED_TRACE(wide == 0 ? "plain" : "as the processor has it");
            plat::SetMaskedWideStores(wide);
            constexpr int W = 150, H = 24;
            TestImage src, dst, want;
            src.Make(kind, W, H, false, false);
            std::mt19937 rng(99);
            src.Randomize(rng);
            const uint32_t key = kind == MemImgRGB565 ? 0x1234u : 0x00123456u;
            src.img.TransColor = key;
            for (int y = 0; y < H; ++y) {
                // Opaque runs start at 1 + (y * 7) % 64 and go on as opaque % 64 + 13. Each is
                // followed by 1 to 5 keyed pixels, so lengths from 1 up to 64 appear in turn.
                int x = 0, opaque = 1 + (y * 7) % 64;
                while (x < W) {
                    x += opaque;  // an opaque run, as randomised
                    for (int gap = 0; gap < 1 + (x % 5) && x < W; ++gap, ++x) src.Set(x, y, key);
                    opaque = opaque % 64 + 13;
                }
            }
            std::vector<uint8_t> runMap = BuildRunMap(src);
            src.img.RunMap = runMap.data();
            src.img.RunMapValid = 1;
            // The destination has one column and row of margin on the left and top, and two on the
            // right and bottom. Drawing at (1,1) leaves the margins to show any write beyond the
            // rows.
            dst.Make(kind, W + 3, H + 2, false, false);
            dst.Randomize(rng);
            want.Make(kind, W + 3, H + 2, false, false);
            std::memcpy(want.buffer.data(), dst.buffer.data(), dst.buffer.size());
            // The expected image holds the source wherever a pixel is not the key and the old
            // destination everywhere else. A random pixel that happens to equal the key is treated
            // the same way.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (src.Get(x, y) != key) want.Set(x + 1, y + 1, src.Get(x, y));
            SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, W + 3, H + 2});
            BlitMemImg(&dst.img, &src.img, 1, 1, 1, nullptr);
            ASSERT_TRUE(dst.CanariesIntact());
            for (int y = 0; y < H + 2; ++y)
                for (int x = 0; x < W + 3; ++x) ASSERT_EQ(dst.Get(x, y), want.Get(x, y)) << x << "," << y;
        }
    // Restores the processor's own setting for the tests that follow.
    plat::SetMaskedWideStores(-1);
}

// Alpha sources shaped like a line of text: runs of clear pixels (whose
// colour bytes are not zero) between inked runs of alpha 255 and partial
// alphas, every row width from 1 to 40 pixels, the destination starting at
// each of four columns, the source whole or cut on the left by the draw area; with
// and without trans, the 512-bit form where the processor has it and the
// SSE2 and per-pixel forms. Each must give the per-pixel reference's bits, and nothing
// outside the drawn pixels may change.
TEST_F(BlitCases, TextLikeAlphaRowsMatchReferenceAtEveryWidth) {
    std::mt19937 rng(2024);
    for (int wide : {-1, 0})
        for (int trans : {0, 1})
            for (int w = 1; w <= 40; ++w)
                for (int at = 0; at < 4; ++at)
                    for (int cut : {0, 2}) {
                        SCOPED_TRACE(testing::Message()
                                     << (wide == 0 ? "plain" : "as the processor has it") << " trans " << trans
                                     << " width " << w << " at " << at << " cut " << cut);
                        plat::SetMaskedWideStores(wide);
                        constexpr int H = 3;
                        TestImage src, dst, want;
                        src.Make(MemImgXRGB8888, w, H, true, false);
                        src.Randomize(rng);
                        for (int y = 0; y < H; ++y) {
                            int x = 0;
                            while (x < w) {
                                const int clear = static_cast<int>(rng() % 20), inked = 1 + static_cast<int>(rng() % 6);
                                // A clear pixel keeps its random colour bytes but gets alpha 0, so
                                // drawing it would show.
                                for (int i = 0; i < clear && x < w; ++i, ++x) src.Set(x, y, src.Get(x, y) & 0x00FFFFFF);
                                for (int i = 0; i < inked && x < w; ++i, ++x) {
                                    // About one inked pixel in three is alpha 255; the rest get a
                                    // random alpha from 0 to 255.
                                    const uint32_t a = rng() % 3 == 0 ? 255u : rng() % 256;
                                    src.Set(x, y, (src.Get(x, y) & 0x00FFFFFF) | a << 24);
                                }
                            }
                        }
                        dst.Make(MemImgXRGB8888, w + 8, H + 2, false, false);
                        dst.Randomize(rng);
                        want.Make(MemImgXRGB8888, w + 8, H + 2, false, false);
                        std::memcpy(want.buffer.data(), dst.buffer.data(), dst.buffer.size());
                        // Drawn from column `at`, the area cutting the first `cut` source columns.
                        const int x = at;
                        // The area's left edge at + cut hides the first cut source columns. With a
                        // width of 1 or 2 and a cut of 2, nothing is drawn at all.
                        SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{at + cut, 0, w + 8, H + 2});
                        BlitMemImg(&dst.img, &src.img, x, 1, trans, nullptr);
                        // Copy mode at P = 0, brightness off, no MMX, no graph, 32-bit per-pixel.
                        const RefSettings st{0, 0, 0xFFFFFF, trans != 0, false, false, Driver::Blit, true};
                        ReferenceBlit(want, src, x, 1, trans, nullptr, st, false);
                        ASSERT_TRUE(dst.CanariesIntact());
                        for (int py = 0; py < H + 2; ++py)
                            for (int px = 0; px < w + 8; ++px)
                                ASSERT_EQ(dst.Get(px, py), want.Get(px, py)) << px << "," << py;
                    }
    plat::SetMaskedWideStores(-1);
}

TEST_F(BlitCases, AlphaZeroWithAndWithoutTrans) {
    TestImage src, dst;
    // One 32-bit pixel with alpha 0 and a white colour.
    src.Make(MemImgXRGB8888, 1, 1, true, false);
    src.Set(0, 0, 0x00FFFFFF);  // a = 0
    dst.Make(MemImgXRGB8888, 1, 1, false, false);
    struct Case {
        int mode, param, trans;
        uint32_t expected;
    } cases[] = {
        {0, 0, 0, 0x00808080},   {1, 100, 0, 0x00808080}, {4, 0, 0, 0x00000000},   {0, 0, 1, 0x00808080},
        {1, 100, 1, 0x00808080}, {4, 0, 1, 0x00808080},   {2, 200, 1, 0x00808080},
    };
    for (const Case& c : cases) {
        dst.Fill(0x00808080);
        SetDrawSettings(c.mode, c.param, 0xFFFFFF, plat::RECT{0, 0, 1, 1});
        BlitMemImg(&dst.img, &src.img, 0, 0, c.trans, nullptr);
        EXPECT_EQ(dst.Get(0, 0), c.expected) << c.mode << " " << c.trans;
    }
}

// Each case must leave the destination at its fill value.
TEST_F(BlitCases, NothingDrawnForRefusedCombinations) {
    TestImage src565, src32, dst32, dstPal, dstAlpha, ch8a, ch8b;
    src565.Make(MemImgRGB565, 2, 2, false, false);
    src32.Make(MemImgXRGB8888, 2, 2, false, true);
    dst32.Make(MemImgXRGB8888, 2, 2, false, false);
    dstPal.Make(MemImgXRGB8888, 2, 2, false, true);
    dstAlpha.Make(MemImgXRGB8888, 2, 2, true, false);
    ch8a.Make(MemImgChannel8, 2, 2, false, false);
    ch8b.Make(MemImgChannel8, 2, 2, false, false);
    std::mt19937 rng(3);
    src565.Randomize(rng);
    src32.Randomize(rng);
    ch8a.Randomize(rng);
    struct Case {
        const char* what;
        TestImage* dst;
        TestImage* src;
        int mode, param;
    } cases[] = {
        {"kinds differ", &dst32, &src565, 0, 0},
        {"palette destination", &dstPal, &src32, 0, 0},
        {"alpha destination", &dstAlpha, &src32, 0, 0},
        {"channel8", &ch8b, &ch8a, 0, 0},
        {"mode 5", &dst32, &src32, 5, 100},
        {"add at 0 (palette)", &dst32, &src32, 2, 0},
        {"subtract at 0 (palette)", &dst32, &src32, 3, 0},
        {"alpha at 0", &dst32, &src32, 1, 0},
    };
    for (const Case& c : cases) {
        // Fill writes 0x5A as each pixel's value in that image's pixel size, so Get reads back
        // 0x5A for 8-bit and 32-bit images alike.
        c.dst->Fill(0x5A);
        SetDrawSettings(c.mode, c.param, 0xFFFFFF, plat::RECT{0, 0, 2, 2});
        BlitMemImg(&c.dst->img, &c.src->img, 0, 0, 0, nullptr);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) EXPECT_EQ(c.dst->Get(x, y), 0x5Au) << c.what;
        }
    }
    // Multiply at P = 0 still draws.
    TestImage s, d;
    s.Make(MemImgXRGB8888, 1, 1, false, false);
    s.Set(0, 0, 0x00808080);
    d.Make(MemImgXRGB8888, 1, 1, false, false);
    d.Set(0, 0, 0x00FFFFFF);
    SetDrawSettings(4, 0, 0xFFFFFF, plat::RECT{0, 0, 1, 1});
    BlitMemImg(&d.img, &s.img, 0, 0, 0, nullptr);
    // The trace is 128 * 255 >> 8 = 127 per channel, even at P = 0.
    EXPECT_EQ(d.Get(0, 0), 0x007F7F7Fu);
    // A blend graph smaller than the source is refused, not read past.
    TestImage small;
    small.Make(MemImgChannel8, 1, 1, false, false);
    d.Set(0, 0, 0x00FFFFFF);
    TestImage wide;
    wide.Make(MemImgXRGB8888, 2, 1, false, false);
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 1, 1});
    // A 1 x 1 graph against a 2 x 1 source is refused, so the destination keeps white.
    BlitMemImg(&d.img, &wide.img, 0, 0, 0, &small.img);
    EXPECT_EQ(d.Get(0, 0), 0x00FFFFFFu);
}

TEST_F(BlitCases, OddSatAdd16RowAndPairCarry) {
    TestImage src, dst;
    src.Make(MemImgRGB565, 3, 1, false, false);
    src.Set(0, 0, 0xF800);
    src.Set(1, 0, 0x0000);
    src.Set(2, 0, 0xF800);
    dst.Make(MemImgRGB565, 3, 1, false, false);
    dst.Set(0, 0, 0xF800);
    dst.Set(1, 0, 0x0000);
    dst.Set(2, 0, 0xF800);
    SetDrawSettings(2, 255, 0xFFFFFF, plat::RECT{0, 0, 3, 1});
    // With three pixels, the first two take the pair form and the third is drawn alone.
    BlitMemImg(&dst.img, &src.img, 0, 0, 0, nullptr);
    EXPECT_EQ(dst.Get(0, 0), 0xF800u);
    // Red 31 + 31 saturates in the first pixel, and its carry becomes the second pixel's blue
    // lowest bit.
    EXPECT_EQ(dst.Get(1, 0), 0x0001u);  // the first pixel's red carry bleeds in
    EXPECT_EQ(dst.Get(2, 0), 0xF800u);  // drawn alone: no neighbour to bleed into
    EXPECT_TRUE(dst.CanariesIntact());
}

}  // namespace
