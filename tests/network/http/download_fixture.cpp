#include "download_fixture.h"

#include <fstream>
#include <sstream>

#include "core/tracked_memory.h"
#include "tests/platform/winsock/raw_tcp_peer.h"

namespace kztest {

void DownloadTest::SetUp() {
    NetWorkTest::SetUp();
    ASSERT_FALSE(save_.path.empty());
    DownloadLimits = DefaultDownloadLimits;
    InitDownloadSystem();
}

void DownloadTest::TearDown() {
    EndDownloadSystem();
    EXPECT_EQ(DownloadSystem.count, 0);
    DownloadLimits = DefaultDownloadLimits;
    NetWorkTest::TearDown();
}

std::string DownloadTest::Url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

int DownloadTest::Start(int32_t method, int32_t target, const std::string& url, const char* name,
                        const std::string& postBody) {
    const std::string folder = save_.Windows();
    DownloadRequest request = {};
    request.url = url.c_str();
    request.method = method;
    request.target = target;
    request.saveDirectory = folder.c_str();
    request.saveName = name;
    request.postBody = postBody.data();
    request.postLength = static_cast<int32_t>(postBody.size());
    return StartDownload(&request);
}

DownloadState DownloadTest::Wait(int index, int ms) {
    DownloadState state = {};
    const int64_t end = RealMilliseconds() + ms;
    do {
        ProcessNetWorkMessage(1);
        ProcessAllDownloads();
        if (GetDownloadState(index, &state) != 0) {
            ADD_FAILURE() << "no download in slot " << index;
            return state;
        }
        if (state.result != DownloadRunning) return state;
    } while (RealMilliseconds() < end);
    ADD_FAILURE() << "download " << index << " still running";
    return state;
}

std::string DownloadTest::TakeBody(int index) {
    int32_t size = -1;
    void* block = TakeDownloadBuffer(index, &size);
    if (!block) return "<none>";
    std::string body(static_cast<const char*>(block), static_cast<size_t>(size));
    TrackedFree(block);
    return body;
}

std::string DownloadTest::Saved(const std::string& name) const {
    std::ifstream in(save_.path + "/" + name, std::ios::binary);
    if (!in) return "<none>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace kztest
