// BlitMemImgStretched: the column sequences of both stop tests, mirroring,
// clipping, the guards on the caller's limits, and every loop against the
// per-pixel reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blend_test_support.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/stretch_blit.h"

namespace {

using namespace blendtest;

// Source row with one distinct grey per column; 32-bit.
void MakeRow(TestImage& src, int w) {
    // Makes a one-row 32-bit source; in this file the third flag of Make is used for alpha sources
    // and the fourth for palette sources, and both are off here.
    src.Make(MemImgXRGB8888, w, 1, false, false);
    // Column i gets 0x010101 times 10 + 20i, so column 2 holds 50 in each of the low three bytes;
    // each column's value differs, so a drawn pixel can be traced back to one column.
    for (int i = 0; i < w; ++i) src.Set(i, 0, 0x00010101u * static_cast<uint32_t>(10 + 20 * i));
}

// Draws a w-wide row into dw pixels and maps each drawn pixel back to the
// source column whose reference result it equals.
std::vector<int> DrawnColumns(int mode, int param, int w, int dw, bool mirror, int clipLeft) {
    TestImage src, dst;
    MakeRow(src, w);
    dst.Make(MemImgXRGB8888, dw, 1, false, false);
    const uint32_t under = mode == 3 ? 0x00FFFFFFu : 0u;  // something to subtract from
    dst.Fill(under);
    // The draw area begins at clipLeft, so the columns left of it are clipped while column
    // positions stay measured from the unclipped rectangle.
    SetDrawSettings(mode, param, 0xFFFFFF, plat::RECT{clipLeft, 0, dw, 1});
    // A rectangle whose left exceeds its right is drawn mirrored, as the mirrored cases below
    // expect.
    const plat::RECT rect = mirror ? plat::RECT{dw, 0, 0, 1} : plat::RECT{0, 0, dw, 1};
    BlitMemImgStretched(&dst.img, &src.img, &rect, 0, nullptr);
    std::vector<int> cols;
    // Fields in order: mode, parameter, brightness, no transparency, no MMX, no graph image, the
    // stretch driver, and a 32-bit destination.
    const RefSettings st{mode, static_cast<uint32_t>(param), 0xFFFFFF, false, false, false, Driver::Stretch, true};
    // Only unclipped columns are reported, so the returned entry 0 belongs to column clipLeft.
    for (int x = clipLeft; x < dw; ++x) {
        int found = -1;
        for (int c = 0; c < w; ++c) {
            RefSource s{};
            s.color = src.Get(c, 0);
            s.keyValue = s.color;
            s.transColor = 0xFFFFFFFF;
            uint32_t out;
            // Every candidate is blended over the same fill value; found ends as the single
            // matching column, -1 if none matches, or -2 if more than one does, so an ambiguous
            // pixel cannot pass a case.
            if (RefPixel(st, s, 0, under, &out) && out == dst.Get(x, 0)) found = found == -1 ? c : -2;
        }
        cols.push_back(found);
    }
    EXPECT_TRUE(dst.CanariesIntact());
    return cols;
}

// Every test in this fixture runs with fresh blend tables and the MMX path turned off.
class StretchCases : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildBlendTables();
        SetBlendMMXUsable(0);
    }
};

