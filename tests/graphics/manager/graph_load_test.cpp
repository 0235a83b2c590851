// Loading image files: graphics and cells from loose files and archives, the
// "_a" companion, failures, memory blocks, DIB sections and the reload of
// graphics whose directory is long.
#include <cstring>
#include <string>
#include <vector>

#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_dib.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/graph_load_entries.h"
#include "graphics/manager/restore.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/surface_data.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/user/user.h"
#include "tests/fixtures/stderr_capture.h"
#include "tests/graphics/manager/graph_test_support.h"
#include "tests/graphics/manager/image_test_support.h"

namespace {

using graph_test::Bmp24;
using graph_test::Bmp8;
using graph_test::GraphTest;
using graph_test::MakeImage24;
using graph_test::MakeImage32;
using graph_test::Pattern;
using stderr_capture::StderrCapture;

// Sentinel preloaded into handle arrays. A slot that still holds it afterwards shows the loader
// never wrote there, which is how the tests check that a load wrote exactly allNum handles, or
// none at all on failure.
constexpr HandleValue kUntouched = 0x12345;

// Reads the file layer's current directory into a zeroed buffer. The tests compare it with the
// directory each graphic stores, and check it after RestoreAllGraphs to see that the reload
// returned to where it started.
std::string CurrentDir() {
    char dir[FILE_DIR_BUFFER_SIZE] = {};
    FileAccessGetDir(dir);
    return dir;
}

// Deterministic non-picture bytes. A linear congruential step with a fixed seed keeps the top byte
// of each state, so every run feeds the decoders the same data and a failure can be reproduced.
std::vector<uint8_t> Junk(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Some tests install the graph-load entries into the global Subsystems table with
// RegisterGraphLoadSubsystem.
class GraphLoadTest : public GraphTest {
  protected:
    // Both global tables are put back to their absent forms before the base teardown. Without
    // this, a registration made by one test would still be installed when the next test starts.
    void TearDown() override {
        Subsystems = AbsentSubsystems;
        RestoreNeighbours = AbsentRestoreNeighbours;
        GraphTest::TearDown();
    }
};

// The same loads on both outputs: software rendering and DirectDraw.
class GraphLoadOutputTest : public GraphLoadTest, public ::testing::WithParamInterface<bool> {
  protected:
    // The flag is set in the constructor because SetUp reads directDraw_ to choose between MEMIMG
    // output and DirectDraw surfaces, and gtest runs the constructor before SetUp.
    GraphLoadOutputTest() { directDraw_ = GetParam(); }
};

// Each test is run once per output. The name generator turns the bool into a readable suffix:
// false gives Software and true gives DirectDraw.
INSTANTIATE_TEST_SUITE_P(Outputs, GraphLoadOutputTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("DirectDraw") : std::string("Software");
                         });

// The same sheet is read from a real Data directory in one game folder and from a Data.kza archive
// in another. EnterDir restarts the archive manager, so the archive is found in place of the
// missing directory.
TEST_P(GraphLoadOutputTest, DividedPictureFromALooseFileOrAnArchiveGivesNamedCells) {
    struct Source {
        const char* what;
        bool archived;
    } sources[] = {{"loose file", false}, {"KZA archive standing in for Data", true}};
    const std::vector<uint8_t> sheet = Bmp24(50, 32, Pattern);
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what);
        const std::string game = s.archived ? "Archived" : "Loose";
        if (s.archived) {
            WriteArchive(game + "/Data.kza", {{"sheet.bmp", sheet}});
        } else {
            WriteFile(game + "/Data/sheet.bmp", sheet);
        }
        EnterDir(game);
        // The array holds seven slots for six cells. The seventh keeps kUntouched, which shows the
        // loader stops at allNum.
        std::vector<HandleValue> cells(7, kUntouched);
        // 6 cells, 3 across and 2 down, each 16x16, are cut from a 50x32 sheet. The two spare
        // columns on the right are never used.
        ASSERT_EQ(LoadDivGraphFileImpl("Data\\sheet.bmp", 6, 3, 2, 16, 16, cells.data(), 1), 0);
        EXPECT_EQ(cells[6], kUntouched);
        EXPECT_EQ(GraphTable.Count, 6);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const GraphData* g = GetGraphData(cells[i]);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->Flags.TextureFlag, 0);
            EXPECT_STREQ(g->FileName, "Data\\sheet.bmp");
            EXPECT_EQ(CurrentDir(), g->Directory);
            // Cell i starts at ((i % 3) * 16, (i / 3) * 16). For example, cell 4 starts at (16,
            // 16), and cell 5 starts at (32, 16).
            EXPECT_EQ(GraphPixels(cells[i]), Expected(Pattern, (i % 3) * 16, (i / 3) * 16, 16, 16));
        }
        // Every graphic is dropped so the next source starts again from a GraphTable count of
        // zero.
        DeleteAllGraphsImpl(0);
    }
}

