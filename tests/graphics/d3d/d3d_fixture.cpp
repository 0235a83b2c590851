#include "d3d_fixture.h"

#include "core/tracked_memory.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/surface_data.h"
#include "platform/testing/config.h"

namespace kztest {

void D3DTest::SetUp() {
    ScreenTest::SetUp();
    ResetDirect3DState();
    HandleTableClear(&Surface3DTable);
    plat::d3d_testing::SetJournalEnabled(true);
    plat::d3d_testing::ClearJournal();
}

void D3DTest::TearDown() {
    ScreenTest::TearDown();
    EXPECT_EQ(plat::d3d_testing::GetCounters().liveObjects, 0) << "Direct3D objects left alive";
    EXPECT_EQ(plat::d3d_testing::GetCounters().liveDevices, 0) << "devices left alive";
    ResetDirect3DState();
    HandleTableClear(&Surface3DTable);
}

int D3DTest::StartWith(const char* profile, int windowMode) {
    plat::testing::SetConfigString("d3d.profile", profile);
    return Start(windowMode);
}

D3DDeviceEntry& D3DTest::Entry() {
    return Direct3DState.Devices[Direct3DState.CurrentDevice];
}

std::vector<std::string> D3DTest::TakeJournal() {
    std::vector<std::string> lines = plat::d3d_testing::JournalLines();
    plat::d3d_testing::ClearJournal();
    return lines;
}

void D3DHalTest::SetUp() {
    D3DTest::SetUp();
    ASSERT_EQ(StartWith("hal"), 0);
    device_ = Direct3DState.CurrentDevice;
    TakeLog();
    TakeJournal();
}

void D3DTest::QueueVertices(int32_t n) {
    const int32_t device = Direct3DState.CurrentDevice;
    ASSERT_NE(G_D3D_ReservePrimitive(device, plat::D3DPT_TRIANGLELIST, n), nullptr);
    ASSERT_EQ(G_D3D_CommitVertices(device, n), 0);
}

HandleValue PlantPiece(int32_t side, uint8_t alphaCh, uint8_t alphaTest) {
    GraphCreateFlags flags{};
    flags.TextureFlag = 1;
    flags.AlphaChFlag = alphaCh;
    flags.AlphaTestFlag = alphaTest;
    flags.ColorBitDepth = 16;
    const HandleValue data = AddSurfaceData(1, side, side, 0, &flags);
    if (data == -1) return -1;
    const int32_t slot = HandleTableReserve(&Surface3DTable);
    auto* piece = static_cast<Surface3DData*>(TrackedAllocZeroed(sizeof(Surface3DData), nullptr, 0));
    if (slot < 0 || piece == nullptr) return -1;
    piece->Width = piece->Height = static_cast<uint16_t>(side);
    piece->DataHandle = data;
    return HandleTableInsert(&Surface3DTable, slot, piece);
}

plat::IDirectDrawSurface7* TextureOf(HandleValue piece) {
    const Surface3DData* p = GetSurface3DData(piece);
    const SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    return sd != nullptr ? sd->Surface : nullptr;
}

GraphData GraphOver(HandleValue piece) {
    GraphData g{};
    g.Pieces[0] = piece;
    g.PieceCount = 1;
    return g;
}

bool LogHas(const std::string& log, const std::string& text) {
    std::string written;
    for (char c : text) {
        if (c == '\n') written += '\r';
        written += c;
    }
    return log.find(written) != std::string::npos;
}

}  // namespace kztest
