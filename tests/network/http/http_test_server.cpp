/*
 * Provides two test servers on the loopback interface. ScriptedServer binds a port the kernel
 * picks, then a background thread accepts connections, records each request (head plus the body
 * its Content-Length announces), sends that reply's pieces with pauses, and ends the connection by
 * close, reset or holding it open until Stop. In parallel mode all connections are accepted and
 * read before any reply goes out, and pieces are sent round by round. PythonHttpServer spawns
 * python3's http.server on port 0 and learns its port from the first line it prints; its
 * destructor terminates and reaps the process.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kztest {

namespace {

int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // A monotonic clock keeps the deadlines unaffected by changes to the wall clock; the result is
    // in milliseconds.
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

bool WaitReadable(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    // True only when poll reports an event; a timeout or error gives false. A closed peer also
    // counts as readable, and the recv that follows then returns 0.
    return poll(&p, 1, ms) > 0;
}

// Content-Length of a request head, found without regard to case; 0 when none.
size_t RequestBodyLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Searching a lowercased copy for a name preceded by a line end never matches the request line
    // itself; 16 is the length of "\ncontent-length:", and strtoul skips the blank after it, so
    // "Content-Length: 7" gives 7. A missing or non-numeric value gives 0.
    const size_t at = lower.find("\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 16, nullptr, 10);
}

// The request head (to its blank line, CR LF or bare LF) and the body its
// Content-Length announces, within 5 s.
std::string ReadRequest(int fd) {
    std::string got;
    const int64_t end = NowMs() + 5000;
    size_t headEnd = std::string::npos, need = 0;
    char buffer[65536];
    while (NowMs() < end) {
        if (headEnd == std::string::npos) {
            // The head ends at whichever of CR LF CR LF or LF LF ends first; the positions
            // compared are end positions, at + 4 against at + 2.
            size_t at = got.find("\r\n\r\n");
            if (at != std::string::npos) headEnd = at + 4;
            at = got.find("\n\n");
            if (at != std::string::npos && (headEnd == std::string::npos || at + 2 < headEnd)) headEnd = at + 2;
            if (headEnd != std::string::npos) need = headEnd + RequestBodyLength(got.substr(0, headEnd));
        }
        // Stops once the head and its announced body are in; a peer that closes or fails, or the 5
        // s deadline, ends the loop early with whatever arrived.
        if (headEnd != std::string::npos && got.size() >= need) break;
        // Waiting in 50 ms steps keeps the deadline checked even when nothing arrives.
        if (!WaitReadable(fd, 50)) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in
        // the test process; on an error the rest of data is dropped without notice.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

ScriptedReply Reply(const std::string& text, int piece, int pauseMs) {
    ScriptedReply r;
    r.pauseMs = pauseMs;
    // A piece of zero or less sends the text as one piece. Otherwise 5041 bytes cut into pieces of
    // 1000 give 6 pieces, the last one 41 bytes; an empty text then gives no pieces at all.
    if (piece <= 0) {
        r.pieces.push_back(text);
    } else {
        for (size_t i = 0; i < text.size(); i += static_cast<size_t>(piece))
            r.pieces.push_back(text.substr(i, static_cast<size_t>(piece)));
    }
    return r;
}

ScriptedServer::ScriptedServer(std::vector<ScriptedReply> replies, bool parallel, int receiveBuffer)
    : replies_(std::move(replies)), parallel_(parallel), requests_(replies_.size()) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set on the listener before listen, so accepted connections start with this receive buffer.
    if (receiveBuffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    // Loopback with port 0, so the kernel picks a free port, which getsockname then reads back.
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof in;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        // Any failure leaves listener_ at -1 and starts no thread, so Stop has nothing left to
        // join or close.
        close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(in.sin_port);
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    Stop();
}

void ScriptedServer::Stop() {
    // acceptOne checks stop_ every 20 ms. Held sockets are closed only after the join, when the
    // thread can no longer add to held_. Calling Stop twice is harmless: the thread is no longer
    // joinable, held_ is empty and listener_ is -1.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) close(fd);
    held_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
}

std::string ScriptedServer::Request(size_t i) {
    // The lock orders this read against readInto, which stores requests from the server thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return i < requests_.size() ? requests_[i] : std::string();
}

void ScriptedServer::Run() {
    std::vector<int> fds;
    auto acceptOne = [&]() -> int {
        while (!stop_) {
            if (!WaitReadable(listener_, 20)) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            // accepted_ counts only successful accepts; a failed accept returns its negative
            // value, which makes Run return.
            if (fd >= 0) ++accepted_;
            return fd;
        }
        return -1;
    };
    auto readInto = [&](size_t i, int fd) {
        // answerFirst skips reading entirely, leaving requests_[i] empty and sending the reply
        // before the client's request is taken.
        if (replies_[i].answerFirst) return;
        // The delay lets the client's data pile up in the socket buffers before anything is read.
        if (replies_[i].readDelayMs > 0) usleep(static_cast<useconds_t>(replies_[i].readDelayMs) * 1000);
        std::string request = ReadRequest(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        requests_[i] = std::move(request);
    };
    auto finish = [&](size_t i, int fd) {
        switch (replies_[i].end) {
        case ScriptedReply::Close:
            close(fd);
            break;
        case ScriptedReply::Reset: {
            // Linger on with a zero timeout makes close drop any unsent data and send an RST
            // instead of an orderly end.
            linger l = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            close(fd);
            break;
        }
        case ScriptedReply::Hold:
            held_.push_back(fd);
            break;
        }
        // Counts every end, Hold included, so Finished() counts replies fully sent.
        ++finished_;
    };
    auto pause = [&](int ms) {
        if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
    };
    if (parallel_) {
        // Parallel mode: the i-th accepted connection gets reply i. In round k, piece k of each
        // reply goes out, and the pause after each round is that of reply 0.
        for (size_t i = 0; i < replies_.size(); ++i) {
            const int fd = acceptOne();
            if (fd < 0) return;
            fds.push_back(fd);
        }
        for (size_t i = 0; i < fds.size(); ++i) readInto(i, fds[i]);
        size_t most = 0;
        for (const auto& r : replies_) most = std::max(most, r.pieces.size());
        for (size_t k = 0; k < most; ++k) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (k < replies_[i].pieces.size()) SendAll(fds[i], replies_[i].pieces[k]);
            pause(replies_[0].pauseMs);
        }
        for (size_t i = 0; i < fds.size(); ++i) finish(i, fds[i]);
        return;
    }
    // Replies are served one connection at a time in accept order, pausing only between pieces,
    // never before the first or after the last.
    for (size_t i = 0; i < replies_.size() && !stop_; ++i) {
        const int fd = acceptOne();
        if (fd < 0) return;
        readInto(i, fd);
        for (size_t k = 0; k < replies_[i].pieces.size(); ++k) {
            if (k > 0) pause(replies_[i].pauseMs);
            SendAll(fd, replies_[i].pieces[k]);
        }
        finish(i, fd);
    }
}

PythonHttpServer::PythonHttpServer(const std::string& dir) {
    int out[2];
    // The pipe carries the child's stdout; -u keeps python3 from buffering it, so the start-up
    // line arrives at once.
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* devNull = "/dev/null";
    // The child's stderr goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, devNull, O_WRONLY, 0);
    std::string dirArg = dir;
    char* argv[] = {const_cast<char*>("python3"),
                    const_cast<char*>("-u"),
                    const_cast<char*>("-m"),
                    const_cast<char*>("http.server"),
                    const_cast<char*>("0"),
                    const_cast<char*>("--bind"),
                    const_cast<char*>("127.0.0.1"),
                    const_cast<char*>("--directory"),
                    dirArg.data(),
                    nullptr};
    pid_t pid = -1;
    // posix_spawnp looks python3 up on PATH; dirArg is a copy so argv can hold a writable char*.
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With its write end closed here, the parent's read returns end of file if the child exits
    // without printing.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return;
    }
    pid_ = pid;
    // "Serving HTTP on 127.0.0.1 port N (http://...) ..."
    std::string line;
    // Reads at most until the first newline or 10 s, one byte at a time, so nothing beyond that
    // line is consumed.
    const int64_t end = NowMs() + 10000;
    char c;
    while (NowMs() < end && line.find('\n') == std::string::npos) {
        if (!WaitReadable(out[0], 100)) continue;
        if (read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    const size_t at = line.find(" port ");
    // atoi stops at the blank after the digits: "... port 43125 (http..." gives 43125. With no "
    // port " found, port_ is never set.
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 6);
}

PythonHttpServer::~PythonHttpServer() {
    if (pid_ > 0) {
        // waitpid blocks until the terminated child exits, so no zombie process is left.
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace kztest