TEST_F(GraphLoadTest, FailedDivisionLeavesTheCallersArrayAndItsGraphicsAlone) {
    WriteFile("Data/sheet.bmp", Bmp24(32, 16, Pattern));
    WriteFile("Data/other.bmp", Bmp24(8, 8, Pattern));
    // The caller's array holds live graphics of an earlier load.
    std::vector<HandleValue> cells(4, kUntouched);
    // Only two 4x4 cells are cut from the 8x8 file, so cells[0] and cells[1] hold live handles
    // while cells[2] and cells[3] keep kUntouched.
    ASSERT_EQ(LoadDivGraphFileImpl("Data\\other.bmp", 2, 2, 1, 4, 4, cells.data(), 1), 0);
    const std::vector<HandleValue> before = cells;
    // Clears the log so that each case's search only sees the lines written by its own failing
    // load.
    TakeLog();

    struct FailCase {
        const char* what;
        const char* name;
        int allNum, xNum, yNum;
        const char* log;
    } cases[] = {
        {"missing file", "Data\\missing.bmp", 4, 2, 2,
         "右記のグラフィックファイルのロードに失敗しました：Data\\missing.bmp"},
        {"a directory", "Data", 4, 2, 2, "右記のグラフィックファイルのロードに失敗しました：Data"},
        {"cells past the picture", "Data\\sheet.bmp", 4, 4, 1, "グラフィックの分割に失敗しました"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // "cells past the picture" asks for 4 cells of 16 across, which needs 64 columns, but the
        // sheet has only 32. "a directory" names Data itself rather than a file.
        EXPECT_EQ(LoadDivGraphFileImpl(c.name, c.allNum, c.xNum, c.yNum, 16, 16, cells.data(), 1), -1);
        EXPECT_EQ(cells, before);
        EXPECT_NE(TakeLog().find(c.log), std::string::npos);
        // The two handles from the earlier load survive every failure. None of them is released or
        // overwritten, and no half-built graphic is left in the table.
        EXPECT_EQ(GraphTable.Count, 2);
        EXPECT_STREQ(GetGraphData(cells[0])->FileName, "Data\\other.bmp");
        EXPECT_STREQ(GetGraphData(cells[1])->FileName, "Data\\other.bmp");
    }
}

TEST_F(GraphLoadTest, LockedScreenLoadsNothing) {
    WriteFile("Data/sheet.bmp", Bmp24(32, 16, Pattern));
    // With the screen locked, both the divided loader and the single loader return -1. They write
    // no handle and create no graphic.
    DrawState.ScreenLocked = 1;
    std::vector<HandleValue> cells(2, kUntouched);
    EXPECT_EQ(LoadDivGraphFileImpl("Data\\sheet.bmp", 2, 2, 1, 16, 16, cells.data(), 1), -1);
    EXPECT_EQ(cells, std::vector<HandleValue>(2, kUntouched));
    EXPECT_EQ(LoadGraphFileImpl("Data\\sheet.bmp", 1), -1);
    // The lock is cleared again here so the rest of the test and TearDown run with an unlocked
    // screen.
    DrawState.ScreenLocked = 0;
    EXPECT_EQ(GraphTable.Count, 0);
}

TEST_F(GraphLoadTest, CompanionFileGivesTheAlphaChannel) {
    // Alpha comes from the low byte of the companion's pixels. It is 0 for columns 0 to 3 and 0xF0
    // for columns 4 to 7.
    const auto alphaOf = [](int x, int) { return x < 4 ? 0u : 0xF0F0F0u; };
    WriteFile("Data/player.bmp", Bmp24(8, 4, Pattern));
    WriteFile("Data/player_a.bmp", Bmp24(8, 4, alphaOf));
    WriteFile("Data/plain.bmp", Bmp24(8, 4, Pattern));
    // Only the file's own name takes "_a": a dot in a directory does not.
    WriteFile("my.dir/pic", Bmp24(8, 4, Pattern));
    WriteFile("my.dir/pic_a", Bmp24(8, 4, alphaOf));
    // A decoy in a directory whose own name carries "_a". Its alpha would be all 0xFF if the
    // loader inserted "_a" before the dot of the directory rather than after the file name "pic".
    WriteFile("my_a.dir/pic", Bmp24(8, 4, [](int, int) { return 0xFFFFFFu; }));

    struct AlphaCase {
        const char* name;
        bool alpha;
    } cases[] = {{"Data\\player.bmp", true}, {"Data\\plain.bmp", false}, {"my.dir\\pic", true}};
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HandleValue h = LoadGraphFileImpl(c.name, 0);
        const GraphData* g = GetGraphData(h);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Flags.AlphaChFlag, c.alpha ? 1 : 0);
        EXPECT_STREQ(g->FileName, c.name);
        const std::vector<uint32_t> px = GraphPixels(h);
        ASSERT_EQ(px.size(), 32u);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(px[i] & 0xFFFFFF, Pattern(i % 8, i / 8));
            // Colour always matches the main file. The top byte is the companion's low byte when a
            // companion exists, and zero when there is none, as for plain.bmp.
            EXPECT_EQ(px[i] >> 24, c.alpha ? alphaOf(i % 8, 0) & 0xFF : 0u);
        }
        ReleaseGraph(h, 0);
    }
}

