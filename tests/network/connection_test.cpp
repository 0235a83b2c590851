// The network system and its connections: the lazy start and its failures,
// start after end, host look-up, connect and its numbering, refused and
// defaulted ports, a full table, lost connections with and without
// auto-close, raw mode, invalid handles, stray events, the end, and a
// listening connection accepting from the same system.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/frame_transfer.h"
#include "network/network_registration.h"
#include "network_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_controls.h"

namespace {

using kztest::FrameLength;
using kztest::RawSendAll;

// Adds one probe to kztest::NetWorkTest; the connect, listen, log, pump and drop helpers the tests
// call come from that base.
class ConnectionTest : public kztest::NetWorkTest {
  protected:
    // Returns false both when the handle has no record and when its record is marked disconnected,
    // so a PumpUntil on !Connected ends for a lost connection and for a freed one alike.
    bool Connected(HandleValue h) {
        const SocketData* sd = GetSocketData(h);
        return sd && sd->connected;
    }
};

// The two lines a successful start logs, trailing space included; comparing Log() with exactly
// this shows one start happened and nothing else was written.
constexpr char StartLines[] = "ネットワーク関連を初期化します\r\n初期化を完了しました \r\n";

// The system starts lazily: initialised reads 0 until the first look-up, which creates the hidden
// window; the second look-up adds no log line, so the start runs once.
TEST_F(ConnectionTest, TheFirstLookUpStartsTheSystemWithItsHiddenChildWindow) {
    uint8_t out[4] = {};
    EXPECT_EQ(NetWorkSystem.initialised, 0);
    EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    EXPECT_EQ(std::memcmp(out, "\x7F\x00\x00\x01", 4), 0);
    EXPECT_EQ(NetWorkSystem.initialised, 1);
    EXPECT_EQ(Log(), StartLines);
    const plat::HWND w = NetWorkSystem.window;
    ASSERT_TRUE(plat::IsWindow(w));
    char title[32] = {};
    plat::GetWindowTextA(w, title, sizeof title);
    EXPECT_STREQ(title, "WinSockProc");
    const auto style = static_cast<plat::DWORD>(plat::GetWindowLongPtrA(w, plat::GWL_STYLE));
    // Of these three style bits the window must have child and minimised set and visible clear, so
    // it never shows.
    EXPECT_EQ(style & (plat::WS_CHILD | plat::WS_MINIMIZE | plat::WS_VISIBLE), plat::WS_CHILD | plat::WS_MINIMIZE);
    EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    EXPECT_EQ(Log(), "") << "started once";
}

TEST_F(ConnectionTest, AFailedStartLeavesTheSystemOffAndTheNextLookUpStartsIt) {
    // A granted version is 1.1 only when both of its bytes are 1.
    constexpr char WrongVersion[] = "Winsock.DLLのバージョンが違います\r\n";
    // A case either makes a named platform call fail through InjectFault, or leaves fault null and
    // has the version word granted instead; by the inline notes the low byte is the major number,
    // so 0x0201 is 1.2 and 0x0102 is 2.1, both refused like 0x0002.
    struct Case {
        const char* fault;  // null: the version below is granted instead of 1.1
        plat::WORD version;
        const char* text;
    } cases[] = {
        {"WSAStartup", 0, "WinSock.DLLが導入されていません\r\n"},
        {nullptr, 0x0002, WrongVersion},
        {nullptr, 0x0201, WrongVersion},  // major 1, minor 2
        {nullptr, 0x0102, WrongVersion},  // major 2, minor 1
        {"RegisterClass", 0, "ネットワーク処理用の子ウインドウクラスの登録に失敗しました\r\n"},
        {"CreateWindowEx", 0, "ネットワーク処理用の子ウインドウの作成に失敗しました\r\n"},
    };
    uint8_t out[4];
    for (const Case& c : cases) {
        if (c.fault)
            plat::testing::InjectFault(c.fault, 2);
        else
            plat::SetGrantedWinSockVersion(c.version);
        // The open makes a second start attempt after the look-up's failed one; both must fail the
        // same way and leave initialised at 0.
        EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), -1) << c.text;
        EXPECT_EQ(OpenNetWorkConnection(Loopback(), 1), -1) << "a second start attempt, failing the same way";
        EXPECT_EQ(NetWorkSystem.initialised, 0);
        // The granted version is reset here, before the checks, so the recovery look-up further
        // down is not refused again.
        plat::SetGrantedWinSockVersion(0);
        const std::string log = Log();
        // The log must begin with the start line followed at once by the case's tab-indented
        // reason.
        EXPECT_EQ(log.find(std::string("ネットワーク関連を初期化します\r\n\t") + c.text), 0u) << log;
        // WSACleanup fails because nothing is left started; had the failed start kept its
        // WSAStartup, this call would succeed.
        EXPECT_EQ(plat::WSACleanup(), plat::SOCKET_ERROR) << "WinSock left started: " << c.text;
        // Nothing of the failed start stands in the way of the next one.
        if (c.fault) plat::testing::InjectFault(c.fault, 0);
        // Once the fault is cleared the same look-up succeeds; ending the system and draining the
        // log give the next case a stopped system and an empty log.
        EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), 0) << c.text;
        EXPECT_EQ(EndNetWorkSystem(), 0);
        Log();
    }
}

