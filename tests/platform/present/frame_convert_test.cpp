// Display rows to 0x00RRGGBB: every 16-bit value of each layout, whichever
// way the converter takes, gives what the generic pixel rule gives.
#include "platform/present/frame_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace plat {
namespace {

// Puts all 65536 values into one row and checks each converted pixel against PixelToRgb. It does
// this for 565, 555, 444 and a layout with blue in the high bits.
TEST(FrameConvert, EverySixteenBitValueMatchesThePixelRule) {
    const PixelLayout layouts[] = {
        {16, 0xF800, 0x07E0, 0x001F, nullptr},  // 565
        {16, 0x7C00, 0x03E0, 0x001F, nullptr},  // 555
        {16, 0x0F00, 0x00F0, 0x000F, nullptr},  // 444
        {16, 0x001F, 0x07E0, 0xF800, nullptr},  // blue on top
    };
    auto converter = std::make_unique<RowConverter>();
    // Zeroed once, then filled by PrepareRowConverter for each layout in turn.
    std::memset(converter.get(), 0, sizeof(RowConverter));
    std::vector<uint16_t> row(65536);
    for (uint32_t v = 0; v < 65536; ++v) row[v] = static_cast<uint16_t>(v);
    std::vector<uint32_t> out(65536);
    for (const PixelLayout& l : layouts) {
        PrepareRowConverter(converter.get(), l);
        // The row's bytes are read in host order, so entry v is the pixel value v.
        ConvertRowToRgb(*converter, reinterpret_cast<const uint8_t*>(row.data()), 65536, out.data());
        for (uint32_t v = 0; v < 65536; ++v)
            ASSERT_EQ(out[v], PixelToRgb(l, v))
                << std::hex << "masks " << l.rMask << "/" << l.gMask << "/" << l.bMask << " value " << v;
    }
}

// Bytes are read as little-endian pixels. The first 32-bit pixel is 0xFF332211, so red in 0xFF0000
// gives 0x332211. Swapping the red and blue masks gives 0x112233. In 24-bit mode each pixel is 3
// bytes, so the second starts at 0xFF and reads 0x4080FF.
TEST(FrameConvert, ThirtyTwoAndTwentyFourBitRows) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0xFF, 0x80, 0x40, 0x20, 0x10};
    auto converter = std::make_unique<RowConverter>();
    std::memset(converter.get(), 0, sizeof(RowConverter));
    uint32_t out[2] = {};
    PrepareRowConverter(converter.get(), PixelLayout{32, 0xFF0000, 0x00FF00, 0x0000FF, nullptr});
    ConvertRowToRgb(*converter, bytes, 2, out);
    EXPECT_EQ(out[0], 0x332211u);  // the unused top byte is dropped
    EXPECT_EQ(out[1], 0x204080u);
    PrepareRowConverter(converter.get(), PixelLayout{32, 0x0000FF, 0x00FF00, 0xFF0000, nullptr});
    ConvertRowToRgb(*converter, bytes, 2, out);
    EXPECT_EQ(out[0], 0x112233u);
    PrepareRowConverter(converter.get(), PixelLayout{24, 0xFF0000, 0x00FF00, 0x0000FF, nullptr});
    ConvertRowToRgb(*converter, bytes, 2, out);
    EXPECT_EQ(out[0], 0x332211u);
    EXPECT_EQ(out[1], 0x4080FFu);
}

}  // namespace
}  // namespace plat
