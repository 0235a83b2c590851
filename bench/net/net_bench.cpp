// Framed message throughput over loopback, side by side in one run:
//  - ours: a framed connection of the library and the connection its
//    listening socket accepted, in one library instance on one thread as the
//    library runs them: bursts of messages go out with NetWorkSend, then each
//    whole message waiting is taken with GetNetWorkDataLength and NetWorkRecv;
//  - plain blocking sockets, as a user would write them: each frame (its
//    4-byte length and payload) in one send, the receiver reading large
//    blocks and taking the frames out of them; in four settings (a sender
//    thread streaming or one thread in the same bursts as ours; Nagle and the
//    system's buffer sizing, or TCP_NODELAY and 4 MiB buffers).
// The same bytes go over the wire on every side (length, then payload), and
// each side is checked once to deliver them intact. Each iteration moves
// 1 MiB of payload; the figure is the process's CPU time (both threads of a
// streaming pair count), median of the repetitions.
//
// `framed_<size>_vs_plain_sockets` compares with the fastest plain setting of
// all; `..._nodelay` with the fastest one with TCP_NODELAY, as the library's
// sockets have it (a short frame goes out at once rather than waiting for the
// peer's acknowledgement): there the kernel sends a segment per short frame
// on both sides, while with Nagle it packs the plain side's short frames into
// few segments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <memory>
#include "bench/common/ratio_reporter.h"
#include "bench/net/plain_sockets.h"
#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/network_system.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "platform/winsock/winsock_controls.h"