// Example for 5 into 7: stepX = 7 * 65536 / 5 = 91750, and pixel j takes floor(j * 65536 / 91750),
// which gives 0, 0, 1, 2, 2, 3, 4. Mode 1 and mode 2 at 255 use the general test; mode 0, and mode
// 3 at 255, use the early test, which in 10 into 5 lands one column earlier after the first pixel.
TEST_F(StretchCases, ColumnSequences) {
    struct Case {
        const char* what;
        int mode, param, w, dw;
        bool mirror;
        int clip;
        std::vector<int> cols;
    } cases[] = {
        {"5 into 10", 1, 200, 5, 10, false, 0, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {"5 into 10 plain", 0, 0, 5, 10, false, 0, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {"5 into 7", 1, 200, 5, 7, false, 0, {0, 0, 1, 2, 2, 3, 4}},
        {"5 into 10 mirrored", 1, 200, 5, 10, true, 0, {4, 4, 3, 3, 2, 2, 1, 1, 0, 0}},
        {"5 into 10, 3 clipped", 1, 200, 5, 10, false, 3, {1, 2, 2, 3, 3, 4, 4}},
        {"10 into 5, general test", 1, 200, 10, 5, false, 0, {0, 2, 4, 6, 8}},
        {"10 into 5, early test", 0, 0, 10, 5, false, 0, {0, 1, 3, 5, 7}},
        {"10 into 5, subtract at 255 early", 3, 255, 10, 5, false, 0, {0, 1, 3, 5, 7}},
        {"10 into 5, add at 255 general", 2, 255, 10, 5, false, 0, {0, 2, 4, 6, 8}},
        {"8 into 3, general", 1, 200, 8, 3, false, 0, {0, 2, 5}},
        {"8 into 3, early", 0, 0, 8, 3, false, 0, {0, 2, 5}},
    };
    // The whole vector is compared, so a missing (-1) or ambiguous (-2) entry fails the case.
    for (const Case& c : cases) {
        EXPECT_EQ(DrawnColumns(c.mode, c.param, c.w, c.dw, c.mirror, c.clip), c.cols) << c.what;
    }
}

// Equal widths are skipped because a same-size rectangle is drawn by the plain blit.
TEST_F(StretchCases, GeneralStopTestShowsFloorOfPositionOverStep) {
    // Every width and rectangle below 40 and every clipped left part: the
    // drawn column is floor(j * 65536 / stepX) of the unclipped rectangle.
    for (int w = 1; w < 40; ++w) {
        for (int dw = 1; dw < 40; ++dw) {
            if (w == dw) continue;
            // Example: 3 into 7 gives stepX = 458752 / 3 = 152917, and pixel 6 then maps to 393216
            // / 152917 = 2.57, so column 2.
            const int64_t stepX = (int64_t{dw} << 16) / w;
            // The clip takes every third value from 0, which keeps the run short but still covers
            // clip 0.
            for (int clip = 0; clip < dw; clip += 3) {
                const std::vector<int> cols = DrawnColumns(1, 200, w, dw, false, clip);
                for (int j = clip; j < dw; ++j) {
                    // cols starts at the first unclipped column, hence the j - clip index.
                    ASSERT_EQ(cols[j - clip], static_cast<int>((int64_t{j} << 16) / stepX))
                        << w << " into " << dw << " clip " << clip << " at " << j;
                }
            }
        }
    }
}

// The transparent colour is taken from a source pixel, so transparency keying is exercised and the
// same-size stretch must equal the blit byte for byte.
TEST_F(StretchCases, SameSizeIsTheBlitAndReversedIsMirrored) {
    std::mt19937 rng(9);
    TestImage src, a, b;
    src.Make(MemImgRGB565, 5, 3, false, false);
    src.Randomize(rng);
    src.img.TransColor = src.Get(1, 1);
    a.Make(MemImgRGB565, 9, 6, false, false);
    a.Randomize(rng);
    b.Make(MemImgRGB565, 9, 6, false, false);
    // b starts as an exact copy of a, so any later difference comes only from the two draws.
    std::memcpy(b.buffer.data(), a.buffer.data(), a.buffer.size());
    SetDrawSettings(2, 255, 0xFFFFFF, plat::RECT{0, 0, 9, 6});  // pairs in the blit
    const plat::RECT same{2, 1, 7, 4};
    BlitMemImgStretched(&a.img, &src.img, &same, 1, nullptr);
    BlitMemImg(&b.img, &src.img, 2, 1, 1, nullptr);
    EXPECT_EQ(a.buffer, b.buffer);

    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 9, 6});
    // With mode 0 and no transparency the reversed rectangle is a plain mirrored copy: destination
    // column 2 + x holds source column 4 - x.
    const plat::RECT reversed{7, 1, 2, 4};
    BlitMemImgStretched(&a.img, &src.img, &reversed, 0, nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(a.Get(2 + x, 1 + y), src.Get(4 - x, y));
    }
    // Top below bottom flips rows only, so destination row 1 + y holds source row 2 - y.
    const plat::RECT flipped{2, 4, 7, 1};
    BlitMemImgStretched(&a.img, &src.img, &flipped, 0, nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(a.Get(2 + x, 1 + y), src.Get(x, 2 - y));
    }
    EXPECT_TRUE(a.CanariesIntact());
}

