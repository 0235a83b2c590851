// Graphics made from images: flags, transfer, cells and derived graphics.
#include <string>
#include <vector>

#include "core/tracked_memory.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"
#include "tests/graphics/manager/graph_test_support.h"

namespace {

using graph_test::GraphTest;
using graph_test::MakeImage24;
using graph_test::MakeImage32;
using graph_test::Pattern;

// Filled into handle arrays before a call, so an entry still holding it afterwards was never
// written by that call.
constexpr HandleValue kUntouched = 0x12345;

class GraphCreateTest : public GraphTest {
  protected:
    // Comparing an array with a fresh Sentinels(n) of the same length proves that a call wrote
    // none of its entries.
    std::vector<HandleValue> Sentinels(size_t n) { return std::vector<HandleValue>(n, kUntouched); }
};

TEST_F(GraphCreateTest, CellsAreClippedAtTheEdgeAndShowTheirPartOfThePicture) {
    GraphImage image = MakeImage24(100, 64, Pattern);
    std::vector<HandleValue> cells = Sentinels(9);
    // The 100 x 64 picture is cut into a 4 x 2 grid of 32 x 32 cells with allNum 8, so only
    // cells[0..7] are written and the ninth sentinel must survive.
    ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 8, 4, 2, 32, 32, cells.data(), 0, 0, 0), 0);
    EXPECT_EQ(cells[8], kUntouched);
    // Only the cells remain; they share one record.
    EXPECT_EQ(GraphTable.Count, 8);
    // No separate record for the whole picture stays in the graphic table, and all eight cells
    // point into one surface-data record.
    EXPECT_EQ(SurfaceDataTable.Count, 1);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const GraphData* g = GetGraphData(cells[i]);
        ASSERT_NE(g, nullptr);
        // Cells run row by row: cell i sits in column i % 4 and row i / 4, so cell 6 starts at x
        // 64, y 32.
        const int x = (i % 4) * 32, y = (i / 4) * 32;
        EXPECT_EQ(g->SrcX, x);
        EXPECT_EQ(g->SrcY, y);
        EXPECT_EQ(g->Width, i % 4 == 3 ? 4 : 32);  // the fourth cell starts at 96 of 100
        EXPECT_EQ(g->Height, 32);
        // Each cell shows the part of the pattern that starts at its source position, with the
        // clipped width of 4 for the last column.
        EXPECT_EQ(GraphPixels(cells[i]), Expected(Pattern, x, y, g->Width, 32));
    }
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, CellCountStopsAtAllNumInTheMiddleOfARow) {
    GraphImage image = MakeImage24(64, 64, Pattern);
    std::vector<HandleValue> cells = Sentinels(8);
    // With allNum 3 in a 2 x 2 grid, creation stops after the third cell, so cells[3] keeps its
    // sentinel and only three records exist.
    ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 3, 2, 2, 32, 32, cells.data(), 0, 0, 0), 0);
    EXPECT_EQ(GraphTable.Count, 3);
    EXPECT_EQ(GetGraphData(cells[2])->SrcY, 32);  // first cell of the second row
    EXPECT_EQ(GetGraphData(cells[2])->SrcX, 0);
    EXPECT_EQ(cells[3], kUntouched);
    // A grid smaller than allNum makes its cells and leaves the rest alone.
    ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 6, 2, 1, 32, 32, cells.data() + 3, 0, 0, 0), 0);
    // The second call wrote its 2 x 1 grid into cells[3] and cells[4] although allNum was 6, and
    // cells[5] was never reached.
    EXPECT_NE(GetGraphData(cells[4]), nullptr);
    EXPECT_EQ(cells[5], kUntouched);
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, MirroredDivisionTakesCellsRightToLeftAndKeepsTheCallersImage) {
    GraphImage image = MakeImage24(64, 32, Pattern);
    // A byte copy of the caller's pixels taken before the call; comparing it afterwards shows the
    // mirroring is done away from the caller's buffer.
    const std::vector<uint8_t> before(static_cast<uint8_t*>(image.Pixels),
                                      static_cast<uint8_t*>(image.Pixels) + image.Pitch * image.Height);
    std::vector<HandleValue> cells = Sentinels(2);
    ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 2, 2, 1, 32, 32, cells.data(), 0, 1, 1), 0);
    // Cell 0 is the right-hand cell of the mirrored picture: the left-hand
    // cell of the stored one, mirrored.
    EXPECT_EQ(GetGraphData(cells[0])->SrcX, 32);
    // In the mirrored 64-wide picture column x shows stored column 63 - x, so cell 0 at SrcX 32
    // holds stored columns 31 down to 0, and cell 1 holds the right half mirrored.
    EXPECT_EQ(GraphPixels(cells[0]), Expected(Pattern, 0, 0, 32, 32, true));
    EXPECT_EQ(GraphPixels(cells[1]), Expected(Pattern, 32, 0, 32, 32, true));
    const std::vector<uint8_t> after(static_cast<uint8_t*>(image.Pixels),
                                     static_cast<uint8_t*>(image.Pixels) + image.Pitch * image.Height);
    EXPECT_EQ(after, before);
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, ImagePairWithMirrorInsideLeavesBothImagesAsGiven) {
    GraphImage image = MakeImage24(7, 3, Pattern);
    // The alpha image is white in columns 0 to 2 and black elsewhere, so after mirroring the
    // opaque pixels are those whose source column 6 - x is below 3, for example x 5 from column 1.
    GraphImage alpha = MakeImage24(7, 3, [](int x, int) { return x < 3 ? 0xFFFFFFu : 0u; });
    const std::vector<uint8_t> image0(static_cast<uint8_t*>(image.Pixels),
                                      static_cast<uint8_t*>(image.Pixels) + image.Pitch * 3);
    const std::vector<uint8_t> alpha0(static_cast<uint8_t*>(alpha.Pixels),
                                      static_cast<uint8_t*>(alpha.Pixels) + alpha.Pitch * 3);
    const HandleValue h = CreateGraphFromImagePair(&image, &alpha, 0, 1, 1);
    ASSERT_NE(h, -1);
    std::vector<uint32_t> got = GraphPixels(h);
    // GraphPixels gives one 32-bit value per pixel, 7 x 3 = 21 in all, and the loop below reads
    // the first seven as the top row.
    ASSERT_EQ(got.size(), 21u);
    for (int x = 0; x < 7; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(got[x] & 0xFFFFFF, Pattern(6 - x, 0));
        EXPECT_EQ(got[x] >> 24 != 0, 6 - x < 3);  // the alpha is mirrored with the picture
    }
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(image.Pixels),
                                   static_cast<uint8_t*>(image.Pixels) + image.Pitch * 3),
              image0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(alpha.Pixels),
                                   static_cast<uint8_t*>(alpha.Pixels) + alpha.Pitch * 3),
              alpha0);
    // A graphic made straight from images records no source name.
    EXPECT_EQ(GetGraphData(h)->FileName[0], '\0');
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&alpha);
}