TEST_F(GraphLoadTest, FilesThatAreNoPictureFailWithTheirLogLine) {
    WriteFile("Data/junk.bin", Junk(100));
    WriteFile("Data/empty.bin", {});
    struct MissCase {
        const char* name;
        const char* log;
    } cases[] = {
        {"Data\\none.bmp", "グラフィックファイル Data\\none.bmp がありません"},
        {"Data\\junk.bin", "右記のグラフィックファイルのロードに失敗しました：Data\\junk.bin \r\n"},
        {"Data\\empty.bin", "右記のグラフィックファイルのロードに失敗しました：Data\\empty.bin \r\n"},
    };
    // Drops earlier log lines and records the tracked block count. Every failure below must then
    // leave exactly that many blocks alive, so no buffer from a refused load is left behind.
    TakeLog();
    const int32_t blocks = LiveBlocks();
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphFileImpl(c.name, 1), -1);
        EXPECT_NE(TakeLog().find(c.log), std::string::npos);
        EXPECT_EQ(GraphTable.Count, 0);
        EXPECT_EQ(LiveBlocks(), blocks);
    }
}

// Every picture is offered to the JPEG and PNG readers until one takes it, so
// what the two decoding libraries say must reach the log, not the console:
// nothing at all for data that is simply another format, the library's
// message for a damaged file.
TEST_F(GraphLoadTest, DecoderMessagesGoToTheLogNeverToStandardError) {
    struct Case {
        const char* fixture;
        bool loads;
        const char* logged;  // the decoder's line, or null: no decoder line
    } cases[] = {
        {"png_rgb8.png", true, nullptr},  // declined by the JPEG reader first
        {"dds_argb.dds", true, nullptr},  // declined by JPEG, PNG, BGRA and TGA
        {"chain_random64.bin", false, nullptr},
        {"chain_empty.bin", false, nullptr},
        {"jpeg_truncated.jpg", true, "libjpeg: Premature end of JPEG file\r\n"},
        {"jpeg_soi_only.jpg", false, "libjpeg: JPEG datastream contains no image\r\n"},
        {"png_truncated_idat.png", false, "libpng error: Read Error\r\n"},
        {"png_bad_ihdr_crc.png", false, "libpng error: IHDR: CRC error\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string name = std::string("Data\\") + c.fixture;
        WriteFile(std::string("Data/") + c.fixture, ReadFixture(c.fixture));
        TakeLog();
        // Captures anything written to standard error while the load runs. The check after the
        // load requires that nothing at all was written there.
        StderrCapture console;
        const HandleValue h = LoadGraphFileImpl(name.c_str(), 1);
        EXPECT_EQ(console.Take(), "");
        const std::string log = TakeLog();
        EXPECT_EQ(h != -1, c.loads) << log;
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            // For plain foreign formats and unreadable data, no line from either library may
            // appear, even though each reader was tried in turn.
            EXPECT_EQ(log.find("libjpeg"), std::string::npos) << log;
            EXPECT_EQ(log.find("libpng"), std::string::npos) << log;
        }
        DeleteAllGraphsImpl(0);
    }
}

