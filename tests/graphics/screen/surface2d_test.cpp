// 2D surface pieces: the piece table, shared records, cells, transfers,
// captures and the opaque-bits helper.
#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/surface2d.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

// Each test runs once for each of the Soft, Dd565 and Dd555 outputs; SetUp starts the screen with
// ASSERT_TRUE, so a failed start ends the test before its body runs.
class Surface2DTest : public ::testing::TestWithParam<Output> {
  protected:
    void SetUp() override {
        ScreenOptions o;
        o.output = GetParam();
        ASSERT_TRUE(screen.Start(o));
    }
    void TearDown() override { screen.Stop(); }
    ScreenFixture screen;
};

uint16_t Canary(int x, int y) {
    // Each pixel of a 64-wide area gets its own value, for example (5, 3) gives 0x1000 + 192 + 5 =
    // 0x10C5, so a misplaced copy shows up.
    return static_cast<uint16_t>(0x1000 + y * 64 + x);
}

// A 16-bit 565 GraphImage of w x h whose pixel (x, y) is value(x, y).
struct Image565 {
    std::vector<uint16_t> pixels;
    GraphImage image{};
    // Fills the pixels row by row; the pitch is w * 2 bytes because a 565 pixel has 2 bytes, and
    // image.Pixels points into this object's vector.
    Image565(int w, int h, uint16_t (*value)(int, int)) : pixels(static_cast<size_t>(w * h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = value(x, y);
        BuildPixelFormatFromMasks(&image.Format, 16, 0xF800, 0x07E0, 0x001F, 0);
        image.Width = w;
        image.Height = h;
        image.Pitch = w * 2;
        image.Pixels = pixels.data();
    }
};

uint16_t White(int, int) {
    return 0xFFFF;
}

TEST_P(Surface2DTest, CellsShareTheRecordAndKeepToTheirCell) {
    const HandleValue parent = screen.MakeGraph(16, 8, 0);
    ASSERT_NE(parent, -1);
    // The cell covers parent x 4..9 and y 2..4; the inner cell starts at (1, 1) in the cell, which
    // is (5, 3) in the parent.
    const HandleValue cell = screen.MakeCell(parent, 4, 2, 6, 3);
    const HandleValue inner = screen.MakeCell(cell, 1, 1, 2, 2);
    ASSERT_NE(cell, -1);
    ASSERT_NE(inner, -1);
    // A cell must lie inside its parent.
    EXPECT_EQ(screen.MakeCell(parent, 12, 0, 6, 3), -1);
    EXPECT_EQ(screen.MakeCell(cell, -1, 0, 2, 2), -1);

    screen.PaintRecord(parent, Canary);
    // A cell of a cell starts at its parent cell's offset.
    const std::vector<uint16_t> innerPixels = screen.GraphPixels(inner);
    ASSERT_EQ(innerPixels.size(), 4u);
    EXPECT_EQ(innerPixels[0], Canary(5, 3));

    // A transfer into the cell changes only the cell.
    Image565 white(6, 3, White);
    GraphData* g = GetGraphData(cell);
    // The 6 x 3 white image exactly fills the cell at offset (0, 0).
    ASSERT_EQ(TransferImageToGraph2D(nullptr, nullptr, nullptr, 0, 0, g, 0, &white.image, nullptr), 0);
    const std::vector<uint16_t> all = screen.RecordPixels(parent);
    // On a 555 display the spare top bit is set like in every screen colour.
    const uint16_t whiteValue = 0xFFFF;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inCell = x >= 4 && x < 10 && y >= 2 && y < 5;
            const uint16_t v = all[static_cast<size_t>(y * 16 + x)];
            if (inCell) {
                EXPECT_EQ(v, whiteValue) << x << "," << y;
            } else {
                EXPECT_EQ(v, Canary(x, y)) << x << "," << y;
            }
        }
    // Deleting the parent keeps the pixels for the cells; the last one frees them.
    const int32_t records = SurfaceDataTable.Count;
    ReleaseGraph(parent, 0);
    EXPECT_EQ(SurfaceDataTable.Count, records);
    EXPECT_EQ(screen.GraphPixels(cell)[0], whiteValue);
    ReleaseGraph(cell, 0);
    EXPECT_EQ(SurfaceDataTable.Count, records);
    ReleaseGraph(inner, 0);
    EXPECT_EQ(SurfaceDataTable.Count, records - 1);
}

