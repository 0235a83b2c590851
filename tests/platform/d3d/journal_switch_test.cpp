// The call journal records only while a test has switched it on, and fault
// names are looked up only while a fault is pending.
#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using JournalSwitch = Direct3DTest;
using d3d_testing::Call;

TEST_F(JournalSwitch, ARunThatAsksForNothingRecordsNothingAndSaysSo) {
    IDirect3DDevice7* device = Device(Target(8, 8));
    testing::ResetTestControls();  // what a program's own run starts from
    EXPECT_FALSE(d3d_testing::JournalEnabled());
    EXPECT_FALSE(testing::FaultsPending());
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
    device->BeginScene();
    device->EndScene();
    EXPECT_TRUE(d3d_testing::Journal().empty());
    // Reading a journal nobody switched on never looks like "no calls".
    EXPECT_EQ(d3d_testing::JournalLines(), std::vector<std::string>{d3d_testing::kJournalOffLine});
    EXPECT_EQ(d3d_testing::CountCalls(Call::BeginScene), -1);
    // The calls themselves did their work.
    EXPECT_EQ(d3d_testing::StateOf(device).renderStates[D3DRENDERSTATE_DITHERENABLE], 1u);

    d3d_testing::SetJournalEnabled(true);
    device->BeginScene();
    EXPECT_EQ(d3d_testing::JournalLines(), std::vector<std::string>{"BeginScene"});
    EXPECT_EQ(d3d_testing::CountCalls(Call::EndScene), 0);
    device->EndScene();
    testing::ResetTestControls();
    EXPECT_FALSE(d3d_testing::JournalEnabled());
    EXPECT_TRUE(d3d_testing::Journal().empty());
}

TEST_F(JournalSwitch, FaultsAreFoundByTheirNumberedAndPlainNamesOnceInjected) {
    IDirect3DDevice7* device = Device(Target(8, 8));
    struct Case {
        const char* fault;
        DWORD state;  // the render state set after the injection
        HRESULT expected;
    } cases[] = {
        {"SetRenderState:26", D3DRENDERSTATE_DITHERENABLE, DDERR_INVALIDPARAMS},
        {"SetRenderState:26", D3DRENDERSTATE_CULLMODE, D3D_OK},  // another number
        {"SetRenderState", D3DRENDERSTATE_CULLMODE, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testing::ClearFaults();
        EXPECT_FALSE(testing::FaultsPending());
        testing::InjectFault(c.fault, 1);
        EXPECT_TRUE(testing::FaultsPending());
        EXPECT_EQ(device->SetRenderState(c.state, 2), c.expected);
        EXPECT_EQ(testing::FaultsPending(), c.expected == D3D_OK);
    }
}

}  // namespace
}  // namespace plat::test
