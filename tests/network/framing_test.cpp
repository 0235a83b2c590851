// Length framing against a raw peer on loopback: what goes on the wire for
// sends (single, several, queued, a length sent in parts, one long frame
// through a small window), and how incoming lengths and payloads in pieces,
// empty frames and long frames reach the receive ring.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/system/subsystems.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network_fixture.h"
#include "platform/user/user_controls.h"
#include "platform/winsock/winsock_controls.h"

namespace {

using kztest::FrameLength;
using kztest::RawRecvExact;
using kztest::RawSendAll;

// Helpers turning the byte-buffer calls into strings, with marker texts for failures so a mismatch
// prints readably.
class FramingTest : public kztest::NetWorkTest {
  protected:
    // The next n bytes the peer receives.
    static std::string PeerReads(int peer, size_t n) {
        // Waits up to 20000 ms for exactly n bytes; "(short)" if they never all arrive.
        std::string got(n, '\0');
        if (!RawRecvExact(peer, got.data(), n, 20000)) return "(short)";
        return got;
    }
    int Send(HandleValue h, const std::string& bytes) {
        return NetWorkSend(h, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Framed receives return 0 on success; any other result yields "(refused)" instead of the
    // buffer.
    std::string Recv(HandleValue h, int32_t n, bool peek = false) {
        std::string out(static_cast<size_t>(n), '?');
        const int r = peek ? NetWorkRecvToPeek(h, out.data(), n) : NetWorkRecv(h, out.data(), n);
        return r == 0 ? out : "(refused)";
    }
};

// Every send becomes one frame: a 4-byte little-endian length, then the bytes. "ab" and "cde" stay
// two frames, the 40000-byte payload goes out as one frame of length 40000, and an empty send
// returns 0 and puts nothing on the wire, so the next five bytes are z's frame.
TEST_F(FramingTest, EachSendTheSocketTakesIsOneFrameBehindItsLittleEndianLength) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    EXPECT_EQ(Send(h, "hello"), 0);
    EXPECT_EQ(PeerReads(peer, 9), std::string("\x05\x00\x00\x00hello", 9));
    EXPECT_EQ(Send(h, "ab"), 0);
    EXPECT_EQ(Send(h, "cde"), 0);
    EXPECT_EQ(PeerReads(peer, 13), std::string("\x02\x00\x00\x00"
                                               "ab\x03\x00\x00\x00"
                                               "cde",
                                               13));
    const std::string big(40000, 'q');  // longer than what goes out in one send with its length
    EXPECT_EQ(Send(h, big), 0);
    EXPECT_EQ(PeerReads(peer, 4 + big.size()), FrameLength(40000) + big);
    EXPECT_EQ(Send(h, ""), 0);  // nothing queued: no frame
    EXPECT_EQ(Send(h, "z"), 0);
    EXPECT_EQ(PeerReads(peer, 5), FrameLength(1) + "z");
}

// With the socket taking nothing, "abc" and "defg" both wait: 3 + 4 = 7 held. Once the limit is
// lifted, any operation, here a length query, pushes them out as one frame: 4 + 7 = 11 bytes.
TEST_F(FramingTest, BytesQueuedWhileTheSocketRefusesTravelBehindOneLength) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    plat::LimitSocketSends(0, 1000);
    EXPECT_EQ(Send(h, "abc"), 0);
    EXPECT_EQ(Send(h, "defg"), 0);
    EXPECT_EQ(GetSocketData(h)->sendRing.held, 7);
    plat::LimitSocketSends(0, 0);
    EXPECT_EQ(GetNetWorkDataLength(h), 0);  // every operation pushes the queue on
    EXPECT_EQ(PeerReads(peer, 11), FrameLength(7) + "abcdefg");
}

// In each case the limited sends take only part of the 4-byte length: 2 in one send, 1 in each of
// three, or 3 in one. The next send must finish those length bytes, then hello, then frame "!" on
// its own: 4 + 5 + 4 + 1 = 14 bytes.
TEST_F(FramingTest, ALengthSentInPartsIsFinishedBeforeAnyPayloadByte) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    struct Case {
        int bytesPerSend;
        int limitedSends;
    } cases[] = {{2, 1}, {1, 3}, {3, 1}};
    for (const Case& c : cases) {
        plat::LimitSocketSends(c.bytesPerSend, c.limitedSends);
        EXPECT_EQ(Send(h, "hello"), 0);
        const SocketData* sd = GetSocketData(h);
        ASSERT_NE(sd, nullptr);
        plat::LimitSocketSends(0, 0);
        EXPECT_EQ(Send(h, "!"), 0);  // the rest of the length first, then hello, then a frame of its own
        EXPECT_EQ(PeerReads(peer, 14), FrameLength(5) + "hello" + FrameLength(1) + "!") << c.bytesPerSend;
        EXPECT_EQ(sd->lengthBytesLeft, 0);
    }
}

