// Peers that misbehave, speaking raw TCP on loopback: floods taken in
// bounded steps, frames piling up, a close after much data, negative and
// near-2 GiB frame lengths, a length cut short, a close in the middle of a
// frame, a flood of data with nobody reading, a peer that reads nothing, and
// a thousand connections. The library must not crash, hang or grow without
// bound, and must lose no byte of well-formed frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/frame_transfer.h"
#include "network_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/winsock/winsock_controls.h"

namespace {

using kztest::FrameLength;
using kztest::RawSendAll;

class HostilePeerTest : public kztest::NetWorkTest {
  protected:
    const SocketData* Record(HandleValue h) { return GetSocketData(h); }
    std::string Recv(HandleValue h, int32_t n) {
        std::string out(static_cast<size_t>(n), '?');
        return NetWorkRecv(h, out.data(), n) == 0 ? out : "(refused)";
    }
    // A connection whose receive steps take at most 4 frames and 8192 bytes.
    HandleValue ConnectWithSmallSteps(int* peer) {
        NetWorkLimits.ReceiveStepBytes = 8192;
        NetWorkLimits.ReceiveStepFrames = 4;
        return Connect(peer);
    }
    // Sends the bytes and waits until all of them wait on the library's side.
    static bool Deliver(int peer, const std::string& wire) {
        return RawSendAll(peer, wire.data(), wire.size()) && kztest::RawWaitDelivered(peer, 3000);
    }
    // Virtual milliseconds one auto-close pass takes.
    uint32_t TimedAutoClosePass() {
        plat::testing::UseVirtualClock(1000, 100000);
        const plat::DWORD before = plat::timeGetTime();
        ProcessNetWorkMessage(1);
        const plat::DWORD spent = plat::timeGetTime() - before;
        plat::testing::UseRealClock();
        return spent;
    }
};

// Frames of varying length whose bytes count on from `first`.
std::string Frames(uint32_t* counter, int count) {
    std::string wire;
    for (int i = 0; i < count; ++i) {
        const int32_t length = static_cast<int32_t>((*counter * 7919u) % 70000u) + 1;
        wire += FrameLength(length);
        for (int32_t k = 0; k < length; ++k) wire += static_cast<char>((*counter)++ % 253);
    }
    return wire;
}

// `count` frames of `length` bytes each, whose bytes count on as Frames' do.
std::string Frames(uint32_t* counter, int count, int32_t length) {
    std::string wire;
    for (int i = 0; i < count; ++i) {
        wire += FrameLength(length);
        for (int32_t k = 0; k < length; ++k) wire += static_cast<char>((*counter)++ % 253);
    }
    return wire;
}

// Takes everything the ring holds and checks that it continues the count
// at *checked and reaches `upTo`.
::testing::AssertionResult TakeCounted(HandleValue h, size_t* checked, uint32_t upTo) {
    const int n = GetNetWorkDataLength(h);
    if (n < 0) return ::testing::AssertionFailure() << "refused";
    std::string got(static_cast<size_t>(n), '?');
    if (n > 0 && NetWorkRecv(h, got.data(), n) != 0) return ::testing::AssertionFailure() << "not taken";
    for (size_t i = 0; i < got.size(); ++i, ++*checked)
        if (static_cast<uint8_t>(got[i]) != *checked % 253) return ::testing::AssertionFailure() << "byte " << *checked;
    if (*checked != upTo) return ::testing::AssertionFailure() << *checked << " bytes of " << upTo;
    return ::testing::AssertionSuccess();
}

TEST_F(HostilePeerTest, OneReceiveStepTakesNoMoreThanItsBudgetAndTheNextGoesOn) {
    int peer = -1;
    const HandleValue h = ConnectWithSmallSteps(&peer);
    uint32_t counter = 0;
    struct Case {
        const char* what;
        int frames;
        int32_t length;
        std::vector<int32_t> steps;  // what each step takes, all of it waiting
    } cases[] = {
        // Short frames: four per step.
        {"short frames", 10, 100, {400, 400, 200}},
        // Long frames: 8192 bytes per step, going on into the next frame
        // once one is complete.
        {"long frames", 3, 20000, {8192, 8192, 8192, 8192, 8192, 8192, 8192, 2656}},
    };
    size_t checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Deliver(peer, Frames(&counter, c.frames, c.length)));
        for (int32_t expected : c.steps) {
            const int32_t before = Held(h);
            ASSERT_EQ(RecvSocket(h), 0);
            EXPECT_EQ(Held(h) - before, expected);
        }
        EXPECT_TRUE(TakeCounted(h, &checked, counter));
    }
}