TEST_P(Surface2DTest, RectTransferIsCutToThePiece) {
    const HandleValue parent = screen.MakeGraph(16, 8, 0);
    const HandleValue cell = screen.MakeCell(parent, 4, 2, 6, 3);
    ASSERT_NE(cell, -1);
    screen.PaintRecord(parent, Canary);
    Image565 white(8, 8, White);
    // dx and dy place the 4 x 3 source in cell coordinates; cx0..cx1 and cy0..cy1 give the part of
    // the cell that must turn white.
    struct Case {
        int32_t dx, dy;
        int32_t cx0, cy0, cx1, cy1;  // covered part of the cell
    } cases[] = {
        {-2, -1, 0, 0, 2, 2},  // starts left of and above the cell
        {4, 1, 4, 1, 6, 3},    // runs past the right and bottom edges
    };
    for (const Case& c : cases) {
        screen.PaintRecord(parent, Canary);
        const plat::RECT src{0, 0, 4, 3};
        ASSERT_EQ(TransferImageRectToGraph2D(nullptr, nullptr, nullptr, &src, c.dx, c.dy, GetGraphData(cell), 0,
                                             &white.image, nullptr),
                  0);
        const std::vector<uint16_t> all = screen.RecordPixels(parent);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // Parent coordinates turned into cell coordinates, since the cell starts at (4,
                // 2).
                const int cx = x - 4, cy = y - 2;
                const bool covered = cx >= c.cx0 && cx < c.cx1 && cy >= c.cy0 && cy < c.cy1;
                EXPECT_EQ(all[static_cast<size_t>(y * 16 + x)], covered ? 0xFFFF : Canary(x, y))
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }
    // A locked screen makes transfers do nothing.
    screen.PaintRecord(parent, Canary);
    SetScreenLockFlag(1);
    EXPECT_EQ(TransferImageToGraph2D(nullptr, nullptr, nullptr, 0, 0, GetGraphData(cell), 0, &white.image, nullptr), 0);
    SetScreenLockFlag(0);
    // Cell pixel 0 is parent (4, 2); keeping its canary shows that the locked transfer wrote
    // nothing even though it returned 0.
    EXPECT_EQ(screen.GraphPixels(cell)[0], Canary(4, 2));
}

TEST_P(Surface2DTest, CaptureLandsInTheGraphicsOwnCell) {
    const HandleValue parent = screen.MakeGraph(16, 8, 0);
    const HandleValue cell = screen.MakeCell(parent, 4, 2, 6, 3);
    ASSERT_NE(cell, -1);
    screen.PaintRecord(parent, Canary);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    DrawState.BlendMode = 0;
    // Paint the back screen through the 2D fill: a solid block.
    const uint32_t red = ScreenColorFromRGB(255, 0, 0);
    // The red block covers the back screen from (0, 0) to (64, 48), which holds the capture
    // rectangle used below.
    ASSERT_EQ(FillRectangle2D(0, 0, 64, 48, red), 0);
    GraphData* g = GetGraphData(cell);
    struct Bad {
        int32_t x1, y1, x2, y2;
    } bad[] = {{0, 0, 5, 3}, {3, 3, 3, 6}, {60, 0, 66, 3}, {-1, 0, 5, 3}};
    for (const Bad& b : bad) { EXPECT_EQ(GetDrawScreenGraph2D(b.x1, b.y1, b.x2, b.y2, g), -1); }
    EXPECT_EQ(screen.GraphPixels(cell)[0], Canary(4, 2));
    // A 6 x 3 rectangle inside the red block matches the cell, so the capture lands in the cell's
    // part of the shared record only.
    ASSERT_EQ(GetDrawScreenGraph2D(10, 10, 16, 13, g), 0);
    const std::vector<uint16_t> all = screen.RecordPixels(parent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inCell = x >= 4 && x < 10 && y >= 2 && y < 5;
            EXPECT_EQ(all[static_cast<size_t>(y * 16 + x)], inCell ? static_cast<uint16_t>(red) : Canary(x, y))
                << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Surface2DTest, ::testing::Values(Output::Soft, Output::Dd565, Output::Dd555));

class PieceTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ScreenOptions o;
        o.output = Output::Soft;
        ASSERT_TRUE(screen.Start(o));
    }
    void TearDown() override { screen.Stop(); }
    ScreenFixture screen;
    // The same creation flags are used for every AddSurface2D call in these tests.
    GraphCreateFlags flags{0, 0, 1, 1, 0, 16, 0, 0};
};

