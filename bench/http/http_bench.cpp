// A 64 MiB download over loopback into memory, side by side in one run:
//  - ours: the library's download client (a memory target), started and
//    stepped from the message pump as the library runs it;
//  - libcurl: an easy handle fetching the same URL into a buffer reserved
//    once for the size, with the receive buffer that measured fastest.
// Both fetch the same response from the same local server thread and are
// checked once to deliver the body byte for byte. The figure is the
// process's CPU time (the server thread counts on both sides), median of
// the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/common/ratio_reporter.h"
#include "bench/http/curl_client.h"
#include "bench/http/file_server.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "network/http/download_start.h"
#include "network/http/download_system.h"
#include "network/network_system.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace {

constexpr size_t BodySize = 64u << 20;
std::string g_Body;
std::string g_Url;

// A file of the kind a game downloads: a packed archive of sprites,
// mostly small runs of repeated colours with varied headers.
std::string MakeBody() {
    std::string body(BodySize, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < BodySize;) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const size_t run = 1 + (x & 15);
        const char value = static_cast<char>(x >> 8);
        for (size_t k = 0; k < run && i < BodySize; ++k) body[i++] = value;
    }
    return body;
}

void StartOurs() {
    SystemState.NoLogFile = 1;
    SystemState.MainWindow = plat::CreatePlainWindow("HttpBenchMain", 640, 480);
    DownloadLimits.MemoryBodyLimit = 256 << 20;
    InitDownloadSystem();
}

// One download by the library; the body, or an empty text on failure.
std::string OursDownload(bool keep) {
    DownloadRequest request = {};
    request.url = g_Url.c_str();
    request.method = DownloadMethodGet;
    request.target = DownloadTargetMemory;
    const int index = StartDownload(&request);
    if (index < 0) return std::string();
    DownloadState state = {};
    do {
        ProcessNetWorkMessage(1);
        ProcessAllDownloads();
        GetDownloadState(index, &state);
    } while (state.result == DownloadRunning);
    std::string body;
    int32_t size = 0;
    void* block = TakeDownloadBuffer(index, &size);
    if (block && keep) body.assign(static_cast<const char*>(block), static_cast<size_t>(size));
    if (block && !keep) body = "ok";
    benchmark::DoNotOptimize(block);
    TrackedFree(block);
    CloseDownload(index);
    return state.result == DownloadDone ? body : std::string();
}

void BM_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursDownload(false));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BodySize));
}

void BM_Curl(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kzbench::CurlDownload(BodySize).size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BodySize));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    kzbench::Initialize(&argc, argv, "1");
    g_Body = MakeBody();
    const int port = kzbench::StartFileServer(&g_Body);
    if (port == 0) {
        std::fprintf(stderr, "bench_http: the local server could not listen\n");
        return 1;
    }
    g_Url = "http://127.0.0.1:" + std::to_string(port) + "/archive.bin";
    StartOurs();
    kzbench::StartCurl(g_Url);
    // Before timing: both sides fetch the whole body intact, or no ratio.
    if (OursDownload(true) != g_Body || kzbench::CurlDownload(BodySize) != g_Body) {
        std::fprintf(stderr, "bench_http: a download's body differs from what the server sent\n");
        return 1;
    }
    std::printf("same_bytes download %zu\n", g_Body.size());

    benchmark::RegisterBenchmark("download/ours", BM_Ours)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("download/libcurl", BM_Curl)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("download_vs_libcurl", "download/ours", "download/libcurl");

    kzbench::StopCurl();
    EndDownloadSystem();
    EndNetWorkSystem();
    kzbench::StopFileServer();
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
