// Response lines of the download client.
#include "network/http/response_lines.h"

#include <cstring>

#include "core/numbers.h"
#include "core/strings.h"
#include "network/connection_io.h"
#include "network/http/download_system.h"

namespace {

// A peek of at most 255 bytes keeps a copied line and its NUL inside the 256-byte buffer: an LF as
// the last peeked byte gives a 254-byte line.
constexpr int32_t PeekSize = ResponseLineSize - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only the text is lowered, so the prefix must be given in lower case; a text shorter than the
// prefix stops at its NUL, which matches no prefix byte.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

}  // namespace

int ReadNetWorkLine(HandleValue handle, char* line, int32_t* tooLong, int32_t* taken) {
    if (tooLong) *tooLong = 0;
    if (taken) *taken = 0;
    char peeked[ResponseLineSize];
    // Peeking takes nothing off the connection, so a line whose LF has not arrived stays queued
    // for a later step.
    const int n = NetWorkRecvToPeek(handle, peeked, PeekSize);
    if (n <= 0) return -1;
    // A plain byte search: a header's text may hold any bytes, and an LF
    // after one of them still ends the line.
    const char* lf = static_cast<const char*>(std::memchr(peeked, '\n', static_cast<size_t>(n)));
    if (!lf) {
        // Only a full peek with no LF marks the line too long; fewer waiting bytes may still be
        // completed by later data.
        if (tooLong && n >= PeekSize) *tooLong = 1;
        return -1;
    }
    const size_t length = static_cast<size_t>(lf - peeked);
    std::memcpy(line, peeked, length);
    line[length] = '\0';
    // The line and its LF are taken off the connection only now, after they were copied from the
    // peek.
    NetWorkRecv(handle, peeked, static_cast<int32_t>(length + 1));
    if (taken) *taken = static_cast<int32_t>(length + 1);
    return 0;
}

int SkipNetWorkLine(HandleValue handle, int32_t* ended) {
    *ended = 0;
    char peeked[ResponseLineSize];
    const int n = NetWorkRecvToPeek(handle, peeked, PeekSize);
    if (n <= 0) return -1;
    const char* lf = static_cast<const char*>(std::memchr(peeked, '\n', static_cast<size_t>(n)));
    // Without an LF, everything peeked is discarded and *ended stays 0, so the caller calls again
    // until the LF comes.
    const int32_t take = lf ? static_cast<int32_t>(lf - peeked) + 1 : n;
    *ended = lf ? 1 : 0;
    // A receive that takes fewer bytes than were peeked reports -1, like an empty connection.
    return NetWorkRecv(handle, peeked, take) == take ? take : -1;
}

int GetNumberAfterSpace(const char* text) {
    const char* blank = StrFindByte(text, ' ');
    if (!blank) return -1;
    return ParseDecimal(blank);
}

int ClassifyHeaderLine(const char* line, int32_t* length) {
    size_t n = std::strlen(line);
    // Dropping the CR makes both "\r" and "" read as the end of the headers.
    if (n > 0 && line[n - 1] == '\r') --n;
    if (n == 0) return HeaderLineEnd;
    if (!std::memchr(line, ':', n)) return HeaderLineMalformed;
    if (!StartsWithNoCase(line, "content-length:")) return HeaderLineOther;
    // 15 is the length of "content-length:", so p starts at the value.
    const char* p = line + 15;
    const char* end = line + n;
    while (p < end && IsBlank(*p)) ++p;
    if (p == end || *p < '0' || *p > '9') return HeaderLineBadLength;
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the value never leaves 32-bit range: "2147483648" fails on
        // its last digit.
        if (value > 0x7FFFFFFF) return HeaderLineBadLength;
    }
    while (p < end && IsBlank(*p)) ++p;
    // Anything but blanks after the digits, as in "12a", makes the length bad.
    if (p != end) return HeaderLineBadLength;
    *length = static_cast<int32_t>(value);
    return HeaderLineLength;
}
