// Framed connections over loopback, side by side in one run, the library
// started headless as a game starts it.
//
// Message throughput:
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
// Streaming: 200 MB in 256 KiB frames sent by a plain-socket peer (a sender
// thread and a receiver thread) and echoed back, frame by frame, by
//  - ours: a game-like loop on the library's thread: ProcessMessage, then
//    the whole frames held at that moment are taken with NetWorkRecv and sent
//    back with NetWorkSend (a send refused while the queue is full goes again
//    after the next ProcessMessage); a loop that found nothing to do waits
//    a millisecond, and the loop goes on until the peer has the whole echo;
//  - a plain framed echo with blocking sockets in the same thread: large
//    block reads, every complete frame read sent back, those of one read in
//    one send.
// The same payload bytes go both ways on both sides, behind the same
// lengths as long as the library's socket takes each echoed frame at once
// (bytes queued behind a frame still going out travel behind one length);
// the peer checks the echoed payload byte for byte once on each side. The
// figure is the process's CPU time (the peer's threads count on both sides),
// median of the repetitions, one stream per repetition. The longest single
// ProcessMessage call of the timed runs is printed: a peer that floods must
// not hold the game's loop. The library's connection buffers up to its limits
// (64 MiB each way) while the plain echo lets the kernel's buffers hold the
// peer back, so ours works on a far larger set of memory.
//
// `framed_<size>_vs_plain_sockets` compares with the fastest plain setting of
// all; `..._nodelay` with the fastest one with TCP_NODELAY, as the library's
// sockets have it (a short frame goes out at once rather than waiting for the
// peer's acknowledgement): there the kernel sends a segment per short frame
// on both sides, while with Nagle it packs the plain side's short frames into
// few segments.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/public_api.h"
#include "bench/common/ratio_reporter.h"
#include "bench/net/plain_sockets.h"
#include "core/library_lock.h"
#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/frame_transfer.h"
#include "network/network_system.h"
#include "platform/kernel/kernel.h"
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

// The library headless, as a game without graphics, sound or input starts it.
bool StartLibraryHeadless() {
    SystemState.NoLogFile = 1;
    SystemState.WindowModeFlag = 1;
    SystemState.NoGraphics = 1;
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    return kzpub::StartLibrary() == 0;
}

// A connection that the library's listener accepted, not one the benchmark
// holds already; -1 when none came.
HandleValue AcceptedBy(HandleValue listener) {
    for (int i = 0; i < 1000; ++i) {
        if (kzpub::ProcessMessage() != 0) return -1;
        LockLibrary();
        HandleValue found = -1;
        for (ListNode* n = NetWorkSystem.listHead.next; n && n->next; n = n->next)
            if (n->value != listener && n->value != -1 && n->value != g_Ours.sender && n->value != g_Ours.receiver)
                found = n->value;
        UnlockLibrary();
        if (found != -1) return found;
        plat::Sleep(1);
    }
    return -1;
}

// A listener of the library on a free loopback port: its handle and port.
HandleValue ListenOurs(int* port) {
    LockLibrary();
    const HandleValue listener = OpenNetWorkListener(Loopback(), 0);
    *port = listener == -1 ? 0 : plat::GetSocketLocalPort(GetSocketData(listener)->socket);
    UnlockLibrary();
    return listener;
}

void CloseOurs(HandleValue h) {
    LockLibrary();
    CloseNetWorkConnection(h);
    UnlockLibrary();
}

bool StartOurs() {
    int port = 0;
    const HandleValue listener = ListenOurs(&port);
    if (listener == -1) return false;
    LockLibrary();
    g_Ours.sender = OpenNetWorkConnection(Loopback(), port);
    UnlockLibrary();
    if (g_Ours.sender != -1) g_Ours.receiver = AcceptedBy(listener);
    CloseOurs(listener);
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
        // No ratio for a side that does not deliver what the other does.
        std::fprintf(stderr, "bench_net: %s did not deliver the messages intact\n", side);
        std::exit(1);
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
    RunSide(state, messages, "the library's connection", [&](int64_t count, std::string* received) {
        LockLibrary();
        const bool ok = OursExchange(messages, count, received);
        UnlockLibrary();
        return ok;
    });
}

// ---- streaming ----

constexpr int32_t StreamFrameBytes = 256 * 1024;
constexpr int64_t StreamFrames = 763;  // 200 MB of payload
constexpr int64_t StreamWireBytes = StreamFrames * (4 + StreamFrameBytes);

struct Stream {
    std::vector<std::string> frames;  // whole frames: length and payload
    std::unique_ptr<StreamPeer> oursPeer;
    HandleValue ours = -1;
    std::unique_ptr<PlainEcho> plain;
    std::unique_ptr<StreamPeer> plainPeer;
    // The longest single ProcessMessage call of the timed runs, and their count.
    double longestPumpMs = 0;
    int64_t pumps = 0;
    // Each side's echo is checked once, before its first timed run.
    bool oursChecked = false;
    bool plainChecked = false;
};
Stream g_Stream;

