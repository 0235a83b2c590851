/*
 * Shared set-up and helpers for the Direct3D tests. D3DTest wraps the screen fixture: before each
 * test it clears the Direct3D state and the 3D piece table and turns the call journal on, and
 * after tear-down it checks that no Direct3D objects or devices survive. D3DHalTest starts the
 * library on the "hal" profile, keeps the current device index and drops the start-up log and
 * journal. The free helpers plant textured pieces straight into the tables, build graph records
 * outside the handle table, and read textures back through surface locks.
 */
#include "d3d_fixture.h"

#include "core/tracked_memory.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/image/pixel_format.h"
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
    // Read after the base tear-down, so only objects that outlive it count as left alive.
    EXPECT_EQ(plat::d3d_testing::GetCounters().liveObjects, 0) << "Direct3D objects left alive";
    EXPECT_EQ(plat::d3d_testing::GetCounters().liveDevices, 0) << "devices left alive";
    ResetDirect3DState();
    HandleTableClear(&Surface3DTable);
}

int D3DTest::StartWith(const char* profile, int windowMode) {
    // The profile goes into the config before Start, so start-up sees it.
    plat::testing::SetConfigString("d3d.profile", profile);
    return Start(windowMode);
}

D3DDeviceEntry& D3DTest::Entry() {
    // No bounds check: CurrentDevice must index a live entry.
    return Direct3DState.Devices[Direct3DState.CurrentDevice];
}

std::vector<std::string> D3DTest::TakeJournal() {
    // Copied first, then cleared, so each call shows up in one take only.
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
    // Reserves n vertices of a triangle list on the current device and commits them unwritten,
    // raising its pending count by n, so a batch is left waiting.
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
    // Registers 16-bit texture surface data of side by side texels; PlantPiece(32, 0, 1) gives a
    // 32 by 32 alpha-tested one.
    const HandleValue data = AddSurfaceData(1, side, side, 0, &flags);
    if (data == -1) return -1;
    const int32_t slot = HandleTableReserve(&Surface3DTable);
    auto* piece = static_cast<Surface3DData*>(TrackedAllocZeroed(sizeof(Surface3DData), nullptr, 0));
    if (slot < 0 || piece == nullptr) return -1;
    // The piece spans the whole texture; side is cut to 16 bits.
    piece->Width = piece->Height = static_cast<uint16_t>(side);
    piece->DataHandle = data;
    return HandleTableInsert(&Surface3DTable, slot, piece);
}

plat::IDirectDrawSurface7* TextureOf(HandleValue piece) {
    const Surface3DData* p = GetSurface3DData(piece);
    // A missing piece or missing surface data yields nullptr.
    const SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    return sd != nullptr ? sd->Surface : nullptr;
}

GraphData GraphOver(HandleValue piece) {
    // Value-initialised, so every other piece slot and field is zero.
    GraphData g{};
    g.Pieces[0] = piece;
    g.PieceCount = 1;
    return g;
}

bool LogHas(const std::string& log, const std::string& text) {
    std::string written;
    for (char c : text) {
        // Each LF gets a CR before it, so "a\nb" is searched as "a\r\nb".
        if (c == '\n') written += '\r';
        written += c;
    }
    return log.find(written) != std::string::npos;
}

TestImage MakeImage(int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
    TestImage t;
    // Image.Pixels points into this object's own vector, so a copied TestImage still points at the
    // source's pixels; rgb must hold width times height values.
    t.Pixels = rgb;
    BuildPixelFormatFromMasks(&t.Image.Format, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0);
    t.Image.Width = width;
    t.Image.Height = height;
    t.Image.Pitch = width * 4;
    t.Image.Pixels = t.Pixels.data();
    return t;
}

std::vector<uint32_t> TextureTexels(HandleValue piece) {
    std::vector<uint32_t> out;
    plat::IDirectDrawSurface7* texture = TextureOf(piece);
    if (texture == nullptr) return out;
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    if (texture->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return out;
    const uint32_t bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (uint32_t y = 0; y < desc.dwHeight; ++y) {
        // Rows are stepped by the locked pitch, which can exceed width times bytes.
        const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<intptr_t>(y) * desc.lPitch;
        for (uint32_t x = 0; x < desc.dwWidth; ++x) {
            uint32_t v = 0;
            // Bytes are joined low first: 0x34 then 0x12 give 0x1234.
            for (uint32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(row[x * bytes + b]) << (8 * b);
            out.push_back(v);
        }
    }
    texture->Unlock(nullptr);
    return out;
}

int32_t TextureWidth(HandleValue piece) {
    const Surface3DData* p = GetSurface3DData(piece);
    const SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    // 0 when the piece or its surface data is unknown.
    return sd != nullptr ? sd->Width : 0;
}

HandleValue PieceOf(HandleValue graph, int32_t index) {
    const GraphData* g = GetGraphData(graph);
    // -1 for an unknown graph or an index outside 0 to PieceCount - 1.
    if (g == nullptr || index < 0 || index >= g->PieceCount) return -1;
    return g->Pieces[index];
}

}  // namespace kztest