TEST_F(GraphLoadTest, MemoryBlockDecodesLikeTheFileAndIsClosedWhenRefused) {
    const std::vector<uint8_t> bytes = Bmp24(7, 5, Pattern);
    WriteFile("pic.bmp", bytes);
    GraphImage fromFile{}, fromMemory{};
    // The same bytes are decoded once from the file and once from memory. The 1 selects the memory
    // block and the 0 selects the file name. The results must match in pitch, height and every
    // byte.
    ASSERT_EQ(LoadImageToGraphImage("pic.bmp", nullptr, 0, 0, &fromFile, 0), 0);
    ASSERT_EQ(LoadImageToGraphImage(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), 1, &fromMemory, 0), 0);
    ASSERT_EQ(fromFile.Pitch, fromMemory.Pitch);
    ASSERT_EQ(fromFile.Height, fromMemory.Height);
    // Compares pitch * height bytes, so any row padding has to match as well as the pixels.
    EXPECT_EQ(std::memcmp(fromFile.Pixels, fromMemory.Pixels, static_cast<size_t>(fromFile.Pitch) * fromFile.Height),
              0);
    ReleaseGraphImage(&fromFile);
    ReleaseGraphImage(&fromMemory);

    const std::vector<uint8_t> junk = Junk(64);
    GraphImage none{}, alpha{};
    const int32_t blocks = LiveBlocks();
    // Three refusals: junk bytes in memory, a null block with the memory flag set, and a null name
    // with the flag clear. Each returns -1.
    EXPECT_EQ(LoadImageToGraphImage(nullptr, junk.data(), 64, 1, &none, 0), -1);
    EXPECT_EQ(LoadImageToGraphImage(nullptr, nullptr, 0, 1, &none, 0), -1);
    EXPECT_EQ(LoadImageToGraphImage(nullptr, nullptr, 0, 0, &none, 0), -1);
    // Unchanged block count after all three refusals.
    EXPECT_EQ(LiveBlocks(), blocks);  // the refused memory stream was closed

    // A memory alpha image is taken only with alphaFromMemory 1.
    EXPECT_EQ(LoadImageWithAlphaFile(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), 1, bytes.data(),
                                     static_cast<int32_t>(bytes.size()), 1, &none, &alpha, 0),
              0);
    EXPECT_NE(alpha.Pixels, nullptr);
    ReleaseGraphImage(&none);
    ReleaseGraphImage(&alpha);
    // With alphaFromMemory 2, the call returns 1 and leaves alpha.Pixels null. Only the main image
    // needs releasing.
    EXPECT_EQ(LoadImageWithAlphaFile(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), 1, bytes.data(),
                                     static_cast<int32_t>(bytes.size()), 2, &none, &alpha, 0),
              1);
    EXPECT_EQ(alpha.Pixels, nullptr);
    ReleaseGraphImage(&none);
    // Junk as the main image fails with -1. The output is left without pixels, so there is nothing
    // to release.
    EXPECT_EQ(LoadImageWithAlphaFile(nullptr, junk.data(), 64, 1, nullptr, 0, 0, &none, &alpha, 0), -1);
    EXPECT_EQ(none.Pixels, nullptr);
}

