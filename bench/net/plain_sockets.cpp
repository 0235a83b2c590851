#include "bench/net/plain_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

struct Plain {
    int sender = -1;
    int receiver = -1;
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    int64_t batches = 0;  // asked for so far
    const std::vector<std::string>* frames = nullptr;
    int64_t count = 0;
};
Plain g_Plain;

void SendBatches() {
    for (int64_t done = 0;; ++done) {
        const std::vector<std::string>* frames;
        int64_t count;
        {
            std::unique_lock<std::mutex> hold(g_Plain.lock);
            g_Plain.wake.wait(hold, [&] { return g_Plain.stop || g_Plain.batches > done; });
            if (g_Plain.stop) return;
            frames = g_Plain.frames;
            count = g_Plain.count;
        }
        for (int64_t i = 0; i < count; ++i) {
            const std::string& f = (*frames)[static_cast<size_t>(i) % frames->size()];
            for (size_t at = 0; at < f.size();) {
                const ssize_t n = ::send(g_Plain.sender, f.data() + at, f.size() - at, MSG_NOSIGNAL);
                if (n <= 0) {
                    std::perror("bench_net: plain send");
                    return;
                }
                at += static_cast<size_t>(n);
            }
        }
    }
}

}  // namespace

bool StartPlain() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return false;
    g_Plain.sender = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(g_Plain.sender, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    g_Plain.receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    // A lost sender shows as a failed exchange, not as a benchmark that never ends.
    const timeval limit{10, 0};
    ::setsockopt(g_Plain.receiver, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    g_Plain.thread = std::thread(SendBatches);
    return g_Plain.receiver >= 0;
}

void StopPlain() {
    {
        std::lock_guard<std::mutex> hold(g_Plain.lock);
        g_Plain.stop = true;
    }
    g_Plain.wake.notify_all();
    if (g_Plain.thread.joinable()) g_Plain.thread.join();
    ::close(g_Plain.sender);
    ::close(g_Plain.receiver);
}

bool PlainExchange(const std::vector<std::string>& frames, int64_t count, std::string* received) {
    std::vector<char> buffer(frames[0].size());
    {
        std::lock_guard<std::mutex> hold(g_Plain.lock);
        g_Plain.frames = &frames;
        g_Plain.count = count;
        ++g_Plain.batches;
    }
    g_Plain.wake.notify_one();
    for (int64_t i = 0; i < count; ++i) {
        uint8_t head[4];
        if (::recv(g_Plain.receiver, head, 4, MSG_WAITALL) != 4) return false;
        const size_t length = static_cast<size_t>(head[0]) | static_cast<size_t>(head[1]) << 8 |
                              static_cast<size_t>(head[2]) << 16 | static_cast<size_t>(head[3]) << 24;
        if (length > buffer.size()) return false;
        if (::recv(g_Plain.receiver, buffer.data(), length, MSG_WAITALL) != static_cast<ssize_t>(length)) return false;
        if (received) received->append(buffer.data(), length);
    }
    return true;
}
