/*
 * Checks the pixel helpers: conversion between packed pixels and 24-bit RGB under a channel-mask
 * layout, same-size, stretched, colour-keyed and format-converting rectangle copies, and rectangle
 * fills. Each test builds Block buffers, gives the pixels distinct values with Number or
 * WritePixel, runs one operation, and then compares every pixel read back with ReadPixel against a
 * rule written out per pixel. The streaming-store test changes a process-wide threshold with
 * SetStreamingStoreThreshold and sets it back to 0 before any assertion can end the test.
 */
#include "platform/ddraw/pixel_ops.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/fast_memory.h"

namespace plat {
namespace {

// A block of w x h pixels of `bpp` bytes whose value is its index + base.
struct Block {
    // Owns the storage; the vector zero-fills it, so pixels never written read as 0, which the
    // clip and convert tests rely on.
    std::vector<uint8_t> bytes;
    // Points into bytes, so a copied Block still views the bytes of the Block it was copied from
    // until pixels is set again.
    PixelView view;
    // Rows are w * bpp + pad bytes apart, and the pad bytes lie past each row's last pixel;
    // Block(37, 6, 2, 5) has 79-byte rows and 474 bytes in all.
    Block(int32_t w, int32_t h, int32_t bpp, int32_t pad = 0) : bytes(static_cast<size_t>((w * bpp + pad) * h)) {
        view = PixelView{bytes.data(), w * bpp + pad, w, h, bpp};
    }
    // A view of the same layout over other bytes.
    static PixelView Over(std::vector<uint8_t>& bytes, const Block& like) {
        // Keeps the stride, size and pixel width of like and swaps only the pointer, so a saved
        // copy of a block's bytes can be read with the same coordinates.
        PixelView v = like.view;
        v.pixels = bytes.data();
        return v;
    }
    // Pixel (x, y) gets base + y * width + x; in a 6-wide block numbered from 100, pixel (2, 1)
    // holds 108.
    void Number(uint32_t base) {
        for (int32_t y = 0; y < view.height; ++y)
            for (int32_t x = 0; x < view.width; ++x)
                WritePixel(view, x, y, base + static_cast<uint32_t>(y * view.width + x));
    }
};

TEST(PixelOps, ChannelWideningAndNarrowing) {
    // Each layout gives the bit count and then the red, green and blue masks.
    const PixelLayout k565 = {16, 0xF800, 0x07E0, 0x001F, nullptr};
    const PixelLayout k555 = {16, 0x7C00, 0x03E0, 0x001F, nullptr};
    const PixelLayout k888 = {32, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
    // Red is in the low byte, so raw 0x563412 and RGB 0x123456 must map to each other.
    const PixelLayout kBgr = {32, 0x0000FF, 0x00FF00, 0xFF0000, nullptr};
    struct Case {
        const PixelLayout* layout;
        uint32_t raw;
        uint32_t rgb;
    } cases[] = {
        {&k565, 0xFFFF, 0xFFFFFF},   {&k565, 0xF800, 0xFF0000},
        {&k565, 0x07E0, 0x00FF00},   {&k565, 0x0001, 0x000008},  // 5-bit 1 -> 00001000 | 00001 >> 2 = 0x08
        {&k565, 0x8410, 0x848284},                               // 10000, 100000, 10000
        {&k555, 0x7FFF, 0xFFFFFF},   {&k555, 0x4210, 0x848484},
        {&k888, 0x123456, 0x123456}, {&kBgr, 0x563412, 0x123456},
    };
    // Both directions are checked, so every RGB value listed must be exactly reachable from its
    // raw value. Widening shifts a channel up and copies its top bits into the freed low bits:
    // 5-bit 16 gives 0x80 | 0x04 = 0x84 and 6-bit 32 gives 0x80 | 0x02 = 0x82, hence 0x8410 maps
    // to 0x848284. Narrowing must keep only the top bits to get the raw value back.
    for (const Case& c : cases) {
        EXPECT_EQ(PixelToRgb(*c.layout, c.raw), c.rgb) << std::hex << c.raw;
        EXPECT_EQ(RgbToPixel(*c.layout, c.rgb), c.raw) << std::hex << c.rgb;
    }
}

TEST(PixelOps, SameSizeCopyHonoursClipAndOverlap) {
    // Rows of a block copied one pixel right and one down onto itself: the
    // result must equal a copy from an untouched original.
    Block b(6, 5, 2);
    // Distinct numbers let any pixel that is read from the wrong place or written twice show up.
    b.Number(100);
    Block original = b;
    // The copy constructor left original.view pointing at b's bytes; without this line the
    // expected values would change along with b.
    original.view.pixels = original.bytes.data();
    // Rectangles are left, top, right, bottom, with right and bottom exclusive. Both rectangles
    // here are 5 x 4, so there is no stretching, and the destination sits one pixel right of and
    // below the source in the same bytes. A result of 0 means the copy was done.
    ASSERT_EQ(CopyPixelRect(b.view, PixelRect{1, 1, 6, 5}, b.view, PixelRect{0, 0, 5, 4}, PixelRect{0, 0, 6, 5}), 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Column 0 and row 0 lie outside the destination and keep their own numbers; every
            // other pixel must hold the number its up-left neighbour had before the copy.
            uint32_t want =
                (x >= 1 && y >= 1) ? ReadPixel(original.view, x - 1, y - 1) : ReadPixel(original.view, x, y);
            EXPECT_EQ(ReadPixel(b.view, x, y), want) << x << "," << y;
        }
    // And the other way (up-left), which a naive bottom-up walk would smear.
    Block c(6, 5, 4);
    c.Number(7);
    Block before = c;
    // Repointed for the same reason as original above.
    before.view.pixels = before.bytes.data();
    // The destination lies one pixel up-left of the source. Only the 5 x 4 destination is checked,
    // since the last row and column keep stale values.
    CopyPixelRect(c.view, PixelRect{0, 0, 5, 4}, c.view, PixelRect{1, 1, 6, 5}, PixelRect{0, 0, 6, 5});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(ReadPixel(c.view, x, y), ReadPixel(before.view, x + 1, y + 1));

    // A clip keeps everything outside it untouched.
    Block d(4, 4, 2), s(4, 4, 2);
    s.Number(1);
    // The clip {1, 1, 3, 2} covers only (1, 1) and (2, 1), so two pixels are copied and the rest
    // of d stays zero.
    CopyPixelRect(d.view, PixelRect{0, 0, 4, 4}, s.view, PixelRect{0, 0, 4, 4}, PixelRect{1, 1, 3, 2});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x < 3 && y == 1;
            EXPECT_EQ(ReadPixel(d.view, x, y), inside ? ReadPixel(s.view, x, y) : 0u);
        }
}

// Fills and same-size copies write the same bytes whether they go through
// the cache or (threshold brought down to one byte) with streaming stores:
// every pixel size, padded rows, a rectangle inside the view; bytes outside
// the rectangle keep their values.
TEST(PixelOps, FillAndCopyGiveTheSameBytesWithStreamingStores) {
    // Pixel widths 1 to 4 include 3-byte pixels; 37 pixels give row lengths of 37, 74, 111 and 148
    // bytes before the 5 pad bytes.
    for (int32_t bpp : {1, 2, 3, 4}) {
        // First the whole view, then a rectangle that starts mid-row and stops short of the right
        // and bottom edges.
        for (const PixelRect& r : {PixelRect{0, 0, 37, 6}, PixelRect{3, 1, 30, 5}}) {
            SCOPED_TRACE(bpp);
            // Source pad 3 against destination pad 5 gives the two views different strides.
            Block cached(37, 6, bpp, 5), streamed(37, 6, bpp, 5), source(37, 6, bpp, 3);
            cached.Number(1);
            streamed.Number(1);
            source.Number(500);
            // A snapshot taken before the fill, read later through Block::Over to check the bytes
            // outside the rectangle.
            std::vector<uint8_t> untouched = cached.bytes;
            for (uint32_t stream : {0u, 1u}) {
                // The cached pass uses 0, the streamed pass 1.
                SetStreamingStoreThreshold(stream);
                Block& b = stream ? streamed : cached;
                FillPixelRect(b.view, r, 0xA1B2C3D4u);
            }
            // Reset before the assertion, so a failure cannot leave threshold 1 set for later
            // tests.
            SetStreamingStoreThreshold(0);
            ASSERT_EQ(cached.bytes, streamed.bytes);
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 37; ++x) {
                    const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    // Only the low 8 * bpp bits of the fill value fit a pixel. 4 bytes is a
                    // special case because 1u << 32 is undefined. At 3 bytes the mask is 0xFFFFFF
                    // and the expected value is 0xB2C3D4.
                    const uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
                    ASSERT_EQ(ReadPixel(cached.view, x, y),
                              inside ? (0xA1B2C3D4u & mask) : ReadPixel(Block::Over(untouched, cached), x, y))
                        << x << "," << y;
                }
            for (uint32_t stream : {0u, 1u}) {
                SetStreamingStoreThreshold(stream);
                Block& b = stream ? streamed : cached;
                // The source rectangle starts at the source origin and has r's size, so with r =
                // {3, 1, 30, 5} a 27 x 4 block is read.
                ASSERT_EQ(CopyPixelRect(b.view, r, source.view, PixelRect{0, 0, r.right - r.left, r.bottom - r.top},
                                        PixelRect{0, 0, 37, 6}),
                          0);
            }
            // Reset again before asserting, for the same reason as after the fill.
            SetStreamingStoreThreshold(0);
            ASSERT_EQ(cached.bytes, streamed.bytes);
            // Destination (x, y) must hold source (x - left, y - top).
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    ASSERT_EQ(ReadPixel(cached.view, x, y), ReadPixel(source.view, x - r.left, y - r.top));
        }
    }
}

TEST(PixelOps, StretchPicksNearestCentres) {
    Block s(4, 2, 2);
    s.Number(0);  // row 0: 0 1 2 3, row 1: 4 5 6 7
    struct Case {
        int32_t dw, dh;
        std::vector<uint32_t> want;
    } cases[] = {
        {8, 2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {2, 1, {5, 7}},  // columns 1 and 3, row 1: the centres of each half
        {6, 2, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}},
    };
    for (const Case& c : cases) {
        Block d(c.dw, c.dh, 2);
        // The sizes differ, so the copy stretches: each destination pixel takes the source pixel
        // under its centre, at (x + 0.5) * 4 / dw. For 6 wide the centres 0.33, 1.0, 1.67, 2.33,
        // 3.0 and 3.67 give columns 0 1 1 2 3 3.
        CopyPixelRect(d.view, PixelRect{0, 0, c.dw, c.dh}, s.view, PixelRect{0, 0, 4, 2}, PixelRect{0, 0, c.dw, c.dh});
        std::vector<uint32_t> got;
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x) got.push_back(ReadPixel(d.view, x, y));
        EXPECT_EQ(got, c.want) << c.dw << "x" << c.dh;
    }
}

