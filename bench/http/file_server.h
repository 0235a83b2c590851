#pragma once
// A local HTTP/1.0 server for the benchmark: on 127.0.0.1, it answers every
// request with the same 200 response (Content-Length and the body) and
// closes. Plain blocking sockets on a thread of its own, as fast as the
// client reads. Kept apart from the socket stand-in's header, whose names
// collide with the system's.
#include <string>

namespace kzbench {

// The port, or 0 when it could not listen.
int StartFileServer(const std::string* body);
void StopFileServer();

}  // namespace kzbench
