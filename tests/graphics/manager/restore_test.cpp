// Bringing graphics back after a display loss: the reload from files, the
// rebuild in both output states, and the window's display-change path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "file/file_access.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/image_reader_chain.h"
#include "graphics/manager/restore.h"
#include "graphics/model/draw_state.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/debug_output.h"
#include "platform/user/user.h"
#include "tests/graphics/draw/draw_front_test_env.h"

using namespace drawtest;

namespace {

// Counts the decodes: a reader that is asked first and declines every image.
int DecodeCount = 0;
// Installed first in the chain, it counts each decode attempt and declines with 1, so the built-in
// readers still decode the file after it.
int CountingReader(StreamSource*, GraphImage*) {
    ++DecodeCount;
    return 1;
}

class RestoreTest : public ::testing::TestWithParam<Output> {
  protected:
    // The library is started before the counting reader is installed, and TearDown removes the
    // reader before ending the library.
    void SetUp() override {
        ASSERT_TRUE(StartDrawLibrary(GetParam()));
        UserImageReaders[0] = CountingReader;
        UserImageReaderCount = 1;
        DecodeCount = 0;
    }
    void TearDown() override {
        UserImageReaders[0] = nullptr;
        UserImageReaderCount = 0;
        EndDrawLibrary();
    }
    // The display is lost: video memory surfaces report the loss until
    // rebuilt, and every graphic's pixels are gone.
    static void LoseEverything(const std::vector<HandleValue>& graphs) {
        // The pixels are zeroed first so that correct pixels afterwards can only have come from a
        // reload.
        Blacken(graphs);
        plat::ddraw_testing::LoseVideoMemorySurfaces();
    }
    // Only the pixels are gone (for the reload alone).
    static void Blacken(const std::vector<HandleValue>& graphs) {
        for (HandleValue g : graphs) FillPixels(g, 0);
    }
    // The expected pixels of one w x h rectangle of a sheet, cut to the channel widths of the
    // graphic's format.
    static std::vector<uint32_t> Cell(HandleValue graph, const std::vector<uint32_t>& sheet, int32_t sheetW, int32_t x,
                                      int32_t y, int32_t w, int32_t h) {
        return QuantizeAllFor(graph, Region(sheet, sheetW, x, y, w, h));
    }
};

std::string OutputParamName(const ::testing::TestParamInfo<Output>& info) {
    return OutputName(info.param);
}

TEST_P(RestoreTest, CellSheetIsDecodedOnceAndEachCellGetsItsRectangle) {
    const auto sheet = Pattern(48, 32, 40);
    ASSERT_TRUE(WritePng("Data/sheet.png", 48, 32, sheet));
    HandleValue cells[6] = {};
    // Six 16 x 16 cells, 3 across and 2 down, from a 48 x 32 sheet; the load uses a backslash path
    // while WritePng uses '/'.
    ASSERT_EQ(LoadDivGraphFileImpl("Data\\sheet.png", 6, 3, 2, 16, 16, cells, 0), 0);
    std::vector<HandleValue> all(cells, cells + 6);
    LoseEverything(all);
    DecodeCount = 0;
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    // One decode serves all six cells after the loss.
    EXPECT_EQ(DecodeCount, 1);
    for (int i = 0; i < 6; ++i) {
        // Cell i lies at ((i % 3) * 16, (i / 3) * 16); cell 4, for example, starts at (16, 16).
        EXPECT_EQ(ReadPixels(cells[i]), Cell(cells[i], sheet, 48, (i % 3) * 16, (i / 3) * 16, 16, 16)) << "cell " << i;
        // A RestoreFlag of 0 marks a graphic reloaded from its file.
        EXPECT_EQ(GetGraphData(cells[i])->RestoreFlag, 0);
    }
}

TEST_P(RestoreTest, AFileIsDecodedAgainAfterAnotherFile) {
    ASSERT_TRUE(WritePng("a.png", 4, 4, Pattern(4, 4, 41)));
    ASSERT_TRUE(WritePng("b.png", 4, 4, Pattern(4, 4, 42)));
    struct Case {
        const char* order;
        int decodes;
    } cases[] = {{"ABA", 3}, {"AAB", 2}, {"BAA", 2}};
    for (const Case& c : cases) {
        // All graphics are deleted between cases so earlier cases' graphics are not reloaded and
        // counted.
        DeleteAllGraphsImpl(0);
        std::vector<HandleValue> graphs;
        for (const char* p = c.order; *p; ++p) {
            graphs.push_back(LoadGraphFileImpl(*p == 'A' ? "a.png" : "b.png", 0));
            ASSERT_NE(graphs.back(), -1);
        }
        Blacken(graphs);
        DecodeCount = 0;
        // RestoreAllGraphs does the reload alone, without a display loss.
        ASSERT_EQ(RestoreAllGraphs(), 0);
        EXPECT_EQ(DecodeCount, c.decodes) << c.order;
        for (size_t i = 0; i < graphs.size(); ++i) {
            EXPECT_EQ(ReadPixels(graphs[i]), QuantizeAllFor(graphs[i], Pattern(4, 4, c.order[i] == 'A' ? 41 : 42)))
                << c.order << " " << i;
        }
    }
}

// The same file name in two directories is two files: the graphic loaded
// second is decoded again from its own directory, not served the first
// one's image, and each directory is entered for its own graphic whatever
// the current directory is when the display comes back.
TEST_P(RestoreTest, OneFileNameInTwoDirectoriesReloadsEachFromItsOwn) {
    ASSERT_TRUE(WritePng("one/pic.png", 4, 4, Pattern(4, 4, 47)));
    ASSERT_TRUE(WritePng("two/pic.png", 4, 4, Pattern(4, 4, 48)));
    ASSERT_TRUE(WritePng("pic.png", 4, 4, Pattern(4, 4, 49)));
    char home[1024] = {};
    FileAccessGetDir(home);
    const std::string one = std::string(home) + "\\one", two = std::string(home) + "\\two";
    ASSERT_EQ(FileAccessSetDir(one.c_str()), 0);
    const HandleValue first = LoadGraphFileImpl("pic.png", 0);
    ASSERT_EQ(FileAccessSetDir(two.c_str()), 0);
    const HandleValue second = LoadGraphFileImpl("pic.png", 0);
    ASSERT_EQ(FileAccessSetDir(one.c_str()), 0);
    const HandleValue third = LoadGraphFileImpl("pic.png", 0);
    ASSERT_EQ(FileAccessSetDir(home), 0);  // where a third pic.png lies
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    ASSERT_NE(third, -1);
    LoseEverything({first, second, third});
    DecodeCount = 0;
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    // Three decodes: the second graphic is not served the first one's image, and the third is
    // decoded again after the second.
    EXPECT_EQ(DecodeCount, 3);
    EXPECT_EQ(ReadPixels(first), QuantizeAllFor(first, Pattern(4, 4, 47)));
    EXPECT_EQ(ReadPixels(second), QuantizeAllFor(second, Pattern(4, 4, 48)));
    // The third graphic is reloaded from "one", not from the pic.png in the current directory.
    EXPECT_EQ(ReadPixels(third), QuantizeAllFor(third, Pattern(4, 4, 47)));
    char after[1024] = {};
    FileAccessGetDir(after);
    // The current directory is back where it was before the reload.
    EXPECT_STREQ(after, home);
}

TEST_P(RestoreTest, LongDirectoriesMissingFilesAndBlankGraphics) {
    // A directory path well beyond 128 characters is reloaded like any other.
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(30, 'f');
    ASSERT_TRUE(WritePng(deep + "/far.png", 4, 4, Pattern(4, 4, 43)));
    ASSERT_TRUE(WritePng("gone.png", 4, 4, Pattern(4, 4, 44)));
    ASSERT_TRUE(WritePng("kept.png", 4, 4, Pattern(4, 4, 45)));
    char home[1024] = {};
    FileAccessGetDir(home);
    const std::string deepWin =
        std::string(home) + "\\" + std::string(60, 'd') + "\\" + std::string(60, 'e') + "\\" + std::string(30, 'f');
    ASSERT_EQ(FileAccessSetDir(deepWin.c_str()), 0);
    const HandleValue far = LoadGraphFileImpl("far.png", 0);
    ASSERT_EQ(FileAccessSetDir(home), 0);
    // The directory stored with the graphic is longer than 128 characters.
    ASSERT_GT(std::strlen(GetGraphData(far)->Directory), 128u);
    const HandleValue gone = LoadGraphFileImpl("gone.png", 0);
    // A blank graphic has no file to reload from.
    const HandleValue blank = CreateBlankGraph(4, 4, 0, 0, 0);
    const HandleValue kept = LoadGraphFileImpl("kept.png", 0);
    ASSERT_NE(far, -1);
    ASSERT_NE(gone, -1);
    ASSERT_NE(blank, -1);
    ASSERT_NE(kept, -1);
    // Removed after loading, so this graphic's reload fails while the others go on.
    std::filesystem::remove(WorkDir() + "/gone.png");
    Blacken({far, gone, kept});
    plat::testing::StartDebugCapture();
    ASSERT_EQ(RestoreAllGraphs(), 0);
    const std::string log = plat::testing::TakeDebugCapture();
    plat::testing::StopDebugCapture();
    // The restore message must appear in the captured debug output.
    EXPECT_NE(log.find("グラフィックを復帰します"), std::string::npos);
    EXPECT_EQ(ReadPixels(far), QuantizeAllFor(far, Pattern(4, 4, 43)));
    // The missing file leaves its graphic all zero, yet its RestoreFlag is cleared like the
    // others.
    EXPECT_EQ(ReadPixels(gone), std::vector<uint32_t>(16, 0));  // skipped, the rest went on
    EXPECT_EQ(ReadPixels(kept), QuantizeAllFor(kept, Pattern(4, 4, 45)));
    EXPECT_EQ(GetGraphData(far)->RestoreFlag, 0);
    EXPECT_EQ(GetGraphData(gone)->RestoreFlag, 0);
    EXPECT_EQ(GetGraphData(blank)->RestoreFlag, 1);  // nothing to reload from
    char after[1024] = {};
    FileAccessGetDir(after);
    EXPECT_STREQ(after, home);
}

TEST_P(RestoreTest, ACustomRestoreFunctionReplacesTheReload) {
    ASSERT_TRUE(WritePng("a.png", 4, 4, Pattern(4, 4, 46)));
    const HandleValue g = LoadGraphFileImpl("a.png", 0);
    static int calls;
    calls = 0;
    // The subsystem entry for setting a restore callback must be present before it is called.
    ASSERT_FALSE(IsSubsystemEntryAbsent(&SubsystemEntries::SetRestoreCallback));
    // With a callback set, the rebuild calls it once instead of reloading: no decodes, and the
    // graphic's RestoreFlag stays 1.
    ASSERT_EQ(Subsystems.SetRestoreCallback([] { ++calls; }), 0);
    EXPECT_EQ(Subsystems.HasRestoreCallback(), 1);
    LoseEverything({g});
    DecodeCount = 0;
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DecodeCount, 0);
    EXPECT_EQ(GetGraphData(g)->RestoreFlag, 1);
    // Null brings the reload from files back.
    ASSERT_EQ(Subsystems.SetRestoreCallback(nullptr), 0);
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    EXPECT_EQ(DecodeCount, 1);
    EXPECT_EQ(ReadPixels(g), QuantizeAllFor(g, Pattern(4, 4, 46)));
}

