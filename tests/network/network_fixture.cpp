#include "network_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "core/system_state.h"
#include "network/connections.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "platform/winsock/winsock_controls.h"

namespace kztest {

namespace {}  // namespace

void NetWorkTest::SetUp() {
    ASSERT_FALSE(dir_.path.empty());
    plat::testing::ResetTestControls();
    plat::SetInstanceLockDirectory(dir_.path.c_str());
    SystemState.NoLogFile = SystemState.DatedLogName = SystemState.NoLogTimePrefix = 0;
    SystemState.LogIndent = SystemState.LogLineContinues = 0;
    SystemState.LogFileName[0] = 0;
    StrCopy(SystemState.StartDirectory, dir_.Windows().c_str());
    ASSERT_EQ(CreateLogFile(), 1);
    plat::testing::StartDebugCapture();

    static int counter = 0;
    className_ = "NetWorkTestMain" + std::to_string(counter++);
    SystemState.MainWindow = plat::CreatePlainWindow(className_.c_str(), 640, 480);
    ASSERT_NE(SystemState.MainWindow, nullptr);
    SystemState.CloseRequested = 0;
    NetWorkLimits = DefaultNetWorkLimits;
    baseAllocCount_ = SystemState.AllocCount;
}

void NetWorkTest::TearDown() {
    EndNetWorkSystem();
    EXPECT_EQ(NetWorkSystem.initialised, 0);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0) << "sockets left open";
    EXPECT_EQ(SystemState.AllocCount, baseAllocCount_) << "tracked blocks left alive";
    for (int fd : raw_) RawClose(fd);
    raw_.clear();
    plat::DestroyWindow(SystemState.MainWindow);
    plat::MSG m;
    while (plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
    plat::UnregisterClassA(className_.c_str(), nullptr);
    SystemState.MainWindow = nullptr;
    SystemState.CloseRequested = 0;
    NetWorkLimits = DefaultNetWorkLimits;
    plat::testing::ResetTestControls();
}

std::string NetWorkTest::Log() {
    return plat::testing::TakeDebugCapture();
}

uint32_t NetWorkTest::Loopback() {
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

int NetWorkTest::Listen(int* port) {
    return Keep(RawListen(0, port));
}

int NetWorkTest::Keep(int fd) {
    if (fd >= 0) raw_.push_back(fd);
    return fd;
}

void NetWorkTest::Drop(int fd, bool reset) {
    raw_.erase(std::remove(raw_.begin(), raw_.end(), fd), raw_.end());
    if (reset)
        RawReset(fd);
    else
        RawClose(fd);
}

HandleValue NetWorkTest::Connect(int* peer) {
    int port = 0;
    const int listener = Listen(&port);
    const HandleValue h = OpenNetWorkConnection(Loopback(), port);
    *peer = Keep(RawAccept(listener, 5000));
    EXPECT_NE(h, -1);
    EXPECT_GE(*peer, 0);
    return h;
}

bool NetWorkTest::PumpUntil(const std::function<bool()>& done, int ms) {
    const int64_t end = RealMilliseconds() + ms;
    do {
        ProcessNetWorkMessage(1);
        if (done()) return true;
    } while (RealMilliseconds() < end);
    return false;
}

void NetWorkTest::Settle(int ms) {
    PumpUntil([] { return false; }, ms);
}

int32_t NetWorkTest::Held(HandleValue handle) {
    const SocketData* sd = GetSocketData(handle);
    return sd ? sd->recvRing.held : -1;
}

HandleValue WithType(HandleValue h, int32_t type) {
    return MakeHandle(type, HandleSlot(h), HandleCheck(h));
}
HandleValue WithSlot(HandleValue h, int32_t slot) {
    return MakeHandle(HandleTypeNetWork, slot, HandleCheck(h));
}
HandleValue WithCheck(HandleValue h, int32_t check) {
    return MakeHandle(HandleTypeNetWork, HandleSlot(h), check);
}

}  // namespace kztest