TEST_F(GraphCreateTest, FlagsFollowTheImage) {
    struct FlagCase {
        const char* what;
        int bits;  // 8 palette, 24, 32 with alpha
        bool alphaImage;
        int wantTexture;
        uint8_t alphaCh, palette;
    } cases[] = {
        {"8-bit palette image", 8, false, 1, 0, 1},
        {"8-bit palette image with an alpha image", 8, true, 1, 1, 0},
        {"24-bit image", 24, false, 1, 0, 0},
        {"24-bit image with an alpha image", 24, true, 0, 1, 0},
        {"32-bit image with an alpha channel", 32, false, 1, 1, 0},
    };
    // Case by case: the alpha-channel flag comes from an alpha image or a 32-bit image with alpha,
    // the palette flag only from an 8-bit image without an alpha image, and the depth is 16 in
    // every case.
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.what);
        GraphImage image{};
        if (c.bits == 8) {
            SetupPalette8Format(&image.Format);
            image.Width = image.Height = 4;
            image.Pitch = 4;
            // A zeroed 4 x 4 image of one byte per pixel, allocated through the tracked allocator
            // so the ReleaseGraphImage call at the end of the case can free it.
            image.Pixels = TrackedAllocZeroed(16, __FILE__, __LINE__);
        } else if (c.bits == 24) {
            image = MakeImage24(4, 4, Pattern);
        } else {
            // Alpha byte 0x80 in every pixel, so the 32-bit image carries a real alpha channel.
            image = MakeImage32(4, 4, [](int x, int y) { return 0x80000000u | Pattern(x, y); });
        }
        // Built in every case so each case releases the same pair; it is passed only when
        // alphaImage is set.
        GraphImage alpha = MakeImage24(4, 4, [](int, int) { return 0x808080u; });
        const HandleValue h = CreateGraphFromImagePair(&image, c.alphaImage ? &alpha : nullptr, c.wantTexture, 0, 0);
        const GraphData* g = GetGraphData(h);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Flags.TextureFlag, 0);  // software rendering: always 2D
        EXPECT_EQ(g->Flags.ColorBitDepth, 16);
        EXPECT_EQ(g->Flags.AlphaChFlag, c.alphaCh);
        EXPECT_EQ(g->Flags.PaletteFlag, c.palette);
        // Each case releases its graphic, so the next one starts from an empty table.
        EXPECT_EQ(ReleaseGraph(h, 0), 0);
        ReleaseGraphImage(&image);
        ReleaseGraphImage(&alpha);
    }
}

