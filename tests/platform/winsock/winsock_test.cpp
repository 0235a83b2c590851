// The WinSock stand-in: socket ids, argument checks, the events posted to a
// window and their re-arming, resets without SIGPIPE, accept, host look-up.
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_controls.h"
#include "raw_tcp_peer.h"

namespace {

using namespace plat;
using kztest::RawAccept;
using kztest::RawClose;
using kztest::RawListen;
using kztest::RawSendAll;

// The message id the window receives for socket events; RecordingProc records only this message.
constexpr UINT EventMessage = 0x505;

// One recorded notification: the socket from wParam, and the event and error split out of lParam.
struct Event {
    SOCKET socket;
    int event;
    int error;
};
// Global because RecordingProc is a plain function; SetUp clears it, and tests clear it before
// waiting for a fresh event.
std::vector<Event> Events;

// Every message, recorded or not, still goes on to default processing.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == EventMessage) Events.push_back({wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WinSockTest : public ::testing::Test {
  protected:
    // The order matters: controls are reset first, the window must exist before any socket is
    // selected to it, and startup must grant exactly 0x0101.
    void SetUp() override {
        plat::testing::ResetTestControls();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "WinSockTestWindow";
        // The result is not checked, so a class left registered never fails SetUp.
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "WinSockTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0101, &data), 0);
        EXPECT_EQ(data.wVersion, 0x0101);
        Events.clear();
    }
    void TearDown() override {
        for (int fd : rawFds_) RawClose(fd);
        // WSACleanup is repeated until it fails, which undoes any extra nested start a test made,
        // so every test begins with none.
        while (WSACleanup() == 0) {}
        DestroyWindow(window_);
        UnregisterClassA("WinSockTestWindow", nullptr);
        plat::testing::ResetTestControls();
    }

