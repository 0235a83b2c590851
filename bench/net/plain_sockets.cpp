/*
 * Plain blocking-socket counterparts to the library's connections, all over loopback with frames
 * made of a 4-byte little-endian length and then the payload. Pair moves frames through one
 * connected pair: either a sender thread streams them while the caller reads, or one thread
 * alternates bursts of non-blocking sends with reads. BlockReceiver cuts the large reads into
 * frames. Streamer sends frames on one thread and reads the echo on another, and FramedEcho is the
 * echoing end. A Streamer run goes Begin, then Finish, before the next Begin; FramedEcho needs
 * Listen and Accept before Echo.
 */
#include "bench/net/plain_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The receiver's block: what one read may take.
constexpr size_t ReadBlockBytes = 256 * 1024;
// One-thread pairs send at most this much before they receive, as the
// library's side does: a burst the socket buffers hold.
constexpr int64_t BurstBytes = 64 * 1024;

// Loops because send may take fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. A zero return is treated as failure as well.
bool SendAll(int fd, const char* bytes, size_t size) {
    for (size_t at = 0; at < size;) {
        const ssize_t n = ::send(fd, bytes + at, size - at, MSG_NOSIGNAL);
        if (n <= 0) {
            std::perror("bench_net: plain send");
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& f) {
    return SendAll(fd, f.data(), f.size());
}

// Low byte first, as the heads of the frames are built; for example the bytes 00 10 00 00 give
// 4096.
size_t LengthOf(const char* head) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(head);
    return static_cast<size_t>(b[0]) | static_cast<size_t>(b[1]) << 8 | static_cast<size_t>(b[2]) << 16 |
           static_cast<size_t>(b[3]) << 24;
}

// Option failures are ignored. A bufferBytes of zero leaves the kernel's own buffer sizing.
void Configure(int fd, const PlainSettings& settings) {
    const int on = 1;
    if (settings.noDelay) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (settings.bufferBytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &settings.bufferBytes, sizeof settings.bufferBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &settings.bufferBytes, sizeof settings.bufferBytes);
    }
}