// Alpha images one pixel wider or one pixel shorter are refused, and the division call refuses
// before writing any handle or creating any record.
TEST_F(GraphCreateTest, AlphaImageOfAnotherSizeMakesNothing) {
    GraphImage image = MakeImage24(8, 8, Pattern);
    GraphImage wide = MakeImage24(9, 8, Pattern);
    GraphImage tall = MakeImage24(8, 7, Pattern);
    EXPECT_EQ(CreateGraphFromImagePair(&image, &wide, 0, 0, 0), -1);
    EXPECT_EQ(CreateGraphFromImagePair(&image, &tall, 0, 0, 0), -1);
    std::vector<HandleValue> cells = Sentinels(4);
    EXPECT_EQ(CreateDivGraphFromGraphImage(&image, &wide, 4, 2, 2, 4, 4, cells.data(), 0, 0, 0), -1);
    EXPECT_EQ(cells, Sentinels(4));
    EXPECT_EQ(GraphTable.Count, 0);
    EXPECT_EQ(SurfaceDataTable.Count, 0);
    ReleaseGraphImage(&image);
    ReleaseGraphImage(&wide);
    ReleaseGraphImage(&tall);
}

TEST_F(GraphCreateTest, CellFailureDeletesEverythingAndLeavesTheArrayAlone) {
    GraphImage image = MakeImage24(64, 32, Pattern);
    // A cell that starts at or past the right or bottom edge fails, unlike the clipped cell that
    // merely runs over it: with width 64 and cell width 32 the third cell starts at 64, with 40 it
    // starts at 80, and 0x40000000 x 2 already leaves the int range.
    struct FailCase {
        const char* what;
        int allNum, xNum, yNum, cw, ch;
    } cases[] = {
        {"third cell starts on the right edge", 4, 4, 1, 32, 32},
        {"third cell starts beyond the right edge", 4, 4, 1, 40, 32},
        {"second row starts below the picture", 4, 2, 2, 32, 32},
        {"zero cell width", 2, 2, 1, 0, 32},
        {"negative cell height", 2, 2, 1, 32, -5},
        {"cell positions past the integer range", 3, 3, 1, 0x40000000, 32},
    };
    // Drains earlier log output; after that each case's own TakeLog drains it again, so every
    // search sees only what that case's call wrote.
    TakeLog();
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HandleValue> cells = Sentinels(static_cast<size_t>(c.allNum));
        EXPECT_EQ(
            CreateDivGraphFromGraphImage(&image, nullptr, c.allNum, c.xNum, c.yNum, c.cw, c.ch, cells.data(), 0, 0, 0),
            -1);
        EXPECT_EQ(cells, Sentinels(static_cast<size_t>(c.allNum)));
        // A failure deletes every cell already made, so all three tables are back to empty.
        EXPECT_EQ(GraphTable.Count, 0);
        EXPECT_EQ(Surface2DTable.Count, 0);
        EXPECT_EQ(SurfaceDataTable.Count, 0);
        // The failure line names the function and ends in CR LF.
        EXPECT_NE(TakeLog().find("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\r\n"),
                  std::string::npos);
    }
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, DeriveRefusesRectanglesOutsideTheParent) {
    GraphImage image = MakeImage24(40, 30, Pattern);
    const HandleValue parent = CreateGraphFromImagePair(&image, nullptr, 0, 0, 0);
    ASSERT_NE(parent, -1);
    // The parent is 40 x 30: a rectangle starting at x 40 or y 30 lies wholly outside it, negative
    // positions start before it, and zero or negative sizes are empty; each is refused without
    // adding a record.
    struct RectCase {
        int x, y, w, h;
    } refused[] = {{40, 0, 5, 5}, {41, 0, 5, 5}, {0, 30, 5, 5}, {0, 99, 5, 5}, {-1, 0, 5, 5},
                   {0, -1, 5, 5}, {0, 0, 0, 5},  {0, 0, 5, 0},  {0, 0, -3, 5}, {0, 0, 5, -3}};
    for (const RectCase& r : refused) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        EXPECT_EQ(DeriveGraph(r.x, r.y, r.w, r.h, parent), -1);
        EXPECT_EQ(GraphTable.Count, 1);
    }
    EXPECT_EQ(DeriveGraph(0, 0, 5, 5, parent + 1), -1);  // not a live handle
    EXPECT_EQ(DeriveGraph(0, 0, 5, 5, -1), -1);
    ReleaseGraph(parent, 0);
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, DerivedOfDerivedAccumulatesItsPositionAndSharesThePixels) {
    GraphImage image = MakeImage24(40, 30, Pattern);
    const HandleValue parent = CreateGraphFromImagePair(&image, nullptr, 0, 0, 0);
    GraphData* p = GetGraphData(parent);
    ASSERT_NE(p, nullptr);
    // Marks the parent so the derived records can be checked for inheriting LoadOption through the
    // middle one.
    p->LoadOption = 1;
    const HandleValue a = DeriveGraph(10, 5, 100, 100, parent);  // clipped to 30 x 25
    ASSERT_GT(a, 0);
    // b is placed relative to a, so its source position adds both offsets: 10 + 3 = 13 and 5 + 4 =
    // 9.
    const HandleValue b = DeriveGraph(3, 4, 8, 6, a);
    ASSERT_GT(b, 0);
    const GraphData* ga = GetGraphData(a);
    const GraphData* gb = GetGraphData(b);
    EXPECT_EQ(ga->Width, 30);
    EXPECT_EQ(ga->Height, 25);
    EXPECT_EQ(gb->SrcX, 13);
    EXPECT_EQ(gb->SrcY, 9);
    EXPECT_EQ(gb->LoadOption, 1);
    EXPECT_EQ(GraphPixels(b), Expected(Pattern, 13, 9, 8, 6));
    // The cells keep the surfaces alive after the parents go.
    ReleaseGraph(parent, 0);
    ReleaseGraph(a, 0);
    // One surface-data record remains because b still uses it, and b's pixels are unchanged.
    EXPECT_EQ(SurfaceDataTable.Count, 1);
    EXPECT_EQ(GraphPixels(b), Expected(Pattern, 13, 9, 8, 6));
    ReleaseGraph(b, 0);
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, DeriveFailureInTheBackEndGivesTheSlotBack) {
    // A record without pieces: the 2D back end cannot derive from it.
    GraphData* bare = nullptr;
    // AllocGraphData makes only the handle and the record, with no surfaces attached, so the
    // derive reaches the back end with nothing to split.
    const HandleValue parent = AllocGraphData(16, 16, 0, 0, &bare, 0, 0);
    ASSERT_GT(parent, 0);
    // Held at 7 during the derive and set back to -1, the value every new record starts with,
    // before the release.
    bare->MovieHandle = 7;
    TakeLog();
    EXPECT_EQ(DeriveGraph(0, 0, 8, 8, parent), -1);
    EXPECT_NE(TakeLog().find("グラフィックの派生に失敗しました終了します"), std::string::npos);
    // Count and End both stay at 1, so no slot for a derived record remains taken.
    EXPECT_EQ(GraphTable.Count, 1);
    EXPECT_EQ(GraphTable.End, 1);
    bare->MovieHandle = -1;
    ReleaseGraph(parent, 0);
}