    // Dispatches the window's messages until `done` holds or the time runs
    // out; true when it held.
    bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
        // Pending messages are all dispatched before done is checked, so events posted by those
        // messages count in the same round; done is checked at least once even when ms is 0.
        const int64_t end = kztest::RealMilliseconds() + ms;
        do {
            MSG m;
            while (PeekMessageA(&m, window_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            if (done()) return true;
        } while (kztest::RealMilliseconds() < end);
        return false;
    }
    // Pumps a short while and gives the events that came.
    std::vector<Event> Settle(int ms = 60) {
        // Clearing first means the result holds only events posted during these ms; the never-true
        // condition makes the pump run the full time.
        Events.clear();
        PumpUntil([] { return false; }, ms);
        return Events;
    }
    static int Count(const std::vector<Event>& events, int event) {
        int n = 0;
        for (const Event& e : events) n += e.event == event;
        return n;
    }
    // Records fd so TearDown closes it; a test that closes the peer itself pops it off, which
    // relies on the peer being the last one pushed.
    int Raw(int fd) {
        rawFds_.push_back(fd);
        return fd;
    }
    sockaddr_in Loopback(int port) {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        return a;
    }
    // A socket selected for every event and connected to a raw listener; the
    // raw side in *peer.
    SOCKET ConnectedPair(int* peer) {
        // Once selected, the socket's connect does not block and gives WSAEWOULDBLOCK; completion
        // shows as FD_CONNECT then one FD_WRITE, and both stay in Events for the caller.
        int port = 0;
        const int listener = Raw(RawListen(0, &port));
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_EQ(WSAAsyncSelect(s, window_, EventMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
        const sockaddr_in a = Loopback(port);
        EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        EXPECT_TRUE(PumpUntil([] { return Count(Events, FD_WRITE) == 1; }));
        *peer = Raw(RawAccept(listener, 3000));
        // The raw accept runs after the connect has completed, so the connection is already
        // waiting on the listener.
        EXPECT_GE(*peer, 0);
        return s;
    }

    HWND window_ = nullptr;
    std::vector<int> rawFds_;
};

TEST_F(WinSockTest, SocketIdsAreNeverZeroNorHandedOutTwice) {
    std::vector<SOCKET> ids;
    // Closing the middle id and then making a fourth checks that a freed id is not handed out
    // again.
    for (int i = 0; i < 3; ++i) ids.push_back(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_EQ(closesocket(ids[1]), 0);
    ids.push_back(socket(AF_INET, SOCK_STREAM, 0));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        EXPECT_NE(ids[i], INVALID_SOCKET);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
    // Four sockets made, one closed: three open.
    EXPECT_EQ(GetOpenSocketCount(), 3);
    // A closed id is dead for every call.
    char byte = 0;
    EXPECT_EQ(recv(ids[1], &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // A second close of the same id fails as well.
    EXPECT_EQ(closesocket(ids[1]), SOCKET_ERROR);
    // Starts nest; the last clean-up closes what is left.
    WSADATA data;
    // A request for 0x0303 is answered with 0x0202; this start nests on the one from SetUp, so two
    // clean-ups are needed.
    ASSERT_EQ(WSAStartup(0x0303, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(GetOpenSocketCount(), 3);
    // The second clean-up ends the last start and closes the three sockets still open; after it,
    // socket calls give WSANOTINITIALISED.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(GetOpenSocketCount(), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    plat::testing::InjectFault("WSAStartup", 1);
    // The injected fault makes this start fail with WSASYSNOTREADY.
    EXPECT_EQ(WSAStartup(0x0101, &data), WSASYSNOTREADY);
    // With the granted version set, even a request for 0x0101 gets 0x0002; TearDown's reset and
    // clean-up loop undo it.
    SetGrantedWinSockVersion(0x0002);
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0002);
}

TEST_F(WinSockTest, BadArgumentsAreRefusedWithTheirCodes) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    // fresh is neither connected nor selected, for the checks that need no connection.
    const SOCKET fresh = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    char buffer[8] = {};
    // An IPv4-sized address with the family changed to AF_INET6, so only the family can cause the
    // refusal.
    sockaddr_in six = Loopback(1);
    six.sin_family = AF_INET6;
    const sockaddr_in four = Loopback(1);
    // Each case pairs a call with the error code it must leave behind.
    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
    } cases[] = {
        {"recv of a negative length", [&] { return recv(s, buffer, -1, 0); }, WSAEINVAL},
        {"send of a negative length", [&] { return send(s, buffer, -5, 0); }, WSAEINVAL},
        {"recv into null", [&] { return recv(s, nullptr, 4, 0); }, WSAEFAULT},
        {"send from null", [&] { return send(s, nullptr, 4, 0); }, WSAEFAULT},
        {"recv with unknown flags", [&] { return recv(s, buffer, 4, 0x40); }, WSAEOPNOTSUPP},
        {"recv before a connect", [&] { return recv(fresh, buffer, 4, 0); }, WSAENOTCONN},
        {"connect with a short address", [&] { return connect(fresh, reinterpret_cast<const sockaddr*>(&four), 8); },
         WSAEFAULT},
        {"connect to another family",
         [&] { return connect(fresh, reinterpret_cast<const sockaddr*>(&six), sizeof six); }, WSAEAFNOSUPPORT},
        {"select for a dead window", [&] { return WSAAsyncSelect(fresh, reinterpret_cast<HWND>(1), 1, FD_READ); },
         WSAEINVAL},
    };
    // Each call must return SOCKET_ERROR and leave its own code as the last error.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), SOCKET_ERROR) << c.what;
        EXPECT_EQ(WSAGetLastError(), c.code) << c.what;
    }
    // None of it touched the connection.
    ASSERT_TRUE(RawSendAll(peer, "ok", 2));
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_READ) > 0; }));
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 2);
}

