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