// Frames out of block reads: a frame cut at the end of a block moves to its
// start before the next read.
class BlockReceiver {
  public:
    // One read of what waits (blocking until something does); false on a
    // failure or the peer's close.
    bool ReadSome(int fd, size_t largest) {
        // The block holds a whole read block plus one largest frame with its head. A cut frame
        // moved to the front therefore still leaves a full ReadBlockBytes for the next read.
        if (block_.size() < ReadBlockBytes + largest + 4) block_.resize(ReadBlockBytes + largest + 4);
        // Moves the unconsumed tail to the front so the buffer never grows; for example start_
        // 1000 and end_ 1300 move 300 bytes and leave end_ at 300.
        if (start_ > 0) {
            std::memmove(block_.data(), block_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        const ssize_t n = ::recv(fd, block_.data() + end_, block_.size() - end_, 0);
        // Zero means the peer closed; a negative value is an error or the receive timeout set by
        // Start.
        if (n <= 0) return false;
        end_ += static_cast<size_t>(n);
        return true;
    }
    // Takes the whole frames read, at most `max`: their count, -1 for a
    // length beyond `largest`.
    int64_t TakeReady(int64_t max, size_t largest, std::string* received) {
        int64_t taken = 0;
        // The length needs its 4 bytes before anything can be decided.
        while (taken < max && end_ - start_ >= 4) {
            const size_t length = LengthOf(block_.data() + start_);
            // Payloads taken earlier in this call stay appended to `received` when a later length
            // is rejected.
            if (length > largest) return -1;
            // An incomplete frame stays in place with start_ unchanged, so its head is read again
            // after the next ReadSome.
            if (end_ - start_ < 4 + length) break;
            if (received) received->append(block_.data() + start_ + 4, length);
            start_ += 4 + length;
            ++taken;
        }
        return taken;
    }
    // Takes `count` frames, reading as needed.
    bool Take(int fd, int64_t count, size_t largest, std::string* received) {
        // Frames already buffered are taken before any read, so no read blocks when enough are
        // held. For example, with count 16 and 10 buffered, reads go on until 6 more complete.
        for (int64_t taken = 0;;) {
            const int64_t got = TakeReady(count - taken, largest, received);
            if (got < 0) return false;
            taken += got;
            if (taken == count) return true;
            if (!ReadSome(fd, largest)) return false;
        }
    }
    // Nothing beyond the frames asked for was sent, so nothing is left over.
    bool Empty() const { return start_ == end_; }

  private:
    std::vector<char> block_;
    size_t start_ = 0, end_ = 0;
};

// The longest payload bounds both the receive block's size and the lengths accepted as valid.
size_t LargestPayload(const std::vector<std::string>& frames) {
    size_t largest = 0;
    for (const std::string& f : frames) largest = std::max(largest, f.size() - 4);
    return largest;
}

class Pair : public PlainPair {
  public:
    // stop_ is set under the lock so that the sender thread's wait predicate sees it. The thread
    // is joined before the sockets close, so it never sends on a closed descriptor.
    ~Pair() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (sender_ >= 0) ::close(sender_);
        if (receiver_ >= 0) ::close(receiver_);
    }

    // Binds to port 0; getsockname writes the kernel's chosen port back into `a`, which connect
    // then uses.
    bool Start(const PlainSettings& settings) {
        settings_ = settings;
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // Buffer sizes set before the connection is made, so the window scale covers them.
        Configure(listener, settings);
        const bool listening = ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                               ::listen(listener, 1) == 0 &&
                               ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0;
        sender_ = ::socket(AF_INET, SOCK_STREAM, 0);
        Configure(sender_, settings);
        // connect completes before accept runs, because the kernel finishes the handshake into the
        // listen backlog; that is why one thread can make both ends.
        if (!listening || ::connect(sender_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(listener);
            return false;
        }
        receiver_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (receiver_ < 0) return false;
        Configure(receiver_, settings);
        // A lost peer shows as a failed exchange, not as a benchmark that never ends.
        const timeval limit{10, 0};
        ::setsockopt(receiver_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(sender_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Only streaming pairs have a thread; it sleeps until Streamed posts a batch.
        if (settings.senderThread) thread_ = std::thread([this] { SendBatches(); });
        return true;
    }

    bool Exchange(const std::vector<std::string>& frames, int64_t count, std::string* received) override {
        return settings_.senderThread ? Streamed(frames, count, received) : InBursts(frames, count, received);
    }

  private:
    // Bursts from one thread: what the socket does not take at once waits
    // while what came is read, so a message longer than the socket buffers
    // goes through as well.
    bool InBursts(const std::vector<std::string>& frames, int64_t count, std::string* received) {
        const size_t largest = LargestPayload(frames);
        // The number of frames per burst. For 64-byte payloads 65536/64 is capped at 64, 4 KiB
        // gives 16, and 1 MiB gives 0, raised to 1.
        const int64_t burst = std::max<int64_t>(1, std::min<int64_t>(64, BurstBytes / static_cast<int64_t>(largest)));
        int64_t taken = 0;
        // One blocking read, then the whole frames it completed; false on a failed read or a
        // rejected length.
        auto takeSome = [&] {
            if (!inbox_.ReadSome(receiver_, largest)) return false;
            const int64_t got = inbox_.TakeReady(count - taken, largest, received);
            taken += got;
            return got >= 0;
        };
        for (int64_t sent = 0; sent < count;) {
            const int64_t end = std::min(count, sent + burst);
            for (; sent < end; ++sent) {
                const std::string& f = frames[static_cast<size_t>(sent) % frames.size()];
                for (size_t at = 0; at < f.size();) {
                    // MSG_DONTWAIT: a blocking send on a full buffer would stall the only thread
                    // that can drain the receiver. On EAGAIN that thread reads instead, and bytes
                    // already in flight make the read return.
                    const ssize_t n = ::send(sender_, f.data() + at, f.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        at += static_cast<size_t>(n);
                    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                        if (!takeSome()) return false;
                    } else {
                        std::perror("bench_net: plain send");
                        return false;
                    }
                }
            }
            // Frames completed by reads during the sends may already be buffered; they are taken
            // before any further blocking read.
            const int64_t got = inbox_.TakeReady(count - taken, largest, received);
            if (got < 0) return false;
            taken += got;
            // Every frame of a burst is received before the next burst is sent.
            while (taken < sent)
                if (!takeSome()) return false;
        }
        // Only the requested frames were sent, so any leftover byte means the framing went wrong.
        return inbox_.Empty();
    }

    // The batch is published under the lock. Raising batches_ is what wakes SendBatches, whose
    // `done` counter lags it by one.
    bool Streamed(const std::vector<std::string>& frames, int64_t count, std::string* received) {
        int64_t batch;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (failed_) return false;
            frames_ = &frames;
            count_ = count;
            batch = ++batches_;
        }
        wake_.notify_all();
        const bool ok = inbox_.Take(receiver_, count, LargestPayload(frames), received) && inbox_.Empty();
        // The sender's last call may still run after its bytes arrived; the
        // frames stay the caller's until it is done.
        std::unique_lock<std::mutex> hold(lock_);
        // The frames and the socket stay in use by the sender until finished_ reaches this batch.
        wake_.wait(hold, [&] { return finished_ >= batch; });
        return ok && !failed_;
    }

    // frames_ and count_ are copied under the lock, and the sending happens outside it.
    void SendBatches() {
        for (int64_t done = 0;; ++done) {
            const std::vector<std::string>* frames;
            int64_t count;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stop_ || batches_ > done; });
                if (stop_) return;
                frames = frames_;
                count = count_;
            }
            bool ok = true;
            for (int64_t i = 0; i < count && ok; ++i)
                ok = SendAll(sender_, (*frames)[static_cast<size_t>(i) % frames->size()]);
            {
                std::lock_guard<std::mutex> hold(lock_);
                // failed_ is sticky: after one failed batch, every later Streamed call returns
                // false at once.
                failed_ = failed_ || !ok;
                ++finished_;
            }
            wake_.notify_all();
        }
    }

