#include "d3d_fixture.h"

#include "graphics/d3d/surface3d.h"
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

bool LogHas(const std::string& log, const std::string& text) {
    std::string written;
    for (char c : text) {
        if (c == '\n') written += '\r';
        written += c;
    }
    return log.find(written) != std::string::npos;
}

}  // namespace kztest