// Each case sets both switches and reads them back inverted: packet mode 0 reads as raw 1,
// auto-close 0 as no-auto-close 1, and any nonzero value, 7 or -1, counts as on, so the last case
// reads 0 and 0.
TEST_F(ConnectionTest, SettingsAreKeptAcrossAStartAndClearedByTheEnd) {
    struct Case {
        int32_t framed, autoClose;
        int32_t raw, noAutoClose;
    } cases[] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}, {7, -1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetNetWorkPacketMode(c.framed), 0);
        EXPECT_EQ(SetNetWorkAutoClose(c.autoClose), 0);
        EXPECT_EQ(GetNetWorkRawMode(), c.raw);
        EXPECT_EQ(GetNetWorkNoAutoClose(), c.noAutoClose);
    }
    // Both switches are set off before any start, so the connection made next must copy raw
    // framing and no auto-close into its record.
    SetNetWorkPacketMode(0);
    SetNetWorkAutoClose(0);
    int peer = -1;
    const HandleValue h = Connect(&peer);
    EXPECT_EQ(GetNetWorkRawMode(), 1) << "a start keeps the settings";
    // The start sets a 2000 ms connect time-out; the end puts it back to 0 together with both
    // switches, and closes the connection so the peer sees it shut.
    EXPECT_EQ(NetWorkSystem.connectTimeout, 2000);
    EXPECT_EQ(GetSocketData(h)->framed, 0);
    EXPECT_EQ(GetSocketData(h)->autoClose, 0);
    EXPECT_EQ(EndNetWorkSystem(), 0);
    EXPECT_EQ(GetNetWorkRawMode(), 0);
    EXPECT_EQ(GetNetWorkNoAutoClose(), 0);
    EXPECT_EQ(NetWorkSystem.connectTimeout, 0);
    EXPECT_TRUE(kztest::RawPeerClosed(peer, 3000));
    // And it starts again in the same process.
    Log();
    uint8_t out[4];
    EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    EXPECT_EQ(Log(), StartLines);
}

// With CloseRequested set, neither a look-up nor an open starts anything: both return -1 and not
// even the start line is logged.
TEST_F(ConnectionTest, NothingStartsOnceTheMainWindowWasAskedToClose) {
    SystemState.CloseRequested = 1;
    uint8_t out[4];
    EXPECT_EQ(ResolveHostIPv4("127.0.0.1", out), -1);
    EXPECT_EQ(OpenNetWorkConnection(Loopback(), 1), -1);
    EXPECT_EQ(NetWorkSystem.initialised, 0);
    EXPECT_EQ(Log(), "");
}