TEST_F(GraphLoadTest, MirroredLoadsShowThePictureLeftRight) {
    const auto alphaOf = [](int x, int) { return x < 2 ? 0xF0F0F0u : 0u; };
    WriteFile("Data/sheet.bmp", Bmp24(32, 8, Pattern));
    WriteFile("Data/sheet_a.bmp", Bmp24(32, 8, alphaOf));

    // The whole sheet comes back reversed. Pixel x of row y holds the stored pixel (31 - x, y),
    // and the companion's alpha is reversed the same way.
    const HandleValue whole = LoadGraphOrMovieFile("Data\\sheet.bmp", 0, 1, 0);
    ASSERT_NE(whole, -1);
    std::vector<uint32_t> px = GraphPixels(whole);
    ASSERT_EQ(px.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const int x = i % 32, y = i / 32;
        EXPECT_EQ(px[i] & 0xFFFFFF, Pattern(31 - x, y));
        EXPECT_EQ(px[i] >> 24, alphaOf(31 - x, y) & 0xFF);
    }
    std::vector<HandleValue> cells(2, kUntouched);
    // The sheet is split into two 16x8 cells.
    ASSERT_EQ(LoadDivGraphFromFile("Data\\sheet.bmp", 2, 2, 1, 16, 8, cells.data(), 0, 1), 0);
    // Cell k of a mirrored sheet is the mirror of the stored cell k.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        px = GraphPixels(cells[k]);
        ASSERT_EQ(px.size(), 128u);
        // Each cell is cut at its stored position and then flipped within itself. For example,
        // column 0 of cell 1 holds the stored pixel (31, y), not the stored pixel (15, y) that a
        // cut of the already-flipped sheet would give.
        for (int i = 0; i < 128; ++i) EXPECT_EQ(px[i] & 0xFFFFFF, Pattern(k * 16 + 15 - i % 16, i / 16));
        EXPECT_STREQ(GetGraphData(cells[k])->FileName, "Data\\sheet.bmp");
    }
}

TEST_F(GraphLoadTest, LoadOptionOneMirrorsThePicture) {
    WriteFile("pic.bmp", Bmp24(7, 3, Pattern));
    GraphImage plain{}, mirrored{};
    ASSERT_EQ(LoadImageToGraphImage("pic.bmp", nullptr, 0, 0, &plain, 0), 0);
    // The last argument 1 flips the decoded image. With width 7, pixel x reads the stored pixel 6
    // - x, and the middle column 3 stays in place.
    ASSERT_EQ(LoadImageToGraphImage("pic.bmp", nullptr, 0, 0, &mirrored, 1), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(ReadGraphImagePixel(&plain, x, y) & 0xFFFFFF, Pattern(x, y));
            EXPECT_EQ(ReadGraphImagePixel(&mirrored, x, y) & 0xFFFFFF, Pattern(6 - x, y));
        }
    ReleaseGraphImage(&plain);
    ReleaseGraphImage(&mirrored);
}