TEST_F(StretchCases, FixedValuesAndGuards) {
    TestImage src, dst;
    src.Make(MemImgXRGB8888, 2, 1, false, false);
    // The source and destination colours match in the low three bytes and differ only in the top
    // byte.
    src.Fill(0x00010101);
    dst.Make(MemImgXRGB8888, 4, 2, false, false);
    dst.Fill(0x77010101);
    // No halving here: at 128 the general LerpKernel keeps 1 and byte 3.
    SetDrawSettings(1, 128, 0xFFFFFF, plat::RECT{0, 0, 4, 2});
    const plat::RECT r{0, 0, 4, 2};
    BlitMemImgStretched(&dst.img, &src.img, &r, 0, nullptr);
    // Pixel (3, 1) is the last one drawn, at the far corner of the stretched area.
    EXPECT_EQ(dst.Get(3, 1), 0x77010101u);
    // Alpha source, trans 1, multiply: alpha 0 leaves the destination.
    TestImage as;
    // The third flag gives this source alpha: column 0 is fully transparent, and column 1 is
    // opaque 0x80 grey.
    as.Make(MemImgXRGB8888, 2, 1, true, false);
    as.Set(0, 0, 0x00000000);
    as.Set(1, 0, 0xFF808080);
    dst.Fill(0x00FFFFFF);
    SetDrawSettings(4, 0, 0xFFFFFF, plat::RECT{0, 0, 4, 2});
    BlitMemImgStretched(&dst.img, &as.img, &r, 1, nullptr);
    // Two into four maps destination columns 0 and 1 to source column 0, which has alpha 0 and so
    // leaves the white destination untouched.
    EXPECT_EQ(dst.Get(0, 0), 0x00FFFFFFu);
    // Destination column 3 maps to source column 1, and multiplying 0x80 by 0xFF gives 0x7F in
    // each channel.
    EXPECT_EQ(dst.Get(3, 0), 0x007F7F7Fu);
    // Empty rectangles draw nothing.
    dst.Fill(0x5A);
    // flat has zero width and thin has zero height; a null rectangle is tried as well.
    const plat::RECT flat{1, 0, 1, 2}, thin{0, 1, 4, 1};
    BlitMemImgStretched(&dst.img, &src.img, &flat, 0, nullptr);
    BlitMemImgStretched(&dst.img, &src.img, &thin, 0, nullptr);
    BlitMemImgStretched(&dst.img, &src.img, nullptr, 0, nullptr);
    // A source more than 65536 times the rectangle (step 0) and a rectangle
    // of 32768 or more: nothing, and no division by zero or overflow.
    TestImage huge;
    // 70000 source columns into one pixel gives a step of (1 << 16) / 70000 = 0.
    huge.Make(MemImgXRGB8888, 70000, 1, false, false);
    // big and bigNeg are both 40000 wide, one starting at 0 and one at -20000.
    const plat::RECT one{0, 0, 1, 1}, big{0, 0, 40000, 2}, bigNeg{-20000, 0, 20000, 2};
    BlitMemImgStretched(&dst.img, &huge.img, &one, 0, nullptr);
    BlitMemImgStretched(&dst.img, &src.img, &big, 0, nullptr);
    BlitMemImgStretched(&dst.img, &src.img, &bigNeg, 0, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), 0x5Au);
    }
    EXPECT_TRUE(dst.CanariesIntact());
}

// Reference of the stretched blit: the general test from its closed form,
// the early test by stepping as its rule says.
std::vector<int> SourceIndices(int64_t step, int64_t offset, int count, int size, bool early, bool mirror) {
    // k starts as the source index at the clipped offset, and acc is how far past that offset, in
    // 1/65536 units, the next source boundary lies. Each pixel spends 0x10000; when acc falls to
    // zero or below, k steps on until acc is no longer negative. Trace for 10 into 5, step 32768,
    // offset 0: acc 32768 gives 0, then 1, 3, 5 and 7, while the general closed form gives 0, 2,
    // 4, 6 and 8. Mirroring maps col to size - 1 - col.
    std::vector<int> idx;
    int64_t k = (offset << 16) / step, acc = step - ((offset << 16) % step);
    for (int j = 0; j < count; ++j) {
        const int64_t col = early ? k : ((offset + j) << 16) / step;
        idx.push_back(static_cast<int>(mirror ? size - 1 - col : col));
        acc -= 0x10000;
        if (acc <= 0) {
            do {
                ++k;
                acc += step;
            } while (acc < 0);
        }
    }
    return idx;
}