// Counts its calls so a test can tell which look-ups reached the resolver at all.
int ResolverCalls = 0;
int FakeResolver(const char* name, plat::HostAddresses* out) {
    ++ResolverCalls;
    *out = plat::HostAddresses{};
    out->count = 1;
    if (std::strcmp(name, "game.test") == 0) {
        std::memcpy(out->address[0], "\xC0\xA8\x01\x02", 4);
        return 0;
    }
    if (std::strcmp(name, "six.test") == 0) {
        out->ipv6 = 1;
        out->address[0][15] = 1;
        return 0;
    }
    return -1;
}

// Expected outcomes: a resolved IPv4 address is copied, an IPv6-only answer gives -2, a resolver
// failure -1, dotted quads are parsed without calling the resolver, and null fails without calling
// it.
TEST_F(ConnectionTest, LookUpsGiveTheFirstIPv4AddressAndTakeDottedAddressesAsTheyStand) {
    plat::SetHostResolver(FakeResolver);
    struct Case {
        const char* name;
        int result;
        const char* bytes;
        int resolverCalls;
    } cases[] = {
        {"game.test", 0, "\xC0\xA8\x01\x02", 1},  {"six.test", -2, nullptr, 1},
        {"missing.test", -1, nullptr, 1},         {"127.0.0.2", 0, "\x7F\x00\x00\x02", 0},  // no reverse name needed
        {"10.0.0.255", 0, "\x0A\x00\x00\xFF", 0}, {nullptr, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Prefilled with 0xEE so any byte written by a failing look-up shows up in the check
        // below.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ResolverCalls = 0;
        EXPECT_EQ(ResolveHostIPv4(c.name, out), c.result) << (c.name ? c.name : "null");
        EXPECT_EQ(ResolverCalls, c.resolverCalls) << (c.name ? c.name : "null");
        if (c.bytes)
            EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.name;
        else
            EXPECT_EQ(out[0], 0xEE) << "output written on failure";
    }
}

// Reading the expected values with the type at bit 27 and the check number from bit 16, 9 << 27 is
// 0x48000000: a gets check 0 in slot 0, b check 1 in slot 1. Closing a frees slot 0, which c takes
// with check 2 (0x48020000), so a's old value is refused from then on. The peer port is stored in
// network byte order, and connects log nothing beyond the start lines.
TEST_F(ConnectionTest, EveryConnectMakesItsOwnConnectionNumberedWhenComplete) {
    int port = 0;
    const int listener = Listen(&port);
    const HandleValue a = OpenNetWorkConnection(Loopback(), port);
    const HandleValue b = OpenNetWorkConnection(Loopback(), port);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_EQ(static_cast<uint32_t>(a), 0x48000000u) << "type 9, check 0, slot 0";
    EXPECT_EQ(static_cast<uint32_t>(b), 0x48010001u);
    EXPECT_EQ(GetSocketData(a)->serial, 0);
    EXPECT_EQ(GetSocketData(b)->peerPort, plat::htons(static_cast<plat::u_short>(port)));
    EXPECT_EQ(std::memcmp(GetSocketData(b)->peerIPv4, "\x7F\x00\x00\x01", 4), 0);
    // Two connections on the wire, not one shared.
    EXPECT_GE(Keep(kztest::RawAccept(listener, 3000)), 0);
    EXPECT_GE(Keep(kztest::RawAccept(listener, 3000)), 0);
    // Closing frees the lowest slot for the next connect, under a new number.
    EXPECT_EQ(CloseNetWorkConnection(a), 0);
    const HandleValue c = OpenNetWorkConnection(Loopback(), port);
    EXPECT_EQ(static_cast<uint32_t>(c), 0x48020000u);
    EXPECT_EQ(GetNetWorkAcceptState(a), -1);
    EXPECT_EQ(Log(), StartLines);
}

// The look-up runs first and its log is drained, so only the failure's line is compared. With no
// listener on the port the open waits at least the 2000 ms time-out, logs the address and an error
// number once, and leaves no table entry, no list node (head links straight to tail) and no open
// socket.
TEST_F(ConnectionTest, ARefusedConnectWaitsOutTheTimeOutAndLogsTheAddressOnce) {
    plat::testing::UseVirtualClock(1000, 100000);
    const int port = kztest::FreeLoopbackPort();
    uint8_t out[4];
    ASSERT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    Log();
    const plat::DWORD before = plat::timeGetTime();
    EXPECT_EQ(OpenNetWorkConnection(Loopback(), port), -1);
    EXPECT_GE(plat::timeGetTime() - before, 2000u);
    EXPECT_EQ(Log(), "ネットワークログ。127.0.0.1 への接続に失敗しました。\r\n[10035]\r\n");
    EXPECT_EQ(NetWorkTable.Count, 0);
    EXPECT_EQ(NetWorkSystem.listHead.next, &NetWorkSystem.listTail);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    // The failure took no number: the next connection still gets check 0.
    plat::testing::UseRealClock();
    int peer = -1;
    EXPECT_EQ(HandleCheck(Connect(&peer)), 0);
}

// 70000 lies above the 16-bit port range and -2 is negative; both are refused without leaving a
// socket open. -1 picks DefaultNetWorkPort, 10001, so the test skips when that port is busy. The
// peer reads a 4-byte length and then the five bytes, so the default connection is framed.
TEST_F(ConnectionTest, PortsOutsideTheRangeAreRefusedAndMinusOneIsTheDefault) {
    EXPECT_EQ(OpenNetWorkConnection(Loopback(), 70000), -1);
    EXPECT_EQ(OpenNetWorkConnection(Loopback(), -2), -1);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    if (!kztest::LoopbackPortFree(DefaultNetWorkPort)) GTEST_SKIP() << "port 10001 is taken on this machine";
    const int listener = Keep(kztest::RawListen(DefaultNetWorkPort, nullptr));
    ASSERT_GE(listener, 0);
    const HandleValue h = OpenNetWorkConnection(Loopback(), -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetSocketData(h)->peerPort, plat::htons(10001));
    const int peer = Keep(kztest::RawAccept(listener, 3000));
    ASSERT_GE(peer, 0);
    EXPECT_EQ(NetWorkSend(h, "10001", 5), 0);
    char got[9];
    ASSERT_TRUE(kztest::RawRecvExact(peer, got, 9, 3000));
    EXPECT_EQ(std::string(got, 9), FrameLength(5) + "10001");
}

// After one look-up starts the system and its log is drained, every connection slot is filled with
// the same static record, which lives for the whole run, so the open finds no free slot, logs its
// message and leaves no socket open; the slots are emptied again afterwards.
TEST_F(ConnectionTest, AFullTableRefusesTheConnectWithItsMessage) {
    uint8_t out[4];
    ASSERT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    Log();
    // Stand-in records fill every connection slot; the listening slot stays free.
    static SocketData standIn;
    for (int32_t slot = 0; slot < NetWorkSlotCount; ++slot) HandleTableOccupy(&NetWorkTable, slot, &standIn);
    EXPECT_EQ(OpenNetWorkConnection(Loopback(), 1), -1);
    EXPECT_EQ(Log(), "ソケットに空きがありません\r\n");
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    for (int32_t slot = 0; slot < NetWorkSlotCount; ++slot) HandleTableRemoveSlot(&NetWorkTable, slot);
}

// The peer sends one frame and then closes. The bytes stay readable after the loss, while sending
// fails. Reading the state twice shows that reporting the loss (0) frees nothing; with auto-close
// on, the pump after it frees the record, and every later call on the handle returns -1 without
// logging.
TEST_F(ConnectionTest, ALostConnectionIsReadableUntilItsLossIsSeenThenAutoCloseFreesIt) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string wire = FrameLength(3) + "bye";
    ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
    Drop(peer);
    ASSERT_TRUE(PumpUntil([&] { return !Connected(h); }));
    Settle();  // nobody asked: it stays
    char got[3];
    EXPECT_EQ(GetNetWorkDataLength(h), 3);
    EXPECT_EQ(NetWorkRecv(h, got, 3), 0);
    EXPECT_EQ(std::string(got, 3), "bye");
    Log();
    EXPECT_EQ(NetWorkSend(h, "x", 1), -1);
    EXPECT_EQ(GetNetWorkAcceptState(h), 0);
    EXPECT_EQ(GetNetWorkAcceptState(h), 0);
    EXPECT_EQ(ProcessNetWorkMessage(1), 0);
    EXPECT_EQ(GetSocketData(h), nullptr);
    EXPECT_EQ(GetNetWorkAcceptState(h), -1);
    EXPECT_EQ(GetNetWorkDataLength(h), -1);
    EXPECT_EQ(NetWorkRecv(h, got, 1), -1);
    EXPECT_EQ(CloseNetWorkConnection(h), -1);
    EXPECT_EQ(Log(), "") << "a lost or freed connection is refused without a log line";
}

