// Handles and graphic records: validation, slot reuse, the creation flags,
// the locked screen, deletion and size queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/numbers.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "graphics/draw/graphics_reset.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/screen_mode.h"
#include "platform/testing/testing.h"

namespace {

// Each test starts from a reset graphics state with the graph system marked ready and the Use3D
// and AlphaTest creation settings on; the creation-flag cases expect alpha test on unless a
// setting turns it off.
class GraphHandlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        Clear();
        GraphSystemState.Ready = 1;
        GraphCreateSettings.Use3D = 1;
        GraphCreateSettings.AlphaTest = 1;
    }
    void TearDown() override {
        // Unlocked first, because with the screen locked DeleteAllGraphsImpl deletes nothing, as
        // LockedScreenCreatesAndDeletesNothing shows.
        DrawState.ScreenLocked = 0;
        DeleteAllGraphsImpl(0);
        Clear();
        plat::testing::StopDebugCapture();
        // dir_ is set only by CaptureLog; the start directory that pointed at it is cleared before
        // the directory is removed.
        if (!dir_.empty()) {
            SystemState.StartDirectory[0] = '\0';
            std::string cleanup = "rm -rf " + dir_;
            (void)!std::system(cleanup.c_str());
        }
    }
    static void Clear() { ResetGraphicsState(); }
    // Log lines go to a file in a private directory and to the captured
    // debugger output.
    void CaptureLog() {
        // mkdtemp replaces the X's with a unique suffix and creates the directory; null means it
        // failed.
        char dir[] = "/tmp/kzgraphXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // The start directory takes the library's drive form, C: before the path, and Log.txt is
        // written inside it, where FullTableEndsTheProgram reads it back.
        FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
        FormatStringN(SystemState.LogFileName, sizeof SystemState.LogFileName, "Log.txt");
        SystemState.NoLogFile = 0;
        SystemState.UserWindowFlag = 0;
        SystemState.LogLineContinues = 0;
        plat::testing::StartDebugCapture();
    }
    // No texture, no out pointer, no alpha and no palette: a plain record of the given size.
    static HandleValue NewGraph(int32_t w = 8, int32_t h = 8) { return AllocGraphData(w, h, 0, 0, nullptr, 0, 0); }
    std::string dir_;
};

TEST_F(GraphHandlesTest, ValidationRefusesWrongStaleAndEmpty) {
    const HandleValue a = NewGraph();
    const HandleValue b = NewGraph();
    ASSERT_NE(GetGraphData(a), nullptr);
    EXPECT_EQ(GetGraphDataHandle(GetGraphData(b)), b);
    // The checks below treat the handle as bit fields: the low 16 bits pick the slot, the bits
    // above them hold the check number, bit 28 belongs to the type and bit 31 must be clear; each
    // edit breaks exactly one of these.
    const uint32_t ua = static_cast<uint32_t>(a);
    EXPECT_EQ(GetGraphData(static_cast<HandleValue>(ua ^ 0x10000000u)), nullptr);      // other type
    EXPECT_EQ(GetGraphData(static_cast<HandleValue>(ua | 0x80000000u)), nullptr);      // bit 31
    EXPECT_EQ(GetGraphData(static_cast<HandleValue>((ua & ~0xFFFFu) | 7u)), nullptr);  // empty slot
    EXPECT_EQ(GetGraphData(static_cast<HandleValue>(ua + (1u << 16))), nullptr);       // wrong check
    ASSERT_EQ(ReleaseGraph(a, 0), 0);
    EXPECT_EQ(GetGraphData(a), nullptr);
    EXPECT_EQ(ReleaseGraph(a, 0), -1);
    // Once the table is empty the slot is taken again, under a new check
    // number: the old handle stays refused.
    ASSERT_EQ(ReleaseGraph(b, 0), 0);
    // Both releases left the table empty, so the new record takes a's slot again with the next
    // check number.
    const HandleValue c = NewGraph();
    EXPECT_EQ(HandleSlot(c), HandleSlot(a));
    EXPECT_NE(c, a);
    EXPECT_EQ(GetGraphData(a), nullptr);
    EXPECT_NE(GetGraphData(c), nullptr);
}