TEST_F(GraphCreateTest, TransferStoresNameDirectoryAndPositionAndRefusesWhatItCannotDo) {
    GraphImage image = MakeImage24(16, 16, Pattern);
    const HandleValue h = CreateGraphFromImagePair(&image, nullptr, 0, 0, 0);
    GraphData* g = GetGraphData(h);
    ASSERT_NE(g, nullptr);

    // The cell covers source 4, 2 to 12, 10 of the 16 x 16 parent; the transfers below pass that
    // same position, and after the reload the cell shows the pattern from 4, 2.
    const HandleValue cell = DeriveGraph(4, 2, 8, 8, h);
    ASSERT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, "Data\\pic.bmp", 0, &image, nullptr, 4, 2, cell, 0), 0);
    const GraphData* c = GetGraphData(cell);
    EXPECT_STREQ(c->FileName, "Data\\pic.bmp");
    EXPECT_EQ(Windows(""), c->Directory);
    // The reload passes the record's own name back in.
    WipeGraph(cell);
    // c->FileName points into the record being written, so the transfer gets a name that is its
    // own destination; the last argument, 1, ends up as LoadOption.
    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, c->FileName, 0, &image, nullptr, 4, 2, cell, 1), 0);
    EXPECT_STREQ(c->FileName, "Data\\pic.bmp");
    EXPECT_EQ(c->LoadOption, 1);
    EXPECT_EQ(GraphPixels(cell), Expected(Pattern, 4, 2, 8, 8));

    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, -1, 0), -1);
    DrawState.ScreenLocked = 1;
    // With the screen locked, the transfer returns 0 without storing the new name, the derive
    // returns 0 rather than a handle, and the division returns -1 and writes no handle.
    EXPECT_EQ(TransferImageToGraph(nullptr, nullptr, nullptr, "other", 0, &image, nullptr, 0, 0, cell, 0), 0);
    EXPECT_EQ(DeriveGraph(0, 0, 4, 4, h), 0);
    std::vector<HandleValue> cells = Sentinels(2);
    EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 2, 2, 1, 8, 8, cells.data(), 0, 0, 0), -1);
    EXPECT_EQ(cells, Sentinels(2));
    DrawState.ScreenLocked = 0;
    EXPECT_STREQ(c->FileName, "Data\\pic.bmp");

    const plat::RECT part{0, 0, 4, 4};
    // A rectangle transfer with no name clears the target's stored name.
    EXPECT_EQ(TransferImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &part, 2, 2, h, 0), 0);
    EXPECT_EQ(g->FileName[0], '\0');
    ReleaseGraph(cell, 0);
    ReleaseGraph(h, 0);
    ReleaseGraphImage(&image);
}

TEST_F(GraphCreateTest, TextureGraphFromImageIsA2DGraphicInSoftwareRendering) {
    GraphImage image{};
    // A blank image filled with zero in every channel; the graphic made from it reads back as 256
    // zero pixels.
    CreateBlankGraphImage(16, 16, &image);
    FillGraphImageColor(&image, 0, 0, 0, 0);
    const HandleValue h = CreateTextureGraphFromImage(&image);
    const GraphData* g = GetGraphData(h);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Flags.TextureFlag, 0);
    EXPECT_EQ(GraphPixels(h), std::vector<uint32_t>(256, 0u));
    ReleaseGraph(h, 0);
    ReleaseGraphImage(&image);
}

}  // namespace
