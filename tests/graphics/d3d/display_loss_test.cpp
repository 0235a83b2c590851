// Direct3D across a display rebuild: the device and the textures released
// and made again, the state mirror re-sent, no scene or texture of the old
// device carried over, a device that cannot be made again, lost textures
// restored in place, and every texture graphic back with its pixels.
#include "graphics/d3d/d3d_display_loss.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/system/main_window.h"
#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_render_target.h"
#include "graphics/d3d/d3d_shutdown.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/restore.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"
#include "platform/user/user.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

// Exact match of a whole journal line; order is not checked, so it only shows that a call was
// made.
bool Sent(const std::vector<std::string>& journal, const std::string& line) {
    for (const std::string& l : journal)
        if (l == line) return true;
    return false;
}

TEST_F(D3DHalTest, ReleaseAndReacquireRebuildTheDeviceAndEveryTexture) {
    // The back screen is selected so the rebuilt device can be checked for going back to it.
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    const HandleValue graph = CreateBlankGraph(64, 64, 1, 0, 0);
    const HandleValue blend = CreateBlankGraph(32, 32, 1, 0, 0);
    ASSERT_NE(graph, -1);
    ASSERT_NE(blend, -1);
    // A blend graph bound before the loss must be bound to its new texture afterwards.
    ASSERT_EQ(SelectBlendGraph(blend, 64, 0), 0);
    ASSERT_NE(Entry().BlendTexture, nullptr);
    // An open scene with six queued vertices at the release shows that scene and batch are
    // dropped, not carried to the new device.
    ASSERT_EQ(G_D3D_BeginScene(device_), 0);
    QueueVertices(6);
    // The piece's surface-data handle is kept to show the record survives while its surface is
    // released.
    const HandleValue data = GetSurface3DData(PieceOf(graph, 0))->DataHandle;
    TakeLog();

    ASSERT_EQ(ReleaseDirect3D(), 0);
    std::string log = TakeLog();
    EXPECT_TRUE(LogHas(log, "Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n"));
    EXPECT_TRUE(LogHas(log, "Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n"));
    EXPECT_EQ(Direct3DState.Direct3D, nullptr);
    // Initialised stays 1 and the device entry stays in use, so ReacquireDirect3D rebuilds on the
    // same bookkeeping.
    EXPECT_EQ(Direct3DState.Initialised, 1);
    EXPECT_EQ(Entry().Device, nullptr);
    EXPECT_EQ(Entry().InUse, 1);
    EXPECT_EQ(Entry().InScene, 0);
    EXPECT_EQ(Entry().BlendTexture, nullptr);
    EXPECT_EQ(GetSurfaceData(data)->Surface, nullptr);
    EXPECT_EQ(GetSurface3DData(PieceOf(graph, 0))->DataHandle, data) << "the records stay";
    EXPECT_EQ(dt::GetCounters().liveDevices, 0);
    EXPECT_EQ(dt::GetCounters().liveObjects, 0);
    // Released: nothing of Direct3D does anything.
    EXPECT_EQ(G_D3D_FlushCurrentBatch(), -1);
    EXPECT_EQ(G_D3D_SelectDrawTarget(FrontScreen, BackScreen), 0);
    // A second release of the device is quiet.
    EXPECT_EQ(G_D3D_ReleaseDevice(device_), 0);
    EXPECT_EQ(TakeLog(), "");
    TakeJournal();

    ASSERT_EQ(ReacquireDirect3D(), 0);
    log = TakeLog();
    EXPECT_TRUE(LogHas(log, "Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n"));
    EXPECT_TRUE(LogHas(log, "３Ｄデバイスの作成に成功しました\n"));
    const std::vector<std::string> journal = TakeJournal();
    ASSERT_FALSE(journal.empty());
    // The device is made before any state is sent to it.
    EXPECT_EQ(journal[0], "CreateDevice surface");
    EXPECT_TRUE(Sent(journal, "SetRenderState 26 0"));          // no dithering
    EXPECT_TRUE(Sent(journal, "SetRenderTarget surface"));      // the back surface again
    EXPECT_TRUE(Sent(journal, "SetRenderState 22 1"));          // culling off, re-sent
    EXPECT_TRUE(Sent(journal, "SetTextureStageState 0 12 3"));  // clamped addressing
    ASSERT_NE(Entry().Device, nullptr);
    // The device renders into the back surface again, the target selected before the loss.
    EXPECT_EQ(dt::StateOf(Entry().Device).target, GetBackSurface());
    // The vertices queued before the loss are gone and Force is back at 0.
    EXPECT_EQ(Entry().PendingCount, 0);
    EXPECT_EQ(Entry().Force, 0);
    // Every texture is back, empty and keyed; the blend graph is bound to
    // its new texture.
    plat::IDirectDrawSurface7* texture = GetSurfaceData(data)->Surface;
    ASSERT_NE(texture, nullptr);
    plat::DDCOLORKEY key{};
    EXPECT_EQ(texture->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DD_OK);
    EXPECT_EQ(Entry().BlendTexture, TextureOf(PieceOf(blend, 0)));
    // The scene open at the loss does not count on the new device.
    TakeJournal();
    // BeginScene reaches the device rather than being skipped as already open, since InScene was
    // cleared at release.
    ASSERT_EQ(G_D3D_BeginScene(device_), 0);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"BeginScene"}));
    G_D3D_EndSceneCurrent();
    TakeJournal();

    // Nothing released: the device stays.
    TakeLog();
    // A reacquire with nothing released returns 0 and only logs; restoring the device then sends
    // no call at all.
    EXPECT_EQ(ReacquireDirect3D(), 0);
    EXPECT_TRUE(LogHas(TakeLog(), "Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されていますn"));
    EXPECT_EQ(G_D3D_RestoreDevice(device_), 0);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
    // The blend graph is unbound before the graphs are released.
    SelectBlendGraph(-1, 0, 0);
    ReleaseGraph(blend, 0);
    ReleaseGraph(graph, 0);
}

