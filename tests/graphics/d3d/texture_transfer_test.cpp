// Pictures into textures: the conversion with the colour key, the fallback
// through a system-memory copy, rectangles across pieces, fills and locks,
// each touching only its own piece's texels.
#include "graphics/d3d/texture_transfer.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

// Colours whose channels survive four bits unchanged (multiples of 0x11);
// every seventh pixel is black, the transparent colour.
std::vector<uint32_t> KeyedPattern(int32_t width, int32_t height) {
    // Pixel i gets k = 7i + 3. Red is (k % 15 + 1) * 0x11, green is (k / 15 % 16) * 0x11 and blue
    // is (k / 7 % 16) * 0x11. For i = 1, k = 10, which gives 0xBB0011. Red is never zero, so only
    // the pixels with i % 7 == 0 are black.
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t k = static_cast<uint32_t>(i * 7 + 3);
        out[i] = i % 7 == 0 ? 0u : (((k % 15) + 1) * 0x11u) << 16 | ((k / 15 % 16) * 0x11u) << 8 | (k / 7 % 16) * 0x11u;
    }
    return out;
}

// Keeps the top nibble of each 8-bit channel under a 4-bit alpha. For example, 0xBB0011 with alpha
// 15 gives 0xF000 | 0xB00 | 0x0 | 0x1 = 0xFB01. Because the pattern's channels are multiples of
// 0x11, nothing is lost.
uint32_t Argb4444(uint32_t rgb, uint32_t alpha) {
    return alpha << 12 | ((rgb >> 20) & 0xF) << 8 | ((rgb >> 12) & 0xF) << 4 | ((rgb >> 4) & 0xF);
}

int Transfer(HandleValue graph, const TestImage& image) {
    // Sends the whole picture into the graph, with the destination at 0, 0.
    return TransferImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image.Image, nullptr, 0, 0, graph, 0);
}

int TransferRect(HandleValue graph, const TestImage& image, plat::RECT rect, int32_t x, int32_t y) {
    // Copies only the given rectangle of the picture to x, y in the graph. The rectangle is passed
    // by address, so it must stay alive for the call.
    return TransferImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image.Image, nullptr, &rect, x, y, graph,
                                    0);
}

// A texture graph of the settings: 16-bit with alpha (A4R4G4B4) or 32-bit
// plain (X8R8G8B8).
HandleValue MakeGraph(int32_t width, int32_t height, int32_t bits, int32_t alpha) {
    // Sets the depth only for the creation. It is reset to 0 at once, so the setting does not
    // carry over into graphs made later in the test.
    SetColorBitDepthForNewGraphs(bits);
    const HandleValue h = CreateBlankGraph(width, height, 1, alpha, 0);
    SetColorBitDepthForNewGraphs(0);
    return h;
}

