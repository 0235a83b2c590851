// Servers that misbehave: over-long lines and headers, lengths that would
// wrap or do not agree, bodies beyond the limits, connections that end
// early or are reset, silence, and a disk that does not take the body. Each
// fails its one download, with a log line where the client noticed a fault.
#include <gtest/gtest.h>

#include "download_fixture.h"
#include "http_test_server.h"
#include "platform/testing/testing.h"

namespace kztest {
namespace {

// Gives times copies of text back to back; zero or fewer gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// One misbehaving reply and what it must lead to; detail is the expected DownloadState.detail.
struct HostileCase {
    const char* name;
    std::string response;
    ScriptedReply::End end;
    int32_t detail;
    const char* log;  // a text the log must hold; null: no log line expected
};

class HostileServerTest : public DownloadTest {
  protected:
    // Each call builds its own single-reply server that sends 1000-byte pieces with 1 ms pauses,
    // so long responses reach the client across several reads.
    void Run(const HostileCase& c, int32_t target) {
        SCOPED_TRACE(std::string(c.name) + (target == DownloadTargetFile ? " to file" : " to memory"));
        ScriptedReply reply = Reply(c.response, 1000, 1);
        reply.end = c.end;
        ScriptedServer server({reply});
        // Its result is dropped; only the Log() taken after the download is searched.
        Log();
        const int index = Start(DownloadMethodGet, target, Url(server.port(), "/h.bin"));
        ASSERT_GE(index, 0);
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, DownloadFailed);
        EXPECT_EQ(state.detail, c.detail);
        const std::string log = Log();
        // A null log skips the check; unlike the download tests, the log is not checked for
        // absence.
        if (c.log) { EXPECT_NE(log.find(c.log), std::string::npos) << log; }
        EXPECT_EQ(TakeBody(index), "<none>");  // a failed download keeps no block
        EXPECT_EQ(CloseDownload(index), 0);
    }
};

TEST_F(HostileServerTest, EachFaultFailsTheOneDownload) {
    // The limits set here are the figures the expected log texts carry.
    DownloadLimits.HeaderLimit = 4096;
    DownloadLimits.MemoryBodyLimit = 100000;
    std::string manyHeaders = "HTTP/1.0 200 OK\r\n";
    // 100 lines of 54 or 55 bytes plus the status line make 5507 bytes with no blank line, past
    // the 4096 limit before the headers could end.
    for (int i = 0; i < 100; ++i) manyHeaders += "X-Header-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    const HostileCase cases[] = {
        {"long status line", "HTTP/1.0 200 " + std::string(300, 'O') + "\r\n\r\n", ScriptedReply::Hold,
         DownloadDetailBadResponse, "HTTP の応答行が 254 byte を超えました"},
        {"headers without end", manyHeaders, ScriptedReply::Hold, DownloadDetailBadResponse,
         "HTTP の応答ヘッダが 4096 byte を超えました"},
        {"lines of NUL bytes", "HTTP/1.0 200 OK\r\n" + Repeat(std::string(200, '\0') + "\n", 40), ScriptedReply::Hold,
         DownloadDetailBadResponse, "HTTP の応答ヘッダが 4096 byte を超えました"},
        {"one endless header", "HTTP/1.0 200 OK\r\nX: " + std::string(10000, 'x'), ScriptedReply::Hold,
         DownloadDetailBadResponse, "HTTP の応答ヘッダが 4096 byte を超えました"},
        {"length that wraps", "HTTP/1.0 200 OK\r\nContent-Length: 4294967297\r\n\r\nx", ScriptedReply::Hold,
         DownloadDetailBadResponse, "Content-Length が不正です"},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nx", ScriptedReply::Hold,
         DownloadDetailBadResponse, "Content-Length が不正です"},
        {"length with letters", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\nx", ScriptedReply::Hold,
         DownloadDetailBadResponse, "Content-Length が不正です"},
        {"lengths that differ", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
         ScriptedReply::Hold, DownloadDetailBadResponse, "食い違う Content-Length"},
        {"status line without a blank", "HTTP/1.0200OK\r\n\r\n", ScriptedReply::Hold, DownloadDetailOtherStatus,
         "接続に失敗しました (戻り値:-1)"},
        {"closed before answering", "", ScriptedReply::Close, DownloadDetailCutShort, nullptr},
        {"closed in the status line", "HTTP/1.0 20", ScriptedReply::Close, DownloadDetailCutShort, nullptr},
        {"closed in the headers", "HTTP/1.0 200 OK\r\nContent-Len", ScriptedReply::Close, DownloadDetailCutShort,
         nullptr},
        {"closed early in the body", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'b'),
         ScriptedReply::Close, DownloadDetailCutShort, nullptr},
        {"reset in the body", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'b'),
         ScriptedReply::Reset, DownloadDetailCutShort, nullptr},
        {"reset without a length", "HTTP/1.0 200 OK\r\n\r\n" + std::string(3000, 'b'), ScriptedReply::Reset,
         DownloadDetailCutShort, nullptr},
    };
    for (const HostileCase& c : cases) {
        Run(c, DownloadTargetMemory);
        Run(c, DownloadTargetFile);
        // A file keeps what came before an orderly end.
        if (std::string(c.name) == "closed early in the body") { EXPECT_EQ(Saved("h.bin"), std::string(3000, 'b')); }
    }
}