    PlainSettings settings_;
    int sender_ = -1;
    int receiver_ = -1;
    BlockReceiver inbox_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool failed_ = false;
    int64_t batches_ = 0;   // asked for so far
    int64_t finished_ = 0;  // sent whole so far
    const std::vector<std::string>* frames_ = nullptr;
    int64_t count_ = 0;
};

}  // namespace

// For example {true, true, 4 << 20} gives "sender thread, TCP_NODELAY, buffers 4194304 bytes,
// block reads".
std::string DescribePlainSettings(const PlainSettings& s) {
    std::string d = s.senderThread ? "sender thread" : "one thread in bursts";
    d += s.noDelay ? ", TCP_NODELAY" : ", Nagle";
    d += s.bufferBytes > 0 ? ", buffers " + std::to_string(s.bufferBytes) + " bytes" : ", system buffer sizing";
    return d + ", block reads";
}

namespace {

// A lost peer shows as a failure, not as a benchmark that never ends.
void LimitWaits(int fd) {
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

class Streamer : public StreamPeer {
  public:
    // Takes ownership of the descriptor; the destructor closes it.
    explicit Streamer(int fd) : fd_(fd) { LimitWaits(fd_); }
    // Joins both threads before closing, so neither uses a closed descriptor.
    ~Streamer() override {
        Finish();
        ::close(fd_);
    }

    // Refuses while a previous run's threads are unjoined. Both threads read frames_ and count_,
    // so the frames must outlive the run until Finish.
    bool Begin(const std::vector<std::string>& frames, int64_t count, bool check) override {
        if (sender_.joinable() || receiver_.joinable() || frames.empty()) return false;
        frames_ = &frames;
        count_ = count;
        // The flags are reset for the new run. received_ is atomic because the echo loop polls it
        // from another thread while the receiver thread sets it.
        sentOk_ = receivedOk_ = false;
        received_ = false;
        sender_ = std::thread([this] {
            bool ok = true;
            for (int64_t i = 0; i < count_ && ok; ++i)
                ok = SendAll(fd_, (*frames_)[static_cast<size_t>(i) % frames_->size()]);
            sentOk_ = ok;
        });
        receiver_ = std::thread([this, check] {
            receivedOk_ = ReceiveEcho(check);
            // received_ is raised last, but the outcome flags are read only after Finish has
            // joined both threads.
            received_ = true;
        });
        return true;
    }

    bool Received() const override { return received_; }

    // Joins both threads, so both outcomes are final before they are combined.
    bool Finish() override {
        if (sender_.joinable()) sender_.join();
        if (receiver_.joinable()) receiver_.join();
        return sentOk_ && receivedOk_;
    }

  private:
    // Reads the echo in large blocks until every payload byte sent came
    // back. The frames are taken apart (an echo may join payloads behind one
    // length, as framing allows); with `check` each payload piece is compared
    // with the bytes sent at its place.
    bool ReceiveEcho(bool check) {
        // The position arithmetic below takes every frame's payload to be this size.
        const size_t payloadSize = (*frames_)[0].size() - 4;
        const int64_t total = count_ * static_cast<int64_t>(payloadSize);
        std::vector<char> block(1 << 20);
        int64_t payloadAt = 0;  // payload bytes received
        int64_t frameLeft = 0;  // payload bytes of the current echoed frame still to come
        char head[4];
        int headHeld = 0;
        while (payloadAt < total) {
            const ssize_t n = ::recv(fd_, block.data(), block.size(), 0);
            if (n <= 0) {
                std::perror("bench_net: stream peer recv");
                return false;
            }
            for (size_t at = 0; at < static_cast<size_t>(n);) {
                // Head bytes are gathered one at a time, and headHeld persists across reads, so a
                // length split between two reads is rebuilt.
                if (frameLeft == 0) {
                    head[headHeld++] = block[at++];
                    if (headHeld == 4) {
                        headHeld = 0;
                        frameLeft = static_cast<int64_t>(LengthOf(head));
                        // A zero length, or one that runs past the total still expected, fails. An
                        // echo joining two 262144-byte payloads carries 524288.
                        if (frameLeft <= 0 || payloadAt + frameLeft > total) return false;
                    }
                    continue;
                }
                // The piece is bounded by what the current frame still owes and by what is left of
                // this read.
                const size_t piece = static_cast<size_t>(std::min<int64_t>(frameLeft, n - static_cast<ssize_t>(at)));
                for (size_t done = 0; check && done < piece;) {
                    // Example: with payloadSize 262144 and `here` at 300000, the frame index is 1
                    // modulo the frame count, the offset is 37856, and `part` is at most 224288.
                    const int64_t here = payloadAt + static_cast<int64_t>(done);
                    const std::string& f = (*frames_)[static_cast<size_t>(here / payloadSize) % frames_->size()];
                    const size_t offset = static_cast<size_t>(here % payloadSize);
                    const size_t part = std::min(piece - done, payloadSize - offset);
                    if (std::memcmp(block.data() + at + done, f.data() + 4 + offset, part) != 0) {
                        std::fprintf(stderr, "bench_net: the echo differs at payload byte %lld\n",
                                     static_cast<long long>(here));
                        return false;
                    }
                    done += part;
                }
                at += piece;
                frameLeft -= static_cast<int64_t>(piece);
                payloadAt += static_cast<int64_t>(piece);
            }
        }
        // The echo must end exactly on a frame boundary.
        return frameLeft == 0 && headHeld == 0;
    }

    int fd_;
    const std::vector<std::string>* frames_ = nullptr;
    int64_t count_ = 0;
    std::thread sender_, receiver_;
    bool sentOk_ = false, receivedOk_ = false;
    std::atomic<bool> received_{false};
};

class FramedEcho : public PlainEcho {
  public:
    ~FramedEcho() override {
        if (listener_ >= 0) ::close(listener_);
        if (fd_ >= 0) ::close(fd_);
    }
    // Binds to port 0 and reads the chosen port back; false if any step fails.
    bool Listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        return listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               ::listen(listener_, 1) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0 &&
               (port_ = ntohs(a.sin_port)) > 0;
    }
    int Port() const override { return port_; }
    // Blocks until a peer connects; a peer that connected beforehand waits in the backlog.
    bool Accept() override {
        fd_ = ::accept(listener_, nullptr, nullptr);
        if (fd_ < 0) return false;
        LimitWaits(fd_);
        return true;
    }
    // wireBytes counts the heads as well as the payloads. The block is a read block plus 1 MiB of
    // room for a cut frame.
    bool Echo(int64_t wireBytes) override {
        std::vector<char> block(ReadBlockBytes + (1 << 20));
        size_t held = 0;
        for (int64_t echoed = 0; echoed < wireBytes;) {
            const ssize_t n = ::recv(fd_, block.data() + held, block.size() - held, 0);
            if (n <= 0) {
                std::perror("bench_net: plain echo recv");
                return false;
            }
            held += static_cast<size_t>(n);
            // The complete frames read go back in one send; a cut one waits.
            size_t whole = 0;
            while (held - whole >= 4) {
                const size_t length = LengthOf(block.data() + whole);
                // A frame longer than the block can never complete, so it fails instead of waiting
                // forever.
                if (length > block.size() - 4) return false;
                if (held - whole < 4 + length) break;
                whole += 4 + length;
            }
            // The whole frames go back straight from the read buffer in one blocking send, which
            // the peer's receiver thread drains.
            if (whole > 0 && !SendAll(fd_, block.data(), whole)) return false;
            // The cut frame moves to the front to be completed by the next read.
            std::memmove(block.data(), block.data() + whole, held - whole);
            held -= whole;
            echoed += static_cast<int64_t>(whole);
        }
        return true;
    }

  private:
    int listener_ = -1;
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

// Null when the socket or the connect fails; the descriptor is closed then.
std::unique_ptr<StreamPeer> ConnectStreamPeer(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::make_unique<Streamer>(fd);
}

std::unique_ptr<PlainEcho> ListenPlainEcho() {
    auto echo = std::make_unique<FramedEcho>();
    if (!echo->Listen()) return nullptr;
    return echo;
}

// Null when Start fails; the Pair's destructor closes whatever sockets Start opened.
std::unique_ptr<PlainPair> StartPlain(const PlainSettings& settings) {
    auto pair = std::make_unique<Pair>();
    if (!pair->Start(settings)) return nullptr;
    return pair;
}
