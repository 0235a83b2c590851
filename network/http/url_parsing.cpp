// Splitting URLs, building request paths and percent encoding.
#include "network/http/url_parsing.h"

#include <cstdio>
#include <cstring>

#include "core/strings.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "network/http/download_system.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char DefaultFileName[] = "index.htm";

bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the scheme before "://" (letters, digits, '+', '-', '.'), or 0
// when the URL does not start with one.
size_t SchemeLength(const char* url) {
    size_t n = 0;
    while (IsAlnum(static_cast<unsigned char>(url[n])) || url[n] == '+' || url[n] == '-' || url[n] == '.') ++n;
    return n > 0 && std::strncmp(url + n, "://", 3) == 0 ? n : 0;
}

bool IsHttpScheme(const char* url) {
    static const char http[] = "http";
    if (SchemeLength(url) != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (LowerAscii(url[i]) != http[i]) return false;
    return true;
}

// Copies n bytes and a NUL when they fit: 0, else -1 (out untouched).
int CopyPart(char* out, size_t size, const char* from, size_t n) {
    if (n + 1 > size) return -1;
    if (out) {
        std::memcpy(out, from, n);
        out[n] = '\0';
    }
    return 0;
}

bool ValidHost(const char* host, size_t n) {
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (!IsAlnum(c) && c != '.' && c != '-') return false;
    }
    return true;
}

// The port text after ':': empty or 0 is -1 (none named); otherwise digits
// only, up to 65535. False when it is neither.
bool ParsePort(const char* text, size_t n, int32_t* port) {
    int32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > 0xFFFF) return false;
    }
    *port = value == 0 ? -1 : value;
    return true;
}

// How a byte is written by the encoder: 0 as it is, 1 as '+', 2 as %XX.
int ByteEncoding(unsigned char c, int32_t mode) {
    if (IsAlnum(c) || c == '.' || c == '_' || c == '-' || c == '*') return 0;
    if (mode == 1) return c == ' ' ? 1 : 2;
    if (c == '/' || c == ':' || c == '%' || c == '?' || c == '=' || c == '&') return 0;
    return 2;
}

}  // namespace

int HasForeignUrlScheme(const char* url) {
    return url && SchemeLength(url) > 0 && !IsHttpScheme(url) ? 1 : 0;
}

int SplitUrl(const char* url, char* host, char* path, char* fileName, int32_t* port) {
    if (!url || !IsHttpScheme(url)) return -1;
    const char* authority = url + 7;
    // The host part ends at the path, the query or the fragment.
    const size_t authorityLength = std::strcspn(authority, "/?#");
    if (std::memchr(authority, '@', authorityLength)) return -1;
    const char* colon = static_cast<const char*>(std::memchr(authority, ':', authorityLength));
    const size_t hostLength = colon ? static_cast<size_t>(colon - authority) : authorityLength;
    int32_t portValue = -1;
    if (colon && !ParsePort(colon + 1, authorityLength - hostLength - 1, &portValue)) return -1;
    if (!ValidHost(authority, hostLength)) return -1;

    // The path runs to the fragment, which is never sent; a query straight
    // after the host gets the root path in front.
    const char* rest = authority + authorityLength;
    const size_t restLength = std::strcspn(rest, "#");
    char pathText[UrlPathSize];
    size_t pathLength = 0;
    if (rest[0] != '/') pathText[pathLength++] = '/';
    if (pathLength + restLength + 1 > sizeof pathText) return -1;
    std::memcpy(pathText + pathLength, rest, restLength);
    pathLength += restLength;
    pathText[pathLength] = '\0';

    // The file name follows the last '/' before the query.
    const size_t beforeQuery = std::strcspn(pathText, "?");
    size_t nameStart = 0;
    for (size_t i = 0; i < beforeQuery; ++i)
        if (pathText[i] == '/') nameStart = i + 1;
    char nameText[UrlFileNameSize];
    if (nameStart == beforeQuery) {
        std::memcpy(nameText, DefaultFileName, sizeof DefaultFileName);
    } else {
        MakePlainFileName(pathText + nameStart, nameText, sizeof nameText);
    }

    if (CopyPart(host, UrlHostSize, authority, hostLength) != 0) return -1;
    if (path) std::memcpy(path, pathText, pathLength + 1);
    if (fileName) std::memcpy(fileName, nameText, std::strlen(nameText) + 1);
    if (port) *port = portValue;
    return 0;
}