// With auto-close off, three rounds of reporting the reset and pumping leave the record in place;
// only CloseNetWorkConnection frees it.
TEST_F(ConnectionTest, WithoutAutoCloseALostConnectionStaysUntilItIsClosed) {
    SetNetWorkAutoClose(0);
    int peer = -1;
    const HandleValue h = Connect(&peer);
    Drop(peer, true);  // a reset
    ASSERT_TRUE(PumpUntil([&] { return !Connected(h); }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetNetWorkAcceptState(h), 0);
        ProcessNetWorkMessage(1);
    }
    EXPECT_NE(GetSocketData(h), nullptr);
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    EXPECT_EQ(GetSocketData(h), nullptr);
}

// In raw mode a send returns the byte count (4) instead of 0, and the length query is not a count:
// -1 with nothing waiting, 1 once the three bytes wait, 0 after the peer has closed and all was
// read. Peek and receive return how many bytes they took: 3 of 8, then 2, then the last 1.
TEST_F(ConnectionTest, RawConnectionsPassTheBytesAsTheyAre) {
    SetNetWorkPacketMode(0);
    int peer = -1;
    const HandleValue h = Connect(&peer);
    EXPECT_EQ(GetNetWorkDataLength(h), -1) << "nothing waiting";
    EXPECT_EQ(NetWorkSend(h, "raw!", 4), 4);
    char got[8] = {};
    ASSERT_TRUE(kztest::RawRecvExact(peer, got, 4, 3000));
    EXPECT_EQ(std::string(got, 4), "raw!");
    ASSERT_TRUE(RawSendAll(peer, "xyz", 3));
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 1; }));
    EXPECT_EQ(NetWorkRecvToPeek(h, got, 8), 3);
    EXPECT_EQ(NetWorkRecv(h, got, 2), 2);
    EXPECT_EQ(NetWorkRecv(h, got, 8), 1);
    EXPECT_EQ(got[0], 'z');
    EXPECT_EQ(GetSocketData(h)->recvRing.data, nullptr) << "a raw connection uses no ring";
    Drop(peer);
    EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 0; }));
}

