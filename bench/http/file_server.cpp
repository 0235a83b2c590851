#include "file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace kzbench {

namespace {

int Listener = -1;
std::atomic<bool> Stopping{false};
std::thread Thread;

void SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        // On an error or a zero return, the rest of the response is dropped; Serve closes the
        // socket either way.
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Serve(const std::string* body) {
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body->size()) +
        "\r\n\r\n";
    while (!Stopping) {
        pollfd p = {Listener, POLLIN, 0};
        // The 50 ms timeout lets the loop recheck Stopping, so StopFileServer's join returns
        // within about one timeout even when no client connects.
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept(Listener, nullptr, nullptr);
        if (fd < 0) continue;
        // The request head, up to its blank line.
        std::string request;
        char buffer[4096];
        // The request is read only to find its end and is never parsed, so any method or path gets
        // the same answer; a closed or failed read also ends the wait.
        while (request.find("\r\n\r\n") == std::string::npos && request.find("\n\n") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        SendAll(fd, head.data(), head.size());
        SendAll(fd, body->data(), body->size());
        close(fd);
    }
}

}  // namespace

int StartFileServer(const std::string* body) {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A zeroed port asks the kernel for any free port; getsockname then reads back the one it
    // chose.
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof in;
    if (bind(Listener, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(Listener, 16) != 0 ||
        getsockname(Listener, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        return 0;
    }
    Stopping = false;
    Thread = std::thread(Serve, body);
    return ntohs(in.sin_port);
}

void StopFileServer() {
    Stopping = true;
    if (Thread.joinable()) Thread.join();
    if (Listener >= 0) close(Listener);
    Listener = -1;
}

}  // namespace kzbench