bool StartStream() {
    for (const std::string& m : Messages(StreamFrameBytes)) {
        uint8_t head[4];
        EncodeFrameLength(StreamFrameBytes, head);
        g_Stream.frames.push_back(std::string(reinterpret_cast<const char*>(head), 4) + m);
    }
    int port = 0;
    const HandleValue listener = ListenOurs(&port);
    if (listener == -1) return false;
    g_Stream.oursPeer = ConnectStreamPeer(port);
    if (g_Stream.oursPeer) g_Stream.ours = AcceptedBy(listener);
    CloseOurs(listener);
    g_Stream.plain = ListenPlainEcho();
    if (!g_Stream.plain) return false;
    g_Stream.plainPeer = ConnectStreamPeer(g_Stream.plain->Port());
    return g_Stream.ours != -1 && g_Stream.plainPeer && g_Stream.plain->Accept();
}

// The machine's monotonic clock in milliseconds, for the length of one call.
double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A loop with nothing to do waits a millisecond, as a game waits for its
// next frame, rather than spinning (the plain echo waits in its blocking
// calls, which cost no processor time either).
void IdleWait() {
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// The game-like echo loop, going on until the peer has the whole echo back
// (what is queued goes out while the loop pumps); with `timed`, the
// ProcessMessage calls are measured.
bool OursStreamEcho(StreamPeer* peer, bool timed) {
    std::vector<uint8_t> frame(StreamFrameBytes);
    bool pending = false;  // a frame taken and not yet sent back
    int64_t echoed = 0;
    double lastMove = NowMs();
    while (!peer->Received()) {
        if (NowMs() - lastMove > 5000) {
            std::fprintf(stderr, "bench_net: the stream stalled after %lld bytes\n", static_cast<long long>(echoed));
            return false;
        }
        const double start = NowMs();
        if (kzpub::ProcessMessage() != 0) return false;
        if (timed) {
            g_Stream.longestPumpMs = std::max(g_Stream.longestPumpMs, NowMs() - start);
            ++g_Stream.pumps;
        }
        // What this frame of the loop has to do: the whole frames held now.
        bool moved = false;
        LockLibrary();
        const int held = GetNetWorkDataLength(g_Stream.ours);
        for (int frames = held / StreamFrameBytes + (pending ? 1 : 0); held >= 0 && frames > 0; --frames) {
            if (!pending && NetWorkRecv(g_Stream.ours, frame.data(), StreamFrameBytes) != 0) break;
            pending = true;
            if (NetWorkSend(g_Stream.ours, frame.data(), StreamFrameBytes) != 0) break;
            pending = false;
            moved = true;
            echoed += StreamFrameBytes;
        }
        UnlockLibrary();
        if (held < 0) return false;
        if (moved || echoed == StreamFrames * StreamFrameBytes) lastMove = NowMs();
        if (!moved) IdleWait();
    }
    return echoed == StreamFrames * StreamFrameBytes;
}

// Runs one side of the stream: checked once, then timed. A side that does
// not give the echo back intact stops the program: there is no ratio then.
template <class Echo>
void RunStream(benchmark::State& state, StreamPeer* peer, bool* checked, const char* side, Echo echo) {
    auto once = [&](bool check, bool timed) {
        const bool began = peer->Begin(g_Stream.frames, StreamFrames, check);
        const bool echoed = began && echo(peer, timed);
        if (peer->Finish() && echoed) return;
        std::fprintf(stderr, "bench_net: %s did not give the stream back intact\n", side);
        std::exit(1);
    };
    if (!*checked) once(true, false);
    *checked = true;
    for (auto _ : state) once(false, true);
    state.SetBytesProcessed(state.iterations() * StreamFrames * StreamFrameBytes);
}

void BM_FramedStream(benchmark::State& state) {
    RunStream(state, g_Stream.oursPeer.get(), &g_Stream.oursChecked, "the library's connection", OursStreamEcho);
}

void BM_PlainStream(benchmark::State& state) {
    RunStream(state, g_Stream.plainPeer.get(), &g_Stream.plainChecked, "the plain echo",
              [](StreamPeer*, bool) { return g_Stream.plain->Echo(StreamWireBytes); });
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
    if (!StartLibraryHeadless()) {
        std::fprintf(stderr, "bench_net: the library did not start\n");
        return 1;
    }
    bool started = StartOurs() && StartStream();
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
    benchmark::RegisterBenchmark("framed_stream/256KiB", BM_FramedStream)
        ->MeasureProcessCPUTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_stream/256KiB", BM_PlainStream)
        ->MeasureProcessCPUTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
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
    if (g_Stream.pumps > 0) {
        std::printf("framed_stream: longest single ProcessMessage call %.3f ms (of %lld calls)\n",
                    g_Stream.longestPumpMs, static_cast<long long>(g_Stream.pumps));
    }
    reporter.PrintRatio("framed_stream_256KiB_vs_plain_sockets", "framed_stream/256KiB", "plain_stream/256KiB");
    for (PlainVariant& v : g_Plain) v.pair.reset();
    g_Stream.oursPeer.reset();
    g_Stream.plainPeer.reset();
    g_Stream.plain.reset();
    kzpub::EndLibrary();
    benchmark::Shutdown();
    return 0;
}