// Each bad value differs from a live handle in one field, or is -1, or has bit 31 set; every one
// of the eight calls must refuse it with -1 and no log line, and the live handle still reads
// connected (1) afterwards.
TEST_F(ConnectionTest, InvalidHandlesAreRefusedEverywhereWithoutALogLine) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    Log();
    const struct {
        HandleValue handle;
        const char* what;
    } bad[] = {
        {kztest::WithType(h, HandleTypeSound), "another type"},
        {kztest::WithSlot(h, 4097), "slot past 4096"},
        {kztest::WithSlot(h, NetWorkListenSlot), "the empty listening slot"},
        {kztest::WithSlot(h, 5), "an empty slot"},
        {kztest::WithCheck(h, HandleCheck(h) + 1), "a stale check number"},
        {-1, "the failure value"},
        {static_cast<HandleValue>(static_cast<uint32_t>(h) | 0x80000000u), "bit 31 set"},
    };
    char buffer[4];
    for (const auto& b : bad) {
        EXPECT_EQ(GetNetWorkAcceptState(b.handle), -1) << b.what;
        EXPECT_EQ(GetNetWorkDataLength(b.handle), -1) << b.what;
        EXPECT_EQ(NetWorkRecv(b.handle, buffer, 1), -1) << b.what;
        EXPECT_EQ(NetWorkRecvToPeek(b.handle, buffer, 1), -1) << b.what;
        EXPECT_EQ(NetWorkSend(b.handle, "x", 1), -1) << b.what;
        EXPECT_EQ(RecvSocket(b.handle), -1) << b.what;
        EXPECT_EQ(SendSocket(b.handle), -1) << b.what;
        EXPECT_EQ(CloseNetWorkConnection(b.handle), -1) << b.what;
    }
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(GetNetWorkAcceptState(h), 1);
}

