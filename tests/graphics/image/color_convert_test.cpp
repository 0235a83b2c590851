/*
 * Checks ConvertColorImage, which copies a source rectangle into a destination at (DestX, DestY)
 * while changing pixel format, with options for mirroring, keying to alpha, skipping the key,
 * dithering, single-channel output and a separate alpha image. Convert fills the parameter block
 * from two TestImages and an Options value, and ConvertOne narrows that to a single pixel. Fresh
 * TestImages hold 0xA5 bytes, so pixels and row tails the call must not touch are checked against
 * that fill. The tests set the global SystemState.MMXUsable and the wide-store switch to run the
 * same inputs through each code path, then put both back. An independent model checks every format
 * pair, and a randomized run feeds arbitrary masks.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/system_state.h"
#include "format_fixtures.h"
#include "graphics/image/color_convert.h"
#include "platform/kernel/fast_memory.h"

namespace {

// Every option is off by default. The key only matters when keyToAlpha or skipKey is set.
struct Options {
    int mirror = 0, keyToAlpha = 0;
    uint32_t key = 0;
    int dither = 0, zeroColor = 0, alphaFromRed = 0, skipKey = 0;
};

// rect is taken by value so its address stays valid for the whole call. The result is passed on
// unchanged, with -1 meaning refused.
int Convert(TestImage& dst, const PixelFormatDesc& df, TestImage& src, const PixelFormatDesc& sf, plat::RECT rect,
            int destX = 0, int destY = 0, const Options& o = Options(), TestImage* alpha = nullptr,
            const PixelFormatDesc* af = nullptr) {
    return ConvertColorImage({.DestPixels = dst.Bytes.data(),
                              .DestPitch = dst.Pitch,
                              .DestFormat = &df,
                              .SrcPixels = src.Bytes.data(),
                              .SrcPitch = src.Pitch,
                              .SrcFormat = &sf,
                              .AlphaPixels = alpha ? alpha->Bytes.data() : nullptr,
                              .AlphaPitch = alpha ? alpha->Pitch : 0,
                              .AlphaFormat = af,
                              .DestX = destX,
                              .DestY = destY,
                              .SrcRect = &rect,
                              .MirrorFlag = o.mirror,
                              .KeyToAlphaFlag = o.keyToAlpha,
                              .KeyColor = o.key,
                              .DitherMode = o.dither,
                              .ZeroColorFlag = o.zeroColor,
                              .AlphaFromRedFlag = o.alphaFromRed,
                              .SkipKeyFlag = o.skipKey});
}

// One source pixel into a one-pixel destination.
uint32_t ConvertOne(const PixelFormatDesc& df, const PixelFormatDesc& sf, uint32_t pixel, const Options& o = Options(),
                    int* result = nullptr) {
    // The destination is a fresh 1 x 1 image, so a pixel the call leaves alone keeps its fill.
    TestImage src(1, 1, sf.PixelByte), dst(1, 1, df.PixelByte, 7, 0);
    src.Set(0, 0, pixel);
    int r = Convert(dst, df, src, sf, {0, 0, 1, 1}, 0, 0, o);
    if (result) *result = r;
    return dst.Get(0, 0);
}

// True when no byte from fromByte up to the pitch was written in any row.
bool RowTailUntouched(TestImage& img, int fromByte) {
    for (int y = 0; y < img.Height; ++y)
        for (int b = fromByte; b < img.Pitch; ++b)
            if (img.Bytes[static_cast<size_t>(y) * img.Pitch + b] != 0xA5) return false;
    return true;
}

TEST(ConvertColorImage, EmptyAndRefusedRectangles) {
    PixelFormatDesc f565 = Fmt565(), f888 = Fmt888(), fIdx = FmtIndexed();
    TestImage src(4, 2, 2), dst(4, 2, 2);
    const std::vector<uint8_t> before = dst.Bytes;
    // Zero width, zero height, left past right, and bottom above top. Each must be refused both
    // for equal and for differing formats.
    const plat::RECT empties[] = {{1, 0, 1, 2}, {0, 1, 4, 1}, {3, 0, 1, 2}, {0, 2, 4, 0}};
    for (const plat::RECT& r : empties) {
        EXPECT_EQ(-1, Convert(dst, f565, src, f565, r));
        EXPECT_EQ(-1, Convert(dst, f888, src, f565, r));
    }
    // Refused calls write nothing.
    EXPECT_EQ(before, dst.Bytes);

    TestImage rgb(2, 1, 3), idx(2, 1, 1);
    EXPECT_EQ(-1, Convert(idx, fIdx, rgb, f888, {0, 0, 2, 1})) << "direct colour into indexed";
    PixelFormatDesc broken = f565;
    // A format with depth and pixel size 0 is refused on either side.
    broken.ColorBitDepth = 0;
    broken.PixelByte = 0;
    EXPECT_EQ(-1, Convert(dst, broken, src, f565, {0, 0, 1, 1}));
    EXPECT_EQ(-1, Convert(dst, f565, src, broken, {0, 0, 1, 1}));
}

TEST(ConvertColorImage, IndexedToIndexedReturnsHighestIndex) {
    PixelFormatDesc fIdx = FmtIndexed();
    TestImage src(5, 2, 1, 3, 0), dst(5, 2, 1);
    EXPECT_EQ(0, Convert(dst, fIdx, src, fIdx, {0, 0, 5, 2}));
    src.Set(1, 0, 17);
    src.Set(4, 1, 9);
    src.Set(0, 1, 200);  // outside the rectangle below
    dst = TestImage(5, 2, 1);
    // Rectangle columns 1 to 4 land at destination columns 0 to 3. Source (1,0) holds 17 and (4,1)
    // holds 9, so the result is 17; the 200 at column 0 lies outside and does not count.
    EXPECT_EQ(17, Convert(dst, fIdx, src, fIdx, {1, 0, 5, 2}, 0, 0));
    EXPECT_EQ(17u, dst.Get(0, 0));
    EXPECT_EQ(9u, dst.Get(3, 1));
    // Destination column 4 is past the 4 copied columns and keeps its fill.
    EXPECT_EQ(0xA5u, dst.Get(4, 0));
    Options mirror;
    mirror.mirror = 1;
    EXPECT_EQ(17, Convert(dst, fIdx, src, fIdx, {1, 0, 5, 2}, 0, 0, mirror));
    // Mirrored, each row is written right to left, so source (1,0) goes to column 3 and source
    // (4,1) to column 0.
    EXPECT_EQ(17u, dst.Get(3, 0));
    EXPECT_EQ(9u, dst.Get(0, 1));
}

TEST(ConvertColorImage, EqualFormatsCopyWholeRows) {
    PixelFormatDesc f888 = Fmt888();
    TestImage src(2, 3, 3), dst(2, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) src.Set(x, y, 0x102030u * (x + 1) + 0x010101u * y);
    EXPECT_EQ(0, Convert(dst, f888, src, f888, {0, 0, 2, 3}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(src.Get(x, y), dst.Get(x, y));
    // 2 pixels of 3 bytes fill 6 bytes per row, and the padding after them stays untouched.
    EXPECT_TRUE(RowTailUntouched(dst, 6));
    // The fourth byte of X8888 travels as it is on the equal-format path.
    PixelFormatDesc fx = FmtX8888();
    EXPECT_EQ(0x00123456u, ConvertOne(fx, fx, 0x00123456u));
}

struct PairCase {
    const char* name;
    PixelFormatDesc (*src)();
    PixelFormatDesc (*dst)();
    int keyToAlpha;
    uint32_t key;
    uint32_t pixel, expected;
};

// Palette entry 10 of FmtIndexed is red 0x1E, green 0xF5, blue 0x50; entry 11
// is 0x21, 0xF4, 0x51. Expected values are worked out by hand from each pair's rule.
const PairCase kPairCases[] = {
    {"indexed to 565", FmtIndexed, Fmt565, 0, 0, 10, 0x1FAA},
    {"indexed to 555 sets top bit", FmtIndexed, Fmt555, 0, 0, 10, 0x8FCA},
    {"indexed to X8888", FmtIndexed, FmtX8888, 0, 0, 10, 0xFF1EF550},
    {"indexed to 1555, key hit", FmtIndexed, Fmt1555, 1, 0x001EF550, 10, 0x0FCA},
    {"indexed to 1555, key miss", FmtIndexed, Fmt1555, 1, 0x001EF550, 11, 0x93CA},
    {"indexed to A8888, key hit", FmtIndexed, FmtA8888, 1, 0x001EF550, 10, 0x001EF550},
    {"indexed to A8888, key miss", FmtIndexed, FmtA8888, 1, 0x001EF550, 11, 0xFF21F451},
    {"888 to 565", Fmt888, Fmt565, 0, 0, 0x1EF550, 0x1FAA},
    {"888 to 555 sets top bit", Fmt888, Fmt555, 0, 0, 0x1EF550, 0x8FCA},
    {"888 to X8888", Fmt888, FmtX8888, 0, 0, 0x1EF550, 0xFF1EF550},
    {"888 to A8888 without key", Fmt888, FmtA8888, 0, 0, 0x1EF550, 0xFF1EF550},
    {"888 to 1555, key equal in 555 form", Fmt888, Fmt1555, 1, 0x001FF757, 0x1EF550, 0x0FCA},
    {"888 to 1555, key miss", Fmt888, Fmt1555, 1, 0x00FF00FF, 0x1EF550, 0x8FCA},
    {"888 to A8888, key hit", Fmt888, FmtA8888, 1, 0x001EF550, 0x1EF550, 0x001EF550},
    {"888 to A8888, key miss", Fmt888, FmtA8888, 1, 0x001EF551, 0x1EF550, 0xFF1EF550},
    {"X8888 to 565", FmtX8888, Fmt565, 0, 0, 0xAB1EF550, 0x1FAA},
    {"565 to 1555, key hit", Fmt565, Fmt1555, 1, 0x001EF550, 0x1FAA, 0x0FCA},
    {"565 to 1555, key miss", Fmt565, Fmt1555, 1, 0, 0x1FAA, 0x8FCA},
    {"565 to 888", Fmt565, Fmt888, 0, 0, 0x1FAA, 0x18F450},
    {"565 to X8888 leaves top byte 0", Fmt565, FmtX8888, 0, 0, 0x1FAA, 0x0018F450},
    {"565 white to X8888", Fmt565, FmtX8888, 0, 0, 0xFFFF, 0x00F8FCF8},
    {"565 to 555 leaves top bit 0", Fmt565, Fmt555, 0, 0, 0x1FAA, 0x0FCA},
    {"555 to 565", Fmt555, Fmt565, 0, 0, 0x8FCA, 0x1F8A},
};

TEST(ConvertColorImage, FixedPairsTable) {
    // Both the plain code and the MMX code must give the same fixed-pair values.
    for (int mmx = 0; mmx < 2; ++mmx) {
        SystemState.MMXUsable = mmx;
        for (const PairCase& c : kPairCases) {
            SCOPED_TRACE(std::string(c.name) + (mmx ? " (MMX)" : ""));
            PixelFormatDesc s = c.src(), d = c.dst();
            Options o;
            o.keyToAlpha = c.keyToAlpha;
            o.key = c.key;
            int result = -2;
            // For palette entry 10 to 565: red 0x1E >> 3 = 3, green 0xF5 >> 2 = 0x3D, blue 0x50 >>
            // 3 = 0x0A, so 3 << 11 | 0x3D << 5 | 0x0A = 0x1FAA.
            EXPECT_EQ(c.expected, ConvertOne(d, s, c.pixel, o, &result));
            EXPECT_EQ(0, result);
        }
    }
    // Restored so later tests start on the plain path.
    SystemState.MMXUsable = 0;
}

TEST(ConvertColorImage, GeneralPathDiffersFromFixedPairInNMBits) {
    PixelFormatDesc s = Fmt565(), d = FmtX8888();
    Options dither;
    dither.dither = 1;  // bars the fixed pairs
    // The fixed pair shifts 565 white left, giving 0xF8, 0xFC, 0xF8 and a top byte of 0.
    EXPECT_EQ(0x00F8FCF8u, ConvertOne(d, s, 0xFFFF));
    // The general path widens each channel to 0xFF and sets the X8888 top byte, which no mask
    // covers, to all ones.
    EXPECT_EQ(0xFFFFFFFFu, ConvertOne(d, s, 0xFFFF, dither));
}

TEST(ConvertColorImage, GeneralPathValues) {
    struct Case {
        const char* name;
        PixelFormatDesc (*src)();
        PixelFormatDesc (*dst)();
        uint32_t pixel, expected;
    } cases[] = {
        // Widening: (c << n) + c * (2^n - 1) / (2^w - 1).
        {"565 to A8888", Fmt565, FmtA8888, 0x0821, 0xFF080408},
        {"4444 to X8888", Fmt4444, FmtX8888, 0xF8C4, 0xFF88CC44},
        {"A8888 to 4444", FmtA8888, Fmt4444, 0x80FF8000, 0x8F80},
        {"A8888 to 1555", FmtA8888, Fmt1555, 0x80FF8000, 0xFE00},
        {"888 to 4444 gets full alpha", Fmt888, Fmt4444, 0x123456, 0xF135},
        {"X8888 to 555 adds NM", FmtX8888, Fmt555, 0x00FF8040, 0xFE08},
        {"565 to 565 with alpha byte", Fmt565, Fmt565A, 0x1234, 0xFFFF1234},
        {"A8888 to 565 with alpha byte", FmtA8888, Fmt565A, 0x80FF8000, 0xFF80FC00},
        {"1555 to X8888 drops alpha", Fmt1555, FmtX8888, 0xFFFF, 0xFFFFFFFF},
        {"indexed to 4444", FmtIndexed, Fmt4444, 10, 0xF1F5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc s = c.src(), d = c.dst();
        // For 565 0x0821 each channel is 1. Red and blue give 1 * 255 / 31 = 8, green gives 1 *
        // 255 / 63 = 4, and a source without alpha gets alpha 0xFF, so 0xFF080408.
        EXPECT_EQ(c.expected, ConvertOne(d, s, c.pixel));
    }
    // A source channel of width 0 widened into a wider one gives 0, not a division by zero.
    PixelFormatDesc noGreen = FormatFromMasks(16, 0xF800, 0, 0x1F, 0), x = FmtX8888();
    // Red and blue 0x1F widen to 0xFF, green stays 0, and the top byte is filled as for any source
    // without alpha.
    EXPECT_EQ(0xFFFF00FFu, ConvertOne(x, noGreen, 0xFFFF));
}

TEST(ConvertColorImage, KeyToAlpha) {
    PixelFormatDesc f888 = Fmt888(), a8888 = FmtA8888();
    TestImage src(3, 1, 3), dst(3, 1, 4);
    src.Set(0, 0, 0xFF00FF);
    src.Set(1, 0, 0x00FF00);
    src.Set(2, 0, 0xFF00FF);
    Options o;
    o.keyToAlpha = 1;
    o.key = 0x00FF00FF;
    EXPECT_EQ(0, Convert(dst, a8888, src, f888, {0, 0, 3, 1}, 0, 0, o));
    // The two pixels equal to the key get alpha 0, and the other pixel gets 0xFF.
    EXPECT_EQ(0x00u, dst.Get(0, 0) >> 24);
    EXPECT_EQ(0xFFu, dst.Get(1, 0) >> 24);
    EXPECT_EQ(0x00u, dst.Get(2, 0) >> 24);

    struct Case {
        const char* name;
        PixelFormatDesc (*src)();
        PixelFormatDesc (*dst)();
        uint32_t key, pixel, expected;
    } cases[] = {
        // Same colour layout: the pixel keeps its colour, alpha from the key test.
        {"X8888 to A8888 key", FmtX8888, FmtA8888, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF},
        {"X8888 to A8888 other", FmtX8888, FmtA8888, 0x00FF00FF, 0x00345678, 0xFF345678},
        // A 555 pixel with its top bit clear still matches the key.
        {"555 to 1555 key", Fmt555, Fmt1555, 0x00FF00FF, 0x7C1F, 0x7C1F},
        {"555 to 1555 other", Fmt555, Fmt1555, 0x00FF00FF, 0x0001, 0x8001},
        // General path: key made in the destination format.
        {"888 to 4444 key", Fmt888, Fmt4444, 0x00FF00FF, 0xFF00FF, 0x0F0F},
        {"888 to 4444 other", Fmt888, Fmt4444, 0x00FF00FF, 0x102030, 0xF123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc s = c.src(), d = c.dst();
        Options k;
        k.keyToAlpha = 1;
        k.key = c.key;
        EXPECT_EQ(c.expected, ConvertOne(d, s, c.pixel, k));
    }
    // Without alpha in the destination the flag does nothing.
    PixelFormatDesc x = FmtX8888();
    // o still carries keyToAlpha and the key, but X8888 has no alpha. The key-coloured pixel
    // converts like any other, with the top byte set.
    EXPECT_EQ(0xFFFF00FFu, ConvertOne(x, f888, 0xFF00FF, o));
}

TEST(ConvertColorImage, SkipKeyLeavesDestinationPixels) {
    PixelFormatDesc f565 = Fmt565(), fx = FmtX8888();
    for (uint32_t key : {0x0000F81Fu, 0xABCDF81Fu}) {  // the key is cut to the pixel size
        TestImage src(3, 1, 2), dst(3, 1, 2);
        src.Set(0, 0, 0xF81F);
        src.Set(1, 0, 0x0001);
        src.Set(2, 0, 0xF81F);
        for (int x = 0; x < 3; ++x) dst.Set(x, 0, 0x1111);
        Options o;
        o.skipKey = 1;
        o.key = key;
        EXPECT_EQ(0, Convert(dst, f565, src, f565, {0, 0, 3, 1}, 0, 0, o));
        // Key pixels leave the 0x1111 already there, and the other pixel is copied.
        EXPECT_EQ(0x1111u, dst.Get(0, 0));
        EXPECT_EQ(0x0001u, dst.Get(1, 0));
        EXPECT_EQ(0x1111u, dst.Get(2, 0));

        TestImage wide(3, 1, 4);
        for (int x = 0; x < 3; ++x) wide.Set(x, 0, 0x22222222);
        EXPECT_EQ(0, Convert(wide, fx, src, f565, {0, 0, 3, 1}, 0, 0, o));
        EXPECT_EQ(0x22222222u, wide.Get(0, 0));
        // Across formats the non-key pixel is converted: blue 1 widens to 1 * 255 / 31 = 8, and
        // the top byte is set.
        EXPECT_EQ(0xFF000008u, wide.Get(1, 0));
        EXPECT_EQ(0x22222222u, wide.Get(2, 0));
    }
}

TEST(ConvertColorImage, MirrorWritesRowsRightToLeft) {
    struct Case {
        const char* name;
        PixelFormatDesc (*src)();
        PixelFormatDesc (*dst)();
    } cases[] = {{"equal 888", Fmt888, Fmt888},
                 {"general 565 to A8888", Fmt565, FmtA8888},
                 {"key to alpha X8888 to A8888", FmtX8888, FmtA8888}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc s = c.src(), d = c.dst();
        // Each converted block goes to (1,1) in a 5 x 3 destination, so the columns on either side
        // can be checked as well.
        TestImage src(3, 2, s.PixelByte), plain(5, 3, d.PixelByte), mirrored(5, 3, d.PixelByte);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) src.Set(x, y, 0x1234u * (x + 3 * y + 1));
        Options o, m;
        // Key-to-alpha is on only for the X8888 source, so that path's mirroring is covered too.
        o.keyToAlpha = m.keyToAlpha = c.src == FmtX8888;
        m.mirror = 1;
        m.skipKey = 1;  // ignored while mirroring
        o.key = m.key = 0x1234;
        Convert(plain, d, src, s, {0, 0, 3, 2}, 1, 1, o);
        Convert(mirrored, d, src, s, {0, 0, 3, 2}, 1, 1, m);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 4; ++x) EXPECT_EQ(plain.Get(x, y), mirrored.Get(4 - x, y)) << x << "," << y;
        // Columns 0 and 4 lie outside the 3-wide block in both images and must match.
        EXPECT_EQ(plain.Get(0, 1), mirrored.Get(0, 1));
        EXPECT_EQ(plain.Get(4, 1), mirrored.Get(4, 1));
    }
}

TEST(ConvertColorImage, SingleChannelTakesRed) {
    PixelFormatDesc f888 = Fmt888(), c8 = FmtChannel8(), f565 = Fmt565();
    // All four masks are the same 16 bits, so red lands as one 16-bit value.
    PixelFormatDesc d16 = FormatFromMasks(16, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    Options o;
    o.zeroColor = 1;
    o.alphaFromRed = 1;
    // With both flags set, the red byte alone is written: 0x12 from 0x123456.
    EXPECT_EQ(0x12u, ConvertOne(c8, f888, 0x123456, o));
    EXPECT_EQ(0xFFu, ConvertOne(c8, f888, 0xFF0000, o));
    // 565 red 31 widens to 31 * 255 / 31 = 0xFF.
    EXPECT_EQ(0xFFu, ConvertOne(c8, f565, 0xF800, o)) << "5-bit red widened";
    // 0x12 widened to 16 bits is 0x12 * 65535 / 255 = 0x1212.
    EXPECT_EQ(0x1212u, ConvertOne(d16, f888, 0x123456, o)) << "red widened to 16 bits";
}

TEST(ConvertColorImage, AlphaFromAlphaImage) {
    PixelFormatDesc f565 = Fmt565(), a8888 = FmtA8888(), f4444 = Fmt4444(), f888 = Fmt888(), f565a = Fmt565A();
    TestImage src(2, 1, 2), alpha4(2, 1, 2), alpha8(2, 1, 3), dst(2, 1, 4);
    src.Set(0, 0, 0xF800);
    src.Set(1, 0, 0x1234);
    alpha4.Set(0, 0, 0x0800);  // red 8 of 15
    alpha4.Set(1, 0, 0x0F00);
    alpha8.Set(0, 0, 0x7F0000);
    alpha8.Set(1, 0, 0x00FFFF);  // red 0: only red counts
    EXPECT_EQ(0, Convert(dst, a8888, src, f565, {0, 0, 2, 1}, 0, 0, Options(), &alpha4, &f4444));
    // Alpha comes from the alpha image's red. 4-bit 8 widens to 8 * 255 / 15 = 0x88 and 565 red 31
    // becomes 0xFF, so the result is 0x88FF0000.
    EXPECT_EQ(0x88FF0000u, dst.Get(0, 0));
    EXPECT_EQ(0xFFu, dst.Get(1, 0) >> 24);
    EXPECT_EQ(0, Convert(dst, f565a, src, f565, {0, 0, 2, 1}, 0, 0, Options(), &alpha8, &f888));
    // The alpha image's 8-bit red 0x7F lands in the byte above the 565 colour, with the top byte
    // set.
    EXPECT_EQ(0xFF7FF800u, dst.Get(0, 0));
    // The second alpha pixel has red 0, so that byte is 0 even though its green and blue are 0xFF.
    EXPECT_EQ(0xFF001234u, dst.Get(1, 0));
}

// Expected red of an 888 pixel with red 0x0B (5-bit value 1, dropped 3 of 8)
// converted to 565 with each dither mode; worked out by hand.
TEST(ConvertColorImage, DitherModes) {
    PixelFormatDesc f888 = Fmt888(), f565 = Fmt565();
    TestImage src(4, 4, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.Set(x, y, 0x0B0000);
    // Mode 1: one unit more where 3 > (M * 8) >> 4 for the Bayer value M.
    const int ordered[4][4] = {{2, 1, 2, 1}, {1, 2, 1, 1}, {2, 1, 2, 1}, {1, 1, 1, 2}};
    // Mode 2: the carried error 3, 6, 9 -> 1, 4, 7, 10 -> 2, 5, 8 -> 0, ... over the whole call.
    const int carried[2][4] = {{1, 1, 2, 1}, {1, 2, 1, 2}};
    TestImage dst(4, 4, 2);
    Options o;
    o.dither = 1;
    // Every pixel narrows to 5-bit 1 with 3 of 8 dropped. The ordered table shows where that
    // rounds up to 2.
    Convert(dst, f565, src, f888, {0, 0, 4, 4}, 0, 0, o);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(static_cast<uint32_t>(ordered[y][x]) << 11, dst.Get(x, y)) << x << "," << y;
    o.dither = 2;
    // Only 2 rows are converted, so the carried-error sequence runs over 8 pixels from the start
    // of the call.
    Convert(dst, f565, src, f888, {0, 0, 4, 2}, 0, 0, o);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(static_cast<uint32_t>(carried[y][x]) << 11, dst.Get(x, y)) << x << "," << y;
    // A channel pushed past its top is clamped.
    o.dither = 1;
    // Red 0xFF is already 31 after narrowing, and dithering must not push it past 31 into green.
    EXPECT_EQ(0xF800u, ConvertOne(f565, f888, 0xFF0000, o));
    o.dither = 0;
    // Without dither, 0x0B narrows to 1, which is the 0x0800 the dithered tables start from.
    EXPECT_EQ(0x0800u, ConvertOne(f565, f888, 0x0B0000, o));
}

TEST(ConvertColorImage, Mmx565To555SameBothWays) {
    PixelFormatDesc f565 = Fmt565(), f555 = Fmt555();
    // Widths 1 to 9 give short rows and uneven tails for any vector grouping.
    for (int width = 1; width <= 9; ++width) {
        TestImage src(width, 3, 2);
        uint32_t seed = 12345u + width;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                // Linear congruential values from a fixed seed, so each width sees the same data
                // on every run.
                seed = seed * 1103515245u + 12345u;
                src.Set(x, y, seed >> 16);
            }
        TestImage a(width + 1, 3, 2), b(width + 1, 3, 2);
        SystemState.MMXUsable = 0;
        // Destination x 1 leaves column 0 free, to check that nothing is written before the
        // rectangle.
        EXPECT_EQ(0, Convert(a, f555, src, f565, {0, 0, width, 3}, 1, 0));
        SystemState.MMXUsable = 1;
        EXPECT_EQ(1, GetConvertMMXUsable());
        EXPECT_EQ(0, Convert(b, f555, src, f565, {0, 0, width, 3}, 1, 0));
        SystemState.MMXUsable = 0;
        EXPECT_EQ(a.Bytes, b.Bytes) << "width " << width;
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(0xA5A5u, a.Get(0, y));
            for (int x = 0; x < width; ++x) {
                uint32_t p = src.Get(x, y);
                uint32_t r = p >> 11, g = (p >> 5) & 63, bl = p & 31;
                // Red moves down one place, green loses its lowest bit, blue stays, and the top
                // bit is 0.
                EXPECT_EQ(r << 10 | (g >> 1) << 5 | bl, a.Get(x + 1, y));
            }
        }
    }
}

// An independent model of the conversion without options: the fixed pairs by
// their rules, everything else by scaling each channel to the destination range.
struct Named {
    const char* name;
    PixelFormatDesc (*make)();
};

// Number of set bits, which is the channel width.
uint32_t Bits(uint32_t mask) {
    return static_cast<uint32_t>(__builtin_popcount(mask));
}
// Position of the lowest set bit. An empty mask gives 0, so Chan and the shifts below stay
// defined.
uint32_t Shift(uint32_t mask) {
    return mask ? static_cast<uint32_t>(__builtin_ctz(mask)) : 0;
}
uint32_t Chan(uint32_t v, uint32_t mask) {
    return mask ? (v & mask) >> Shift(mask) : 0;
}
// Narrowing drops low bits, and widening scales by the ratio of full values. For example, 5-bit 31
// to 8 bits is 31 * 255 / 31 = 255, and a zero-width source gives 0.
uint32_t Scale(uint32_t c, uint32_t fromBits, uint32_t toBits) {
    if (fromBits >= toBits) return c >> (fromBits - toBits);
    if (fromBits == 0) return 0;
    return static_cast<uint32_t>(uint64_t(c) * ((1ull << toBits) - 1) / ((1ull << fromBits) - 1));
}

// Model order: palette lookup, equal formats copied raw, the fixed pairs by their shift rules,
// then the general per-channel rule.
uint32_t ModelPixel(const std::string& sn, const PixelFormatDesc& s, const std::string& dn, const PixelFormatDesc& d,
                    uint32_t raw) {
    uint32_t v = raw;
    if (sn == "indexed") {
        const PaletteColorBGR0& e = s.Palette[raw];
        v = uint32_t(e.Red) << 16 | uint32_t(e.Green) << 8 | e.Blue;
    }
    auto r8 = (v >> 16) & 0xFF, g8 = (v >> 8) & 0xFF, b8 = v & 0xFF;
    // Equal names return the raw value, so indexed to indexed copies indices rather than colours.
    if (sn == dn) return raw;
    if (sn == "indexed" || sn == "888") {
        if (dn == "565") return (r8 >> 3) << 11 | (g8 >> 2) << 5 | b8 >> 3;
        // 555 made from these sources gets its top bit set.
        if (dn == "555") return 0x8000 | (r8 >> 3) << 10 | (g8 >> 3) << 5 | b8 >> 3;
        if (dn == "X8888" || (sn == "888" && dn == "A8888")) return v | 0xFF000000u;
    }
    if (sn == "X8888" && dn == "565") return (r8 >> 3) << 11 | (g8 >> 2) << 5 | b8 >> 3;
    if (sn == "565") {
        uint32_t r5 = raw >> 11, g6 = (raw >> 5) & 63, b5 = raw & 31;
        if (dn == "888") return (r5 << 3) << 16 | (g6 << 2) << 8 | b5 << 3;
        if (dn == "X8888") return (r5 << 3) << 16 | (g6 << 2) << 8 | b5 << 3;
        if (dn == "555") return r5 << 10 | (g6 >> 1) << 5 | b5;
    }
    // Green's low bit is copied from source bit 5, the lowest green bit, and the top bit is
    // dropped. So 0x8FCA gives 0x1800 | 0x780 | 0 | 0x0A = 0x1F8A.
    if (sn == "555" && dn == "565") return (raw & 0x7C00) << 1 | (raw & 0x3E0) << 1 | (raw & 0x20) | (raw & 0x1F);
    // Channels are rescaled only when some width differs. Otherwise each is moved to its new
    // position unchanged.
    const bool rescale = Bits(s.RM) != Bits(d.RM) || Bits(s.GM) != Bits(d.GM) || Bits(s.BM) != Bits(d.BM);
    auto conv = [&](uint32_t sm, uint32_t dm) {
        uint32_t c = Chan(v, sm);
        return (rescale ? Scale(c, Bits(sm), Bits(dm)) : c) << Shift(dm);
    };
    uint32_t out = conv(s.RM, d.RM) | conv(s.GM, d.GM) | conv(s.BM, d.BM);
    // A source without alpha gets the full destination alpha mask, and a destination without alpha
    // ignores source alpha.
    if (s.AM == 0) {
        out |= d.AM;
    } else if (d.AM != 0) {
        out |= conv(s.AM, d.AM);
    }
    // 32 bits is handled apart because shifting 1u by 32 is undefined.
    uint32_t all = d.ColorBitDepth == 32 ? 0xFFFFFFFFu : (1u << d.ColorBitDepth) - 1;
    // Bits that no mask covers are set to 1, except in 24-bit destinations, where the value is cut
    // to 3 bytes.
    uint32_t nm = all & ~(d.RM | d.GM | d.BM | d.AM);
    return d.ColorBitDepth == 24 ? out & 0xFFFFFF : out | nm;
}

TEST(ConvertColorImage, EveryFormatPairMatchesModel) {
    const Named sources[] = {{"indexed", FmtIndexed}, {"888", Fmt888},   {"X8888", FmtX8888},
                             {"A8888", FmtA8888},     {"565", Fmt565},   {"555", Fmt555},
                             {"1555", Fmt1555},       {"4444", Fmt4444}, {"565A", Fmt565A}};
    const Named dests[] = {{"565", Fmt565},     {"555", Fmt555},     {"1555", Fmt1555}, {"4444", Fmt4444},
                           {"X8888", FmtX8888}, {"A8888", FmtA8888}, {"888", Fmt888},   {"565A", Fmt565A}};
    // Widths 3 (odd, below every vector width) and 37 (vector groups of 8
    // and 16 pixels and an odd tail); 512-bit forms where the processor has
    // them, and without.
    for (int wide : {-1, 0})
        for (int width : {3, 37}) {
            plat::SetMaskedWideStores(wide);
            for (int mmx = 0; mmx < 2; ++mmx) {
                SystemState.MMXUsable = mmx;
                for (const Named& sn : sources) {
                    for (const Named& dn : dests) {
                        SCOPED_TRACE(std::string(sn.name) + " -> " + dn.name + (mmx ? " (MMX)" : "") + " width " +
                                     std::to_string(width) + (wide == 0 ? " plain" : ""));
                        PixelFormatDesc s = sn.make(), d = dn.make();
                        // Rectangle (1,1)-(1 + width,3) of a source 2 wider: padded pitch.
                        TestImage src(width + 2, 4, s.PixelByte, 5), dst(width + 3, 4, d.PixelByte, 3);
                        uint32_t seed = 777;
                        for (int y = 0; y < 4; ++y)
                            for (int x = 0; x < width + 2; ++x) {
                                seed = seed * 1664525u + 1013904223u;
                                uint32_t value = seed ^ (seed >> 13);
                                // Values are cut to the pixel size, so Set stores exactly what Get
                                // will later read.
                                if (s.PixelByte < 4) value &= (1u << (8 * s.PixelByte)) - 1;
                                src.Set(x, y, value);
                            }
                        // Zero and the all-ones value go to the first two pixels of the rectangle,
                        // covering both ends of every channel.
                        src.Set(1, 1, 0);
                        src.Set(
                            2, 1,
                            s.PixelByte == 1 ? 255 : (s.PixelByte == 4 ? 0xFFFFFFFFu : (1u << (8 * s.PixelByte)) - 1));
                        // Source (1,1) maps to destination (2,1), so in the check below
                        // destination x reads source x - 1.
                        ASSERT_EQ(0, Convert(dst, d, src, s, {1, 1, 1 + width, 3}, 2, 1));
                        for (int y = 0; y < 4; ++y) {
                            for (int x = 0; x < width + 3; ++x) {
                                bool inside = x >= 2 && x < 2 + width && y >= 1 && y < 3;
                                uint32_t expected = inside ? ModelPixel(sn.name, s, dn.name, d, src.Get(x - 1, y))
                                                           : (d.PixelByte == 4   ? 0xA5A5A5A5u
                                                              : d.PixelByte == 3 ? 0xA5A5A5u
                                                                                 : 0xA5A5u);
                                EXPECT_EQ(expected, dst.Get(x, y)) << "at " << x << "," << y;
                            }
                        }
                        // Nothing may be written past a row's last pixel, up to the pitch.
                        EXPECT_TRUE(RowTailUntouched(dst, (width + 3) * d.PixelByte));
                    }
                }
            }
        }
    SystemState.MMXUsable = 0;
    // Back to -1, the setting the other tests run with.
    plat::SetMaskedWideStores(-1);
}

// Formats read from files can have any masks (zero, full, with gaps, wider
// than the pixel). Every option on such formats stays inside the destination
// rectangle and runs clean under the sanitizers.
TEST(ConvertColorImage, ArbitraryMasksStayInsideTheRectangle) {
    uint32_t seed = 20261214u;
    // An xorshift generator with a fixed seed, so every run sees the same formats and options.
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    auto mask = [&]() -> uint32_t {
        // Of six draws, one gives an empty mask, one a full 32-bit mask, one a run of 1 to 16 bits
        // shifted by up to 16, and the other three any 32-bit value.
        switch (next() % 6) {
        case 0:
            return 0;
        case 1:
            return 0xFFFFFFFFu;
        case 2: {
            int w = 1 + next() % 16, sh = next() % 17;
            return static_cast<uint32_t>(((1ull << w) - 1) << sh);
        }
        default:
            return next();
        }
    };
    const int depths[] = {8, 16, 24, 32};
    for (int round = 0; round < 1500; ++round) {
        PixelFormatDesc s{}, d{}, al{};
        BuildPixelFormatFromMasks(&s, depths[next() % 4], mask(), mask(), mask(), mask());
        BuildPixelFormatFromMasks(&d, depths[next() % 4], mask(), mask(), mask(), mask());
        BuildPixelFormatFromMasks(&al, depths[next() % 4], mask(), mask(), mask(), mask());
        // Every palette entry is filled, so any palette read from the source finds set colours.
        for (int i = 0; i < 256; ++i) s.Palette[i] = {uint8_t(next()), uint8_t(next()), uint8_t(next()), 0};
        TestImage src(4, 3, s.PixelByte), dst(6, 4, d.PixelByte), alpha(4, 3, al.PixelByte);
        for (uint8_t& b : src.Bytes) b = static_cast<uint8_t>(next());
        for (uint8_t& b : alpha.Bytes) b = static_cast<uint8_t>(next());
        Options o;
        o.mirror = next() % 2;
        o.keyToAlpha = next() % 2;
        o.key = next();
        o.dither = next() % 3;
        o.zeroColor = next() % 4 == 0;
        o.alphaFromRed = next() % 4 == 0;
        o.skipKey = next() % 2;
        const bool withAlpha = next() % 3 == 0;
        const std::vector<uint8_t> before = dst.Bytes;
        // Source columns 1 to 3 and rows 0 to 2 go to destination (2,1), so the 3 x 3 inside
        // covers columns 2 to 4 and rows 1 to 3.
        int r = Convert(dst, d, src, s, {1, 0, 4, 3}, 2, 1, o, withAlpha ? &alpha : nullptr, withAlpha ? &al : nullptr);
        // The result is -1 on refusal and otherwise at most 255, the highest possible palette
        // index.
        EXPECT_GE(r, -1);
        EXPECT_LE(r, 255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
                if (inside) continue;
                // Every pixel outside the rectangle is compared byte for byte with its state
                // before the call.
                ASSERT_EQ(0, memcmp(before.data() + y * dst.Pitch + x * d.PixelByte,
                                    dst.Bytes.data() + y * dst.Pitch + x * d.PixelByte, d.PixelByte))
                    << "round " << round << " wrote outside at " << x << "," << y;
            }
        ASSERT_TRUE(RowTailUntouched(dst, 6 * d.PixelByte)) << "round " << round;
    }
}

}  // namespace