// Socket events that come faster than the message loop pumps run one
// receive step per connection between two of its pumps; the events put off
// are posted again by the next pump, so the bytes keep coming.
TEST_F(HostilePeerTest, BetweenTwoPumpsOfTheMessageLoopAConnectionsEventsRunOneStep) {
    int peer = -1;
    const HandleValue h = ConnectWithSmallSteps(&peer);
    uint32_t counter = 0;
    ASSERT_TRUE(Deliver(peer, Frames(&counter, 12, 1000)));
    const plat::WPARAM socket = Record(h)->socket;
    for (int i = 0; i < 3; ++i) HandleNetWorkEvent(NetWorkSystem.window, SocketNotifyMessage, socket, plat::FD_READ);
    EXPECT_EQ(Held(h), 4000);
    int32_t last = Held(h);
    ASSERT_TRUE(PumpUntil([&] {
        const int32_t now = Held(h);
        EXPECT_LE(now - last, 4000) << "more than one step in one pump";
        last = now;
        return now == 12000;
    }));
    size_t checked = 0;
    EXPECT_TRUE(TakeCounted(h, &checked, counter));
}

// Frames that pile up while nobody reads make the receive ring grow a
// number of times logarithmic in what it holds: 8 MiB in 64 KiB frames.
TEST_F(HostilePeerTest, FramesPilingUpGrowTheReceiveRingALogarithmicNumberOfTimes) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    uint32_t counter = 0;
    const std::string wire = Frames(&counter, 128, 64 * 1024);
    // Every tracked allocation takes the next number; while frames come in,
    // only the growths of the ring allocate.
    const uint16_t firstId = SystemState.AllocNextId;
    size_t sent = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (sent < wire.size()) sent += kztest::RawSendSome(peer, wire.data() + sent, wire.size() - sent);
            return Held(h) == static_cast<int32_t>(counter);
        },
        30000));
    const int growths = static_cast<uint16_t>(SystemState.AllocNextId - firstId);
    EXPECT_LE(growths, 9) << "log2(128) + 2";
    size_t checked = 0;
    EXPECT_TRUE(TakeCounted(h, &checked, counter));
}

// Once the peer has closed, the bytes it sent before are all taken in when
// the loss is seen, whatever one step takes: they can all be read before the
// next auto-close pass frees the connection.
TEST_F(HostilePeerTest, WhatAPeerSentBeforeItsCloseIsHeldWhenTheLossIsSeen) {
    int peer = -1;
    const HandleValue h = ConnectWithSmallSteps(&peer);
    uint32_t counter = 0;
    ASSERT_TRUE(Deliver(peer, Frames(&counter, 10, 4000)));
    Drop(peer);
    ASSERT_TRUE(PumpUntil([&] { return !Record(h)->connected; }));
    EXPECT_EQ(GetNetWorkAcceptState(h), 0);
    EXPECT_EQ(Held(h), 40000);
    size_t checked = 0;
    EXPECT_TRUE(TakeCounted(h, &checked, counter));
    ProcessNetWorkMessage(1);
    EXPECT_EQ(GetSocketData(h), nullptr);
}

TEST_F(HostilePeerTest, ANegativeLengthPutsTheConnectionInErrorOnceTheBytesBeforeItAreTaken) {
    for (int32_t length : {-1, -1000, static_cast<int32_t>(0x80000000u)}) {
        int peer = -1;
        const HandleValue h = Connect(&peer);
        const std::string wire = FrameLength(3) + "abc" + FrameLength(length) + std::string(64, 'x');
        Log();
        ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
        ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 3; }));
        Settle();
        EXPECT_EQ(Record(h)->error, 0) << "the well-formed frame is still to be read";
        EXPECT_EQ(Recv(h, 3), "abc");
        ASSERT_EQ(Record(h)->error, 1) << "the receive after the read takes the negative length";
        EXPECT_EQ(Record(h)->recvRing.held, 0);
        EXPECT_LE(Record(h)->recvRing.capacity, 1003) << "room was made for the negative length";
        EXPECT_EQ(GetNetWorkAcceptState(h), -1);
        char byte;
        EXPECT_EQ(NetWorkRecv(h, &byte, 1), -1);
        EXPECT_EQ(NetWorkSend(h, "x", 1), -1);
        const std::string log = Log();
        for (const std::string& line :
             {"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ " + std::to_string(length) +
                  " byte)\r\n",
              std::string("このネットワークハンドルにはエラーが発生しています in GetNetWorkAcceptStateh\r\n"),
              std::string("このネットワークハンドルにはエラーが発生しています in NetWorkRecv\r\n"),
              std::string("このネットワークハンドルにはエラーが発生しています in NetWorkSend\r\n")})
            EXPECT_NE(log.find(line), std::string::npos) << line;
        ProcessNetWorkMessage(1);
        EXPECT_EQ(GetSocketData(h), nullptr) << length;
        EXPECT_TRUE(kztest::RawPeerClosed(peer, 3000));
    }
}

