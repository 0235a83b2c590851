// Sends the input as a peer's bytes on a fresh framed connection over
// loopback and lets the library take them in while its user reads what
// arrived. Small limits bring the ring's growth and the receive limit into
// play. Whatever the bytes, every payload byte handed out must be one the
// peer sent, in order, and the connection either stays usable or goes into
// error; nothing may touch memory outside the rings.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/network_system.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "tests/platform/winsock/raw_tcp_peer.h"

namespace {

int Listener = -1;
int Port = 0;

uint32_t Loopback() {
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

void Check(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "frames_fuzz: check at line %d failed\n", line);
    abort();
}
#define CHECK(x) Check((x), __LINE__)

// The payload bytes a correct reader takes from the wire, up to the first
// negative length.
std::vector<uint8_t> Payloads(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 4 <= size) {
        int32_t length;
        std::memcpy(&length, data + at, 4);  // little-endian machine
        at += 4;
        if (length < 0) break;
        const size_t take = std::min(static_cast<size_t>(length), size - at);
        out.insert(out.end(), data + at, data + at + take);
        at += take;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("KZ_BACKEND", "null", 0);
    SystemState.NoLogFile = 1;
    SystemState.MainWindow = plat::CreatePlainWindow("FramesFuzzMain", 64, 64);
    Listener = kztest::RawListen(0, &Port);
    NetWorkLimits.FrameReserveLimit = 256;
    NetWorkLimits.ReceiveBufferLimit = 1024;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024 || Listener < 0) return 0;
    const HandleValue h = OpenNetWorkConnection(Loopback(), Port);
    const int peer = kztest::RawAccept(Listener, 2000);
    CHECK(h != -1 && peer >= 0);
    std::vector<uint8_t> got, piece;
    size_t sent = 0;
    for (int quiet = 0; quiet < 3;) {
        const size_t now = sent < size ? kztest::RawSendSome(peer, data + sent, size - sent) : 0;
        sent += now;
        const int waiting = GetNetWorkDataLength(h);
        if (waiting < 0) break;  // in error: a negative length
        if (waiting > 0) {
            piece.resize(static_cast<size_t>(waiting));
            CHECK(NetWorkRecv(h, piece.data(), waiting) == 0);
            got.insert(got.end(), piece.begin(), piece.end());
        }
        quiet = sent == size && waiting == 0 && now == 0 ? quiet + 1 : 0;
    }
    const std::vector<uint8_t> expected = Payloads(data, size);
    CHECK(got.size() <= expected.size() && std::equal(got.begin(), got.end(), expected.begin()));
    CHECK(GetSocketData(h)->recvRing.capacity <= NetWorkLimits.ReceiveBufferLimit + 2 * 1024 + 1000);
    kztest::RawClose(peer);
    CloseNetWorkConnection(h);
    return 0;
}