TEST_F(GraphHandlesTest, CheckNumbersCountOverTheTableAndWrap) {
    const HandleValue first = NewGraph();
    EXPECT_EQ(HandleCheck(first), 0);
    ReleaseGraph(first, 0);
    HandleValue h = -1;
    // Each pass releases its record, so every creation reuses the same slot and only the check
    // number advances, from 1 up to 2047.
    for (int i = 1; i <= 2047; ++i) {
        h = NewGraph();
        ASSERT_EQ(HandleCheck(h), i);
        ReleaseGraph(h, 0);
    }
    // The 2049th creation takes check 0 again and, in the same slot, the first handle is valid again.
    h = NewGraph();
    EXPECT_EQ(HandleCheck(h), 0);
    // There are 2048 check numbers in all; once they wrap, slot and check match the first handle
    // exactly, so a handle held that long counts as live again.
    EXPECT_EQ(h, first);
    EXPECT_NE(GetGraphData(first), nullptr);
}

TEST_F(GraphHandlesTest, TableEndFollowsDeletionsAndFreeSlotsAreReused) {
    HandleValue h[4];
    for (HandleValue& v : h) v = NewGraph();
    // End is one past the highest slot in use.
    EXPECT_EQ(GraphTable.End, 4);
    ReleaseGraph(h[1], 0);
    ReleaseGraph(h[2], 0);
    EXPECT_EQ(GraphTable.End, 4);
    ReleaseGraph(h[3], 0);  // the top one: the end drops past the free slots below it
    // Releasing slot 3 drops End past the free slots 2 and 1 down to 1, just above slot 0, which
    // is still in use.
    EXPECT_EQ(GraphTable.End, 1);
    ReleaseGraph(h[0], 0);
    EXPECT_EQ(GraphTable.End, 0);
    EXPECT_EQ(GraphTable.Count, 0);
    EXPECT_EQ(HandleSlot(NewGraph()), 0);

    // With the end at the table's size, creation takes the lowest free slot.
    DeleteAllGraphsImpl(0);
    HandleValue g[3];
    for (HandleValue& v : g) v = NewGraph();
    ReleaseGraph(g[0], 0);
    ReleaseGraph(g[1], 0);
    // Forcing End to the table size makes creation search from the bottom: slots 0 and 1 are free
    // and 2 holds g[2], so the third new record goes to 3, and Count is g[2] plus three.
    GraphTable.End = GraphTableSize;
    EXPECT_EQ(HandleSlot(NewGraph()), 0);
    EXPECT_EQ(HandleSlot(NewGraph()), 1);
    EXPECT_EQ(HandleSlot(NewGraph()), 3);
    EXPECT_EQ(GraphTable.End, GraphTableSize);
    EXPECT_EQ(GraphTable.Count, 4);
}

