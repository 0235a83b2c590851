// Downloads that go as they should: files from python3's http.server into
// memory and onto disk, HEAD, POST, bodies with and without a length, split
// anywhere, parallel downloads from one server, and the requests on the wire.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "download_fixture.h"
#include "http_test_server.h"
#include "platform/winsock/winsock_controls.h"

namespace kztest {
namespace {

// Bytes like a small binary file: every value, in a pattern that does not repeat soon.
std::string FileBytes(size_t size) {
    // Each step multiplies and adds in 32-bit unsigned arithmetic, which wraps modulo 2^32, and
    // keeps bits 16 to 23 of the new state as the byte. The seed is fixed, so equal sizes always
    // give equal bytes and a shorter result is a prefix of a longer one; the tests recompute the
    // expected content from the size alone.
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the terminating NUL the literal adds, so N - 1 drops only that one; the
    // pointer-and-length constructor keeps the embedded NULs a plain const char* constructor would
    // stop at.
    return std::string(text, N - 1);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream opens, writes and closes within this statement, so the file is complete
    // once it returns; binary mode leaves the bytes unchanged, and a failed open or write is not
    // reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes its files into served_ before starting python3's http.server on that directory, so every
// file exists before the first request can reach the server.
class PythonServerTest : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        WriteFile(served_.path + "/data.bin", FileBytes(10240));
        // (1 << 20) + 7 is 1048583 bytes, one mebibyte plus an odd tail, so the size is no
        // multiple of any power-of-two buffer.
        WriteFile(served_.path + "/big.bin", FileBytes((1 << 20) + 7));
        // Seven bytes under a name with a blank, for the case that checks the blank goes out as
        // %20.
        WriteFile(served_.path + "/my file.txt", "spaced\n");
        // A directory requested without a trailing slash makes http.server answer with a redirect,
        // which gives the 301 case below.
        mkdir((served_.path + "/dir").c_str(), 0700);
        server_ = std::make_unique<PythonHttpServer>(served_.path);
        // port() turns positive only after the server's start-up line was read and parsed;
        // otherwise the test stops here instead of failing every request.
        ASSERT_GT(server_->port(), 0) << "python3 -m http.server did not start";
    }
    void TearDown() override {
        // The base fixture is torn down first; resetting server_ afterwards terminates and reaps
        // the python3 process.
        DownloadTest::TearDown();
        server_.reset();
    }
    int port() const { return server_->port(); }

    TempDir served_;
    std::unique_ptr<PythonHttpServer> server_;
};

TEST_F(PythonServerTest, GetsFilesByteExactIntoMemoryAndOntoDisk) {
    struct Case {
        const char* path;
        size_t size;
        int32_t target;
    };
    const Case cases[] = {
        {"/data.bin", 10240, DownloadTargetMemory},
        {"/data.bin", 10240, DownloadTargetFile},
        {"/big.bin", (1 << 20) + 7, DownloadTargetMemory},
        {"/big.bin", (1 << 20) + 7, DownloadTargetFile},
        // The query is sent as it is (the server ignores it); a blank goes as %20.
        {"/data.bin?x=1&y=2", 10240, DownloadTargetFile},
        {"/my file.txt", 7, DownloadTargetMemory},
    };
    for (const Case& c : cases) {
        // Names the path and target in any failure message, since one test body runs all six
        // cases.
        SCOPED_TRACE(std::string(c.path) + (c.target == DownloadTargetFile ? " to file" : " to memory"));
        // A negative index means the download did not start; the log is printed with the failure.
        const int index = Start(DownloadMethodGet, c.target, Url(port(), c.path));
        ASSERT_GE(index, 0) << Log();
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, DownloadDone);
        EXPECT_EQ(state.detail, DownloadDetailNone);
        EXPECT_EQ(state.contentLength, static_cast<int32_t>(c.size));
        EXPECT_EQ(state.received, static_cast<int32_t>(c.size));
        // Only "/my file.txt" has size 7, so the size picks its text; every other case compares
        // with FileBytes of its size, which matches what SetUp wrote.
        const std::string expected = c.size == 7 ? "spaced\n" : FileBytes(c.size);
        if (c.target == DownloadTargetMemory) {
            EXPECT_TRUE(TakeBody(index) == expected);
        } else {
            // The saved name is the path without its leading slash and query: for
            // "/data.bin?x=1&y=2", find gives 9 and substr(1, 8) gives "data.bin". Without '?',
            // find gives npos, npos - 1 is still huge, and substr runs to the end.
            const std::string name = std::string(c.path).substr(1, std::string(c.path).find('?') - 1);
            EXPECT_TRUE(Saved(name) == expected) << name;
        }
        EXPECT_EQ(CloseDownload(index), 0);
    }
}