TEST_F(GraphLoadTest, BitmapFormOfAnImage) {
    struct BmpCase {
        const char* what;
        int bits, width, pitchPad, forceCopy, force24;
        int result, bitCount;
    } cases[] = {
        {"8-bit, rows already 4-aligned", 8, 8, 0, 0, 0, 0, 8},
        {"8-bit, forced copy", 8, 8, 0, 1, 0, 1, 8},
        {"8-bit, rows of another pitch", 8, 6, 4, 0, 0, 1, 8},
        {"8-bit, forced to 24 bits", 8, 6, 2, 0, 1, 1, 24},
        {"24-bit R8G8B8, aligned", 24, 4, 0, 0, 0, 0, 24},
        {"24-bit R8G8B8, odd width", 24, 5, 0, 0, 0, 0, 24},
        {"24-bit R8G8B8, rows of another pitch", 24, 5, 8, 0, 0, 1, 24},
        {"24-bit R8G8B8, forced copy", 24, 4, 0, 1, 0, 1, 24},
        {"32-bit", 32, 5, 0, 0, 0, 1, 24},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.what);
        GraphImage image{};
        if (c.bits == 8) {
            SetupPalette8Format(&image.Format);
            for (int i = 0; i < 256; ++i)
                image.Format.Palette[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
            image.Width = c.width;
            image.Height = 3;
            // The 8-bit image gets a pitch of width plus pad. Width 8 with no pad is already a
            // multiple of 4 bytes. Width 6 with pad 4 gives pitch 10 instead of the 8 that DIB
            // rows need.
            image.Pitch = c.width + c.pitchPad;
            image.Pixels = TrackedAlloc(image.Pitch * 3, __FILE__, __LINE__);
            for (int i = 0; i < image.Pitch * 3; ++i)
                static_cast<uint8_t*>(image.Pixels)[i] = static_cast<uint8_t>(i * 7);
        } else if (c.bits == 24) {
            // MakeImage24 alone is expected to share its buffer for widths 4 and 5. Its rows
            // therefore already have the DIB pitch, which for width 5 is (15 + 3) & ~3 = 16 bytes.
            image = MakeImage24(c.width, 3, Pattern);
            if (c.pitchPad != 0) {
                // The same picture in rows of a wider pitch.
                const int32_t pitch = image.Pitch + c.pitchPad;
                auto* wide = static_cast<uint8_t*>(TrackedAllocZeroed(pitch * 3, __FILE__, __LINE__));
                for (int y = 0; y < 3; ++y)
                    std::memcpy(wide + y * pitch, static_cast<uint8_t*>(image.Pixels) + y * image.Pitch, image.Pitch);
                TrackedFree(image.Pixels);
                image.Pixels = wide;
                image.Pitch = pitch;
            }
        } else {
            // Every 32-bit pixel carries alpha 0x7F. The table expects a 24-bit copy, so that byte
            // is dropped.
            image = MakeImage32(c.width, 3, [](int x, int y) { return 0x7F000000u | Pattern(x, y); });
        }
        // The header is followed by a palette, so the info structure gets a BitmapInfoBlockSize
        // buffer rather than a bare BITMAPINFO.
        std::vector<uint8_t> infoBlock(BitmapInfoBlockSize);
        auto* info = reinterpret_cast<plat::BITMAPINFO*>(infoBlock.data());
        void* bits = nullptr;
        // Returns 0 when the DIB can use the image's own pixels, or 1 when it made a new block.
        // That happens on forced copy, forced 24 bits, a different pitch, or 32-bit input.
        ASSERT_EQ(ConvertGraphImageToBmp(&image, info, &bits, c.forceCopy, c.force24), c.result);
        EXPECT_EQ(info->bmiHeader.biBitCount, c.bitCount);
        EXPECT_EQ(info->bmiHeader.biWidth, c.width);
        // A negative height marks top-down rows, so row 0 of the DIB is row 0 of the image.
        EXPECT_EQ(info->bmiHeader.biHeight, -3);
        // A result of 0 always means bits points straight into the image. A result of 1 always
        // means a separate buffer.
        EXPECT_EQ(c.result == 0, bits == image.Pixels);
        // Every pixel reads back the same through the DIB layout.
        GraphImage dib{};
        if (c.bitCount == 8) {
            dib.Format = image.Format;
            // DIB rows are rounded up to 4 bytes. An 8-bit row of width 6 becomes 8 bytes, and a
            // 24-bit row of width 5 becomes 16 bytes.
            dib.Pitch = (c.width + 3) & ~3;
        } else {
            SetupRGB24Format(&dib.Format);
            dib.Pitch = (c.width * 3 + 3) & ~3;
        }
        dib.Width = c.width;
        dib.Height = 3;
        dib.Pixels = bits;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(ReadGraphImagePixel(&dib, x, y) & 0xFFFFFF, ReadGraphImagePixel(&image, x, y) & 0xFFFFFF);
        // Only a copied block belongs to the caller. A shared one is freed once, by
        // ReleaseGraphImage below.
        if (c.result == 1) TrackedFree(bits);
        ReleaseGraphImage(&image);
    }
}