std::string ReadLogFile(const std::string& dir) {
    // If the log cannot be opened, the result is the empty string, and the message check fails.
    std::ifstream in(dir + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(D3DHalTest, KeyColourBecomesAlphaOnlyInTexturesWithAlpha) {
    const TestImage image = MakeImage(300, 200, KeyedPattern(300, 200));
    struct Case {
        const char* name;
        int32_t bits, alpha;
    };
    const Case cases[] = {{"A4R4G4B4", 16, 1}, {"X8R8G8B8", 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandleValue h = MakeGraph(300, 200, c.bits, c.alpha);
        // -1 is the failure handle from graph creation.
        ASSERT_NE(h, -1);
        const HandleValue piece = PieceOf(h, 0);
        ASSERT_EQ(Transfer(h, image), 0);
        const std::vector<uint32_t> texels = TextureTexels(piece);
        const int32_t tw = TextureWidth(piece);
        // A 300-pixel-wide graph is held in a 512-wide texture, so the loops below also cover the
        // texels past the picture, up to 512 x 256.
        ASSERT_EQ(tw, 512);
        int32_t wrong = 0, outside = 0;
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < tw; ++x) {
                const uint32_t t = texels[static_cast<size_t>(y * tw + x)];
                // Texels right or below the 300 x 200 picture must stay zero.
                if (x >= 300 || y >= 200) {
                    outside += t != 0 ? 1 : 0;
                    continue;
                }
                const uint32_t rgb = image.Pixels[static_cast<size_t>(y * 300 + x)];
                // With alpha, black maps to alpha 0 and every other colour to alpha 15. Without
                // alpha, the colour must arrive unchanged.
                const uint32_t want = c.alpha != 0 ? Argb4444(rgb, rgb == 0 ? 0 : 15) : rgb;
                // In X8R8G8B8 the top byte is unused, so only the low 24 bits are compared.
                wrong += (c.alpha != 0 ? t : t & 0xFFFFFFu) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0) << "texels beyond the graph";
        ReleaseGraph(h, 0);
    }
}

TEST_F(D3DHalTest, ALockedOutTextureIsFilledThroughACopy) {
    const HandleValue h = MakeGraph(64, 64, 32, 0);
    ASSERT_NE(h, -1);
    // The whole graph is filled first, so that texels the transfer does not write can be
    // recognised as 0x102030.
    ASSERT_EQ(FillGraph(h, 0x10, 0x20, 0x30, 255), 0);
    const TestImage image = MakeImage(10, 10, KeyedPattern(10, 10));
    // Clears the journal, so that the later read holds only what the transfer sent.
    TakeJournal();
    // One failing lock forces the transfer onto the copy path. The check after it shows that this
    // one fault was used up.
    plat::testing::InjectFault("Lock", 1);
    ASSERT_EQ(TransferRect(h, image, plat::RECT{0, 0, 10, 10}, 20, 30), 0);
    EXPECT_EQ(plat::testing::PendingFaults("Lock"), 0);
    const std::vector<std::string> journal = TakeJournal();
    // The copy reaches the texture in exactly one journalled Load call.
    EXPECT_EQ(journal, (std::vector<std::string>{"Load 20 30 20 30 30 40"}));
    const std::vector<uint32_t> texels = TextureTexels(PieceOf(h, 0));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 20 && x < 30 && y >= 30 && y < 40;
            // Texel (20, 30) maps to picture pixel 0, and texel (29, 39) maps to pixel 9 * 10 + 9
            // = 99.
            const uint32_t want = inside ? image.Pixels[static_cast<size_t>((y - 30) * 10 + x - 20)] : 0x102030u;
            wrong += (texels[static_cast<size_t>(y * 64 + x)] & 0xFFFFFFu) != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    ReleaseGraph(h, 0);
}

TEST_F(D3DTest, UploadsThatCannotBeDoneEndTheProgram) {
    struct Case {
        const char* fault;
        const char* message;
    };
    const Case cases[] = {
        {"CreateSurface:texture", "テンポラリテクスチャサーフェスの作成に失敗しました\n"},
        {"Load", "作業用テクスチャサーフェスから描画用テクスチャサーフェスへの画像転送に失敗しました\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Exit code 2 marks a start failure in the child, so it cannot pass for the expected 255.
        // The lock fault leads into the copy path, and the case's fault then breaks that path.
        EXPECT_EXIT(
            {
                if (StartWith("hal") != 0) std::_Exit(2);
                const HandleValue h = MakeGraph(16, 16, 32, 0);
                const TestImage image = MakeImage(4, 4, KeyedPattern(4, 4));
                plat::testing::InjectFault("Lock", 1);
                plat::testing::InjectFault(c.fault, 1);
                TransferRect(h, image, plat::RECT{0, 0, 4, 4}, 0, 0);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(255), "");
        // The child writes its message to the log, which is read here after the child has ended.
        EXPECT_TRUE(LogHas(ReadLogFile(dir_), c.message));
    }
}

TEST_F(D3DHalTest, RectanglesSplitOverThePiecesTheyCross) {
    // Pieces at x 0 (512 wide) and x 512 (128 wide).
    const HandleValue h = MakeGraph(640, 480, 32, 0);
    ASSERT_NE(h, -1);
    const TestImage image = MakeImage(20, 10, KeyedPattern(20, 10));
    // The rectangle starts at x 500 and is 20 wide. Columns 500 to 511 (12 of them) fall in the
    // left piece, and the remaining 8 fall at x 0 to 7 of the right piece.
    ASSERT_EQ(TransferRect(h, image, plat::RECT{0, 0, 20, 10}, 500, 5), 0);
    const std::vector<uint32_t> left = TextureTexels(PieceOf(h, 0));
    const std::vector<uint32_t> right = TextureTexels(PieceOf(h, 1));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const uint32_t want = image.Pixels[static_cast<size_t>(y * 20 + x)];
            // Picture column x sits at texel 500 + x on the left, or at x - 12 on the right piece,
            // one row of 128 per line.
            const uint32_t got = x < 12 ? left[static_cast<size_t>((y + 5) * 512 + 500 + x)]
                                        : right[static_cast<size_t>((y + 5) * 128 + x - 12)];
            wrong += (got & 0xFFFFFFu) != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Wholly outside the graph: nothing is copied.
    ASSERT_EQ(TransferRect(h, image, plat::RECT{0, 0, 20, 10}, 700, 5), 0);
    ASSERT_EQ(TransferRect(h, image, plat::RECT{0, 0, 20, 10}, 0, -10), 0);
    EXPECT_EQ(TextureTexels(PieceOf(h, 0)), left);
    EXPECT_EQ(TextureTexels(PieceOf(h, 1)), right);
    // A rectangle reaching outside the image takes only what the image has.
    ASSERT_EQ(TransferRect(h, image, plat::RECT{-5, -5, 25, 15}, 0, 0), 0);
    const std::vector<uint32_t> clipped = TextureTexels(PieceOf(h, 0));
    EXPECT_EQ(clipped[static_cast<size_t>(5 * 512 + 5)] & 0xFFFFFFu, image.Pixels[0]);
    EXPECT_EQ(clipped[static_cast<size_t>(14 * 512 + 24)] & 0xFFFFFFu, image.Pixels[9 * 20 + 19]);
    EXPECT_EQ(clipped[static_cast<size_t>(15 * 512 + 25)] & 0xFFFFFFu, 0u);
    ReleaseGraph(h, 0);
}

// A 300 x 200 X8R8G8B8 graph (one 512 x 256 texture) and its 20 x 10 cell
// at (100, 50).
struct CellOfParent {
    HandleValue parent = -1, cell = -1, piece = -1;
};
CellOfParent MakeCell() {
    CellOfParent c;
    c.parent = MakeGraph(300, 200, 32, 0);
    // When the parent fails, the cell and piece stay -1. Callers check the cell.
    if (c.parent == -1) return c;
    c.cell = DeriveGraph(100, 50, 20, 10, c.parent);
    // The cell has no texture of its own; its texels live in the parent's single piece.
    c.piece = PieceOf(c.parent, 0);
    return c;
}

TEST_F(D3DHalTest, LocksAndFillsKeepToTheirOwnPiece) {
    const auto [parent, cell, piece] = MakeCell();
    ASSERT_NE(cell, -1);

    // The lock of a cell points at the cell's texels.
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* format = nullptr;
    ASSERT_EQ(LockGraphPixels(cell, &pitch, &pixels, &format), 0);
    ASSERT_EQ(format->ColorBitDepth, 32);
    // Cell pixel (0, 0) is texel (100, 50) of the piece.
    static_cast<uint32_t*>(pixels)[0] = 0x00ABCDEFu;
    // Rows step by the returned pitch, not by the cell's width. Row 9, column 19 is texel (119,
    // 59).
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + 9 * pitch)[19] = 0x00123456u;
    UnlockGraphPixels(cell);
    std::vector<uint32_t> texels = TextureTexels(piece);
    EXPECT_EQ(texels[50 * 512 + 100] & 0xFFFFFFu, 0xABCDEFu);
    EXPECT_EQ(texels[59 * 512 + 119] & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(texels[50 * 512 + 99] & 0xFFFFFFu, 0u);
    EXPECT_EQ(texels[0] & 0xFFFFFFu, 0u);

    // A fill of the cell leaves the rest of the shared texture.
    ASSERT_EQ(FillGraph(cell, 0x40, 0x50, 0x60, 255), 0);
    texels = TextureTexels(piece);
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            const bool in = x >= 100 && x < 120 && y >= 50 && y < 60;
            const bool filled = (texels[static_cast<size_t>(y * 512 + x)] & 0xFFFFFFu) == 0x405060u;
            inside += in && filled ? 1 : 0;
            outside += !in && filled ? 1 : 0;
        }
    }
    // The cell holds 20 x 10 = 200 texels, and the fill must cover all of them.
    EXPECT_EQ(inside, 200);
    EXPECT_EQ(outside, 0);

    // A graph of several pieces has no one block of pixels.
    const HandleValue wide = MakeGraph(640, 480, 32, 0);
    ASSERT_NE(wide, -1);
    EXPECT_EQ(LockGraphPixels(wide, &pitch, &pixels, &format), -1);
    // A refused lock must not leave the lock count of the first piece raised.
    EXPECT_EQ(GetSurfaceData(GetSurface3DData(PieceOf(wide, 0))->DataHandle)->LockCount, 0);
    ReleaseGraph(wide, 0);
    ReleaseGraph(cell, 0);
    ReleaseGraph(parent, 0);
}

TEST_F(D3DHalTest, TransfersIntoAHeldLockLandInPlace) {
    const auto [parent, cell, piece] = MakeCell();
    ASSERT_NE(cell, -1);
    const SurfaceData* sd = GetSurfaceData(GetSurface3DData(piece)->DataHandle);
    const TestImage image = MakeImage(4, 4, KeyedPattern(4, 4));

    // The whole graph held: a transfer into the cell goes to the cell's place.
    int32_t pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraphPixels(parent, &pitch, &pixels, nullptr), 0);
    // Cell point (2, 3) is parent point (102, 53), which is where the check below reads through
    // the parent's lock.
    ASSERT_EQ(TransferRect(cell, image, plat::RECT{0, 0, 4, 4}, 2, 3), 0);
    // The transfer writes through the lock already held and takes no lock of its own.
    EXPECT_EQ(sd->LockCount, 1);
    const auto* at = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + 53 * pitch) + 102;
    EXPECT_EQ(at[0] & 0xFFFFFFu, image.Pixels[0]);
    EXPECT_EQ(at[3] & 0xFFFFFFu, image.Pixels[3]);
    UnlockGraphPixels(parent);
    EXPECT_EQ(sd->LockCount, 0);

    // Only the cell held: the rest of the texture is refused, not written at
    // the cell's place.
    ASSERT_EQ(LockGraphPixels(cell, &pitch, &pixels, nullptr), 0);
    const std::vector<uint32_t> before = TextureTexels(piece);
    // Only the cell's area is locked, so a transfer into the parent is refused with -1 and the
    // lock count is left as it was.
    EXPECT_EQ(TransferRect(parent, image, plat::RECT{0, 0, 4, 4}, 0, 0), -1);
    EXPECT_EQ(sd->LockCount, 1);
    UnlockGraphPixels(cell);
    // The refused transfer changed no texel.
    EXPECT_EQ(TextureTexels(piece), before);
    ReleaseGraph(cell, 0);
    ReleaseGraph(parent, 0);
}