TEST_F(HostilePeerTest, ALengthNearTwoGibibytesReservesLittleAndItsBytesFlowAsTheyCome) {
    for (int32_t length : {0x7FFFFFFF, 0x7FFFFC00}) {
        int peer = -1;
        const HandleValue h = Connect(&peer);
        const int32_t allocated = SystemState.AllocTotalSize;
        std::string payload(100000, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 241);
        const std::string wire = FrameLength(length) + payload;
        ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
        ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 100000; }));
        EXPECT_LE(SystemState.AllocTotalSize - allocated, NetWorkLimits.FrameReserveLimit + 2000);
        EXPECT_EQ(Record(h)->recvRemaining, length - 100000);
        EXPECT_EQ(Recv(h, 100000), payload);
        EXPECT_EQ(GetNetWorkAcceptState(h), 1);
        // The peer stalls in the middle of the frame: closing does not wait for the rest.
        plat::testing::UseVirtualClock(1000, 100000);
        const plat::DWORD before = plat::timeGetTime();
        EXPECT_EQ(CloseNetWorkConnection(h), 0);
        EXPECT_LT(plat::timeGetTime() - before, 100u);
        plat::testing::UseRealClock();
    }
}

TEST_F(HostilePeerTest, ALongFrameNeverOutgrowsItsRoomWhateverArrivesAtOnce) {
    // Room grows in steps; each read must stop where the room ends, however
    // much the socket holds and however long the frame says it is.
    NetWorkLimits.FrameReserveLimit = 100000;
    int peer = -1;
    const HandleValue h = Connect(&peer);
    std::string payload(3 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 13) >> 3);
    const std::string head = FrameLength(0x7FFFFFFF);
    ASSERT_TRUE(RawSendAll(peer, head.data(), head.size()));
    std::string got;
    size_t sent = 0;
    const int64_t end = kztest::RealMilliseconds() + 30000;
    while (got.size() < payload.size() && kztest::RealMilliseconds() < end) {
        sent += kztest::RawSendSome(peer, payload.data() + sent, payload.size() - sent);
        const int n = GetNetWorkDataLength(h);
        ASSERT_GE(n, 0);
        ASSERT_LE(Record(h)->recvRing.held, Record(h)->recvRing.capacity);
        // Read only now and then, so that the socket fills up behind the ring.
        if (n < 600000 && sent < payload.size()) continue;
        const size_t at = got.size();
        got.resize(at + static_cast<size_t>(n));
        ASSERT_EQ(NetWorkRecv(h, got.data() + at, n), 0);
    }
    EXPECT_TRUE(got == payload) << got.size() << " bytes";
}

TEST_F(HostilePeerTest, ALengthCutShortWaitsQuietlyAndItsPeersCloseEndsTheConnection) {
    for (size_t cut : {1u, 2u, 3u}) {
        int peer = -1;
        const HandleValue h = Connect(&peer);
        const std::string wire = FrameLength(2) + "ok" + FrameLength(1000);
        ASSERT_TRUE(RawSendAll(peer, wire.data(), 6 + cut));
        ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 2; }));
        Settle();
        EXPECT_EQ(GetNetWorkDataLength(h), 2);
        EXPECT_EQ(Record(h)->recvRemaining, 0) << "part of a length is left in the socket";
        EXPECT_EQ(GetNetWorkAcceptState(h), 1);
        EXPECT_EQ(Recv(h, 2), "ok");
        Drop(peer);
        ASSERT_TRUE(PumpUntil([&] { return !Record(h)->connected; }));
        EXPECT_EQ(GetNetWorkAcceptState(h), 0);
        EXPECT_LT(TimedAutoClosePass(), 100u);
        EXPECT_EQ(GetSocketData(h), nullptr);
    }
    EXPECT_EQ(Log().find("エラー"), std::string::npos);
}

TEST_F(HostilePeerTest, APeerClosingInTheMiddleOfAFrameLeavesWhatCameReadable) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string wire = FrameLength(5) + "whole" + FrameLength(100) + std::string(40, 'p');
    ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
    Drop(peer);
    ASSERT_TRUE(PumpUntil([&] { return !Record(h)->connected; }));
    EXPECT_EQ(GetNetWorkDataLength(h), 45);
    EXPECT_EQ(Recv(h, 45), "whole" + std::string(40, 'p'));
    EXPECT_EQ(GetNetWorkAcceptState(h), 0);
    EXPECT_LT(TimedAutoClosePass(), 100u) << "the close waited for the rest of the frame";
    EXPECT_EQ(GetSocketData(h), nullptr);
}