// A notification whose socket matches no connection is logged as error 1 and answered 0, both
// directly and through the registered subsystem entry; the live connection stays connected, and
// the subsystem table is reset to absent at the end.
TEST_F(ConnectionTest, AnEventForNoConnectionIsLoggedAndAnswered0) {
    EXPECT_EQ(HandleNetWorkEvent(nullptr, SocketNotifyMessage, 12345, plat::FD_READ), 0);
    EXPECT_EQ(Log(), "通信エラー No.1\r\n");
    // Through the main window's entry once the network is registered.
    RegisterNetWorkSubsystem();
    EXPECT_FALSE(IsSubsystemEntryAbsent(&SubsystemEntries::ProcessNetWorkMessage));
    int peer = -1;
    const HandleValue h = Connect(&peer);
    Log();
    EXPECT_EQ(Subsystems.HandleNetWorkEvent(GetSocketData(h)->socket + 1000, plat::FD_CLOSE), 0);
    EXPECT_EQ(Log(), "通信エラー No.1\r\n");
    EXPECT_TRUE(Connected(h));
    Subsystems = AbsentSubsystems;
}

// A message number used only by these tests; HiddenWindowProc keeps the window's own procedure so
// other messages still reach it.
constexpr plat::UINT EchoMessage = 0x7000;
int EchoDispatches = 0;
plat::WNDPROC HiddenWindowProc = nullptr;
// Posts itself again each time it is handled, as a socket event would that
// its own handling re-arms.
plat::LRESULT EchoingProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Everything else, socket notifications included, goes to the saved procedure.
    if (msg != EchoMessage) return plat::CallWindowProcA(HiddenWindowProc, hwnd, msg, wParam, lParam);
    ++EchoDispatches;
    // Re-posting keeps the queue never empty, so a pump that dispatched until the queue ran dry
    // would never return.
    plat::PostMessageA(hwnd, EchoMessage, 0, 0);
    return 0;
}

// Each call dispatches only the echo queued before it, not the one posted while it ran: one per
// call, with argument 1 and with 0. Afterwards the window's procedure is restored and its queue
// emptied, so no leftover echo is dispatched later.
TEST_F(ConnectionTest, APumpDispatchesOnlyWhatWasQueuedWhenItBegan) {
    uint8_t out[4];
    ASSERT_EQ(ResolveHostIPv4("127.0.0.1", out), 0);
    const plat::HWND window = NetWorkSystem.window;
    HiddenWindowProc = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongPtrA(window, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(EchoingProc)));
    EchoDispatches = 0;
    plat::PostMessageA(window, EchoMessage, 0, 0);
    EXPECT_EQ(ProcessNetWorkMessage(1), 0);
    EXPECT_EQ(EchoDispatches, 1);
    EXPECT_EQ(ProcessNetWorkMessage(0), 0);
    EXPECT_EQ(EchoDispatches, 2);
    plat::SetWindowLongPtrA(window, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(HiddenWindowProc));
    plat::MSG m;
    while (plat::PeekMessageA(&m, window, 0, 0, plat::PM_REMOVE)) {}
}