TEST_F(D3DHalTest, FillsGoOnWhileTheDrawTargetIsUnusable) {
    GraphCreateSettings.SystemMem = 1;
    const HandleValue memory = CreateBlankGraph(32, 32, 0, 0, 0);
    GraphCreateSettings.SystemMem = 0;
    ASSERT_NE(memory, -1);
    // A system-memory graph as draw target makes Direct3D unable to render, which the flag
    // records.
    ASSERT_EQ(SelectDrawTargetImpl(memory), 0);
    ASSERT_EQ(Direct3DState.TargetUnusable, 1);
    const HandleValue h = MakeGraph(16, 16, 32, 0);
    ASSERT_NE(h, -1);
    EXPECT_EQ(FillGraph(h, 0x70, 0x80, 0x90, 255), 0);
    EXPECT_EQ(TextureTexels(PieceOf(h, 0))[5 * 16 + 5] & 0xFFFFFFu, 0x708090u);
    // Restores the back screen before the graphs are released.
    SelectDrawTargetImpl(BackScreen);
    ReleaseGraph(h, 0);
    ReleaseGraph(memory, 0);
}

TEST_F(D3DHalTest, PendingDrawsReachTheDeviceBeforeTexturesChange) {
    const HandleValue h = MakeGraph(16, 16, 32, 0);
    ASSERT_NE(h, -1);
    const TestImage image = MakeImage(16, 16, KeyedPattern(16, 16));
    struct Case {
        const char* name;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"transfer", [&] { return Transfer(h, image); }},
        {"fill", [&] { return FillGraph(h, 1, 2, 3, 255); }},
        {"lock",
         [&] {
             // Null outputs are passed. The case checks only that locking flushes queued draws.
             const int r = LockGraphPixels(h, nullptr, nullptr, nullptr);
             UnlockGraphPixels(h);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queues six vertices, so that there are pending draws for each operation to flush.
        QueueVertices(6);
        TakeJournal();
        EXPECT_EQ(c.run(), 0);
        const std::vector<std::string> sent = TakeJournal();
        ASSERT_FALSE(sent.empty());
        // rfind from position 0 tests whether the first sent entry begins with DrawPrimitive. So
        // the queued draws reach the device before any texture work.
        EXPECT_EQ(sent[0].rfind("DrawPrimitive", 0), 0u) << sent[0];
        EXPECT_EQ(Entry().PendingCount, 0);
    }
    ReleaseGraph(h, 0);
}

}  // namespace
}  // namespace kztest