// Sweeps pixel format, source type (plain, alpha, palette), mode, parameter, transparency,
// brightness, graph image and MMX, comparing every destination pixel with a per-pixel reference.
TEST(BlitMemImgStretched, EveryLoopMatchesReference) {
    BuildBlendTables();
    // The graph table filled here is what the reference indexes with each graph pixel.
    BuildBlendGraphAlphaTable(nullptr, 90, 120);
    std::mt19937 rng(31);
    const int params[] = {0, 1, 128, 200, 255};
    int combos = 0;
    for (int kind : {MemImgRGB565, MemImgXRGB8888})
        for (int srcType : {0, 1, 2})
            for (int mode = 0; mode <= 4; ++mode)
                for (int param : params)
                    for (int trans : {0, 1})
                        for (uint32_t bright : {0xFFFFFFu, 0xC08040u})
                            for (bool graph : {false, true})
                                for (bool mmx : {false, true}) {
                                    TestImage src, dst, ref, gimg;
                                    // Sources are 3 to 8 pixels wide and 2 to 6 high, so both
                                    // stretching and shrinking occur.
                                    const int sw = 3 + static_cast<int>(rng() % 6),
                                              sh = 2 + static_cast<int>(rng() % 5);
                                    src.Make(kind, sw, sh, srcType == 1, srcType == 2);
                                    src.Randomize(rng);
                                    // A palette source keys on a random index from 0 to 255; the
                                    // other types key on pixel (0, 0), and for 565 the mask drops
                                    // the alpha held above the 16 colour bits.
                                    src.img.TransColor =
                                        srcType == 2 ? rng() % 256
                                                     : (kind == MemImgRGB565 ? src.Get(0, 0) & 0xFFFF : src.Get(0, 0));
                                    for (int j = 0; j < sh; ++j) {
                                        for (int i = 0; i < sw; ++i) {
                                            // About one pixel in four is changed: alpha sources
                                            // get alpha 0 or 255, and the other types get the
                                            // transparent colour, so keyed pixels appear.
                                            if (rng() % 4 != 0) continue;
                                            if (srcType == 1) {
                                                const uint32_t v = src.Get(i, j), a = rng() % 2 ? 255u : 0u;
                                                src.Set(i, j,
                                                        kind == MemImgRGB565 ? (v & 0xFF00FFFF) | (a << 16)
                                                                             : (v & 0x00FFFFFF) | (a << 24));
                                            } else {
                                                src.Set(i, j, src.img.TransColor);
                                            }
                                        }
                                    }
                                    if (graph) {
                                        gimg.Make(MemImgChannel8, sw, sh, false, false);
                                        gimg.Randomize(rng);
                                    }
                                    dst.Make(kind, 20, 14, false, false);
                                    dst.Randomize(rng);
                                    ref.Make(kind, 20, 14, false, false);
                                    // ref starts as a copy of dst and only the reference draws on
                                    // it.
                                    std::memcpy(ref.buffer.data(), dst.buffer.data(), dst.buffer.size());
                                    const plat::RECT area{3, 2, 17, 12};
                                    SetDrawSettings(mode, param, bright, area);
                                    SetBlendMMXUsable(mmx ? 1 : 0);
                                    // The rectangle's left lies from -4 to 19 and its top from -4
                                    // to 13, with a width of 1 to 19 and a height of 1 to 13, so
                                    // it often reaches past the area and the image.
                                    plat::RECT rect{static_cast<int32_t>(rng() % 24) - 4,
                                                    static_cast<int32_t>(rng() % 18) - 4, 0, 0};
                                    rect.right = rect.left + 1 + static_cast<int32_t>(rng() % 19);
                                    rect.bottom = rect.top + 1 + static_cast<int32_t>(rng() % 13);
                                    if (rect.right - rect.left == sw)
                                        ++rect.right;  // same size goes to the blit, tested above
                                    // Each random swap makes the rectangle mirror along that axis.
                                    if (rng() % 2) std::swap(rect.left, rect.right);
                                    if (rng() % 2) std::swap(rect.top, rect.bottom);
                                    BlitMemImgStretched(&dst.img, &src.img, &rect, trans, graph ? &gimg.img : nullptr);

                                    // Reference.
                                    const bool mx = rect.right < rect.left, my = rect.bottom < rect.top;
                                    const int dl = std::min(rect.left, rect.right),
                                              dr = std::max(rect.left, rect.right);
                                    const int dt = std::min(rect.top, rect.bottom),
                                              db = std::max(rect.top, rect.bottom);
                                    const int cl = std::max(dl, 3), cr = std::min(dr, 17), ct = std::max(dt, 2),
                                              cb = std::min(db, 12);
                                    // The early test is used only without a graph image, alpha
                                    // source or brightness change; mode 1 at 255 counts as mode 0.
                                    const bool plain = !graph && bright == 0xFFFFFFu && srcType != 1;
                                    int effMode = mode == 1 && param == 255 ? 0 : mode;
                                    const bool early = plain && (effMode == 0 || (effMode == 3 && param == 255));
                                    // A rectangle that clips to nothing leaves ref as the
                                    // untouched copy.
                                    if (cr > cl && cb > ct) {
                                        // Steps come from the unclipped extent, and the offsets cl
                                        // - dl and ct - dt start the index lists at the first
                                        // visible pixel.
                                        const int64_t stepX = (int64_t{dr - dl} << 16) / sw,
                                                      stepY = (int64_t{db - dt} << 16) / sh;
                                        const std::vector<int> cols =
                                            SourceIndices(stepX, cl - dl, cr - cl, sw, early, mx);
                                        const std::vector<int> rows =
                                            SourceIndices(stepY, ct - dt, cb - ct, sh, early, my);
                                        const RefSettings st{mode,
                                                             static_cast<uint32_t>(param),
                                                             bright,
                                                             trans != 0,
                                                             mmx,
                                                             graph,
                                                             Driver::Stretch,
                                                             kind == MemImgXRGB8888};
                                        for (int y = ct; y < cb; ++y) {
                                            for (int x = cl; x < cr; ++x) {
                                                const int i = cols[x - cl], j = rows[y - ct];
                                                RefSource s{};
                                                const uint32_t raw = src.Get(i, j);
                                                s.transColor = src.img.TransColor;
                                                s.keyValue = raw;
                                                // For a palette source the colour comes from the
                                                // entry at index raw, 2 or 4 bytes wide, while
                                                // keyValue stays the raw index for the transparency
                                                // comparison.
                                                if (srcType == 2) {
                                                    uint32_t e = 0;
                                                    std::memcpy(
                                                        &e, src.img.PaletteArea + raw * (kind == MemImgRGB565 ? 2 : 4),
                                                        kind == MemImgRGB565 ? 2 : 4);
                                                    s.color = e;
                                                } else if (srcType == 1) {
                                                    s.hasAlpha = true;
                                                    s.color = kind == MemImgRGB565 ? raw & 0xFFFF : raw;
                                                    s.alpha = kind == MemImgRGB565 ? (raw >> 16) & 255 : raw >> 24;
                                                } else {
                                                    s.color = raw;
                                                }
                                                // The graph value is read at the same source
                                                // position as the colour.
                                                const uint32_t g = graph ? BlendGraphAlphaTable[gimg.Get(i, j)] : 0;
                                                uint32_t out;
                                                // When RefPixel returns false the pixel is left as
                                                // it was.
                                                if (RefPixel(st, s, g, ref.Get(x, y), &out)) ref.Set(x, y, out);
                                            }
                                        }
                                    }
                                    ++combos;
                                    ASSERT_TRUE(dst.CanariesIntact());
                                    // The whole image is compared, so writes outside the draw area
                                    // also fail.
                                    for (int y = 0; y < 14; ++y) {
                                        for (int x = 0; x < 20; ++x) {
                                            ASSERT_EQ(dst.Get(x, y), ref.Get(x, y))
                                                << "kind " << kind << " src " << srcType << " mode " << mode << " P "
                                                << param << " trans " << trans << " graph " << graph << " mmx " << mmx
                                                << " rect " << rect.left << "," << rect.top << "," << rect.right << ","
                                                << rect.bottom << " src " << sw << "x" << sh << " at " << x << "," << y;
                                        }
                                    }
                                }
    // MMX is switched off again so later tests do not inherit the last setting.
    SetBlendMMXUsable(0);
    // The nested loops give 2 * 3 * 5 * 5 * 2 * 2 * 2 * 2 = 2400 runs.
    EXPECT_EQ(combos, 2 * 3 * 5 * 5 * 2 * 2 * 2 * 2);
}

}  // namespace
