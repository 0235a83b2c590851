// Downloads inside the whole library: started while it runs, stepped by the
// public message pump alone, and closed by its end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/kzlib.h"
#include "core/library_lock.h"
#include "core/tracked_memory.h"
#include "network/http/download_start.h"
#include "network/http/download_system.h"
#include "platform/winsock/winsock_controls.h"
#include "screen_fixture.h"
#include "tests/network/http/http_test_server.h"

namespace {

class DownloadWiringTest : public kztest::ScreenTest {
  protected:
    // The request's url points into the caller's string, which lives for the whole locked call.
    int StartLocked(const std::string& url) {
        DownloadRequest request = {};
        request.url = url.c_str();
        request.method = DownloadMethodGet;
        request.target = DownloadTargetMemory;
        return CallUnderLibraryLock(StartDownload, static_cast<const DownloadRequest*>(&request));
    }
    // Each query takes and drops the lock, so ProcessMessage runs unlocked between queries.
    DownloadState StateLocked(int index) {
        DownloadState state = {};
        LockLibrary();
        GetDownloadState(index, &state);
        UnlockLibrary();
        return state;
    }
};

TEST_F(DownloadWiringTest, TheMessagePumpStepsDownloadsAndTheEndClosesThem) {
    // This reply promises 100 bytes but sends only 4 before holding, so its download cannot
    // finish.
    kztest::ScriptedReply held = kztest::Reply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart");
    held.end = kztest::ScriptedReply::Hold;
    kztest::ScriptedServer server({kztest::Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"), held});
    ASSERT_GT(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.txt";
    ASSERT_EQ(Start(), 0);

    const int first = StartLocked(url);
    ASSERT_GE(first, 0);
    // The loop stops after 10000 pump calls; nothing but ProcessMessage advances the download.
    for (int calls = 0; calls < 10000 && StateLocked(first).result == DownloadRunning; ++calls) ProcessMessage();
    ASSERT_EQ(StateLocked(first).result, DownloadDone);
    LockLibrary();
    int32_t size = 0;
    // The body is handed to the test, which frees it with TrackedFree before closing the download.
    void* body = TakeDownloadBuffer(first, &size);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(body), static_cast<size_t>(size)), "hello");
    TrackedFree(body);
    CloseDownload(first);
    UnlockLibrary();

    // A download still running when the library ends is closed with it.
    const int second = StartLocked(url);
    ASSERT_GE(second, 0);
    // Waits for the 4 sent bytes, so End meets a download still in progress.
    for (int calls = 0; calls < 10000 && StateLocked(second).received < 4; ++calls) ProcessMessage();
    EXPECT_EQ(StateLocked(second).received, 4);
    End();
    // End must have closed the download and its socket, and the log's final allocation count must
    // show no tracked block left.
    EXPECT_EQ(DownloadSystem.count, 0);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}

}  // namespace