TEST_F(PythonServerTest, HeadGivesTheLengthAndStatusesFailWithTheirDetail) {
    struct Case {
        int32_t method;
        const char* path;
        int32_t result;
        int32_t detail;
        int32_t contentLength;
        const char* log;  // a text the log must hold, or null for no status line
    };
    const Case cases[] = {
        {DownloadMethodHead, "/data.bin", DownloadDone, DownloadDetailNone, 10240, nullptr},
        {DownloadMethodGet, "/missing.bin", DownloadFailed, DownloadDetailNotFound, -1,
         "接続に失敗しました (戻り値:404)"},
        {DownloadMethodGet, "/dir", DownloadFailed, DownloadDetailOtherStatus, -1, "接続に失敗しました (戻り値:301)"},
        {DownloadMethodHead, "/missing.bin", DownloadFailed, DownloadDetailNotFound, -1, nullptr},
        // http.server does not take POST (501), and POST logs no status.
        {DownloadMethodPost, "/data.bin", DownloadFailed, DownloadDetailOtherStatus, -1, nullptr},
    };
    for (const Case& c : cases) {
        // The method shows as its number in the trace, followed by the path.
        SCOPED_TRACE(std::to_string(c.method) + c.path);
        // Its result is dropped; only the Log() taken after the download is searched.
        Log();
        // Every case passes "a=1" as a body; as SendsWellFormedRequests shows, only POST puts it
        // on the wire.
        const int index = Start(c.method, DownloadTargetMemory, Url(port(), c.path), nullptr, "a=1");
        ASSERT_GE(index, 0);
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, c.result);
        EXPECT_EQ(state.detail, c.detail);
        EXPECT_EQ(state.contentLength, c.contentLength);
        const std::string log = Log();
        // With a text, the log must hold it. With null, it must hold no failure status line at
        // all, so HEAD and POST are checked to log nothing of that kind.
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("接続に失敗しました"), std::string::npos) << log;
        // Every case, the successful HEAD included, is expected to leave no block behind.
        EXPECT_EQ(TakeBody(index), "<none>");
        EXPECT_EQ(CloseDownload(index), 0);
    }
}

// A well-formed response with or without a length, in pieces of every size.
TEST_F(DownloadTest, TakesResponsesSplitAnywhere) {
    const std::string body = FileBytes(300);
    const std::string withLength = "HTTP/1.0 200 OK\r\nServer: t\r\nContent-Length: 300\r\n\r\n" + body;
    // Without a length the body can end only when the connection ends, and contentLength is
    // expected to stay -1.
    const std::string withoutLength = "HTTP/1.0 200 OK\r\nServer: t\r\n\r\n" + body;
    struct Case {
        const std::string* response;
        int piece;
        int32_t target;
        int32_t contentLength;
    };
    // piece 0 sends the whole response at once, and piece 1 sends it a byte at a time; the other
    // sizes cut the header and body at varying points.
    const Case cases[] = {
        {&withLength, 1, DownloadTargetMemory, 300},    {&withLength, 7, DownloadTargetFile, 300},
        {&withLength, 50, DownloadTargetMemory, 300},   {&withoutLength, 1, DownloadTargetFile, -1},
        {&withoutLength, 13, DownloadTargetMemory, -1}, {&withoutLength, 0, DownloadTargetMemory, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("piece " + std::to_string(c.piece) + " length " + std::to_string(c.contentLength));
        // Each case gets its own server, sending pieces of c.piece bytes with a 1 ms pause between
        // them.
        ScriptedServer server({Reply(*c.response, c.piece, 1)});
        ASSERT_GT(server.port(), 0);
        const int index = Start(DownloadMethodGet, c.target, Url(server.port(), "/f.bin"));
        ASSERT_GE(index, 0);
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, DownloadDone);
        EXPECT_EQ(state.contentLength, c.contentLength);
        EXPECT_EQ(state.received, 300);
        // A file download is saved under the last path segment, "f.bin".
        EXPECT_TRUE((c.target == DownloadTargetMemory ? TakeBody(index) : Saved("f.bin")) == body);
        CloseDownload(index);
    }
}