TEST_F(WinSockTest, ReadEventsAreRearmedByReceivesAndByNewBytesAfterAPeek) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    // ConnectedPair leaves exactly two events: FD_CONNECT with no error, then FD_WRITE.
    std::vector<Event> e = Events;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].event, FD_CONNECT);
    EXPECT_EQ(e[0].error, 0);
    EXPECT_EQ(e[0].socket, s);
    EXPECT_EQ(e[1].event, FD_WRITE);

    char buffer[16];
    ASSERT_TRUE(RawSendAll(peer, "0123456789", 10));
    Events.clear();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_READ) == 1; }));
    // While bytes wait and no recv has been made, FD_READ is not posted again.
    EXPECT_EQ(Count(Settle(), FD_READ), 0) << "told again before any recv";
    EXPECT_EQ(recv(s, buffer, 4, 0), 4);
    // Taking 4 of the 10 bytes leaves 6 and re-arms exactly one new FD_READ.
    EXPECT_EQ(Count(Settle(), FD_READ), 1) << "bytes left after a recv are told again";
    EXPECT_EQ(recv(s, buffer, 16, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // Taking all that is left leaves nothing to re-arm, and the next recv would block.
    EXPECT_EQ(Count(Settle(), FD_READ), 0) << "nothing left";
    EXPECT_EQ(recv(s, buffer, 16, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // A peek that found too little is not told again until more comes.
    ASSERT_TRUE(RawSendAll(peer, "abc", 3));
    Events.clear();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_READ) == 1; }));
    EXPECT_EQ(recv(s, buffer, 4, MSG_PEEK), 3);
    // A peek of 3 when 4 were asked re-arms nothing; the next FD_READ comes only with the extra
    // byte, after which a peek sees all 4.
    EXPECT_EQ(Count(Settle(), FD_READ), 0);
    ASSERT_TRUE(RawSendAll(peer, "d", 1));
    Events.clear();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_READ) == 1; }));
    EXPECT_EQ(recv(s, buffer, 4, MSG_PEEK), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");

    // The peer's close comes after the bytes still waiting, once.
    EXPECT_EQ(recv(s, buffer, 4, 0), 4);
    ASSERT_TRUE(RawSendAll(peer, "xy", 2));
    RawClose(peer);
    rawFds_.pop_back();
    Events.clear();
    // After the peer's close, FD_READ for "xy" comes before FD_CLOSE with no error, and the close
    // is not posted again.
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_CLOSE) == 1; }));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].event, FD_READ);
    EXPECT_EQ(Events[1].error, 0);
    EXPECT_EQ(Count(Settle(), FD_CLOSE), 0);
    EXPECT_EQ(recv(s, buffer, 16, 0), 2);
    // The 2 waiting bytes come first, then 0 marks the orderly end.
    EXPECT_EQ(recv(s, buffer, 16, 0), 0);
}

