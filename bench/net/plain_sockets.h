#pragma once
// The plain blocking-socket pairs the network benchmark compares against,
// kept apart from the library's headers, whose socket names collide with the
// system's. Each frame (length and payload) goes out in one send, as a
// program sends messages that come one at a time; the receiver reads what
// waits in large blocks and takes the frames out of them.
//
// Two shapes: a sender thread streaming while the caller receives (the
// kernel then works on both ends at once and packs short frames together),
// or, as the library's side of the benchmark runs, one thread sending a
// burst and then taking what came.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlainSettings {
    bool senderThread = true;  // false: one thread, bursts
    bool noDelay = false;      // TCP_NODELAY on both ends
    int bufferBytes = 0;       // SO_SNDBUF / SO_RCVBUF on both ends; 0: the system's own sizing
};

std::string DescribePlainSettings(const PlainSettings& settings);

class PlainPair {
  public:
    virtual ~PlainPair() = default;
    // Sends frames[i % size] for i < count and receives them all; returns
    // once the sending is done too. The payloads received, in order, when
    // `received` is given.
    virtual bool Exchange(const std::vector<std::string>& frames, int64_t count, std::string* received) = 0;
};

// A connected pair over loopback, or null.
std::unique_ptr<PlainPair> StartPlain(const PlainSettings& settings);

// ---- streaming ----

// The far end of the streaming benchmark, the same for both sides: it
// connects to a loopback port and streams frames there from a thread of its
// own while another thread reads what comes back, as a program that streams
// would. The payload bytes that come back must be the payload bytes sent, in
// order; an echo may carry them behind other lengths (framing keeps no
// boundaries).
class StreamPeer {
  public:
    virtual ~StreamPeer() = default;
    // Starts sending frames[i % size] for i < count (whole frames: length
    // and payload) and reading their echo; returns at once. With `check` the
    // echo is compared with them byte for byte.
    virtual bool Begin(const std::vector<std::string>& frames, int64_t count, bool check) = 0;
    // Whether the receiving thread has ended (all came back, or it failed).
    virtual bool Received() const = 0;
    // Waits until everything is sent and its echo read: true when all of it
    // came back (and, when checked, came back the same).
    virtual bool Finish() = 0;
};
// Connected to 127.0.0.1:port (the other end accepts later), or null.
std::unique_ptr<StreamPeer> ConnectStreamPeer(int port);

// A framed echo with plain blocking sockets, as a competent user writes it:
// large block reads, and every complete frame read goes straight back, the
// frames of one read in one send.
class PlainEcho {
  public:
    virtual ~PlainEcho() = default;
    virtual int Port() const = 0;
    // Accepts the peer's connection; false when none comes.
    virtual bool Accept() = 0;
    // Echoes frames in the calling thread until `wireBytes` (lengths and
    // payloads) went back; false on a failure.
    virtual bool Echo(int64_t wireBytes) = 0;
};
// Listening on a free loopback port, or null.
std::unique_ptr<PlainEcho> ListenPlainEcho();