TEST_F(PieceTableTest, TopFollowsTheHighestPieceAndChecksRefuseStaleHandles) {
    const HandleValue a = AddSurface2D(4, 4, 0, 0, -1, nullptr, 0, 0, &flags);
    // b and c share a's data record, because a's piece is passed as the one to share.
    const HandleValue b = AddSurface2D(4, 4, 0, 0, -1, GetSurface2D(a), 0, 0, &flags);
    const HandleValue c = AddSurface2D(4, 4, 0, 0, -1, GetSurface2D(a), 0, 0, &flags);
    ASSERT_NE(c, -1);
    // The top five bits of a piece handle (mask 0xF8000000) carry the value 0x28000000.
    EXPECT_EQ(static_cast<uint32_t>(a) & 0xF8000000u, 0x28000000u);
    // End is one past the highest used slot: it stays 3 when slot 1 is freed and falls to 1 only
    // when slot 2 also becomes free.
    EXPECT_EQ(Surface2DTable.End, 3);
    DeleteSurface2D(b);
    EXPECT_EQ(Surface2DTable.End, 3);
    DeleteSurface2D(c);
    EXPECT_EQ(Surface2DTable.End, 1);
    // The freed slot no longer answers to b's old handle.
    EXPECT_EQ(GetSurface2D(b), nullptr);
    DeleteSurface2D(a);
    EXPECT_EQ(Surface2DTable.End, 0);
    // The shared record goes away only after all three of its pieces are deleted.
    EXPECT_EQ(SurfaceDataTable.Count, 0);
    const HandleValue d = AddSurface2D(4, 4, 0, 0, -1, nullptr, 0, 0, &flags);
    // d reuses slot 0 with another check number, so a's handle stays refused.
    EXPECT_EQ(HandleSlot(d), 0);
    EXPECT_EQ(GetSurface2D(a), nullptr);  // slot 0 again, another check number

    // After exactly 2048 more pieces the check number comes round again.
    DeleteSurface2D(d);
    const HandleValue first = AddSurface2D(1, 1, 0, 0, -1, nullptr, 0, 0, &flags);
    DeleteSurface2D(first);
    HandleValue last = -1;
    // first plus these 2047 pieces make 2048 creations in slot 0; the next one comes round to
    // first's check number, so the handle is equal again and valid.
    for (int i = 0; i < 2047; ++i) {
        last = AddSurface2D(1, 1, 0, 0, -1, nullptr, 0, 0, &flags);
        DeleteSurface2D(last);
    }
    EXPECT_EQ(GetSurface2D(first), nullptr);
    const HandleValue again = AddSurface2D(1, 1, 0, 0, -1, nullptr, 0, 0, &flags);
    EXPECT_EQ(again, first);
    EXPECT_NE(GetSurface2D(first), nullptr);
    DeleteSurface2D(again);
    // Positions that do not fit the piece's 16-bit fields are refused.
    EXPECT_EQ(AddSurface2D(4, 4, 0, 0, -1, nullptr, 70000, 0, &flags), -1);
    EXPECT_EQ(AddSurface2D(4, 4, 0, 0, -1, nullptr, -1, 0, &flags), -1);
}

TEST_F(PieceTableTest, FullTableRefusesThenReusesTheLowestSlot) {
    const HandleValue base = AddSurface2D(2, 2, 0, 0, -1, nullptr, 0, 0, &flags);
    ASSERT_NE(base, -1);
    Surface2D* share = GetSurface2D(base);
    std::vector<HandleValue> pieces;
    // Surface2DTableSize - 1 more pieces share the base record, which fills the table together
    // with the base.
    for (int i = 1; i < Surface2DTableSize; ++i) pieces.push_back(AddSurface2D(2, 2, 0, 0, -1, share, 0, 0, &flags));
    EXPECT_EQ(pieces.back() != -1, true);
    EXPECT_EQ(Surface2DTable.Count, Surface2DTableSize);
    EXPECT_EQ(AddSurface2D(2, 2, 0, 0, -1, share, 0, 0, &flags), -1);
    // Slot i + 1 holds pieces[i], so slots 100 and 10 are freed; the next piece must take the
    // lower slot, 10.
    DeleteSurface2D(pieces[99]);
    DeleteSurface2D(pieces[9]);
    const HandleValue next = AddSurface2D(2, 2, 0, 0, -1, share, 0, 0, &flags);
    EXPECT_EQ(HandleSlot(next), 10);
    // End stays at the table size because the top slot is still used.
    EXPECT_EQ(Surface2DTable.End, Surface2DTableSize);
    // Deleting all the pieces also empties the record table.
    EXPECT_EQ(DeleteAllSurface2D(), 0);
    EXPECT_EQ(Surface2DTable.Count, 0);
    EXPECT_EQ(SurfaceDataTable.Count, 0);
}

