#pragma once
// HTTP URLs taken apart and made into what a request needs, and the percent
// encoding of request paths. Texts are Shift-JIS; every out text has the size
// named below and is always terminated; a URL whose parts do not fit is
// refused, never cut.
#include <cstddef>
#include <cstdint>

constexpr size_t UrlHostSize = 128;      // host text
constexpr size_t UrlPathSize = 1024;     // request path text, encoded, proxy form included
constexpr size_t UrlFileNameSize = 128;  // file name text (a longer name is cut at a character boundary)

// Splits an "http://" URL (the scheme in any case) into host, path (from the
// first '/' on, query included, "/" when there is none; a fragment is
// dropped), file name (after the path's last '/', "index.htm" when the path
// ends with '/') and port (-1 when the URL names none, or names 0 or nothing
// after the ':'). Every out argument may be null. -1 for anything else: no
// "http://" at the start, user information before the host, a host with
// other characters than letters, digits, '.' and '-', a port that is not a
// number of 0..65535, or a part that does not fit its text.
int SplitUrl(const char* url, char* host, char* path, char* fileName, int32_t* port);

// The host and port to connect to and the encoded request path: the URL's
// own (port -1 becomes 80), or with useProxy 1 and a proxy host set, the
// proxy's with the URL's absolute form as the path. fileName may be null.
// 0, or -1 when the URL cannot be split or the request path does not fit.
int BuildRequestUrl(const char* url, int32_t useProxy, char* host, char* requestPath, char* fileName, int32_t* port);

// Percent-encodes text in place and gives the encoded length (without the
// NUL), or -1 when that does not fit in size bytes with its NUL (the text is
// then left as it was). With countOnly 1 nothing is written and size is not
// looked at. Letters, digits and ".-_*" stay. Mode 1 encodes a component: a
// blank becomes '+', every other byte %XX. Other modes encode a path: '/',
// ':', '%' and the query's '?', '=', '&' stay, a blank becomes %20; mode 0
// takes a double-byte character as one (both bytes encoded), the others go
// byte by byte.
int PercentEncodeUrl(char* text, int32_t mode, int32_t countOnly, size_t size = 0);

// 1 when the URL starts with a scheme other than "http" ("https://...").
int HasForeignUrlScheme(const char* url);

// The URL as it may be logged: user information and the query's values are
// masked, and a long URL is cut. Always terminated.
void MaskUrlForLog(const char* url, char* out, size_t size);

// Reduces a name taken from a URL to a plain file name for a local folder:
// the query is dropped, only what follows the last '/' or '\' is kept,
// control bytes and the bytes a file name cannot hold become '_', and a name
// that is empty or only dots becomes "index.htm". Always terminated.
void MakePlainFileName(const char* name, char* out, size_t size);
