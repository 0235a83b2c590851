// The download table and the start of a download: slots, closing, the
// connection's mode settings, refused URLs and save names, host look-up
// outcomes, and file names taken from URLs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "download_fixture.h"
#include "http_test_server.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/http/download_connect.h"
#include "platform/testing/testing.h"
#include "platform/winsock/winsock_controls.h"

namespace kztest {
namespace {

TEST_F(DownloadTest, HundredSlotsLowestFreeFirst) {
    for (int i = 0; i < DownloadSlotCount; ++i) ASSERT_EQ(AddDownloadData(), i);
    Log();
    EXPECT_EQ(AddDownloadData(), -1);
    EXPECT_NE(Log().find("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした"),
              std::string::npos);
    // A created record is not stepped until it is set running.
    ProcessAllDownloads();
    EXPECT_EQ(DownloadSystem.downloads[0]->step, 0);
    EXPECT_EQ(DownloadSystem.downloads[0]->result, DownloadDone);
    EXPECT_EQ(CloseDownload(41), 0);
    EXPECT_EQ(CloseDownload(7), 0);
    EXPECT_EQ(AddDownloadData(), 7);
    EXPECT_EQ(AddDownloadData(), 41);
    EXPECT_EQ(DownloadSystem.count, DownloadSlotCount);
    CloseAllDownloads();
    EXPECT_EQ(DownloadSystem.count, 0);
}

TEST_F(DownloadTest, NoMemoryForARecordOrABody) {
    plat::testing::InjectFault("HeapAlloc", 1);
    Log();
    EXPECT_EQ(AddDownloadData(), -1);
    EXPECT_NE(Log().find("ダウンロード処理用データ領域の確保に失敗しました"), std::string::npos);
    EXPECT_EQ(DownloadSystem.count, 0);

    ScriptedReply reply = Reply("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    reply.end = ScriptedReply::Hold;
    ScriptedServer server({reply});
    const int index = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/"));
    EXPECT_EQ(index, 0);  // the slot the failed record left free
    plat::testing::InjectFault("HeapAlloc", 1);
    const DownloadState state = Wait(index);
    EXPECT_EQ(state.result, DownloadFailed);
    EXPECT_EQ(state.detail, DownloadDetailNoMemory);
}

TEST_F(DownloadTest, OperationsOnSlotsThatHoldNothing) {
    EXPECT_EQ(ProcessAllDownloads(), 0);
    EXPECT_EQ(CloseAllDownloads(), 0);
    for (int32_t index : {-1, 0, 99, 100}) {
        EXPECT_EQ(CloseDownload(index), -1) << index;
        EXPECT_EQ(ProcessDownload(index), -1) << index;
        EXPECT_EQ(FinishDownload(index, DownloadDone, DownloadDetailNone), -1) << index;
        DownloadState state;
        EXPECT_EQ(GetDownloadState(index, &state), -1) << index;
        EXPECT_EQ(TakeDownloadBuffer(index, nullptr), nullptr) << index;
    }
}

TEST_F(DownloadTest, ConnectingLeavesTheModeSettingsAsTheyWere) {
    plat::testing::UseVirtualClock();  // a closed port waits out the connect time-out
    ScriptedServer server({});
    const int closedPort = FreeLoopbackPort();
    for (int32_t framed : {0, 1}) {
        for (int32_t autoClose : {0, 1}) {
            for (int port : {server.port(), closedPort}) {
                SetNetWorkPacketMode(framed);
                SetNetWorkAutoClose(autoClose);
                char host[UrlHostSize] = "", path[UrlPathSize] = "", name[UrlFileNameSize] = "";
                int32_t gotPort = 0;
                uint32_t address = 0;
                const HandleValue h =
                    ConnectDownloadHost(Url(port, "/a/b.txt").c_str(), 0, &address, host, path, name, &gotPort);
                EXPECT_EQ(h != -1, port == server.port());
                EXPECT_EQ(GetNetWorkRawMode(), framed ? 0 : 1);
                EXPECT_EQ(GetNetWorkNoAutoClose(), autoClose ? 0 : 1);
                if (h != -1) {
                    EXPECT_STREQ(host, "127.0.0.1");
                    EXPECT_STREQ(path, "/a/b.txt");
                    EXPECT_STREQ(name, "b.txt");
                    EXPECT_EQ(gotPort, port);
                    EXPECT_EQ(address, Loopback());
                    // Raw and kept after the peer closes.
                    EXPECT_EQ(GetSocketData(h)->framed, 0);
                    EXPECT_EQ(GetSocketData(h)->autoClose, 0);
                    CloseNetWorkConnection(h);
                }
            }
        }
    }
    SetNetWorkPacketMode(1);
    SetNetWorkAutoClose(1);
}

// Hosts the tests' resolver knows: one with an IPv4 address, one with only
// an IPv6 address, and none else.
int TestResolver(const char* name, plat::HostAddresses* out) {
    std::memset(out, 0, sizeof *out);
    if (std::strcmp(name, "v4.test") == 0) {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        out->count = 1;
        std::memcpy(out->address[0], loopback, 4);
        return 0;
    }
    if (std::strcmp(name, "v6only.test") == 0) {
        out->ipv6 = 1;
        out->count = 1;
        out->address[0][15] = 1;
        return 0;
    }
    return -1;
}

TEST_F(DownloadTest, StartRefusesWhatItCannotDoWithAClearLog) {
    plat::testing::UseVirtualClock();  // a closed port waits out the connect time-out
    plat::SetHostResolver(TestResolver);
    ScriptedServer server({Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const std::string good = Url(server.port(), "/a.txt");
    const std::string huge = "http://127.0.0.1/" + std::string(20000, 'x');
    struct Case {
        const char* name;
        std::string url;
        int32_t method;
        int32_t target;
        const char* saveName;
        std::vector<const char*> logged;
        const char* notLogged;
    };
    const Case cases[] = {
        {"https",
         "https://127.0.0.1:" + std::to_string(server.port()) + "/a.txt",
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"http 以外の方式の URL には対応していません", "の解析に失敗しました"},
         nullptr},
        {"password",
         "http://user:secret@127.0.0.1/?key=token",
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"ＵＲＬ http://***@127.0.0.1/?key=*** の解析に失敗しました", "HTTP ホストへの接続に失敗しました"},
         "secret"},
        {"huge URL", huge, DownloadMethodGet, DownloadTargetMemory, nullptr, {"の解析に失敗しました"}, nullptr},
        {"port out of range",
         "http://127.0.0.1:70000/",
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"の解析に失敗しました"},
         nullptr},
        {"unknown host",
         "http://nowhere.test/",
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"ダウンロード先ホスト nowhere.test が見つかりませんでした"},
         nullptr},
        {"host without IPv4",
         "http://v6only.test/",
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"ダウンロード先ホスト v6only.test が見つかりませんでした"},
         nullptr},
        {"closed port",
         Url(FreeLoopbackPort(), "/"),
         DownloadMethodGet,
         DownloadTargetMemory,
         nullptr,
         {"への接続に失敗しました"},
         nullptr},
        {"bad method", good, 3, DownloadTargetMemory, nullptr, {"HTTP のパラメータ解析に失敗しました"}, nullptr},
        {"bad target",
         good,
         DownloadMethodGet,
         2,
         nullptr,
         {"保存先の指定が不正なためダウンロード出来ません"},
         nullptr},
        {"name with a folder",
         good,
         DownloadMethodGet,
         DownloadTargetFile,
         "..\\x.txt",
         {"保存先の指定が不正なためダウンロード出来ません"},
         nullptr},
        {"name with a drive",
         good,
         DownloadMethodGet,
         DownloadTargetFile,
         "C:x.txt",
         {"保存先の指定が不正なためダウンロード出来ません"},
         nullptr},
        {"dot dot",
         good,
         DownloadMethodGet,
         DownloadTargetFile,
         "..",
         {"保存先の指定が不正なためダウンロード出来ません"},
         nullptr},
        {"name with a control byte",
         good,
         DownloadMethodGet,
         DownloadTargetFile,
         "a\x01.txt",
         {"保存先の指定が不正"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log();
        EXPECT_EQ(Start(c.method, c.target, c.url, c.saveName), -1);
        const std::string log = Log();
        for (const char* text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << log;
        if (c.notLogged) { EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log; }
        EXPECT_EQ(DownloadSystem.count, 0);
        EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    }
    // Nothing was sent to the server in the clear for the https URL.
    EXPECT_EQ(server.Accepted(), 0u);
    // A resolved name downloads.
    const int index =
        Start(DownloadMethodGet, DownloadTargetMemory, "http://v4.test:" + std::to_string(server.port()) + "/a.txt");
    ASSERT_GE(index, 0);
    EXPECT_EQ(Wait(index).result, DownloadDone);
    EXPECT_EQ(TakeBody(index), "ok");
    plat::SetHostResolver(nullptr);
}

TEST_F(DownloadTest, AFileThatCannotBeCreatedClosesTheConnection) {
    ScriptedServer server({});
    const std::string url = Url(server.port(), "/a.txt");
    DownloadRequest request = {};
    request.url = url.c_str();
    request.method = DownloadMethodGet;
    request.target = DownloadTargetFile;
    const std::string missing = save_.Windows() + "\\no\\such\\folder";
    request.saveDirectory = missing.c_str();
    Log();
    EXPECT_EQ(StartDownload(&request), -1);
    EXPECT_NE(Log().find("ダウンロードしたファイルを保存するファイル a.txt を開けませんでした"), std::string::npos);
    EXPECT_EQ(DownloadSystem.count, 0);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
}

TEST_F(DownloadTest, AFileThatCannotBeMadeWhenTheBodyComesFailsTheDownload) {
    // A folder stands where the file would be made.
    ASSERT_EQ(mkdir((save_.path + "/taken").c_str(), 0700), 0);
    ScriptedServer server({Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const int index = Start(DownloadMethodGet, DownloadTargetFile, Url(server.port(), "/taken"));
    ASSERT_GE(index, 0);
    Log();
    const DownloadState state = Wait(index);
    EXPECT_EQ(state.result, DownloadFailed);
    EXPECT_EQ(state.detail, DownloadDetailWriteFailed);
    EXPECT_NE(Log().find("ダウンロードしたファイルを保存するファイル taken を開けませんでした"), std::string::npos);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0) << "the connection is closed with the download";
    EXPECT_EQ(CloseDownload(index), 0);
}

TEST_F(DownloadTest, FileNamesFromUrlsStayInTheFolder) {
    struct Case {
        const char* path;
        const char* saved;
    };
    const Case cases[] = {
        {"/..\\..\\evil1.txt", "evil1.txt"},
        {"/a/..%2F..%2Fevil2.txt", "..%2F..%2Fevil2.txt"},
        {"/dir/", "index.htm"},
        {"/get.cgi?name=../../evil3.txt", "get.cgi"},
        {"/x:y*z", "x_y_z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedServer server({Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody")});
        const int index = Start(DownloadMethodGet, DownloadTargetFile, Url(server.port(), c.path));
        ASSERT_GE(index, 0);
        EXPECT_EQ(Wait(index).result, DownloadDone);
        EXPECT_EQ(Saved(c.saved), "body");
        CloseDownload(index);
    }
    for (const char* name : {"evil1.txt", "evil2.txt", "evil3.txt"}) {
        const std::string parent = save_.path + "/../" + name;
        EXPECT_NE(access(parent.c_str(), F_OK), 0) << parent;
    }
}

TEST_F(DownloadTest, APartBodyCanBeTakenAfterAnEndAsDoneAndIsFreedOtherwise) {
    ScriptedReply reply = Reply("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'p'));
    reply.end = ScriptedReply::Hold;
    ScriptedServer server({reply, reply});
    const int first = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/"));
    ASSERT_GE(first, 0);
    DownloadState state = {};
    ASSERT_TRUE(PumpUntil([&] {
        ProcessAllDownloads();
        return GetDownloadState(first, &state) == 0 && state.received == 3000;
    }));
    EXPECT_EQ(TakeDownloadBuffer(first, nullptr), nullptr) << "not while it runs";
    EXPECT_EQ(FinishDownload(first, DownloadDone, DownloadDetailNone), 0);
    EXPECT_EQ(TakeBody(first), std::string(3000, 'p'));
    EXPECT_EQ(CloseDownload(first), 0);
    // Closed while running, its block goes with it (the fixture counts blocks).
    const int second = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/"));
    ASSERT_GE(second, 0);
    ASSERT_TRUE(PumpUntil([&] {
        ProcessAllDownloads();
        return GetDownloadState(second, &state) == 0 && state.received == 3000;
    }));
    EXPECT_EQ(CloseDownload(second), 0);
    EXPECT_EQ(DownloadSystem.count, 0);
}

}  // namespace
}  // namespace kztest