constexpr plat::UINT CountedMessage = 0x7001;
int CountedDispatches = 0;
// Counts dispatches without re-posting, so each posted message is handled once.
plat::LRESULT CountingProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg != CountedMessage) return plat::CallWindowProcA(HiddenWindowProc, hwnd, msg, wParam, lParam);
    ++CountedDispatches;
    return 0;
}

// Inside one operation the steps leave out pumps once the operation's own
// pump found nothing; that must end with the operation. A message queued
// after any operation is dispatched by the next pump of a step run on its
// own, and by the first pump of the next operation.
TEST_F(ConnectionTest, WhatIsQueuedAfterAnOperationIsDispatchedByTheNextPump) {
    // Twenty bytes are left held on the connection so every receive case below has data.
    int peer = -1;
    const HandleValue h = Connect(&peer);
    ASSERT_NE(h, -1);
    const std::string frame = FrameLength(20) + "abcdefghijklmnopqrst";
    ASSERT_TRUE(RawSendAll(peer, frame.data(), frame.size()));
    ASSERT_TRUE(PumpUntil([&] { return Held(h) == 20; }));
    const plat::HWND window = NetWorkSystem.window;
    HiddenWindowProc = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongPtrA(window, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(CountingProc)));
    char buffer[32];
    // Each operation runs three times, once before each next step. Peeks take nothing and the
    // three 2-byte receives leave 20 - 6 = 14 bytes, so the 32-byte receive is refused and the
    // length query returns 14.
    struct Case {
        const char* what;
        std::function<int()> operation;
        int result;
    } cases[] = {
        {"NetWorkSend", [&] { return NetWorkSend(h, "ping", 4); }, 0},
        {"NetWorkRecvToPeek", [&] { return NetWorkRecvToPeek(h, buffer, 2); }, 0},
        {"NetWorkRecv", [&] { return NetWorkRecv(h, buffer, 2); }, 0},
        {"NetWorkRecv of too much", [&] { return NetWorkRecv(h, buffer, 32); }, -1},
        {"GetNetWorkDataLength", [&] { return GetNetWorkDataLength(h); }, 14},
    };
    using Step = int (*)(HandleValue);
    // The cast picks the overload of RecvSocket and SendSocket that takes only a handle.
    const struct {
        const char* what;
        std::function<int()> next;
    } nexts[] = {
        {"RecvSocket", [&] { return static_cast<Step>(RecvSocket)(h); }},
        {"SendSocket", [&] { return static_cast<Step>(SendSocket)(h); }},
        {"GetNetWorkAcceptState", [&] { return GetNetWorkAcceptState(h); }},
    };
    for (const Case& c : cases) {
        for (const auto& next : nexts) {
            CountedDispatches = 0;
            // The operation's own pump found the queue empty; the message posted after it must be
            // dispatched exactly once by the next step run alone.
            EXPECT_EQ(c.operation(), c.result) << c.what;
            EXPECT_EQ(CountedDispatches, 0) << c.what;
            plat::PostMessageA(window, CountedMessage, 0, 0);
            EXPECT_NE(next.next(), -1) << c.what << ", then " << next.what;
            EXPECT_EQ(CountedDispatches, 1) << c.what << ", then " << next.what;
        }
    }
    // A message queued before an operation is dispatched by its first pump,
    // and the pumps its steps then make find it gone.
    CountedDispatches = 0;
    // Posted before the send, the message is dispatched by its first pump; a count of 1, not 2,
    // shows the later pumps found it gone. The peer's first eight bytes are the first case's ping
    // frame.
    plat::PostMessageA(window, CountedMessage, 0, 0);
    EXPECT_EQ(NetWorkSend(h, "pong", 4), 0);
    EXPECT_EQ(CountedDispatches, 1);
    EXPECT_EQ(kztest::RawRecvUntilClosed(peer, 200).substr(0, 8), FrameLength(4) + "ping");
    plat::SetWindowLongPtrA(window, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(HiddenWindowProc));
}