// OrAlphaBits ORs the bits that no channel mask covers into every pixel of the rectangle: 565 has
// none, for 555 it is bit 15 (0x1234 | 0x8000 = 0x9234), and for XRGB it is the top byte.
TEST(OrAlphaBitsTest, SetsOnlyTheBitsOutsideTheChannels) {
    PixelFormatDesc f565{}, f555{}, f8888{};
    BuildPixelFormatFromMasks(&f565, 16, 0xF800, 0x07E0, 0x001F, 0);
    BuildPixelFormatFromMasks(&f555, 16, 0x7C00, 0x03E0, 0x001F, 0);
    BuildPixelFormatFromMasks(&f8888, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    struct Case {
        const char* name;
        const PixelFormatDesc* format;
        uint32_t pixel, want;
    } cases[] = {
        {"565 has no spare bits", &f565, 0x1234, 0x1234},
        {"555 gets bit 15", &f555, 0x1234, 0x9234},
        {"XRGB gets byte 3", &f8888, 0x00123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int pb = c.format->PixelByte;
        uint8_t pixels[4 * 4 * 4];
        // All 16 pixels of the 4 x 4 image get the same value, pb bytes each.
        for (int i = 0; i < 16; ++i) CopyBytes(pixels + i * pb, &c.pixel, pb);
        plat::RECT r{3, 2, 1, 1};  // inverted: normalised to (1, 1)-(3, 2)
        // The pitch is 4 * pb bytes; after normalising, only (1, 1) and (2, 1) lie inside the
        // rectangle.
        EXPECT_EQ(OrAlphaBits(&r, pixels, 4 * pb, c.format, 255), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint32_t v = 0;
                CopyBytes(&v, pixels + (y * 4 + x) * pb, pb);
                const bool inside = x >= 1 && x < 3 && y == 1;
                EXPECT_EQ(v, inside ? c.want : c.pixel) << x << "," << y;
            }
    }
}

}  // namespace

namespace {

TEST_F(PieceTableTest, PaletteImageTakesTheIndexOfTheKeyColour) {
    struct Case {
        const char* name;
        int keyIndex;  // -1: the palette lacks the key colour
        uint32_t want;
    } cases[] = {{"key at index 7", 7, 7}, {"no key in the palette", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key colour applies while the graph is created and is set back to 0 at the end of
        // each case.
        GraphCreateSettings.TransColor = 0xFF00FF;
        const HandleValue g = CreateBlankGraph(4, 2, 0, 0, 1);
        ASSERT_NE(g, -1);
        uint8_t pixels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        GraphImage image{};
        SetupPalette8Format(&image.Format);
        for (int i = 0; i < 256; ++i)
            image.Format.Palette[i] = PaletteColorBGR0{static_cast<uint8_t>(i), 0x10, 0x20, 0};
        if (c.keyIndex >= 0) image.Format.Palette[c.keyIndex] = PaletteColorBGR0{0xFF, 0x00, 0xFF, 0};
        image.Width = 4;
        image.Height = 2;
        image.Pitch = 4;
        image.Pixels = pixels;
        ASSERT_EQ(TransferImageToGraph2D(nullptr, nullptr, nullptr, 0, 0, GetGraphData(g), 0, &image, nullptr), 0);
        // The record is reached through the graph's first piece and its data handle.
        const SurfaceData* sd = GetSurfaceData(GetSurface2D(GetGraphData(g)->Pieces[0])->DataHandle);
        ASSERT_EQ(sd->Image.PaletteFlag, 1);
        // When the palette holds the key colour, TransColor becomes its index (7); when it does
        // not, TransColor becomes 0.
        EXPECT_EQ(sd->Image.TransColor, c.want);
        ReleaseGraph(g, 0);
        GraphCreateSettings.TransColor = 0;
    }
}

}  // namespace