TEST_F(D3DHalTest, ADeviceThatCannotBeMadeAgainStopsDirect3DDrawing) {
    // One failed CreateDevice during the rebuild leaves the device null and Direct3D unusable to
    // graphics management.
    plat::testing::InjectFault("CreateDevice", 1);
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    EXPECT_TRUE(LogHas(TakeLog(), "３Ｄデバイスの作成に失敗しました\n"));
    EXPECT_EQ(Entry().Device, nullptr);
    EXPECT_EQ(GraphSystemState.Direct3DUsable, 0);
    EXPECT_EQ(CanCreateTextureGraphs(), 0);
    // Every device operation refuses instead of calling a missing device.
    EXPECT_EQ(G_D3D_FlushCurrentBatch(), -1);
    EXPECT_EQ(G_D3D_EndSceneCurrent(), -1);
    EXPECT_EQ(G_D3D_SetTexture(nullptr, device_), -1);
    // New graphics take the 2D path.
    const HandleValue h = CreateBlankGraph(32, 32, 1, 0, 0);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetGraphData(h)->Flags.TextureFlag, 0);
    ReleaseGraph(h, 0);
    End();
    // End still releases every texture piece record although the device was never made again.
    EXPECT_EQ(Surface3DTable.Count, 0);
}

TEST_F(D3DHalTest, ADirect3DObjectThatCannotBeHadIsDroppedAtShutDown) {
    const HandleValue h = CreateBlankGraph(32, 32, 1, 0, 0);
    ASSERT_NE(h, -1);
    ASSERT_EQ(ReleaseDirect3D(), 0);
    plat::testing::InjectFault("QueryInterface:Direct3D7", 1);
    // After a release a failed QueryInterface makes the reacquire return -1, leaving no object but
    // Initialised still at 1.
    EXPECT_EQ(ReacquireDirect3D(), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "Direct3Dオブジェクトの作成に失敗しました\n"));
    EXPECT_EQ(Direct3DState.Direct3D, nullptr);
    EXPECT_EQ(Direct3DState.Initialised, 1);
    // A graph released meanwhile takes its pieces with it.
    const int32_t pieces = Surface3DTable.Count;
    ReleaseGraph(h, 0);
    // The 32x32 graph has a single piece, so the count drops by exactly one.
    EXPECT_EQ(Surface3DTable.Count, pieces - 1);
    End();
    EXPECT_EQ(Surface3DTable.Count, 0);
    // End clears Initialised and the device entry even with no object, after which a second
    // EndDirect3DSystem returns -1.
    EXPECT_EQ(Direct3DState.Initialised, 0);
    EXPECT_EQ(Direct3DState.Devices[0].InUse, 0);
    EXPECT_EQ(EndDirect3DSystem(), -1);
}