TEST(PixelOps, KeyedCopySkipsTheKeyRange) {
    Block s(4, 1, 2), d(4, 1, 2);
    for (int32_t x = 0; x < 4; ++x) {
        WritePixel(s.view, x, 0, static_cast<uint32_t>(10 + x));  // 10 11 12 13
        WritePixel(d.view, x, 0, 0xEEEE);
    }
    // Both ends of the key range are inclusive: values 11 and 12 are skipped and the destination's
    // 0xEEEE shows through, while 10 and 13 are copied.
    CopyPixelRectKeyed(d.view, 0, 0, s.view, PixelRect{0, 0, 4, 1}, 11, 12);
    EXPECT_EQ(ReadPixel(d.view, 0, 0), 10u);
    EXPECT_EQ(ReadPixel(d.view, 1, 0), 0xEEEEu);
    EXPECT_EQ(ReadPixel(d.view, 2, 0), 0xEEEEu);
    EXPECT_EQ(ReadPixel(d.view, 3, 0), 13u);
}

// Long rows (vector body and tail) with values at the edges of the key range
// and of the pixel's width, against the rule written out per pixel.
TEST(PixelOps, KeyedCopyMatchesTheRangeRuleAtEveryEdge) {
    struct Case {
        int32_t bpp;
        uint32_t low, high;
    } cases[] = {
        {2, 0, 0},
        {2, 0xFFFF, 0xFFFF},
        {2, 5, 3} /* empty range */,
        {2, 0x7FFF, 0x8000},
        {4, 0, 0},
        {4, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {4, 0x7FFFFFFFu, 0x80000000u},
        {4, 9, 2} /* empty */,
        {4, 0x00FF00FFu, 0x00FF00FFu},
    };
    for (const Case& c : cases) {
        // All ones at the pixel's width; every listed value is masked with it so that it fits the
        // pixel.
        const uint32_t top = c.bpp == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        std::vector<uint32_t> values = {0,
                                        1,
                                        2,
                                        3,
                                        4,
                                        5,
                                        6,
                                        9,
                                        10,
                                        top,
                                        top - 1,
                                        0x7FFF,
                                        0x8000,
                                        0x8001,
                                        0x7FFFFFFFu & top,
                                        0x80000000u & top,
                                        0x00FF00FFu & top};
        // Values at and just past each end of the key range; (low - 1) wraps, so a low of 0 adds
        // top.
        values.push_back(c.low & top);
        values.push_back((c.low - 1) & top);
        values.push_back(c.high & top);
        values.push_back((c.high + 1) & top);
        const int32_t w = 37, h = 3;
        Block s(w, h, c.bpp), d(w, h, c.bpp);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                WritePixel(s.view, x, y, values[static_cast<size_t>(x * 7 + y * 3) % values.size()]);
                WritePixel(d.view, x, y, 0xA5A5A5A5u & top);
            }
        }
        // Placed at (2, 1) from source column 1: the last source row and
        // column stay unread.
        CopyPixelRectKeyed(d.view, 2, 1, s.view, PixelRect{1, 0, w - 2, h - 1}, c.low, c.high);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t want = 0xA5A5A5A5u & top;
                // Destination (2, 1) reads source (1, 0), so the source is one column and one row
                // behind.
                const int32_t sx = x - 1, sy = y - 1;
                if (x >= 2 && x < w - 1 && y >= 1) {
                    const uint32_t v = ReadPixel(s.view, sx, sy);
                    // A source value inside low..high inclusive is skipped. When low is above
                    // high, as in the empty cases, nothing is skipped and every pixel is copied.
                    if (!(v >= c.low && v <= c.high)) want = v;
                }
                ASSERT_EQ(ReadPixel(d.view, x, y), want)
                    << "bpp " << c.bpp << " key " << c.low << ".." << c.high << " at " << x << "," << y;
            }
        }
    }
}

TEST(PixelOps, ConvertingCopyMirrorsAndSkipsOutside) {
    const PixelLayout k565 = {16, 0xF800, 0x07E0, 0x001F, nullptr};
    const PixelLayout k888 = {32, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
    Block s(3, 1, 2), d(5, 1, 4);
    WritePixel(s.view, 0, 0, 0xF800);  // red
    WritePixel(s.view, 1, 0, 0x07E0);  // green
    WritePixel(s.view, 2, 0, 0x001F);  // blue
    // Mirrored: first pixel 2, walking left over 3 pixels; placed at x = 3 so
    // only two land inside the 5-pixel row.
    ConvertPixelRect(d.view, k888, PixelRect{3, 0, 6, 1}, s.view, k565, PixelRect{2, 0, -1, 1});
    // This pixel lies left of the rectangle, so it keeps the zero the vector gave it.
    EXPECT_EQ(ReadPixel(d.view, 2, 0), 0u);
    // The 5-bit blue 0x1F widens to 0xFF in the 8-bit channel.
    EXPECT_EQ(ReadPixel(d.view, 3, 0), 0x0000FFu);
    EXPECT_EQ(ReadPixel(d.view, 4, 0), 0x00FF00u);
}

}  // namespace
}  // namespace plat
