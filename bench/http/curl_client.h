#pragma once
// The benchmark's libcurl side, kept apart from the library's headers (the
// socket stand-in's names collide with the system's, which curl includes).
#include <cstddef>
#include <string>

namespace kzbench {

// One easy handle for the URL, with a 512 KiB receive buffer: of the sizes
// tried here (16 KiB, the default; 512 KiB; 2 and 10 MiB) the one that
// measured fastest.
void StartCurl(const std::string& url);
// One download into a buffer reserved for `expected` bytes, as a user who
// knows the size does; the body, or an empty text on failure.
std::string CurlDownload(size_t expected);
void StopCurl();

}  // namespace kzbench