TEST_F(HostilePeerTest, AFloodWithNobodyReadingStopsAtTheLimitAndLosesNoByte) {
    NetWorkLimits.ReceiveBufferLimit = 256 * 1024;
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const int32_t allocated = SystemState.AllocTotalSize;
    uint32_t counter = 0;
    const std::string wire = Frames(&counter, 240);  // about 8 MiB
    size_t sent = 0;
    // Nobody reads: the peer pushes what TCP lets it, the library takes what its limit allows.
    for (int round = 0; round < 200 && sent < wire.size(); ++round) {
        sent += kztest::RawSendSome(peer, wire.data() + sent, wire.size() - sent);
        ProcessNetWorkMessage(1);
        ASSERT_LE(Held(h), NetWorkLimits.ReceiveBufferLimit);
    }
    EXPECT_LT(sent, wire.size()) << "the peer was never held back";
    EXPECT_EQ(Held(h), NetWorkLimits.ReceiveBufferLimit) << "reading stopped short of the limit";
    EXPECT_LE(SystemState.AllocTotalSize - allocated, NetWorkLimits.ReceiveBufferLimit + 70000 + 2000);
    // Now the user reads: every byte comes, in order.
    std::string received;
    const int64_t end = kztest::RealMilliseconds() + 30000;
    while (received.size() < counter && kztest::RealMilliseconds() < end) {
        if (sent < wire.size()) sent += kztest::RawSendSome(peer, wire.data() + sent, wire.size() - sent);
        const int n = GetNetWorkDataLength(h);
        ASSERT_GE(n, 0);
        if (n == 0) continue;
        const size_t at = received.size();
        received.resize(at + static_cast<size_t>(n));
        ASSERT_EQ(NetWorkRecv(h, received.data() + at, n), 0);
    }
    ASSERT_EQ(received.size(), counter);
    for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(received[i]), i % 253) << "byte " << i;
    EXPECT_EQ(GetNetWorkAcceptState(h), 1);
}

TEST_F(HostilePeerTest, APeerThatReadsNothingCannotMakeTheSendQueueGrowForEver) {
    NetWorkLimits.SendBufferLimit = 1 << 20;
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string block(64 * 1024, 's');
    int refused = 0;
    for (int i = 0; i < 400 && refused == 0; ++i)
        refused = NetWorkSend(h, block.data(), static_cast<int32_t>(block.size())) == -1;
    EXPECT_EQ(refused, 1);
    EXPECT_LE(Record(h)->sendRing.held, NetWorkLimits.SendBufferLimit);
    EXPECT_LE(Record(h)->sendRing.capacity, NetWorkLimits.SendBufferLimit + 1000);
    EXPECT_NE(Log().find("送信データ 65536 byte の追加に失敗しました in NewWorkSend\r\n"), std::string::npos);
    EXPECT_EQ(GetNetWorkAcceptState(h), 1) << "a refused send leaves the connection as it was";
    // A close waits for such a peer no longer than its flush allows.
    plat::testing::UseVirtualClock(1000, 100000);
    EXPECT_EQ(CloseNetWorkConnection(h), 0);
    plat::testing::UseRealClock();
}

TEST_F(HostilePeerTest, AThousandConnectionsComeAndGoWithoutALeak) {
    constexpr int Count = 1000;
    if (!kztest::RaiseDescriptorLimit(2 * Count + 200)) GTEST_SKIP() << "too few file descriptors allowed";
    int port = 0;
    const int listener = Listen(&port);
    std::vector<HandleValue> handles;
    std::vector<int> peers;
    for (int i = 0; i < Count; ++i) {
        handles.push_back(OpenNetWorkConnection(Loopback(), port));
        ASSERT_NE(handles.back(), -1) << i;
        peers.push_back(Keep(kztest::RawAccept(listener, 3000)));
        ASSERT_GE(peers.back(), 0) << i;
    }
    for (int i = 0; i < Count; ++i) {
        const std::string wire = FrameLength(4) + std::string(reinterpret_cast<const char*>(&i), 4);
        ASSERT_TRUE(RawSendAll(peers[static_cast<size_t>(i)], wire.data(), wire.size()));
    }
    for (int i = 0; i < Count; ++i) {
        const HandleValue h = handles[static_cast<size_t>(i)];
        ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 4; })) << i;
        int got = -1;
        ASSERT_EQ(NetWorkRecv(h, &got, 4), 0);
        ASSERT_EQ(got, i);
    }
    EXPECT_EQ(plat::GetOpenSocketCount(), Count);
    for (int fd : peers) Drop(fd);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (HandleValue h : handles)
                if (Record(h)->connected) return false;
            return true;
        },
        20000));
    for (HandleValue h : handles) EXPECT_EQ(GetNetWorkAcceptState(h), 0);
    ProcessNetWorkMessage(1);
    EXPECT_EQ(NetWorkTable.Count, 0);
    EXPECT_EQ(plat::GetOpenSocketCount(), 0);
    EXPECT_EQ(Log().find("エラー"), std::string::npos);
}

}  // namespace
