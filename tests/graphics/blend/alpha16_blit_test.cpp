// The plain 16-bit BlendAlpha blit at every parameter: each field becomes
// floor((w s + (63 - w) d) / 63) with the 6-bit weight w = P >> 2, so P = 1
// to 3 leave the destination as it is and the two lowest bits of P never
// count. Rows of several widths take the eight-pixel vector form and the
// per-pixel tail; direct and palette sources, with and without the key.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "blend_test_support.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"

namespace {

using namespace blendtest;

// Weighted average of one field, with integer division flooring the result. Weight 63 returns s
// and weight 0 returns d. For example, s = 31, d = 0 and w = 1 give 31 / 63 = 0.
uint32_t Lerp6Field(uint32_t s, uint32_t d, uint32_t w) {
    return (w * s + (63 - w) * d) / 63;
}

// Splits both 565 words into red (bits 11 to 15), green (bits 5 to 10) and blue (bits 0 to 4). It
// blends each field with the same weight P >> 2, so P = 4 gives weight 1 and P = 255 gives weight
// 63.
uint32_t Lerp6Pixel(uint32_t s, uint32_t d, int param) {
    const uint32_t w = static_cast<uint32_t>(param) >> 2;
    return Lerp6Field(s >> 11, d >> 11, w) << 11 | Lerp6Field((s >> 5) & 63, (d >> 5) & 63, w) << 5 |
           Lerp6Field(s & 31, d & 31, w);
}

TEST(Alpha16Blit, EveryParameterWeighsBySixBits) {
    BuildBlendTables();
    SetBlendMMXUsable(0);
    std::mt19937 rng(1602);
    // The width is chosen by (param + trans) % 5, so every width recurs across the parameters. A
    // width of 19 is two groups of eight plus a three-pixel tail, and widths 1 and 3 never reach
    // the vector form.
    const int widths[] = {1, 3, 8, 11, 19};
    int changed = 0, unchanged = 0;
    for (int param = 1; param <= 254; ++param) {
        if (param == 128) continue;  // the halving kernel's own case
        for (bool palette : {false, true}) {
            for (int trans : {0, 1}) {
                const int w = widths[(param + trans) % 5];
                TestImage src, dst;
                src.Make(MemImgRGB565, w, 3, false, palette);
                src.Randomize(rng);
                // The key is the value at (0,0), so each image holds at least one keyed pixel. A
                // palette source compares the index byte; a direct source compares the 16-bit
                // word.
                src.img.TransColor = palette ? src.Get(0, 0) : src.Get(0, 0) & 0xFFFF;
                dst.Make(MemImgRGB565, 24, 5, false, false);
                dst.Randomize(rng);
                std::vector<uint32_t> before(24 * 5);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 24; ++x) before[y * 24 + x] = dst.Get(x, y);
                // The draw area covers the whole 24 x 5 destination, so only the source rectangle
                // placed at (2,1) limits what changes.
                SetDrawSettings(BlendAlpha, param, 0xFFFFFF, plat::RECT{0, 0, 24, 5});
                BlitMemImg(&dst.img, &src.img, 2, 1, trans, nullptr);
                for (int y = 0; y < 5; ++y) {
                    for (int x = 0; x < 24; ++x) {
                        const uint32_t d = before[y * 24 + x];
                        uint32_t want = d;
                        // This offset is the blit position (2,1), which maps a destination pixel
                        // back to its source pixel. Pixels outside the 3-row source keep their old
                        // value.
                        const int sx = x - 2, sy = y - 1;
                        if (sx >= 0 && sx < w && sy >= 0 && sy < 3) {
                            const uint32_t raw = src.Get(sx, sy);
                            const bool keyed = trans != 0 && raw == src.img.TransColor;
                            uint32_t colour = raw & 0xFFFF;
                            if (palette) {
                                // Palette entries are two bytes each, read low byte first, at
                                // twice the index.
                                const uint8_t* entry = static_cast<const uint8_t*>(src.img.Palette) + 2 * raw;
                                colour = entry[0] | entry[1] << 8;
                            }
                            if (!keyed) want = Lerp6Pixel(colour, d, param);
                        }
                        ASSERT_EQ(dst.Get(x, y), want) << "P " << param << " palette " << palette << " trans " << trans
                                                       << " width " << w << " at " << x << "," << y;
                        // Only pixels the source covers are counted. A keyed pixel, or a blend
                        // that rounds back to the old value, counts as unchanged.
                        if (sx >= 0 && sx < w && sy >= 0 && sy < 3) (want == d ? unchanged : changed) += 1;
                    }
                }
                ASSERT_TRUE(dst.CanariesIntact());
            }
        }
    }
    // These thresholds make sure the run really exercised both blended pixels and pixels left as
    // they were, rather than passing on an empty or constant result.
    EXPECT_GT(changed, 10000);
    EXPECT_GT(unchanged, 300);
}

TEST(Alpha16Blit, ParametersOneToThreeLeaveTheDestination) {
    BuildBlendTables();
    std::mt19937 rng(1603);
    for (int param = 1; param <= 3; ++param) {
        TestImage src, dst, ref;
        src.Make(MemImgRGB565, 19, 4, false, false);
        src.Fill(0xFFFF);
        dst.Make(MemImgRGB565, 19, 4, false, false);
        dst.Randomize(rng);
        ref.Make(MemImgRGB565, 19, 4, false, false);
        // The reference copies the whole buffer byte for byte, canary margins included, before the
        // blit runs.
        std::memcpy(ref.buffer.data(), dst.buffer.data(), dst.buffer.size());
        SetDrawSettings(BlendAlpha, param, 0xFFFFFF, plat::RECT{0, 0, 19, 4});
        BlitMemImg(&dst.img, &src.img, 0, 0, 0, nullptr);
        int changedPixels = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 19; ++x) changedPixels += dst.Get(x, y) != ref.Get(x, y);
        EXPECT_EQ(changedPixels, 0) << "P " << param;
        EXPECT_TRUE(dst.CanariesIntact());
    }
    // P = 4 is the first weight above zero: white over black gives red
    // 31 / 63 = 0, green 63 / 63 = 1, blue 0.
    TestImage src, dst;
    src.Make(MemImgRGB565, 9, 1, false, false);
    src.Fill(0xFFFF);
    dst.Make(MemImgRGB565, 9, 1, false, false);
    dst.Fill(0);
    SetDrawSettings(BlendAlpha, 4, 0xFFFFFF, plat::RECT{0, 0, 9, 1});
    BlitMemImg(&dst.img, &src.img, 0, 0, 0, nullptr);
    // All nine pixels get the same value because the source is uniform. Nine pixels cover one
    // eight-pixel group plus a tail pixel.
    for (int x = 0; x < 9; ++x) EXPECT_EQ(dst.Get(x, 0), 0x0020u) << x;
}

}  // namespace