TEST_F(D3DHalTest, LostTexturesAreRestoredAndReportedByGraph) {
    // Textures of 512, 128 and 64 texels across.
    const HandleValue h = CreateBlankGraph(700, 32, 1, 0, 0);
    ASSERT_NE(h, -1);
    ASSERT_EQ(GetGraphData(h)->PieceCount, 3);
    GraphData* g = GetGraphData(h);
    // With nothing lost, restoring the graph returns 0.
    EXPECT_EQ(RestoreGraphSurface3Ds(g), 0);
    plat::ddraw_testing::LoseVideoMemorySurfaces();
    // Pieces 0 and 2 are restored by hand, so only piece 1 is still lost.
    TextureOf(g->Pieces[0])->Restore();
    TextureOf(g->Pieces[2])->Restore();
    EXPECT_EQ(TextureOf(g->Pieces[1])->IsLost(), plat::DDERR_SURFACELOST);
    // -1 reports a lost piece and the call restores it, so the next call returns 0.
    EXPECT_EQ(RestoreGraphSurface3Ds(g), -1);
    EXPECT_EQ(TextureOf(g->Pieces[1])->IsLost(), plat::DD_OK);
    EXPECT_EQ(RestoreGraphSurface3Ds(g), 0);

    // On window activation every piece is restored.
    plat::ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(RestoreAllSurface3D(), 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(TextureOf(g->Pieces[i])->IsLost(), plat::DD_OK);
    // The output surfaces were lost as well and are restored before the release.
    RestoreLostOutputSurfaces();
    ReleaseGraph(h, 0);
}

// A 24-bit BMP of the picture (0x00RRGGBB, row by row from the top).
bool WriteBmp(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
    // Rows are padded to 4 bytes: width 96 gives 288, width 5 gives 15 rounded up to 16.
    const int32_t pitch = (width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = static_cast<uint32_t>(pitch * height);
    // 54 bytes of headers: 14 of file header and the 40 of the info header that put32(14, 40)
    // records.
    std::vector<uint8_t> out(54 + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height stores rows from the bottom, hence picture row y goes to stored row
    // height-1-y.
    put32(22, static_cast<uint32_t>(height));
    // One plane, 24 bits per pixel.
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out.data() + 54 + static_cast<size_t>(height - 1 - y) * pitch;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = rgb[static_cast<size_t>(y * width + x)];
            // Each pixel is stored blue, green, red.
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Success needs both the full write and a clean close.
    return std::fclose(f) == 0 && ok;
}

TEST_F(D3DTest, EveryTextureGraphicComesBackWithItsPixelsAfterADisplayLoss) {
    ASSERT_EQ(StartWith("hal"), 0);
    std::vector<uint32_t> rgb(96 * 40);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint32_t>(i * 2654435761u) & 0xF8FCF8u;
    ASSERT_TRUE(WriteBmp(dir_ + "/sheet.bmp", 96, 40, rgb));
    const HandleValue whole = LoadGraphFileImpl("sheet.bmp", 0);
    ASSERT_NE(whole, -1);
    HandleValue cells[6] = {};
    // Six 32x20 cells in 3 columns and 2 rows cover the 96x40 sheet exactly.
    ASSERT_EQ(LoadDivGraphFileImpl("sheet.bmp", 6, 3, 2, 32, 20, cells, 0), 0);
    std::vector<HandleValue> graphs(cells, cells + 6);
    graphs.push_back(whole);
    // A graph to draw into as the draw target.
    GraphCreateSettings.DrawValid = 1;
    const HandleValue target = CreateBlankGraph(64, 64, 1, 0, 0);
    GraphCreateSettings.DrawValid = 0;
    ASSERT_NE(target, -1);
    ASSERT_EQ(SelectDrawTargetImpl(target), 0);

    std::vector<std::vector<uint32_t>> before;
    for (HandleValue g : graphs) {
        ASSERT_EQ(GetGraphData(g)->Flags.TextureFlag, 1);
        before.push_back(TextureTexels(PieceOf(g, 0)));
    }
    // A picture of all zero texels would pass the later comparison even if nothing came back.
    ASSERT_NE(before.back(), std::vector<uint32_t>(before.back().size(), 0u));

    // The full-screen window comes back after the display was lost.
    plat::ddraw_testing::LoseVideoMemorySurfaces();
    // Losing video memory and then activating the main window drives the whole rebuild through the
    // window's message handling.
    plat::SendMessageA(SystemState.MainWindow, plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    ASSERT_NE(Entry().Device, nullptr);
    EXPECT_EQ(GraphSystemState.Direct3DUsable, 1);
    for (size_t i = 0; i < graphs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextureTexels(PieceOf(graphs[i], 0)), before[i]);
        // RestoreFlag is back at 0 for every graph after the rebuild.
        EXPECT_EQ(GetGraphData(graphs[i])->RestoreFlag, 0);
    }
    // The draw target points at its new texture on both back ends.
    plat::IDirectDrawSurface7* targetTexture = TextureOf(PieceOf(target, 0));
    EXPECT_EQ(dt::StateOf(Entry().Device).target, targetTexture);
    EXPECT_EQ(DrawTargetState.Surface, targetTexture);
    SelectDrawTargetImpl(BackScreen);
    for (HandleValue g : graphs) ReleaseGraph(g, 0);
    ReleaseGraph(target, 0);
}

}  // namespace
}  // namespace kztest