TEST_F(GraphLoadTest, DibSectionsTakeTheAskedLayout) {
    WriteFile("pic.bmp", Bmp24(5, 3, Pattern));
    WriteFile("pal.bmp", Bmp8(5, 3, {0x000000, 0xF80000, 0x00FC00}, [](int x, int y) { return (x + y) % 3; }));
    const plat::GdiCounters base = plat::GetGdiCounters();
    struct DibCase {
        const char* what;
        const char* file;
        int mirror;
        int formatBits;  // 0: none
        int bitCount;
        bool formatBecomes24;
    } cases[] = {
        {"24-bit file, no format", "pic.bmp", 0, 0, 24, false},
        {"24-bit file, mirrored", "pic.bmp", 1, 0, 24, false},
        {"24-bit file as 565", "pic.bmp", 0, 16, 16, false},
        {"24-bit file, 32-bit format", "pic.bmp", 0, 32, 24, true},
        {"24-bit file, 8-bit format", "pic.bmp", 0, 8, 24, true},
        {"8-bit file, no format", "pal.bmp", 0, 0, 8, false},
        {"8-bit file, 32-bit format", "pal.bmp", 0, 32, 32, false},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.what);
        PixelFormatDesc format{};
        // The caller's format decides the section depth. None keeps the file's depth, and 16-bit
        // 565 gives a 16-bit section. A 32-bit or 8-bit format on a 24-bit file gives a 24-bit
        // section instead.
        if (c.formatBits == 16) BuildPixelFormatFromMasks(&format, 16, 0xF800, 0x07E0, 0x001F, 0);
        if (c.formatBits == 32) BuildPixelFormatFromMasks(&format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        if (c.formatBits == 8) SetupPalette8Format(&format);
        plat::HBITMAP section = CreateDIBGraphFromFile(c.file, c.mirror, c.formatBits ? &format : nullptr);
        ASSERT_NE(section, nullptr);
        plat::BITMAP bm{};
        ASSERT_NE(plat::GetObjectA(section, sizeof bm, &bm), 0);
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 3);
        EXPECT_EQ(bm.bmBitsPixel, c.bitCount);
        // In those two cases the function also rewrites the caller's format to 24 bits with red in
        // the high byte.
        if (c.formatBecomes24) {
            EXPECT_EQ(format.ColorBitDepth, 24);
            EXPECT_EQ(format.RM, 0xFF0000u);
        }
        if (std::string(c.file) == "pic.bmp") {
            GraphImage view{};
            // Pixels are read through the section's own pitch, bmWidthBytes. The 565 format is
            // used for the 16-bit section and RGB24 for the others, because every pic.bmp section
            // other than the 565 one is 24-bit.
            if (c.bitCount == 16)
                view.Format = format;
            else
                SetupRGB24Format(&view.Format);
            view.Width = 5;
            view.Height = 3;
            view.Pitch = bm.bmWidthBytes;
            view.Pixels = bm.bmBits;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(ReadGraphImagePixel(&view, x, y) & 0xFFFFFF, Pattern(c.mirror ? 4 - x : x, y));
        }
        // Each section is deleted here. A missing file gives null, and with that the GDI counters
        // must be back at their starting values, so no bitmap or DC is left behind.
        EXPECT_TRUE(plat::DeleteObject(section));
    }
    EXPECT_EQ(CreateDIBGraphFromFile("missing.bmp", 0, nullptr), nullptr);
    EXPECT_EQ(plat::GetGdiCounters().bitmaps, base.bitmaps);
    EXPECT_EQ(plat::GetGdiCounters().dcs, base.dcs);
}

