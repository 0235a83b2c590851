// One library instance for the two-instance test. It starts the library
// headless in its working directory, then either listens and echoes every
// byte back until the other side closes ("listen"), or connects, sends
// messages of several sizes and checks that the same bytes come back
// ("connect"). Framing mode and port come from the command line (port -1:
// the default). Prints one result line; exit code 0 on success.
//
//     kz_net_instance listen|connect framed|raw PORT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/public_api.h"
#include "core/library_lock.h"
#include "core/system/message_pump.h"
#include "core/system/startup.h"
#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/network_system.h"

namespace {

constexpr int32_t WaitMilliseconds = 30000;

uint32_t Loopback() {
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

// Runs one call of the library under its lock, as a public function would.
template <class F>
auto Locked(F f) {
    LockLibrary();
    auto r = f();
    UnlockLibrary();
    return r;
}

bool TimeLeft(int32_t start) {
    return static_cast<uint32_t>(kzpub::GetMilliCount(0) - start) < static_cast<uint32_t>(WaitMilliseconds);
}

// Sends all bytes: a framed send queues them whole, a raw one may take part.
bool SendAll(HandleValue h, const uint8_t* data, int32_t size) {
    const int32_t start = kzpub::GetMilliCount(0);
    while (size > 0 && TimeLeft(start)) {
        const int r = Locked([&] { return NetWorkSend(h, data, size); });
        if (r == 0 && Locked([&] { return GetSocketData(h)->framed; })) return true;
        if (r > 0) {
            data += r;
            size -= r;
        }
        if (kzpub::ProcessMessage() != 0) return false;
    }
    return size == 0;
}

// What waits on the connection now, appended to out; -1 once the peer has
// closed and nothing is left.
int TakeWaiting(HandleValue h, bool framed, std::vector<uint8_t>* out) {
    return Locked([&] {
        const int n = GetNetWorkDataLength(h);
        if (framed) {
            if (n <= 0) return GetNetWorkAcceptState(h) == 1 ? 0 : -1;
            const size_t at = out->size();
            out->resize(at + static_cast<size_t>(n));
            return NetWorkRecv(h, out->data() + at, n) == 0 ? n : -1;
        }
        if (n == 0) return -1;
        if (n < 0) return 0;
        uint8_t buffer[65536];
        const int r = NetWorkRecv(h, buffer, sizeof buffer);
        if (r > 0) out->insert(out->end(), buffer, buffer + r);
        return r > 0 ? r : 0;
    });
}

int Listen(bool framed, int32_t port) {
    const HandleValue listener = Locked([&] { return OpenNetWorkListener(Loopback(), port); });
    if (listener == -1) return std::printf("listen failed\n"), 1;
    std::printf("listening\n");
    std::fflush(stdout);
    HandleValue h = -1;
    int32_t start = kzpub::GetMilliCount(0);
    while (h == -1 && TimeLeft(start) && kzpub::ProcessMessage() == 0) {
        h = Locked([&] {
            for (ListNode* n = NetWorkSystem.listHead.next; n && n->next; n = n->next)
                if (n->value != listener && n->value != -1) return n->value;
            return -1;
        });
    }
    if (h == -1) return std::printf("no connection came\n"), 1;
    Locked([&] { return CloseNetWorkConnection(listener); });
    long long echoed = 0;
    start = kzpub::GetMilliCount(0);
    std::vector<uint8_t> bytes;
    for (;;) {
        bytes.clear();
        const int n = TakeWaiting(h, framed, &bytes);
        if (n < 0) break;
        if (n > 0) {
            if (!SendAll(h, bytes.data(), static_cast<int32_t>(bytes.size()))) return std::printf("echo failed\n"), 1;
            echoed += n;
            start = kzpub::GetMilliCount(0);
        }
        if (!TimeLeft(start) || kzpub::ProcessMessage() != 0) return std::printf("the other side went quiet\n"), 1;
    }
    Locked([&] { return CloseNetWorkConnection(h); });
    std::printf("echoed %lld\n", echoed);
    return 0;
}

int Connect(bool framed, int32_t port) {
    const HandleValue h = Locked([&] { return OpenNetWorkConnection(Loopback(), port); });
    if (h == -1) return std::printf("connect failed\n"), 1;
    long long total = 0;
    for (int32_t size : {1, 64, 4096, 100000, 1 << 20, 3}) {
        std::vector<uint8_t> message(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) message[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + size);
        if (!SendAll(h, message.data(), size)) return std::printf("send of %d failed\n", size), 1;
        std::vector<uint8_t> back;
        const int32_t start = kzpub::GetMilliCount(0);
        while (back.size() < message.size() && TimeLeft(start)) {
            if (TakeWaiting(h, framed, &back) < 0) break;
            if (kzpub::ProcessMessage() != 0) break;
        }
        if (back != message) return std::printf("message of %d came back as %zu other bytes\n", size, back.size()), 1;
        total += size;
    }
    Locked([&] { return CloseNetWorkConnection(h); });
    std::printf("ok %lld\n", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: kz_net_instance listen|connect framed|raw PORT\n"), 2;
    const bool listen = std::strcmp(argv[1], "listen") == 0;
    const bool framed = std::strcmp(argv[2], "framed") == 0;
    const int32_t port = std::atoi(argv[3]);
    SystemState.WindowModeFlag = 1;
    SystemState.AllowDoubleStart = 1;
    SystemState.NoGraphics = 1;
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    if (kzpub::StartLibrary() != 0) return std::printf("the library did not start\n"), 1;
    Locked([&] { return SetNetWorkPacketMode(framed ? 1 : 0); });
    const int result = listen ? Listen(framed, port) : Connect(framed, port);
    std::fflush(stdout);
    kzpub::EndLibrary();
    return result;
}
