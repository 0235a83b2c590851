// Run-length decoding and row widening of bitmaps, checked with guard bytes
// around the output so a stray write shows even without a sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/manager/bmp_reader.h"
#include "graphics/manager/dib_rows.h"

namespace {

// FourBit selects 4-bit decoding, and BottomUp makes the first decoded line the last row of the
// picture.
struct RleCase {
    const char* What;
    int FourBit;
    int BottomUp;
    std::vector<uint8_t> Codes;
    std::vector<std::string> Picture;  // top row first, one hex digit per pixel
};

// The pitch of 8 leaves two pad bytes per row that must stay 0, and each 16-byte guard must keep
// its 0xEE.
constexpr int kWidth = 6, kHeight = 3, kPitch = 8, kGuard = 16;

// The image is zeroed so untouched pixels read as 0, and the output begins past the front guard.
std::vector<uint8_t> Decode(const RleCase& c) {
    std::vector<uint8_t> block(kGuard + kPitch * kHeight + kGuard, 0xEE);
    for (int i = 0; i < kPitch * kHeight; ++i) block[kGuard + i] = 0;
    DecodeBmpRunLength(c.Codes.data(), static_cast<int64_t>(c.Codes.size()), c.FourBit, block.data() + kGuard, kPitch,
                       kWidth, kHeight, c.BottomUp);
    return block;
}

// In the first case, 2,1 is a run of two 1s, 0,0 ends the line, 3,2 is a run of three 2s and 0,1
// ends the bitmap. Because it is bottom up, the first line lands in the last row.
TEST(BmpRunLength, CodesGiveTheirPicturesAndStayInside) {
    // A literal 0,n is padded to an even byte count, and 0,2,dx,dy moves the position. Writes past
    // the width are cut, while moving past the last row stops decoding. In 4-bit mode a run
    // alternates high and low nibbles.
    const std::vector<RleCase> cases = {
        {"runs and end of line, bottom up", 0, 1, {2, 1, 0, 0, 3, 2, 0, 1}, {"000000", "222000", "110000"}},
        {"same codes top down", 0, 0, {2, 1, 0, 0, 3, 2, 0, 1}, {"110000", "222000", "000000"}},
        {"odd literal skips its pad byte", 0, 0, {0, 3, 4, 5, 6, 0xFF, 1, 7, 0, 1}, {"456700", "000000", "000000"}},
        {"delta moves right and down", 0, 0, {1, 9, 0, 2, 2, 1, 1, 8}, {"900000", "000800", "000000"}},
        {"run past the row is cut", 0, 0, {255, 3, 1, 4}, {"333333", "000000", "000000"}},
        {"literal past the row is cut",
         0,
         0,
         {0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 9},
         {"123456", "900000", "000000"}},
        {"delta past the last row ends it", 0, 0, {1, 1, 0, 2, 0, 9, 1, 2}, {"100000", "000000", "000000"}},
        {"end of line below the last row ends it",
         0,
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 5},
         {"000000", "000000", "000000"}},
        {"delta with its bytes missing", 0, 0, {1, 3, 0, 2, 1}, {"300000", "000000", "000000"}},
        {"literal cut by the end of the data", 0, 0, {0, 5, 1, 2}, {"120000", "000000", "000000"}},
        {"lone first byte", 0, 0, {3}, {"000000", "000000", "000000"}},
        {"RLE4 run alternates nibbles", 1, 0, {5, 0xAB}, {"ABABA0", "000000", "000000"}},
        {"RLE4 literal of 3 takes two bytes", 1, 0, {0, 3, 0x12, 0x30, 1, 0xCC}, {"123C00", "000000", "000000"}},
        {"RLE4 literal of 5 takes three bytes and a pad",
         1,
         0,
         {0, 5, 0x12, 0x34, 0x50, 0xFF, 1, 0xDD},
         {"12345D", "000000", "000000"}},
        {"RLE4 run past the row is cut", 1, 1, {200, 0x12}, {"000000", "000000", "121212"}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<uint8_t> block = Decode(c);
        for (int i = 0; i < kGuard; ++i) {
            EXPECT_EQ(0xEE, block[i]);
            EXPECT_EQ(0xEE, block[kGuard + kPitch * kHeight + i]);
        }
        for (int y = 0; y < kHeight; ++y) {
            std::string got;
            // Only the low nibble is printed, one hex digit per pixel, to match Picture.
            for (int x = 0; x < kWidth; ++x) got += "0123456789ABCDEF"[block[kGuard + y * kPitch + x] & 15];
            EXPECT_EQ(c.Picture[y], got) << "row " << y;
            for (int x = kWidth; x < kPitch; ++x) EXPECT_EQ(0, block[kGuard + y * kPitch + x]) << "padding";
        }
    }
}

TEST(DibRows, ChannelWideningKeepsFullIntensity) {
    struct Case {
        uint32_t Value;
        int Width;
        uint8_t Want;
    };
    const Case cases[] = {
        {0x1F, 5, 0xFF},   {0x10, 5, 0x84}, {0x01, 5, 0x08}, {0x3F, 6, 0xFF}, {0x20, 6, 0x82},
        {0x1, 1, 0xFF},    {0x2, 2, 0xAA},  {0x5, 3, 0xB6},  {0xAB, 8, 0xAB}, {0x3FF, 10, 0xFF},
        {0x200, 10, 0x80}, {0, 5, 0},       {7, 0, 0},
    };
    // Bits repeat downward to fill 8, so 0x10 in 5 bits gives 0x84 and 0x5 in 3 bits gives 0xB6.
    // Wider fields keep their top 8 bits, and width 0 gives 0.
    for (const Case& c : cases) EXPECT_EQ(c.Want, WidenChannelTo8(c.Value, c.Width)) << c.Value << "/" << c.Width;
}

TEST(DibRows, MaskGivesShiftAndLowestRun) {
    struct Case {
        uint32_t Mask;
        int Shift, Width;
    };
    // 0x5 starts a run of one bit at bit 0, so its width is 1.
    const Case cases[] = {{0xF800, 11, 5}, {0x7E0, 5, 6}, {0x1F, 0, 5},       {0xFF000000, 24, 8},
                          {0, 0, 0},       {0x5, 0, 1},   {0xFFFFFFFF, 0, 32}};
    for (const Case& c : cases) {
        const DibChannel ch = DibChannelFromMask(c.Mask);
        EXPECT_EQ(c.Shift, ch.Shift) << std::hex << c.Mask;
        EXPECT_EQ(c.Width, ch.Width) << std::hex << c.Mask;
    }
}

TEST(DibRows, PackedAndMaskedRowsBecomeBlueGreenRed) {
    PaletteColorBGR0 palette[256] = {};
    palette[1] = {10, 20, 30, 0};
    palette[2] = {40, 50, 60, 0};
    palette[3] = {70, 80, 90, 0};
    DibRowFormat two{2, palette, {}, {}, {}};
    // Pixels are read from the high bits down, so 0x1B gives 0 1 2 3. Each index writes its
    // palette entry's three bytes.
    const uint8_t packed[] = {0x1B, 0x80};  // 0 1 2 3 | 2
    uint8_t out[15];
    ExpandDibRowToBGR24(packed, 5, &two, out);
    const uint8_t want2[15] = {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 40, 50, 60};
    EXPECT_EQ(0, memcmp(want2, out, 15));

    // The channels are given in the order red, green, blue. Each 4-byte pixel writes blue, green,
    // red, and its fourth byte is ignored.
    DibRowFormat fields{32, palette, DibChannelFromMask(0xFF), DibChannelFromMask(0xFF00),
                        DibChannelFromMask(0xFF0000)};
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // red in the low byte
    ExpandDibRowToBGR24(rgba, 2, &fields, out);
    const uint8_t want32[6] = {3, 2, 1, 7, 6, 5};
    EXPECT_EQ(0, memcmp(want32, out, 6));
}

}  // namespace