// Every RestoreTest case runs once for each of the four output states.
INSTANTIATE_TEST_SUITE_P(Outputs, RestoreTest,
                         ::testing::Values(Output::Software, Output::DirectDraw565, Output::DirectDraw555,
                                           Output::Direct3D565),
                         OutputParamName);

// A window-mode program whose desktop changes mode: the window procedure
// rebuilds the display and the graphics come back; without a restore
// function it closes the window instead.
TEST(RestoreDisplayChangeTest, DisplayChangeRebuildsOrCloses) {
    // The first pass runs with the restore function and the second without; each pass starts and
    // ends its own library.
    for (int withCallback = 1; withCallback >= 0; --withCallback) {
        ASSERT_TRUE(StartDrawLibrary(Output::DirectDraw565));
        ASSERT_TRUE(WritePng("a.png", 8, 8, Pattern(8, 8, 47)));
        const HandleValue g = LoadGraphFileImpl("a.png", 0);
        ASSERT_NE(g, -1);
        // With no restore function, the display-change handler requests closing the window instead
        // of rebuilding.
        if (!withCallback) GraphSystemState.RestoreFunc = nullptr;
        FillPixels(g, 0);
        plat::ddraw_testing::ChangeDisplay(1280, 1024, 16);
        // WM_DISPLAYCHANGE carries bits per pixel in wParam and the new size in lParam, width in
        // the low word and height in the high word: (1024 << 16) | 1280.
        plat::SendMessageA(SystemState.MainWindow, plat::WM_DISPLAYCHANGE, 16, (1024 << 16) | 1280);
        if (withCallback) {
            EXPECT_EQ(SystemState.CloseRequested, 0);
            EXPECT_EQ(ReadPixels(g), QuantizeAllFor(g, Pattern(8, 8, 47)));
        } else {
            EXPECT_EQ(SystemState.CloseRequested, 1);
        }
        EndDrawLibrary();
        // Cleared so the next pass and later tests start without a close request.
        SystemState.CloseRequested = 0;
    }
}

}  // namespace