TEST_F(HostileServerTest, MemoryBodiesStayWithinTheirLimit) {
    DownloadLimits.MemoryBodyLimit = 100000;
    const HostileCase cases[] = {
        // An announced size beyond the limit is never allocated.
        {"announced", "HTTP/1.0 200 OK\r\nContent-Length: 100001\r\n\r\nx", ScriptedReply::Hold,
         DownloadDetailBadResponse, "上限 100000 byte を超えています"},
        {"growing", "HTTP/1.0 200 OK\r\n\r\n" + std::string(150000, 'g'), ScriptedReply::Hold,
         DownloadDetailBadResponse, "上限 100000 byte を超えました"},
    };
    for (const HostileCase& c : cases) Run(c, DownloadTargetMemory);
    // Up to the limit a body without a length is taken whole.
    ScriptedServer server({Reply("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'g'), 7000, 1)});
    const int index = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/"));
    EXPECT_EQ(Wait(index).result, DownloadDone);
    EXPECT_EQ(TakeBody(index), std::string(100000, 'g'));
}

TEST_F(HostileServerTest, ASilentServerTimesOut) {
    plat::testing::UseVirtualClock();
    // The 3000 ms set here is the figure the expected log text carries.
    DownloadLimits.ResponseTimeout = 3000;
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"never answers", ""},
        {"stops in the headers", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n"},
        {"stops in the body", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply reply = Reply(c.sent);
        // Hold keeps the connection open and silent after the bytes sent, so only the timeout can
        // end the download.
        reply.end = ScriptedReply::Hold;
        ScriptedServer server({reply});
        Log();
        const int index = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/"));
        ASSERT_GE(index, 0);
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, DownloadFailed);
        EXPECT_EQ(state.detail, DownloadDetailTimedOut);
        EXPECT_NE(Log().find("ダウンロード先ホスト 127.0.0.1 から 3000 ミリ秒の間応答がありませんでした"),
                  std::string::npos);
        CloseDownload(index);
    }
}

TEST_F(HostileServerTest, AFileThatTakesNoMoreFailsTheDownload) {
    ScriptedReply reply = Reply("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    reply.end = ScriptedReply::Hold;
    ScriptedServer server({reply});
    const int index = Start(DownloadMethodGet, DownloadTargetFile, Url(server.port(), "/w.bin"));
    ASSERT_GE(index, 0);
    // The fault is set after Start and before Wait, before any body bytes are written to the file.
    plat::testing::InjectFault("WriteFile", 1);
    Log();
    const DownloadState state = Wait(index);
    EXPECT_EQ(state.result, DownloadFailed);
    EXPECT_EQ(state.detail, DownloadDetailWriteFailed);
    EXPECT_NE(Log().find("ダウンロードしたデータをファイルに書き込めませんでした"), std::string::npos);
}

}  // namespace
}  // namespace kztest
