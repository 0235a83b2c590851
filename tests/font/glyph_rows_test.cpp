// The row kernels of anti-aliased glyphs against the per-pixel form: every
// row width from 0 to 40 (a glyph row is mostly under 16 pixels, a wide
// glyph or a big font more), one row and several, pixels and levels at every
// byte alignment, both alpha layouts, opaque and not, the 512-bit form where
// the processor has it and the SSE2 form. Bytes between and round the rows
// must not change.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "font/glyph_rows.h"
#include "platform/kernel/fast_memory.h"

namespace {

TEST(AlphaGlyphRows, EveryFormWritesThePerPixelBits) {
    std::mt19937 rng(31);
    constexpr int Margin = 16;
    for (int wide : {-1, 0}) {
        plat::SetMaskedWideStores(wide);
        const AlphaGlyphRowsFn kernel = SelectAlphaGlyphRows();
        for (int n = 0; n <= 40; ++n)
            for (int rows : {1, 3})
                for (int dstAt = 0; dstAt < 4; ++dstAt)
                    for (int levelAt : {0, 1, 3})
                        for (const AlphaGlyphRowArgs args :
                             {AlphaGlyphRowArgs{0x00FFFFFF, 24, false}, AlphaGlyphRowArgs{0x00123456, 24, true},
                              AlphaGlyphRowArgs{0x0000F81F, 16, false}, AlphaGlyphRowArgs{0x0000FFFF, 16, true}}) {
                            SCOPED_TRACE(testing::Message()
                                         << (wide == 0 ? "sse2" : "as the processor has it") << " n " << n << " rows "
                                         << rows << " dst+" << dstAt << " levels+" << levelAt << " shift "
                                         << args.alphaShift << " opaque " << args.opaque);
                            const intptr_t dstPitch = 4 * n + 12, levelPitch = n + 5;
                            // Levels: blank runs, full coverage and the values
                            // between; a few past 15, whose alpha bits run off
                            // the word alike in every form.
                            std::vector<uint8_t> levels(static_cast<size_t>(levelAt + rows * levelPitch + Margin));
                            for (auto& v : levels) {
                                const uint32_t roll = rng() % 8;
                                v = roll < 4
                                        ? 0
                                        : (roll == 4 ? 15 : (roll == 5 ? static_cast<uint8_t>(rng()) : rng() % 16));
                            }
                            std::vector<uint8_t> got(static_cast<size_t>(2 * Margin + dstAt + rows * dstPitch));
                            for (auto& b : got) b = static_cast<uint8_t>(rng());
                            const std::vector<uint8_t> before = got;
                            std::vector<uint8_t> want = got;
                            uint8_t* g = got.data() + Margin + dstAt;
                            const uint8_t* l = levels.data() + levelAt;
                            kernel(g, dstPitch, l, levelPitch, n, rows, args);
                            AlphaGlyphRowsPlain(want.data() + Margin + dstAt, dstPitch, l, levelPitch, n, rows, args);
                            ASSERT_EQ(got, want);
                            // The plain form itself, pixel by pixel.
                            for (int r = 0; r < rows; ++r)
                                for (int i = 0; i < n; ++i) {
                                    const intptr_t at = r * dstPitch + 4 * i;
                                    uint32_t px = 0, old = 0;
                                    std::memcpy(&px, g + at, 4);
                                    std::memcpy(&old, before.data() + Margin + dstAt + at, 4);
                                    const uint8_t v = l[r * levelPitch + i];
                                    const uint32_t expected = v != 0 ? args.color | static_cast<uint32_t>(16 * v)
                                                                                        << args.alphaShift
                                                                     : (args.opaque ? 0u : old);
                                    ASSERT_EQ(px, expected) << r << "," << i;
                                }
                        }
    }
    plat::SetMaskedWideStores(-1);
}

}  // namespace
