#pragma once
// HTTP peers for the download tests, on 127.0.0.1 only: a scripted server
// thread that answers each connection with set pieces of bytes, and python3's
// http.server serving a folder. Kept apart from the socket stand-in's header,
// whose names collide with the system's.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kztest {

// The reply to one connection.
struct ScriptedReply {
    std::vector<std::string> pieces;  // sent one by one
    int pauseMs = 0;                  // between two pieces
    enum End { Close, Reset, Hold } end = Close;
    int readDelayMs = 0;       // wait before reading the request (lets it back up)
    bool answerFirst = false;  // answer and end without reading the request
};

// A reply sent whole: the text cut into pieces of `piece` bytes (0: one piece).
ScriptedReply Reply(const std::string& text, int piece = 0, int pauseMs = 0);

class ScriptedServer {
  public:
    // One reply per connection, in the order they are accepted. With
    // parallel, all connections are accepted and read first, and then piece k
    // goes to every connection before piece k+1.
    explicit ScriptedServer(std::vector<ScriptedReply> replies, bool parallel = false, int receiveBuffer = 0);
    ~ScriptedServer();
    int port() const { return port_; }
    // The request read from connection i (head and body), once it was read.
    std::string Request(size_t i);
    size_t Accepted() const { return accepted_; }
    // Connections whose reply has been sent and ended (closed, reset or held).
    size_t Finished() const { return finished_; }
    // Closes held connections and ends the thread.
    void Stop();

  private:
    void Run();
    std::vector<ScriptedReply> replies_;
    bool parallel_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> accepted_{0};
    std::atomic<size_t> finished_{0};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

// python3 -m http.server on a free port of 127.0.0.1 serving `dir`.
class PythonHttpServer {
  public:
    explicit PythonHttpServer(const std::string& dir);
    ~PythonHttpServer();
    int port() const { return port_; }

  private:
    int pid_ = -1;
    int port_ = 0;
};

}  // namespace kztest