// Receives of any size, peeks among them, give the stream in order: small
// ones come from what was read ahead, large ones take what was read ahead and
// then the rest from the system, and the two meet at every boundary.
TEST_F(WinSockTest, ReceivesOfEverySizeGiveTheStreamInOrder) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    // Peeks consume nothing, so the non-peek sizes add up to 291947 bytes of stream.
    struct Step {
        int size;
        bool peek;
    } steps[] = {{4, true},      {4, false}, {1, false},     {3, true}, {70000, true},  {70000, false}, {17, false},
                 {16384, false}, {5, false}, {65536, false}, {2, true}, {40000, false}, {100000, false}};
    size_t total = 0;
    for (const Step& step : steps) total += step.peek ? 0 : static_cast<size_t>(step.size);
    std::string stream(total, '\0');
    // A pattern that changes along the stream, so a chunk delivered twice or out of order fails
    // the comparison; index 2 gives 262 & 0xFF = 6.
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    ASSERT_TRUE(RawSendAll(peer, stream.data(), stream.size()));
    std::string got;
    // 100000 bytes hold the largest step.
    std::vector<char> buffer(100000);
    for (const Step& step : steps) {
        // A receive takes what has come so far: ask again until the count is in.
        int have = 0;
        // A peek always reads from the start of the buffer and sets have to its own count, while a
        // plain receive appends at have; each try pumps 1 ms, up to 3000 tries.
        for (int tries = 0; have < step.size && tries < 3000; ++tries) {
            const int n = recv(s, buffer.data() + (step.peek ? 0 : have), step.size - (step.peek ? 0 : have),
                               step.peek ? MSG_PEEK : 0);
            if (n > 0) have = step.peek ? n : have + n;
            if (have < step.size) PumpUntil([] { return false; }, 1);
        }
        ASSERT_EQ(have, step.size) << "step of " << step.size;
        const std::string part(buffer.data(), static_cast<size_t>(step.size));
        // A peek must match the next unread bytes without moving got forward.
        ASSERT_EQ(part, stream.substr(got.size(), part.size()))
            << "step of " << step.size << (step.peek ? " (peek)" : "");
        if (!step.peek) got += part;
    }
    ASSERT_EQ(got.size(), stream.size());
    // Once every byte is taken, a further recv would block.
    EXPECT_EQ(recv(s, buffer.data(), 10, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// Bytes read ahead wait as much as bytes in the system: when the peer's
// close comes behind them, they are told before the close.
TEST_F(WinSockTest, BytesReadAheadBeforeThePeersCloseAreToldFirst) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    ASSERT_TRUE(RawSendAll(peer, "abcdefgh", 8));
    RawClose(peer);
    rawFds_.pop_back();
    char buffer[8];
    // No pump yet: the receive reads the rest ahead, the system keeps only the close.
    ASSERT_EQ(recv(s, buffer, 2, 0), 2);
    // The 2-byte recv ran with no pump, so the remaining 6 bytes are read ahead and the system
    // keeps only the close.
    Events.clear();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_CLOSE) == 1; }));
    ASSERT_EQ(Events.size(), 2u);
    // FD_READ for the bytes read ahead comes before FD_CLOSE.
    EXPECT_EQ(Events[0].event, FD_READ);
    EXPECT_EQ(recv(s, buffer, 8, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "cdefgh");
    EXPECT_EQ(recv(s, buffer, 8, 0), 0) << "then the close";
}

// A reset that a receive finds behind bytes already read ahead is told once
// those bytes are taken, and only once.
TEST_F(WinSockTest, AResetBehindBytesReadAheadIsToldAfterThem) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    ASSERT_TRUE(RawSendAll(peer, "xyz", 3));
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_READ) == 1; }));
    char buffer[8];
    ASSERT_EQ(recv(s, buffer, 1, 0), 1);
    // No pump: the reset is found by the receive, not by the close event.
    kztest::RawReset(peer);
    rawFds_.pop_back();
    EXPECT_EQ(recv(s, buffer, 1, 0), 1);
    EXPECT_EQ(buffer[0], 'y');
    EXPECT_EQ(recv(s, buffer, 8, 0), 1) << "the last byte read ahead, whatever the system says now";
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(recv(s, buffer, 8, 0), SOCKET_ERROR);
    // The reset is given once, after the read-ahead bytes, and later receives return 0.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_EQ(recv(s, buffer, 8, 0), 0) << "told once";
}