namespace {

constexpr int64_t BytesPerIteration = 1 << 20;
// At most this much is sent before the receiver takes what came.
constexpr int64_t BurstBytes = 64 * 1024;

struct Size {
    const char* name;
    int32_t bytes;
};
constexpr Size Sizes[] = {{"64B", 64}, {"4KiB", 4096}, {"1MiB", 1 << 20}};

// Game-like messages: a small header of counters and positions, then
// records that repeat with small changes, a few variants so that
// consecutive messages differ.
std::vector<std::string> Messages(int32_t size) {
    std::vector<std::string> out;
    for (uint32_t variant = 0; variant < 4; ++variant) {
        std::string m(static_cast<size_t>(size), '\0');
        for (int32_t i = 0; i < size; ++i) {
            const uint32_t record = static_cast<uint32_t>(i) / 16, field = static_cast<uint32_t>(i) % 16;
            m[static_cast<size_t>(i)] = static_cast<char>(field < 4 ? record + variant : (record * 7 + field) & 0x3F);
        }
        out.push_back(std::move(m));
    }
    return out;
}

// ---- ours ----

struct Ours {
    HandleValue sender = -1;
    HandleValue receiver = -1;
    std::vector<uint8_t> scratch;
};
Ours g_Ours;

uint32_t Loopback() {
    const uint8_t bytes[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    return address;
}

bool StartOurs() {
    SystemState.NoLogFile = 1;
    SystemState.MainWindow = plat::CreatePlainWindow("NetBenchMain", 640, 480);
    const HandleValue listener = OpenNetWorkListener(Loopback(), 0);
    if (listener == -1) return false;
    const int port = plat::GetSocketLocalPort(GetSocketData(listener)->socket);
    g_Ours.sender = OpenNetWorkConnection(Loopback(), port);
    for (int i = 0; i < 1000 && g_Ours.receiver == -1; ++i) {
        ProcessNetWorkMessage(1);
        for (ListNode* n = NetWorkSystem.listHead.next; n && n->next; n = n->next)
            if (n->value != listener && n->value != g_Ours.sender && n->value != -1) g_Ours.receiver = n->value;
    }
    CloseNetWorkConnection(listener);
    return g_Ours.sender != -1 && g_Ours.receiver != -1;
}

// Sends `count` messages in bursts, as a game sends what a frame has to say,
// and after each burst takes every whole message waiting; the payload
// received, in order, when `received` is given.
bool OursExchange(const std::vector<std::string>& messages, int64_t count, std::string* received) {
    const int32_t size = static_cast<int32_t>(messages[0].size());
    const int64_t burst = std::max<int64_t>(1, std::min<int64_t>(64, BurstBytes / size));
    g_Ours.scratch.resize(static_cast<size_t>(size));
    int64_t sent = 0, taken = 0;
    while (taken < count) {
        for (int64_t end = std::min(count, sent + burst); sent < end; ++sent) {
            const std::string& m = messages[static_cast<size_t>(sent) % messages.size()];
            if (NetWorkSend(g_Ours.sender, m.data(), size) != 0) return false;
        }
        const int waiting = GetNetWorkDataLength(g_Ours.receiver);
        if (waiting < 0) return false;
        for (int k = waiting / size; k > 0; --k) {
            if (NetWorkRecv(g_Ours.receiver, g_Ours.scratch.data(), size) != 0) return false;
            if (received) received->append(reinterpret_cast<const char*>(g_Ours.scratch.data()), g_Ours.scratch.size());
            ++taken;
        }
    }
    return true;
}

// ---- the benchmarks ----

std::string Expected(const std::vector<std::string>& messages, int64_t count) {
    std::string all;
    for (int64_t i = 0; i < count; ++i) all += messages[static_cast<size_t>(i) % messages.size()];
    return all;
}

// Runs one side: checked once to deliver the messages intact, then timed.
template <class Exchange>
void RunSide(benchmark::State& state, const std::vector<std::string>& messages, const char* side, Exchange exchange) {
    const int64_t count = BytesPerIteration / static_cast<int64_t>(messages[0].size());
    std::string received;
    if (!exchange(count, &received) || received != Expected(messages, count)) {
        state.SkipWithError((std::string(side) + " did not deliver the messages intact").c_str());
        return;
    }
    for (auto _ : state) {
        if (!exchange(count, nullptr)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * BytesPerIteration);
}

void BM_Framed(benchmark::State& state, int32_t size) {
    const std::vector<std::string> messages = Messages(size);
    RunSide(state, messages, "the library's connection",
            [&](int64_t count, std::string* received) { return OursExchange(messages, count, received); });
}

struct PlainVariant {
    const char* name;
    PlainSettings settings;
    std::unique_ptr<PlainPair> pair;
};
PlainVariant g_Plain[] = {
    {"plain_thread", {true, false, 0}, nullptr},
    {"plain_thread_nodelay", {true, true, 4 << 20}, nullptr},
    {"plain_bursts", {false, false, 0}, nullptr},
    {"plain_bursts_nodelay", {false, true, 4 << 20}, nullptr},
};

void BM_Plain(benchmark::State& state, PlainPair* pair, int32_t size) {
    const std::vector<std::string> messages = Messages(size);
    std::vector<std::string> frames;
    for (const std::string& m : messages) {
        const uint32_t n = static_cast<uint32_t>(m.size());
        const char head[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 24)};
        frames.push_back(std::string(head, 4) + m);
    }
    RunSide(state, messages, "plain sockets",
            [&](int64_t count, std::string* received) { return pair->Exchange(frames, count, received); });
}

// The name of the fastest plain benchmark of this size among the settings
// `chosen` allows, or "" when none ran.
template <class Chosen>
std::string FastestPlain(const kzbench::RatioReporter& reporter, const char* size, Chosen chosen) {
    std::string best;
    for (const PlainVariant& v : g_Plain) {
        const std::string name = std::string(v.name) + "/" + size;
        if (!chosen(v.settings) || !reporter.Has(name)) continue;
        if (best.empty() || reporter.Value(name) < reporter.Value(best)) best = name;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    kzbench::Initialize(&argc, argv);
    bool started = StartOurs();
    for (PlainVariant& v : g_Plain) {
        v.pair = StartPlain(v.settings);
        started = started && v.pair != nullptr;
        std::printf("%s: %s\n", v.name, DescribePlainSettings(v.settings).c_str());
    }
    if (!started) {
        std::fprintf(stderr, "bench_net: the loopback connections could not be made\n");
        return 1;
    }
    for (const Size& s : Sizes) {
        const int32_t bytes = s.bytes;
        benchmark::RegisterBenchmark((std::string("framed/") + s.name).c_str(),
                                     [bytes](benchmark::State& st) { BM_Framed(st, bytes); })
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
        for (PlainVariant& v : g_Plain) {
            PlainPair* pair = v.pair.get();
            benchmark::RegisterBenchmark((std::string(v.name) + "/" + s.name).c_str(),
                                         [pair, bytes](benchmark::State& st) { BM_Plain(st, pair, bytes); })
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kzbench::PrintLoad("end");
    for (const Size& s : Sizes) {
        const std::string ours = std::string("framed/") + s.name;
        const std::string what = std::string("framed_") + s.name + "_vs_plain_sockets";
        const std::string fastest = FastestPlain(reporter, s.name, [](const PlainSettings&) { return true; });
        const std::string noDelay = FastestPlain(reporter, s.name, [](const PlainSettings& p) { return p.noDelay; });
        if (!fastest.empty()) {
            std::printf("%s against %s\n", what.c_str(), fastest.c_str());
            reporter.PrintRatio(what, ours, fastest);
        }
        if (!noDelay.empty()) {
            std::printf("%s_nodelay against %s\n", what.c_str(), noDelay.c_str());
            reporter.PrintRatio(what + "_nodelay", ours, noDelay);
        }
    }
    for (PlainVariant& v : g_Plain) v.pair.reset();
    EndNetWorkSystem();
    benchmark::Shutdown();
    return 0;
}