TEST_F(DownloadTest, SendsWellFormedRequests) {
    struct Case {
        int32_t method;
        const char* start;
    };
    // "PORT" stands in the text until the server's port is known; the space in the path must
    // arrive as %20 and the query unchanged. GET and HEAD send no body even though one is passed.
    const Case cases[] = {
        {DownloadMethodGet, "GET /a/b%20c?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n"},
        {DownloadMethodHead, "HEAD /a/b%20c?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\n\r\n"},
        {DownloadMethodPost,
         "POST /a/b%20c?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 7\r\nConnection: close\r\n\r\nk=v&w=1"},
    };
    for (const Case& c : cases) {
        // A fresh server for each case, so Request(0) is always this case's request.
        ScriptedServer server({Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
        const int index = Start(c.method, DownloadTargetMemory, Url(server.port(), "/a/b c?x=1"), nullptr, "k=v&w=1");
        ASSERT_GE(index, 0);
        EXPECT_EQ(Wait(index).result, DownloadDone);
        std::string expected = c.start;
        // Only the first "PORT" is replaced; each expected text holds just one.
        expected.replace(expected.find("PORT"), 4, std::to_string(server.port()));
        // Stop joins the server thread, so the recorded request is complete before it is read.
        server.Stop();
        EXPECT_EQ(server.Request(0), expected);
        CloseDownload(index);
    }
}

TEST_F(DownloadTest, PostsABodyLargerThanTheSocketTakesAtOnce) {
    const std::string body = FileBytes(1 << 20);
    ScriptedReply reply = Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
    reply.readDelayMs = 200;  // the body backs up in the sockets meanwhile
    // The 4096-byte receive buffer on the listening socket, together with the delayed read, keeps
    // the server from taking the 1 MiB body in one go, so the client must go on sending.
    ScriptedServer server({reply}, false, 4096);
    // And the first sends take only a few bytes each.
    plat::LimitSocketSends(100, 3);
    const int index = Start(DownloadMethodPost, DownloadTargetFile, Url(server.port(), "/echo"), "answer.txt", body);
    ASSERT_GE(index, 0);
    const DownloadState state = Wait(index);
    EXPECT_EQ(state.result, DownloadDone);
    EXPECT_EQ(Saved("answer.txt"), "done");
    server.Stop();
    const std::string request = server.Request(0);
    const size_t headEnd = request.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // 1 << 20 is 1048576, the length the header must announce.
    EXPECT_NE(request.find("Content-Length: 1048576\r\n"), std::string::npos);
    // The bytes after the blank line must be the whole body; on a mismatch the message gives how
    // many arrived.
    EXPECT_TRUE(request.substr(headEnd + 4) == body) << "body of " << request.size() - headEnd - 4 << " bytes";
    CloseDownload(index);
}

TEST_F(DownloadTest, ParallelDownloadsFromOneServerKeepTheirOwnBytes) {
    const std::string a = FileBytes(5000), b = std::string(5000, 'b');
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n";
    // With parallel set, the server accepts both connections before reading either and then sends
    // one 1000-byte piece of each reply in turn: 41 header bytes plus 5000 body bytes make 6
    // pieces each, so the two bodies arrive interleaved.
    ScriptedServer server({Reply(head + a, 1000, 5), Reply(head + b, 1000, 5)}, true);
    const int first = Start(DownloadMethodGet, DownloadTargetMemory, Url(server.port(), "/a"));
    const int second = Start(DownloadMethodGet, DownloadTargetFile, Url(server.port(), "/b"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The two downloads must not share a handle.
    EXPECT_NE(DownloadSystem.downloads[first]->handle, DownloadSystem.downloads[second]->handle);
    EXPECT_EQ(Wait(first).result, DownloadDone);
    EXPECT_EQ(Wait(second).result, DownloadDone);
    EXPECT_TRUE(TakeBody(first) == a);
    EXPECT_TRUE(Saved("b") == b);
    // Exactly one connection per download.
    EXPECT_EQ(server.Accepted(), 2u);
}

TEST_F(DownloadTest, HeaderRulesOfRealServers) {
    struct Case {
        const char* name;
        std::string response;
        ScriptedReply::End end;
        int32_t contentLength;
        std::string body;
    };
    const Case cases[] = {
        // Header names in any case; a length with or without a blank.
        {"lower case", "HTTP/1.0 200 OK\r\ncontent-length: 10\r\n\r\n0123456789", ScriptedReply::Hold, 10,
         "0123456789"},
        {"no blank", "HTTP/1.0 200 OK\r\nCONTENT-LENGTH:3\r\n\r\nabc", ScriptedReply::Hold, 3, "abc"},
        // The same length twice is one length.
        {"repeated", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", ScriptedReply::Hold, 3,
         "abc"},
        // Bare LF line ends, and an LF right after a byte that could lead a
        // double-byte character still ends its line.
        {"bare LF", "HTTP/1.0 200 OK\nX-Name: \x81\nContent-Length: 2\n\nhi", ScriptedReply::Hold, 2, "hi"},
        // A line without ':' does not end the headers.
        {"no colon", "HTTP/1.0 200 OK\r\nGarbage line\r\n folded\r\nContent-Length: 3\r\n\r\nabc", ScriptedReply::Hold,
         3, "abc"},
        // A header line far beyond the line buffer (a cookie) is passed over.
        {"long header", "HTTP/1.0 200 OK\r\nSet-Cookie: " + std::string(3000, 'c') + "\r\nContent-Length: 3\r\n\r\nabc",
         ScriptedReply::Hold, 3, "abc"},
        // A NUL inside a header line.
        {"NUL", Bytes("HTTP/1.0 200 OK\r\nX: a\0b\r\nContent-Length: 3\r\n\r\nabc"), ScriptedReply::Hold, 3, "abc"},
        // Bytes beyond the announced length are not taken.
        {"extra bytes", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", ScriptedReply::Close, 3, "abc"},
        // An empty body, the server closing at once.
        {"empty", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ScriptedReply::Close, 0, ""},
    };
    for (const Case& c : cases) {
        // Each header rule is checked for both targets.
        for (int32_t target : {DownloadTargetMemory, DownloadTargetFile}) {
            SCOPED_TRACE(std::string(c.name) + (target == DownloadTargetFile ? " to file" : " to memory"));
            ScriptedReply reply = Reply(c.response);
            // Each case sets its own end on top of the reply Reply() builds.
            reply.end = c.end;
            ScriptedServer server({reply});
            const int index = Start(DownloadMethodGet, target, Url(server.port(), "/r.txt"));
            ASSERT_GE(index, 0);
            const DownloadState state = Wait(index);
            EXPECT_EQ(state.result, DownloadDone);
            EXPECT_EQ(state.contentLength, c.contentLength);
            // The "empty" case expects an empty string from both the memory block and the saved
            // file.
            EXPECT_EQ(target == DownloadTargetMemory ? TakeBody(index) : Saved("r.txt"), c.body);
            CloseDownload(index);
        }
    }
}

TEST_F(DownloadTest, AnAnswerSentAndClosedBeforeTheRequestIsStillRead) {
    for (int32_t method : {DownloadMethodGet, DownloadMethodPost}) {
        ScriptedReply reply = Reply("HTTP/1.0 200 OK\r\n\r\nearly");
        // answerFirst makes the server skip reading the request, so it sends its reply and
        // finishes before the client's request is taken.
        reply.answerFirst = true;
        ScriptedServer server({reply});
        const int index = Start(method, DownloadTargetMemory, Url(server.port(), "/"), nullptr, "k=v");
        ASSERT_GE(index, 0);
        // The server has closed before the download takes its first step.
        const int64_t end = RealMilliseconds() + 5000;
        // Busy-waits up to 5 s of real time until the server thread has finished its one reply.
        while (server.Finished() == 0 && RealMilliseconds() < end) {}
        ASSERT_EQ(server.Finished(), 1u);
        const DownloadState state = Wait(index);
        EXPECT_EQ(state.result, DownloadDone);
        EXPECT_EQ(TakeBody(index), "early");
        CloseDownload(index);
    }
}

TEST_F(DownloadTest, HeadEndsOnItsLengthOrFailsWhenTheServerClosesWithoutOne) {
    ScriptedReply with = Reply("HTTP/1.0 200 OK\r\nServer: t\r\nContent-Length: 77\r\n\r\n");
    // Held open, so the first HEAD can end only on its length of 77, with no body bytes to come.
    with.end = ScriptedReply::Hold;
    // The server answers its connections in turn: the first HEAD gets the reply with a length, the
    // second the one without.
    ScriptedServer server({with, Reply("HTTP/1.0 200 OK\r\nServer: t\r\n\r\n")});
    const int first = Start(DownloadMethodHead, DownloadTargetMemory, Url(server.port(), "/"));
    DownloadState state = Wait(first);
    EXPECT_EQ(state.result, DownloadDone);
    EXPECT_EQ(state.contentLength, 77);
    EXPECT_EQ(TakeBody(first), "<none>");  // HEAD allocates nothing
    const int second = Start(DownloadMethodHead, DownloadTargetMemory, Url(server.port(), "/"));
    state = Wait(second);
    // A HEAD without a length that sees the connection close counts as cut short, not done.
    EXPECT_EQ(state.result, DownloadFailed);
    EXPECT_EQ(state.detail, DownloadDetailCutShort);
}

// A response has a body only after a 200: the file a download saves into is
// made, or emptied, at that status and at no other. Every other status ends
// the download as failed, with detail 1 for 404 alone and 0 for the rest; a
// HEAD never touches the file.
TEST_F(DownloadTest, OnlyA200MakesOrEmptiesTheFileAndOnly404GivesDetail1) {
    const std::string before = "twelve bytes";
    // 3 methods, 7 statuses and 2 file states make 42 cases in all.
    for (int32_t method : {DownloadMethodGet, DownloadMethodPost, DownloadMethodHead}) {
        for (int status : {200, 302, 400, 403, 404, 410, 500}) {
            for (bool existing : {true, false}) {
                SCOPED_TRACE("method " + std::to_string(method) + ", status " + std::to_string(status) +
                             (existing ? ", file there" : ", no file"));
                // Two names keep the two file states apart, and removing the file first means a
                // "fresh" case starts with no file and a "kept" one with exactly the 12 bytes
                // written next.
                const std::string name = existing ? "kept.txt" : "fresh.txt";
                std::remove((save_.path + "/" + name).c_str());
                if (existing) WriteFile(save_.path + "/" + name, before);
                ScriptedServer server(
                    {Reply("HTTP/1.0 " + std::to_string(status) + " Answer\r\nContent-Length: 4\r\n\r\nbody")});
                Log();
                // The file name is passed explicitly, so the saved file does not take its name
                // from "/x".
                const int index = Start(method, DownloadTargetFile, Url(server.port(), "/x"), name.c_str(), "k=v");
                ASSERT_GE(index, 0);
                const DownloadState state = Wait(index);
                // A body reaches the file only on a 200 to GET or POST; a HEAD sends the same
                // length but reads no body.
                const bool body = status == 200 && method != DownloadMethodHead;
                if (status == 200) {
                    EXPECT_EQ(state.result, DownloadDone);
                    EXPECT_EQ(state.detail, DownloadDetailNone);
                    EXPECT_EQ(state.contentLength, 4);
                } else {
                    EXPECT_EQ(state.result, DownloadFailed);
                    EXPECT_EQ(state.detail, status == 404 ? DownloadDetailNotFound : DownloadDetailOtherStatus);
                }
                // A 200 to GET or POST leaves exactly "body"; otherwise a kept file still holds
                // its 12 bytes and a fresh one stays absent.
                EXPECT_EQ(Saved(name), body ? "body" : existing ? before : "<none>");
                const bool logged =
                    Log().find("接続に失敗しました (戻り値:" + std::to_string(status) + ")") != std::string::npos;
                // Only GET writes the status line to the log; POST and HEAD fail silently.
                EXPECT_EQ(logged, status != 200 && method == DownloadMethodGet);
                EXPECT_EQ(CloseDownload(index), 0);
            }
        }
    }
}

}  // namespace
}  // namespace kztest