TEST_F(GraphLoadTest, CoreEntriesLoadAndReleaseWithoutLeftovers) {
    // Installs the graph-load entries into Subsystems. The fixture's TearDown removes them again.
    RegisterGraphLoadSubsystem();
    WriteFile("pic.bmp", Bmp24(6, 4, Pattern));
    const std::vector<uint8_t> bytes = Bmp24(6, 4, Pattern);

    // The table entry returns a heap GraphImage or null, unlike the output-parameter form used in
    // the earlier tests.
    GraphImage* image = Subsystems.LoadImageWithAlphaFile("pic.bmp", nullptr, 0);
    ASSERT_NE(image, nullptr);
    const HandleValue h = Subsystems.CreateGraphFromImagePair(image, nullptr, 1, 0);
    EXPECT_EQ(GraphPixels(h), Expected(Pattern, 0, 0, 6, 4));
    Subsystems.ReleaseGraphImage(image);
    GraphImage* fromMemory =
        Subsystems.LoadImageWithAlphaFile(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(fromMemory, nullptr);
    Subsystems.ReleaseGraphImage(fromMemory);
    EXPECT_EQ(Subsystems.LoadImageWithAlphaFile("missing.bmp", nullptr, 0), nullptr);

    // An 8x8 blank image filled with colour zero must become a texture graphic whose 64 pixels all
    // read 0.
    GraphImage* blank = Subsystems.CreateBlankGraphImage(8, 8);
    ASSERT_NE(blank, nullptr);
    Subsystems.FillGraphImageColor(blank, 0, 0, 0, 0);
    const HandleValue warm = Subsystems.CreateTextureGraphFromImage(blank);
    EXPECT_EQ(GraphPixels(warm), std::vector<uint32_t>(64, 0u));
    Subsystems.ReleaseGraphImage(blank);

    int32_t w = 0, hh = 0, bits = 0;
    const uint8_t* pixels = nullptr;
    // Besides the handle, the DIB entry reports width, height, bit depth and a pointer to the
    // pixels.
    plat::HBITMAP dib = Subsystems.CreateDIBGraphFromFile("pic.bmp", &w, &hh, &bits, &pixels);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(hh, 4);
    EXPECT_EQ(bits, 24);
    ASSERT_NE(pixels, nullptr);
    // Top row first, as the window-shape walk reads it.
    EXPECT_EQ(pixels[0] | pixels[1] << 8 | pixels[2] << 16, static_cast<int>(Pattern(0, 0)));
    // A 24-bit row of width 6 takes 18 bytes, padded to 20, so row 1 starts at byte 20.
    EXPECT_EQ(pixels[20] | pixels[21] << 8 | pixels[22] << 16, static_cast<int>(Pattern(0, 1)));
    // DeleteDIBGraph returns 0 after freeing the bitmap.
    EXPECT_EQ(Subsystems.DeleteDIBGraph(dib), 0);
    ReleaseGraph(h, 0);
    ReleaseGraph(warm, 0);
}

TEST_F(GraphLoadTest, ReloadRestoresCellsWhoseDirectoryIsLongerThan128Characters) {
    // About 200 characters of directory: far past the old limit, inside the
    // file layer's own.
    std::string deep = "Game";
    // The relative path is "Game" plus four parts of "/" and 40 letters, which makes 168
    // characters before the temporary root is even added.
    for (int i = 0; i < 4; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
    WriteFile(deep + "/Data/sheet.bmp", Bmp24(32, 16, Pattern));
    EnterDir(deep);
    const std::string dir = CurrentDir();
    ASSERT_GT(dir.size(), 128u);

    RegisterGraphLoadSubsystem();
    // The restore callback is cleared. The pixels checked after RestoreAllGraphs must then come
    // from reading sheet.bmp again in the stored directory.
    SetRestoreCallback(nullptr);
    std::vector<HandleValue> cells(2, kUntouched);
    ASSERT_EQ(LoadDivGraphFileImpl("Data\\sheet.bmp", 2, 2, 1, 16, 16, cells.data(), 1), 0);
    for (HandleValue c : cells) {
        EXPECT_EQ(dir, GetGraphData(c)->Directory);
        // Zeroing every row makes a successful reload visible: without it, the cells would already
        // hold the pattern.
        WipeGraph(c);
    }
    EXPECT_EQ(GraphPixels(cells[1]), std::vector<uint32_t>(256, 0u));

    // The reload goes to the stored directory and back.
    EnterDir("");
    const std::string elsewhere = CurrentDir();
    EXPECT_EQ(RestoreAllGraphs(), 0);
    // After the restore, the current directory is back where it was before.
    EXPECT_EQ(CurrentDir(), elsewhere);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetGraphData(cells[i])->RestoreFlag, 0);
        // Cell i holds columns i * 16 to i * 16 + 15 of the sheet again, and its restore flag has
        // been cleared.
        EXPECT_EQ(GraphPixels(cells[i]), Expected(Pattern, i * 16, 0, 16, 16));
    }
}

}  // namespace