TEST_F(WinSockTest, WritesAreToldAgainOnlyAfterASendThatCouldNotTakeAll) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    EXPECT_EQ(send(s, "full", 4, 0), 4);
    // A send that takes all its bytes does not re-arm FD_WRITE.
    EXPECT_EQ(Count(Settle(), FD_WRITE), 0);
    LimitSocketSends(2, 1);
    // Under this limit the send takes only 2 of its 7 bytes, and that shortfall posts one
    // FD_WRITE.
    EXPECT_EQ(send(s, "partial", 7, 0), 2);
    EXPECT_EQ(Count(Settle(), FD_WRITE), 1);
    LimitSocketSends(0, 1);
    // A send that takes nothing also posts one FD_WRITE.
    EXPECT_EQ(send(s, "blocked", 7, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(Count(Settle(), FD_WRITE), 1);
    char got[6];
    ASSERT_TRUE(kztest::RawRecvExact(peer, got, 6, 3000));
    // The peer sees "full" and the 2 bytes taken, "pa", and nothing of the blocked send.
    EXPECT_EQ(std::string(got, 6), "fullpa");
}

TEST_F(WinSockTest, RefusedConnectReportsItsErrorOnce) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(WSAAsyncSelect(s, window_, EventMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    // Nothing listens on this port, so the connect is refused.
    const sockaddr_in a = Loopback(kztest::FreeLoopbackPort());
    EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([] { return !Events.empty(); }));
    // A refused connect gives only FD_CONNECT carrying WSAECONNREFUSED, with no FD_WRITE or
    // FD_CLOSE.
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].event, FD_CONNECT);
    EXPECT_EQ(Events[0].error, WSAECONNREFUSED);
    EXPECT_TRUE(Settle().empty()) << "nothing after the failed connect";
    char byte;
    EXPECT_EQ(recv(s, &byte, 1, 0), SOCKET_ERROR);
}

TEST_F(WinSockTest, AResetPeerIsReportedAndSendingToItRaisesNoSignal) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    kztest::RawReset(peer);
    rawFds_.pop_back();
    Events.clear();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_CLOSE) == 1; }));
    // A reset gives FD_CLOSE with WSAECONNRESET, where an orderly close gives 0.
    EXPECT_EQ(Events.back().error, WSAECONNRESET);
    // Without care the second send on a reset connection ends the process.
    int failures = 0;
    // All three sends fail; the process living through the loop is the check that no SIGPIPE was
    // raised.
    for (int i = 0; i < 3; ++i) failures += send(s, "x", 1, 0) == SOCKET_ERROR;
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinSockTest, AnOrderlyClosedPeerCanBeSentToWithoutASignal) {
    int peer = -1;
    const SOCKET s = ConnectedPair(&peer);
    RawClose(peer);
    rawFds_.pop_back();
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_CLOSE) == 1; }));
    // The first send draws the peer's reset, the next ones fail: none may raise SIGPIPE.
    int failed = 0;
    // The first sends may still succeed and draw the peer's reset, so sends are retried with 5 ms
    // pumps until one fails, at most 50 times.
    for (int i = 0; i < 50 && failed == 0; ++i) {
        failed = send(s, "x", 1, 0) == SOCKET_ERROR;
        if (!failed) PumpUntil([] { return false; }, 5);
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinSockTest, AcceptTakesEachWaitingConnectionAndItsSocketInheritsTheEvents) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 binds any free port, which GetSocketLocalPort then reads back.
    const sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener, SOMAXCONN), 0);
    const int port = GetSocketLocalPort(listener);
    ASSERT_GT(port, 0);
    ASSERT_EQ(WSAAsyncSelect(listener, window_, EventMessage, FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE), 0);
    const int a = Raw(kztest::RawConnect(port));
    const int b = Raw(kztest::RawConnect(port));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(PumpUntil([] { return Count(Events, FD_ACCEPT) == 1; }));
    // Two connections wait, yet only one FD_ACCEPT is posted, and it is not repeated before an
    // accept.
    EXPECT_EQ(Count(Settle(), FD_ACCEPT), 0) << "told again before an accept";

    sockaddr_in peer = {};
    int length = sizeof peer;
    const SOCKET first = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_NE(first, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.1"));
    // After the first accept, FD_ACCEPT re-arms for the second waiting connection, and the new
    // socket gets its own FD_WRITE.
    std::vector<Event> next = Settle();
    EXPECT_EQ(Count(next, FD_ACCEPT), 1) << "the second connection waits";
    EXPECT_EQ(Count(next, FD_WRITE), 1) << "the accepted socket is selected as the listener was";
    const SOCKET second = accept(listener, nullptr, nullptr);
    ASSERT_NE(second, INVALID_SOCKET);
    EXPECT_NE(first, second);
    // With both connections taken, a third accept would block.
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(send(first, "hi", 2, 0), 2);
    char got[2];
    // Which raw end pairs with first depends on the accept order, so a is tried briefly before b.
    const bool fromA = kztest::RawRecvExact(a, got, 2, 200);
    EXPECT_TRUE(fromA || kztest::RawRecvExact(b, got, 2, 2000));
    EXPECT_EQ(std::string(got, 2), "hi");
}