TEST_F(GraphHandlesTest, FullTableEndsTheProgram) {
    CaptureLog();
    // The child process sets the count to the table size, so creation logs and exits with 255;
    // std::exit(0) is reached only if creation returns, which fails the exit-code match.
    EXPECT_EXIT(
        {
            plat::testing::SetDebugOutputToStderr(true);
            GraphTable.Count = GraphTableSize;
            NewGraph();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // The child's log file outlives it; the parent reads the whole file in 4096-byte chunks and
    // looks for the line about the count being exceeded.
    FILE* f = std::fopen((dir_ + "/Log.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string log;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    std::fclose(f);
    EXPECT_NE(log.find("グラフィックの数が許容量を越えました終了します"), std::string::npos);
}

TEST_F(GraphHandlesTest, CreationFlagRules) {
    // The rows show the rules: a texture needs Direct3D usable, no software drawing and a texture
    // request; a texture is 32-bit with alpha or SingleChannel, else it takes the depth setting
    // when set and otherwise the screen depth; a 2D graphic takes the screen depth even with
    // alpha; DrawValid clears both alpha flags and SingleChannel clears alpha test; a 2D graphic
    // keeps the palette flag.
    struct Case {
        const char* name;
        int32_t direct3D, software, screenDepth;
        int32_t settingDepth, drawValid, singleChannel;
        int32_t wantTexture, alpha, palette;
        int texture, depth, alphaCh, alphaTest, drawValidOut, paletteOut;
    } cases[] = {
        {"TextureWithAlphaIs32Bit", 1, 0, 16, 0, 0, 0, 1, 1, 0, 1, 32, 1, 1, 0, 0},
        {"TextureWithoutAlphaTakesScreenDepth", 1, 0, 16, 0, 0, 0, 1, 0, 0, 1, 16, 0, 1, 0, 0},
        {"TextureDepthSettingWins", 1, 0, 16, 32, 0, 0, 1, 0, 0, 1, 32, 0, 1, 0, 0},
        {"TwoDWithAlphaOn16BitScreenStays16", 1, 0, 16, 0, 0, 0, 0, 1, 0, 0, 16, 1, 1, 0, 0},
        {"TwoDKeepsPaletteFlag", 0, 0, 32, 0, 0, 0, 0, 0, 1, 0, 32, 0, 1, 0, 1},
        {"DrawValidTurnsAlphaTestOff", 0, 0, 16, 0, 1, 0, 0, 1, 0, 0, 16, 0, 0, 1, 0},
        {"SoftwareRenderingNeverTexture", 1, 1, 16, 0, 0, 0, 1, 1, 0, 0, 16, 1, 1, 0, 0},
        {"NoDirect3DNoTexture", 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 16, 0, 1, 0, 0},
        {"SingleChannelTexture", 1, 0, 16, 0, 0, 1, 1, 0, 0, 1, 32, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSystemState.Direct3DUsable = c.direct3D;
        ScreenModeState.SoftwareDraw = c.software;
        ScreenModeState.SoftImageDepth = c.screenDepth;
        GraphCreateSettings.ColorBitDepth = c.settingDepth;
        GraphCreateSettings.DrawValid = c.drawValid;
        GraphCreateSettings.SingleChannel = c.singleChannel;
        GraphData* g = nullptr;
        const HandleValue h = AllocGraphData(16, 8, c.wantTexture, 0, &g, c.alpha, c.palette);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Handle, h);
        EXPECT_EQ(g->Flags.TextureFlag, c.texture);
        EXPECT_EQ(g->Flags.ColorBitDepth, c.depth);
        EXPECT_EQ(g->Flags.AlphaChFlag, c.alphaCh);
        EXPECT_EQ(g->Flags.AlphaTestFlag, c.alphaTest);
        EXPECT_EQ(g->Flags.DrawValid, c.drawValidOut);
        EXPECT_EQ(g->Flags.PaletteFlag, c.paletteOut);
        // Every new record starts with MovieHandle -1, whatever the flags.
        EXPECT_EQ(g->MovieHandle, -1);
        EXPECT_EQ(g->Width, 16);
        EXPECT_EQ(g->Height, 8);
        ReleaseGraph(h, 0);
    }
}

TEST_F(GraphHandlesTest, LockedScreenCreatesAndDeletesNothing) {
    const HandleValue kept = NewGraph();
    DrawState.ScreenLocked = 1;
    // A locked screen makes AllocGraphData return 0 without creating a record.
    EXPECT_EQ(AllocGraphData(8, 8, 0, 0, nullptr, 0, 0), 0);
    // No record, and a value no caller can take for a handle.
    EXPECT_EQ(CreateBlankGraph(8, 8, 0, 0, 0), -1);
    EXPECT_EQ(GraphTable.Count, 1);
    // Release and delete-all both report success yet leave the record in place while the screen is
    // locked; it goes only after the lock is cleared.
    EXPECT_EQ(ReleaseGraph(kept, 0), 0);
    EXPECT_NE(GetGraphData(kept), nullptr);
    EXPECT_EQ(DeleteAllGraphsImpl(0), 0);
    EXPECT_NE(GetGraphData(kept), nullptr);
    DrawState.ScreenLocked = 0;
    EXPECT_EQ(DeleteAllGraphsImpl(0), 0);
    EXPECT_EQ(GetGraphData(kept), nullptr);
    EXPECT_EQ(GraphTable.Count, 0);
}

TEST_F(GraphHandlesTest, ReleaseLogsOnRequestAndSetsTheDeleteFlag) {
    CaptureLog();
    const HandleValue a = NewGraph();
    const HandleValue b = NewGraph();
    int32_t flag = 7;
    // Registering the pointer sets *flag to 0 at once; releasing the graphic later sets it to 1.
    ASSERT_EQ(SetGraphDeleteFlagPtr(a, &flag), 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(SetGraphSourceName(a, "pic.png"), 0);
    EXPECT_STREQ(GetGraphData(a)->FileName, "pic.png");
    plat::testing::TakeDebugCapture();
    // Release with 0 as its second argument writes no log line; with 1 it logs the deletion with
    // the stored source name.
    ASSERT_EQ(ReleaseGraph(b, 0), 0);
    EXPECT_EQ(plat::testing::TakeDebugCapture(), "");
    ASSERT_EQ(ReleaseGraph(a, 1), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(plat::testing::TakeDebugCapture(), "グラフィック pic.png の削除\r\n");
    // After the release both setters refuse the handle.
    EXPECT_EQ(SetGraphDeleteFlagPtr(a, &flag), -1);
    EXPECT_EQ(SetGraphSourceName(a, "x"), -1);
}

TEST_F(GraphHandlesTest, LongSourceNamesAreCutWithALogLine) {
    CaptureLog();
    const HandleValue a = NewGraph();
    const std::string longName(600, 'n');
    plat::testing::TakeDebugCapture();
    ASSERT_EQ(SetGraphSourceName(a, longName.c_str()), 0);
    // A 600-character name is cut to GraphFileNameSize - 1 characters, leaving room for the
    // terminator, and a log line is written.
    EXPECT_EQ(std::string(GetGraphData(a)->FileName), longName.substr(0, GraphFileNameSize - 1));
    EXPECT_NE(plat::testing::TakeDebugCapture().find("ファイル名が長すぎます"), std::string::npos);
    // A null name clears the stored one.
    ASSERT_EQ(SetGraphSourceName(a, nullptr), 0);
    EXPECT_STREQ(GetGraphData(a)->FileName, "");
}

TEST_F(GraphHandlesTest, SizesOfGraphsAndScreens) {
    int32_t w = 0, h = 0, d = 0;
    // WorkScreen has no size here, while FrontScreen and the depth query give the reset defaults
    // of 640 x 480 at 16 bits.
    EXPECT_EQ(GetGraphOrScreenSize(WorkScreen, &w, &h), -1);
    ASSERT_EQ(GetGraphOrScreenSize(FrontScreen, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_EQ(GetScreenSizeAndDepth(&w, &h, &d), 0);
    EXPECT_EQ(d, 16);
    ScreenModeState.Width = 800;
    ScreenModeState.Height = 600;
    ScreenModeState.SoftImageDepth = 32;
    // The screens follow ScreenModeState, and a null out pointer is skipped.
    ASSERT_EQ(GetGraphOrScreenSize(BackScreen, &w, nullptr), 0);
    EXPECT_EQ(w, 800);
    ASSERT_EQ(GetScreenSizeAndDepth(nullptr, &h, &d), 0);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(d, 32);
    const HandleValue g = NewGraph(33, 17);
    ASSERT_EQ(GetGraphOrScreenSize(g, &w, &h), 0);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 17);
    ReleaseGraph(g, 0);
    EXPECT_EQ(GetGraphOrScreenSize(g, &w, &h), -1);
}

TEST_F(GraphHandlesTest, AuxBlocksAreReleasedOnceByHandle) {
    void* block = TrackedAlloc(64, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    const int32_t before = SystemState.AllocCount;
    // Entry 3 is set up by hand as a live block with check 9; handles with check 8, or with the
    // graph type instead of the aux-block type, are refused.
    AuxBlockEntry& e = GraphSystemState.AuxBlockTable[3];
    e.Check = 9;
    e.Block = block;
    e.InUse = 1;
    EXPECT_EQ(ReleaseAuxBlock(MakeHandle(HandleTypeAuxBlock, 3, 8)), -1);
    EXPECT_EQ(ReleaseAuxBlock(MakeHandle(HandleTypeGraph, 3, 9)), -1);
    // Releasing all frees the block through the tracked allocator, so AllocCount drops by one, and
    // marks the entry unused; the handle that was valid is then refused.
    EXPECT_EQ(ReleaseAllAuxBlocks(), 0);
    EXPECT_EQ(SystemState.AllocCount, before - 1);
    EXPECT_EQ(e.InUse, 0);
    EXPECT_EQ(ReleaseAuxBlock(MakeHandle(HandleTypeAuxBlock, 3, 9)), -1);
}

}  // namespace
