// The road of one request: start the library, load a 3 x 2 sheet of 32 x 32
// cells from "Data\player.png" — a loose file, or inside Data.KZA standing in
// for the "Data" directory — draw one cell on the back screen, present, and
// read the presented frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draw_front_test_env.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_load.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/present_frame.h"
#include "platform/present/present.h"
#include "tools/kzapack/kza_writer.h"

using namespace drawtest;

namespace {

constexpr int32_t ScreenW = 640, ScreenH = 480;
constexpr uint32_t Background = 0x284868;

// The sheet: every cell a pattern with a black (key colour) cross through it.
std::vector<uint32_t> Sheet() {
    std::vector<uint32_t> sheet = Pattern(96, 64, 50);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            if (x % 32 == 10 || y % 32 == 20) sheet[static_cast<size_t>(y * 96 + x)] = 0;
        }
    }
    return sheet;
}

// Loads the sheet, draws cell 5 and checks the presented frame: the cell's
// pixels in place, the key colour transparent, nothing changed outside.
void LoadDrawAndCheckCell(const std::vector<uint32_t>& sheet) {
    HandleValue cells[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(LoadDivGraphFileImpl("Data\\player.png", 6, 3, 2, 32, 32, cells, 0), 0);
    for (HandleValue c : cells) ASSERT_NE(c, -1);

    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    FillPixels(BackScreen, Background);
    // Cell 5: third column, second row of the sheet.
    ASSERT_EQ(PutGraphImpl(200, 150, cells[5], 1), 0);
    ASSERT_EQ(PresentFrame(), 0);

    std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    int32_t w = 0, h = 0;
    ASSERT_EQ(plat::GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h), 0);
    ASSERT_EQ(w, ScreenW);
    ASSERT_EQ(h, ScreenH);
    for (auto& p : frame) p &= 0xFFFFFF;
    const uint32_t bg = Quantize(Background);
    int32_t keyed = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t src = sheet[static_cast<size_t>((32 + y) * 96 + 64 + x)];
            keyed += src == 0;
            // The cell's own format, then the screen's (they differ for a
            // texture graphic).
            ASSERT_EQ(frame[static_cast<size_t>((150 + y) * ScreenW + 200 + x)],
                      src == 0 ? bg : Quantize(QuantizeFor(cells[5], src)))
                << x << "," << y;
        }
    }
    EXPECT_EQ(keyed, 63);
    EXPECT_EQ(ChangedOutside(frame, ScreenW, 200, 150, 32, 32, bg), 0);
}

class RoadOfOneRequestTest : public ::testing::TestWithParam<Output> {};

TEST_P(RoadOfOneRequestTest, CellAppearsInThePresentedFrame) {
    ASSERT_TRUE(StartDrawLibrary(GetParam()));
    const auto sheet = Sheet();
    ASSERT_TRUE(WritePng("Data/player.png", 96, 64, sheet));
    LoadDrawAndCheckCell(sheet);
    EndDrawLibrary();
}

TEST_P(RoadOfOneRequestTest, CellFromTheArchiveAppearsInThePresentedFrame) {
    ASSERT_TRUE(StartDrawLibrary(GetParam()));
    const auto sheet = Sheet();
    // Written loose (outside Data) for its bytes, then packed as Data.KZA.
    ASSERT_TRUE(WritePng("packed.png", 96, 64, sheet));
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildKzaArchive({{"player.png", ReadFileBytes("packed.png")}}, {}, KzaPackOptions(), &archive, &error), 0)
        << error;
    FILE* f = std::fopen((WorkDir() + "/Data.KZA").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(archive.data(), 1, archive.size(), f), archive.size());
    std::fclose(f);
    LoadDrawAndCheckCell(sheet);
    EndDrawLibrary();
}

INSTANTIATE_TEST_SUITE_P(Outputs, RoadOfOneRequestTest,
                         ::testing::Values(Output::Software, Output::DirectDraw565, Output::DirectDraw555,
                                           Output::Direct3D565),
                         [](const auto& info) { return std::string(OutputName(info.param)); });

}  // namespace