// LimitSocketSends(0, 4) holds the sends back, so the ten bytes for the second connection stay
// queued (held 10). The end still sends them as one frame before closing, closes the other two,
// destroys the window and logs its two lines; a second end returns 0 and logs nothing.
TEST_F(ConnectionTest, TheEndSendsWhatIsQueuedClosesEveryConnectionAndTheWindow) {
    int peers[3];
    HandleValue handles[3];
    for (int i = 0; i < 3; ++i) handles[i] = Connect(&peers[i]);
    plat::LimitSocketSends(0, 4);
    ASSERT_EQ(NetWorkSend(handles[1], "last words", 10), 0);
    ASSERT_EQ(GetSocketData(handles[1])->sendRing.held, 10);
    const plat::HWND window = NetWorkSystem.window;
    Log();
    EXPECT_EQ(EndNetWorkSystem(), 0);
    EXPECT_EQ(Log(), "ネットワーク関連の終了処理を行います \r\nネットワーク関連の終了処理は完了しました\r\n");
    EXPECT_FALSE(plat::IsWindow(window));
    EXPECT_EQ(kztest::RawRecvUntilClosed(peers[1], 3000), FrameLength(10) + "last words");
    EXPECT_TRUE(kztest::RawPeerClosed(peers[0], 3000));
    EXPECT_TRUE(kztest::RawPeerClosed(peers[2], 3000));
    EXPECT_EQ(EndNetWorkSystem(), 0);
    EXPECT_EQ(Log(), "");
}

// Port 0 lets the system choose; the chosen port is read back from the listening socket. Only one
// listener is allowed, and it sits in NetWorkListenSlot.
TEST_F(ConnectionTest, AListeningConnectionAcceptsWhileItsOwnSystemConnects) {
    const HandleValue listener = OpenNetWorkListener(Loopback(), 0);
    ASSERT_NE(listener, -1);
    EXPECT_EQ(HandleSlot(listener), NetWorkListenSlot);
    EXPECT_EQ(OpenNetWorkListener(Loopback(), 0), -1) << "one listening connection";
    const int port = plat::GetSocketLocalPort(GetSocketData(listener)->socket);
    ASSERT_GT(port, 0);
    Log();
    // The accept completes during the connect's wait: the two must not share a slot.
    const HandleValue client = OpenNetWorkConnection(Loopback(), port);
    ASSERT_NE(client, -1);
    // Three entries: the listener, the client and the accepted connection.
    ASSERT_TRUE(PumpUntil([] { return NetWorkTable.Count == 3; }));
    HandleValue accepted = -1;
    // The walk starts after the head and stops at the tail node, whose next is null; the entry
    // that is neither client nor listener is the accepted one.
    for (ListNode* n = NetWorkSystem.listHead.next; n->next; n = n->next)
        if (n->value != client && n->value != listener) accepted = n->value;
    ASSERT_NE(accepted, -1);
    EXPECT_NE(HandleSlot(accepted), HandleSlot(client));
    EXPECT_EQ(Log(), "");
    // Framed sends on both sides: the length query counts payload bytes, 4 then 5. After the
    // listener closes, the accepted connection stays connected.
    EXPECT_EQ(NetWorkSend(client, "ping", 4), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(accepted) == 4; }));
    EXPECT_EQ(NetWorkSend(accepted, "pong!", 5), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(client) == 5; }));
    char got[5];
    EXPECT_EQ(NetWorkRecv(client, got, 5), 0);
    EXPECT_EQ(std::string(got, 5), "pong!");
    EXPECT_EQ(CloseNetWorkConnection(listener), 0);
    EXPECT_EQ(GetNetWorkAcceptState(accepted), 1) << "accepted connections outlive the listener";
}

}  // namespace
