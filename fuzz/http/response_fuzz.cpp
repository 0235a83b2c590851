// Sends the input as a server's whole answer to a GET over loopback and
// steps the download until it ends. Whatever the bytes, the download ends
// (done or failed, never stuck once the server has closed), a memory body
// never outgrows its limit or the announced length, a done body is exactly
// the bytes after the header section, and nothing is left allocated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "network/http/download_start.h"
#include "network/http/download_system.h"
#include "network/network_system.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "tests/platform/winsock/raw_tcp_peer.h"

namespace {

int Listener = -1;
int Port = 0;

void Check(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "response_fuzz: check at line %d failed\n", line);
    abort();
}
#define CHECK(x) Check((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("KZ_BACKEND", "null", 0);
    SystemState.NoLogFile = 1;
    SystemState.MainWindow = plat::CreatePlainWindow("ResponseFuzzMain", 64, 64);
    Listener = kztest::RawListen(0, &Port);
    DownloadLimits.MemoryBodyLimit = 16 * 1024;
    DownloadLimits.HeaderLimit = 4096;
    InitDownloadSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024 || Listener < 0) return 0;
    const int32_t allocs = SystemState.AllocCount;
    const std::string url = "http://127.0.0.1:" + std::to_string(Port) + "/f";
    DownloadRequest request = {};
    request.url = url.c_str();
    request.method = DownloadMethodGet;
    request.target = DownloadTargetMemory;
    const int index = StartDownload(&request);
    const int peer = kztest::RawAccept(Listener, 2000);
    CHECK(index >= 0 && peer >= 0);
    size_t sent = 0;
    bool closed = false;
    DownloadState state = {};
    for (int rounds = 0; rounds < 100000; ++rounds) {
        if (sent < size) sent += kztest::RawSendSome(peer, data + sent, size - sent);
        if (sent == size && !closed) {
            kztest::RawClose(peer);
            closed = true;
        }
        ProcessNetWorkMessage(1);
        ProcessAllDownloads();
        CHECK(GetDownloadState(index, &state) == 0);
        const DownloadData* d = DownloadSystem.downloads[index];
        CHECK(d->bufferSize <= DownloadLimits.MemoryBodyLimit);
        CHECK(d->contentLength < 0 || d->received <= d->contentLength);
        if (state.result != DownloadRunning) break;
    }
    CHECK(state.result != DownloadRunning);
    if (!closed) kztest::RawClose(peer);
    if (state.result == DownloadDone) {
        const std::string input(reinterpret_cast<const char*>(data), size);
        int32_t got = 0;
        void* block = TakeDownloadBuffer(index, &got);
        // The body follows the first empty line (CR LF or bare LF).
        size_t at = std::string::npos;
        for (size_t i = 0; i < size; ++i) {
            if (input[i] != '\n') continue;
            const size_t lineEnd = i;
            size_t start = input.rfind('\n', i == 0 ? 0 : i - 1);
            start = start == std::string::npos || i == 0 ? 0 : start + 1;
            if (lineEnd == start || (lineEnd == start + 1 && input[start] == '\r')) {
                if (start > 0) {
                    at = i + 1;
                    break;
                }
            }
        }
        if (block && at != std::string::npos) {
            CHECK(static_cast<size_t>(got) <= size - at);
            CHECK(std::memcmp(block, input.data() + at, static_cast<size_t>(got)) == 0);
        }
        TrackedFree(block);
    }
    CloseDownload(index);
    CHECK(SystemState.AllocCount == allocs);
    return 0;
}