int BuildRequestUrl(const char* url, int32_t useProxy, char* host, char* requestPath, char* fileName, int32_t* port) {
    char hostText[UrlHostSize] = "";
    char pathText[UrlPathSize];
    int32_t portValue = -1;
    if (SplitUrl(url, hostText, pathText, fileName, &portValue) != 0) return -1;
    if (PercentEncodeUrl(pathText, 0, 0, sizeof pathText) < 0) return -1;
    if (useProxy == 1 && DownloadSystem.proxyHost[0] != '\0') {
        char absolute[UrlPathSize];
        int n;
        if (portValue != -1)
            n = std::snprintf(absolute, sizeof absolute, "http://%s:%d%s", hostText, portValue, pathText);
        else
            n = std::snprintf(absolute, sizeof absolute, "http://%s%s", hostText, pathText);
        if (n < 0 || static_cast<size_t>(n) >= sizeof absolute) return -1;
        if (CopyPart(host, UrlHostSize, DownloadSystem.proxyHost, std::strlen(DownloadSystem.proxyHost)) != 0)
            return -1;
        if (requestPath) std::memcpy(requestPath, absolute, static_cast<size_t>(n) + 1);
        if (port) *port = DownloadSystem.proxyPort;
        return 0;
    }
    if (host) std::memcpy(host, hostText, std::strlen(hostText) + 1);
    if (requestPath) std::memcpy(requestPath, pathText, std::strlen(pathText) + 1);
    if (port) *port = portValue == -1 ? 80 : portValue;
    return 0;
}

int PercentEncodeUrl(char* text, int32_t mode, int32_t countOnly, size_t size) {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    // In mode 0 both bytes of a double-byte character are encoded; a lead
    // byte in front of the NUL is a byte of its own.
    auto wholeCharacter = [mode](const char* p) {
        return mode == 0 && p[1] != '\0' && Subsystems.IsLeadByte(p, SystemState.CharSetIndex) == 1;
    };
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        if (wholeCharacter(text + i)) {
            count += 6;
            ++i;
        } else {
            count += ByteEncoding(static_cast<unsigned char>(text[i]), mode) == 2 ? 3 : 1;
        }
    }
    if (count > 0x7FFFFFFF) return -1;
    if (countOnly == 1) return static_cast<int>(count);
    if (count + 1 > size) return -1;

    // The text moves to the end of the room first; the encoded bytes, written
    // from the front, then never reach a byte not yet read.
    char* in = text + (count - length);
    std::memmove(in, text, length + 1);
    size_t out = 0;
    auto putHex = [&](unsigned char c) {
        text[out++] = '%';
        text[out++] = HexDigits[c >> 4];
        text[out++] = HexDigits[c & 0xF];
    };
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (wholeCharacter(in + i)) {
            const unsigned char trail = static_cast<unsigned char>(in[i + 1]);
            ++i;
            putHex(c);
            putHex(trail);
            continue;
        }
        switch (ByteEncoding(c, mode)) {
        case 0:
            text[out++] = static_cast<char>(c);
            break;
        case 1:
            text[out++] = '+';
            break;
        default:
            putHex(c);
            break;
        }
    }
    text[out] = '\0';
    return static_cast<int>(count);
}

void MaskUrlForLog(const char* url, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!url) return;
    constexpr size_t Shown = 200;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    const size_t scheme = SchemeLength(url);
    const char* p = url;
    for (size_t i = 0; i < (scheme ? scheme + 3 : 0); ++i) put(*p++);
    // User information is never logged.
    const size_t authorityLength = std::strcspn(p, "/?#");
    const char* at = nullptr;
    for (size_t i = 0; i < authorityLength; ++i)
        if (p[i] == '@') at = p + i;
    if (at) {
        for (const char* m = "***@"; *m; ++m) put(*m);
        p = at + 1;
    }
    // Query values may be keys or tokens: names stay, values are masked.
    bool inValue = false, inQuery = false;
    for (; *p && n < Shown; ++p) {
        const char c = *p;
        if (c == '#') break;
        if (c == '?' && !inQuery) {
            inQuery = true;
        } else if (inQuery && c == '=') {
            put('=');
            for (const char* m = "***"; *m; ++m) put(*m);
            inValue = true;
            continue;
        } else if (inQuery && c == '&') {
            inValue = false;
        }
        if (inValue) continue;
        // Control bytes would break the log line.
        put(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    if (*p && *p != '#') {
        for (const char* m = "..."; *m; ++m) put(*m);
    }
    out[n] = '\0';
}

void MakePlainFileName(const char* name, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* text = name ? name : "";
    const size_t end = std::strcspn(text, "?#");
    // Every '/' and '\' separates, trail byte or not: the file layer takes
    // both as separators wherever they stand.
    size_t start = 0;
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '/' || text[i] == '\\') start = i + 1;
    size_t n = 0;
    bool onlyDots = true;
    for (size_t i = start; i < end && n + 1 < size; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A double-byte character is kept whole or not at all.
        // A lead byte without a trail byte after it is a byte of its own.
        const unsigned char trail = i + 1 < end ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (IsSjisLeadByte(c) && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) {
            if (n + 2 >= size) break;
            out[n++] = static_cast<char>(c);
            out[n++] = text[++i];
            onlyDots = false;
            continue;
        }
        if (c < 0x20 || c == 0x7F || std::strchr("<>:\"|?*", c)) c = '_';
        if (c != '.') onlyDots = false;
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    if (onlyDots && CopyPart(out, size, DefaultFileName, sizeof DefaultFileName - 1) != 0) out[0] = '\0';
}
