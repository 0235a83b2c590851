// Any text as a URL: splitting, building the request path (directly and
// through a proxy), encoding, the masked log form and plain file names.
// Whatever the text, every part stays within its text, a host holds only
// host characters, a request path holds nothing that could end its line, a
// file name names nothing outside its folder, and counting agrees with
// encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "network/http/download_system.h"
#include "network/http/url_parsing.h"

namespace {

void Check(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "url_fuzz: check at line %d failed\n", line);
    abort();
}
#define CHECK(x) Check((x), __LINE__)

bool HostCharacters(const char* host) {
    for (const char* p = host; *p; ++p)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-", *p)) return false;
    return host[0] != '\0';
}

bool NoLineBreakOrBlank(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* url = text.c_str();  // up to the first NUL, as a C caller passes it

    char host[UrlHostSize], path[UrlPathSize], file[UrlFileNameSize];
    int32_t port = 0;
    if (SplitUrl(url, host, path, file, &port) == 0) {
        CHECK(HostCharacters(host));
        CHECK(path[0] == '/');
        CHECK(port == -1 || (port >= 1 && port <= 65535));
        CHECK(!std::strchr(file, '/') && !std::strchr(file, '\\') && !std::strchr(file, ':'));
        CHECK(std::strcmp(file, "..") != 0 && std::strcmp(file, ".") != 0 && file[0] != '\0');
    }
    for (int32_t proxy = 0; proxy < 2; ++proxy) {
        std::strcpy(DownloadSystem.proxyHost, proxy ? "proxy.test" : "");
        DownloadSystem.proxyPort = 3128;
        if (BuildRequestUrl(url, proxy, host, path, file, &port) == 0) {
            CHECK(HostCharacters(host));
            CHECK(NoLineBreakOrBlank(path));
            CHECK(std::strlen(path) < UrlPathSize);
            CHECK(port >= 1 && port <= 65535);
        }
    }
    DownloadSystem.proxyHost[0] = '\0';

    for (int32_t mode = 0; mode < 3; ++mode) {
        std::string buffer(text.c_str());
        const int counted = PercentEncodeUrl(buffer.data(), mode, 1);
        buffer.resize(static_cast<size_t>(counted) + 1);
        const int written = PercentEncodeUrl(buffer.data(), mode, 0, buffer.size());
        CHECK(written == counted && std::strlen(buffer.c_str()) == static_cast<size_t>(written));
        CHECK(NoLineBreakOrBlank(buffer.c_str()));
    }

    char shown[64];
    MaskUrlForLog(url, shown, sizeof shown);
    CHECK(std::strlen(shown) < sizeof shown);
    char plain[16];
    MakePlainFileName(url, plain, sizeof plain);
    CHECK(std::strlen(plain) < sizeof plain && !std::strchr(plain, '/') && !std::strchr(plain, '\\'));
    return 0;
}