// Fills two IPv4 addresses for one name and one IPv6 address with only its last byte set for
// another; any other name gives -1.
int FakeResolver(const char* name, HostAddresses* out) {
    *out = HostAddresses{};
    if (std::strcmp(name, "four.test") == 0) {
        out->count = 2;
        const uint8_t a[4] = {10, 1, 2, 3}, b[4] = {10, 1, 2, 4};
        std::memcpy(out->address[0], a, 4);
        std::memcpy(out->address[1], b, 4);
        return 0;
    }
    if (std::strcmp(name, "six.test") == 0) {
        out->ipv6 = 1;
        out->count = 1;
        out->address[0][15] = 1;
        return 0;
    }
    return -1;
}

TEST_F(WinSockTest, HostLookUpGoesThroughTheResolverInForce) {
    SetHostResolver(FakeResolver);
    const hostent* four = gethostbyname("four.test");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->h_addrtype, AF_INET);
    EXPECT_EQ(four->h_length, 4);
    // The second entry holds the second address, and the list ends with null after the two.
    EXPECT_EQ(std::memcmp(four->h_addr_list[1], "\x0A\x01\x02\x04", 4), 0);
    EXPECT_EQ(four->h_addr_list[2], nullptr);
    const hostent* six = gethostbyname("six.test");
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->h_addrtype, AF_INET6);
    EXPECT_EQ(six->h_length, 16);
    EXPECT_EQ(gethostbyname("missing.test"), nullptr);
    // The resolver's -1 is reported as a null result with WSAHOST_NOT_FOUND.
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    // The system resolver answers for the loopback name, where the machine
    // has one (a bare root without /etc/hosts may not).
    SetHostResolver(nullptr);
    if (!kztest::SystemKnowsLocalhost()) GTEST_SKIP() << "this machine's resolver has no address for localhost";
    const hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(local->h_addrtype, AF_INET);
    // The first byte of the first address is 127.
    EXPECT_EQ(static_cast<uint8_t>(local->h_addr_list[0][0]), 127);
}

// A plain test without the fixture, so no WSAStartup comes before these calls.
TEST(WinSockAddresses, DottedAddressesAreReadStrictly) {
    struct Case {
        const char* text;
        const char* bytes;  // null: INADDR_NONE
    } cases[] = {
        {"127.0.0.1", "\x7F\x00\x00\x01"},
        {"10.20.30.40", "\x0A\x14\x1E\x28"},
        {"0.0.0.0", "\x00\x00\x00\x00"},
        {"1.2.3", nullptr},
        {"256.0.0.1", nullptr},
        {"1.2.3.4x", nullptr},
        {"", nullptr},
        {"a.b.c.d", nullptr},
        {"1..2.3", nullptr},
        {"1234.1.1.1", nullptr},
    };
    for (const Case& c : cases) {
        const plat::u_long got = inet_addr(c.text);
        if (!c.bytes) {
            EXPECT_EQ(got, INADDR_NONE) << c.text;
        } else {
            // Bytes are compared in memory order, so the check holds on a host of either byte
            // order.
            EXPECT_EQ(std::memcmp(&got, c.bytes, 4), 0) << c.text;
        }
    }
    // htons and ntohs perform the same swap, so both give the same value.
    EXPECT_EQ(htons(0x1234), ntohs(0x1234));
    const u_short port = htons(10001);
    // 10001 is 0x2711, which htons stores high byte first.
    EXPECT_EQ(std::memcmp(&port, "\x27\x11", 2), 0);
}

}  // namespace