// A frame that starts with nothing queued goes out from the sender's own
// bytes; what the socket does not take must wait in the ring as the rest of
// that frame (or, when not even the length went, as bytes whose frame starts
// later), so the wire shows the same frames whatever was taken.
TEST_F(FramingTest, AFrameTheSocketTakesOnlyInPartIsFinishedBeforeTheNext) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    // Each case holds the socket to bytesPerSend bytes for limitedSends sends; {40000, 1000, 3},
    // for one, lets 3000 bytes through before the rest waits.
    struct Case {
        int size;  // short frames go out with their length in one send
        int bytesPerSend;
        int limitedSends;
    } cases[] = {
        {100, 10, 1},  {100, 2, 1},   {100, 0, 1},   {100, 4, 1},
        {40000, 2, 1}, {40000, 0, 1}, {40000, 4, 2}, {40000, 1000, 3},
    };
    int round = 0;
    for (const Case& c : cases) {
        std::string payload(static_cast<size_t>(c.size), '\0');
        // Bytes vary by position and by round, so bytes of one round turning up in another would
        // not match.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + round);
        ++round;
        plat::LimitSocketSends(c.bytesPerSend, c.limitedSends);
        EXPECT_EQ(Send(h, payload), 0);
        EXPECT_GT(GetSocketData(h)->sendRing.held, 0)
            << "the socket was held back: something must wait; " << c.size << " bytes, " << c.bytesPerSend;
        plat::LimitSocketSends(0, 0);
        EXPECT_EQ(Send(h, "next"), 0);
        const std::string expected = FrameLength(c.size) + payload + FrameLength(4) + "next";
        // Compared as a bool so a failure prints the sizes rather than the whole payload;
        // afterwards the ring, the frame remainder and the pending length bytes must all be zero.
        EXPECT_TRUE(PeerReads(peer, expected.size()) == expected)
            << c.size << " bytes, " << c.bytesPerSend << " per send for " << c.limitedSends;
        const SocketData* sd = GetSocketData(h);
        EXPECT_EQ(sd->sendRing.held, 0);
        EXPECT_EQ(sd->sendRemaining, 0);
        EXPECT_EQ(sd->lengthBytesLeft, 0);
    }
}

// The peer's buffers are set small and the payload is 8 << 20 = 8388608 bytes, so the socket
// cannot take it at once and part must be queued. The peer reads on its own thread while this
// thread pumps the queue out, until nothing is held or 30 s pass.
TEST_F(FramingTest, ALongSendThroughASmallWindowArrivesWholeAsOneFrame) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    kztest::RawSetBuffers(peer, 0, 128 * 1024);
    std::string big(8 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 12));
    EXPECT_EQ(Send(h, big), 0);
    EXPECT_GT(GetSocketData(h)->sendRing.held, 0) << "the socket took it all at once: nothing was queued";
    std::string got;
    std::thread reader([&] { got = PeerReads(peer, 4 + big.size()); });
    EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 0 && GetSocketData(h)->sendRing.held == 0; }, 30000));
    reader.join();
    EXPECT_TRUE(got == FrameLength(static_cast<int32_t>(big.size())) + big) << "got " << got.size() << " bytes";
}

// Each round sends only the first 1, 2 or 3 length bytes. The journal counts read notifications
// during Settle(60): at most one, so an incomplete length does not keep re-raising the event.
// Nothing is taken until the length is whole; once the rest arrives the three bytes are readable,
// and each round closes its connection.
TEST_F(FramingTest, ALengthArrivingInPiecesIsTakenOnlyWhenWholeAndTheEventIsNotRepeated) {
    for (int first : {1, 2, 3}) {
        int peer = -1;
        const HandleValue h = Connect(&peer);
        const std::string frame = FrameLength(3) + "xyz";
        ASSERT_TRUE(RawSendAll(peer, frame.data(), static_cast<size_t>(first)));
        plat::SetMessageJournal(1);
        Settle(60);
        int readEvents = 0;
        for (const plat::JournalEntry& e : plat::TakeMessageJournal())
            readEvents += e.message == SocketNotifyMessage && plat::WSAGETSELECTEVENT(e.lParam) == plat::FD_READ;
        plat::SetMessageJournal(0);
        EXPECT_LE(readEvents, 1) << "a partial length keeps the pump busy (" << first << " bytes)";
        EXPECT_EQ(GetSocketData(h)->recvRemaining, 0);
        EXPECT_EQ(GetNetWorkDataLength(h), 0);
        ASSERT_TRUE(RawSendAll(peer, frame.data() + first, frame.size() - static_cast<size_t>(first)));
        EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 3; }));
        EXPECT_EQ(Recv(h, 3), "xyz");
        EXPECT_EQ(CloseNetWorkConnection(h), 0);
    }
}

