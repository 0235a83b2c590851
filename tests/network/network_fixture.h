#pragma once
// Shared set-up of the network tests: a main window on the null back end for
// the hidden socket window to hang from, the log in a private directory with
// the debugger output captured, the platform clock real, and raw peers on
// loopback that are closed afterwards. Every test ends with the network
// system ended and no tracked block left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/handle_table.h"
#include "network/network_system.h"
#include "tests/platform/kernel/temp_dir.h"
#include "tests/platform/winsock/raw_tcp_peer.h"

namespace kztest {

class NetWorkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The log text written since the last take (CR LF line ends, no time prefix).
    std::string Log();
    // 127.0.0.1 as OpenNetWorkConnection takes it.
    static uint32_t Loopback();
    // A raw listener on a free loopback port (closed at the end).
    int Listen(int* port);
    // Remembers a raw descriptor for closing at the end.
    int Keep(int fd);
    // Closes a kept raw descriptor now (reset: with a reset).
    void Drop(int fd, bool reset = false);
    // A connection made by the library to a raw peer; the peer in *peer.
    HandleValue Connect(int* peer);
    // Pumps the network (with auto-close) until `done` holds or ms of real
    // time pass; true when it held.
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
    // Pumps a short while for what is on its way.
    void Settle(int ms = 30);
    // Bytes the library has received on a framed connection.
    int32_t Held(HandleValue handle);

    TempDir dir_;
    std::string className_;
    int32_t baseAllocCount_ = 0;
    std::vector<int> raw_;
};

// A handle whose fields are swapped for another type, slot or check number.
HandleValue WithType(HandleValue h, int32_t type);
HandleValue WithSlot(HandleValue h, int32_t slot);
HandleValue WithCheck(HandleValue h, int32_t check);

}  // namespace kztest