// Pieces of 34, 30 and 40 bytes make 30, 60, then 100 payload bytes readable (bytes sent minus the
// 4-byte length). The ring capacity is the same after every piece, so it grew once, when the
// length arrived.
TEST_F(FramingTest, APayloadInPiecesIsReadableAsItArrivesAndGrowsTheRingOnce) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string payload = std::string(30, 'a') + std::string(30, 'b') + std::string(40, 'c');
    const std::string wire = FrameLength(100) + payload;
    const size_t pieces[] = {4 + 30, 30, 40};
    size_t sent = 0;
    int32_t expectHeld = 0;
    for (size_t piece : pieces) {
        ASSERT_TRUE(RawSendAll(peer, wire.data() + sent, piece));
        sent += piece;
        expectHeld = static_cast<int32_t>(sent - 4);
        EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == expectHeld; })) << sent;
        EXPECT_EQ(GetSocketData(h)->recvRing.capacity, 1100) << "grown once, for the whole frame";
    }
    EXPECT_EQ(Recv(h, 10, true), std::string(10, 'a'));
    EXPECT_EQ(Recv(h, 100), payload);
}

// The leading empty frame adds nothing, "ok" is still read, and the trailing one leaves the
// connection open with no bytes waiting and no frame in progress.
TEST_F(FramingTest, AnEmptyFrameAddsNothingAndTheNextIsStillRead) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string wire = FrameLength(0) + FrameLength(2) + "ok" + FrameLength(0);
    ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
    EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 2; }));
    EXPECT_EQ(Recv(h, 2), "ok");
    Settle();
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_EQ(GetNetWorkAcceptState(h), 1);
    EXPECT_EQ(GetSocketData(h)->recvRemaining, 0);
}

// A 7-byte receive from 6 held bytes is refused and takes nothing. Peeking 4 crosses from the
// first frame into the second and leaves the bytes in place; a 0-byte receive succeeds; negative
// lengths and a null buffer are refused.
TEST_F(FramingTest, ReceivingTakesExactlyWhatIsAskedOrNothing) {
    int peer = -1;
    const HandleValue h = Connect(&peer);
    const std::string wire = FrameLength(3) + "abc" + FrameLength(3) + "def";
    ASSERT_TRUE(RawSendAll(peer, wire.data(), wire.size()));
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 6; }));
    EXPECT_EQ(Recv(h, 7), "(refused)");
    EXPECT_EQ(GetNetWorkDataLength(h), 6);
    EXPECT_EQ(Recv(h, 4, true), "abcd");  // no frame boundaries are kept
    EXPECT_EQ(Recv(h, 4, true), "abcd");
    EXPECT_EQ(Recv(h, 6), "abcdef");
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_EQ(Recv(h, 0), "");
    char byte;
    EXPECT_EQ(NetWorkRecv(h, &byte, -1), -1);
    EXPECT_EQ(NetWorkRecv(h, nullptr, 1), -1);
    EXPECT_EQ(NetWorkSend(h, "x", -1), -1);
}

// With FrameReserveLimit at 1000, a frame announcing 5000 bytes does not get room for all of them
// up front: after 100 bytes the capacity is still below 5000, and it grows as the other 4900
// arrive.
TEST_F(FramingTest, ALongFramesRoomGrowsWithWhatArrives) {
    NetWorkLimits.FrameReserveLimit = 1000;
    int peer = -1;
    const HandleValue h = Connect(&peer);
    std::string payload(5000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
    const std::string head = FrameLength(5000) + payload.substr(0, 100);
    ASSERT_TRUE(RawSendAll(peer, head.data(), head.size()));
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 100; }));
    EXPECT_LT(GetSocketData(h)->recvRing.capacity, 5000) << "room for the whole frame made before its bytes came";
    ASSERT_TRUE(RawSendAll(peer, payload.data() + 100, payload.size() - 100));
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 5000; }));
    EXPECT_EQ(Recv(h, 5000), payload);
}

}  // namespace
