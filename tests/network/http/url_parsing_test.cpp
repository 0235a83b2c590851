// URLs taken apart, request paths built (directly and through a proxy),
// percent encoding, the masked log form and plain file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/system_state.h"
#include "network/http/download_system.h"
#include "network/http/url_parsing.h"

namespace {

struct SplitCase {
    const char* url;
    int result;
    const char* host;
    const char* path;
    const char* file;
    int32_t port;
};

TEST(SplitUrl, TakesHttpUrlsApart) {
    const SplitCase cases[] = {
        {"http://h", 0, "h", "/", "index.htm", -1},
        {"http://h/dir/", 0, "h", "/dir/", "index.htm", -1},
        {"http://h:8080/a/b.txt", 0, "h", "/a/b.txt", "b.txt", 8080},
        {"http://h:/x", 0, "h", "/x", "x", -1},
        {"http://h:0/", 0, "h", "/", "index.htm", -1},
        {"HTTP://Example.COM:65535/x", 0, "Example.COM", "/x", "x", 65535},
        // The query stays in the path and out of the file name; a fragment is never sent.
        {"http://h/a/get.cgi?x=1&y=a/b#top", 0, "h", "/a/get.cgi?x=1&y=a/b", "get.cgi", -1},
        {"http://h?q=1", 0, "h", "/?q=1", "index.htm", -1},
        {"http://h/a//b", 0, "h", "/a//b", "b", -1},
        // Refused: no scheme, another scheme, a bad port, user information, a bad host.
        {"h/x", -1, "", "", "", 0},
        {"host/a//b", -1, "", "", "", 0},
        {"https://h/x", -1, "", "", "", 0},
        {"ftp://h/x", -1, "", "", "", 0},
        {"http://h:99999/", -1, "", "", "", 0},
        {"http://h:65536/", -1, "", "", "", 0},
        {"http://h:8o/", -1, "", "", "", 0},
        {"http://h:-5/", -1, "", "", "", 0},
        {"http://user:pass@host/", -1, "", "", "", 0},
        {"http:///x", -1, "", "", "", 0},
        {"http://h\r\nX: y/", -1, "", "", "", 0},
        {"http://h_1/", -1, "", "", "", 0},
        {"http://[::1]/", -1, "", "", "", 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.url);
        char host[UrlHostSize] = "", path[UrlPathSize] = "", file[UrlFileNameSize] = "";
        int32_t port = 0;
        ASSERT_EQ(SplitUrl(c.url, host, path, file, &port), c.result);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(path, c.path);
        EXPECT_STREQ(file, c.file);
        EXPECT_EQ(port, c.port);
        // Every out argument may be null.
        EXPECT_EQ(SplitUrl(c.url, nullptr, nullptr, nullptr, nullptr), c.result);
    }
}

TEST(SplitUrl, RefusesPartsThatDoNotFitInsteadOfOverrunning) {
    const std::string longHost = "http://" + std::string(UrlHostSize, 'a') + "/";
    EXPECT_EQ(SplitUrl(longHost.c_str(), nullptr, nullptr, nullptr, nullptr), -1);
    const std::string fitHost = "http://" + std::string(UrlHostSize - 1, 'a') + "/";
    char host[UrlHostSize];
    EXPECT_EQ(SplitUrl(fitHost.c_str(), host, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::strlen(host), UrlHostSize - 1);

    const std::string longPath = "http://h/" + std::string(UrlPathSize, 'p');
    EXPECT_EQ(SplitUrl(longPath.c_str(), nullptr, nullptr, nullptr, nullptr), -1);
    // A long file name is cut to its text, not refused.
    const std::string longName = "http://h/" + std::string(500, 'n');
    char file[UrlFileNameSize];
    ASSERT_EQ(SplitUrl(longName.c_str(), nullptr, nullptr, file, nullptr), 0);
    EXPECT_EQ(std::strlen(file), UrlFileNameSize - 1);
}

class BuildRequest : public ::testing::Test {
  protected:
    void TearDown() override { DownloadSystem = DownloadSystemBlock{}; }
};

TEST_F(BuildRequest, DirectAndProxyForms) {
    struct Case {
        const char* url;
        const char* proxyHost;
        int32_t proxyPort;
        int32_t useProxy;
        const char* host;
        const char* path;
        int32_t port;
    };
    const Case cases[] = {
        {"http://h", "", 0, 0, "h", "/", 80},
        {"http://h:/x", "", 0, 0, "h", "/x", 80},
        {"http://h:8080/a b.txt", "", 0, 0, "h", "/a%20b.txt", 8080},
        {"http://h/p", "", 0, 1, "h", "/p", 80},  // proxy asked for, none set: direct
        {"http://h:8080/p", "proxy.local", 3128, 1, "proxy.local", "http://h:8080/p", 3128},
        {"http://h/p q", "proxy.local", 3128, 1, "proxy.local", "http://h/p%20q", 3128},
        {"http://h/p", "proxy.local", 3128, 0, "h", "/p", 80},  // proxy set, not asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::strcpy(DownloadSystem.proxyHost, c.proxyHost);
        DownloadSystem.proxyPort = c.proxyPort;
        char host[UrlHostSize], path[UrlPathSize], file[UrlFileNameSize];
        int32_t port = 0;
        ASSERT_EQ(BuildRequestUrl(c.url, c.useProxy, host, path, file, &port), 0);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(port, c.port);
    }
    EXPECT_EQ(BuildRequestUrl("h/x", 0, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(BuildRequest, RefusesAPathThatOutgrowsItsTextOnceEncoded) {
    // Each blank triples: a path that fits raw but not encoded.
    const std::string url = "http://h/" + std::string(UrlPathSize / 2, ' ');
    char path[UrlPathSize];
    EXPECT_EQ(BuildRequestUrl(url.c_str(), 0, nullptr, path, nullptr, nullptr), -1);
    // The proxy form's prefix counts as well.
    std::strcpy(DownloadSystem.proxyHost, "proxy");
    const std::string nearFull = "http://h/" + std::string(UrlPathSize - 4, 'a');
    EXPECT_EQ(BuildRequestUrl(nearFull.c_str(), 0, nullptr, path, nullptr, nullptr), 0);
    EXPECT_EQ(BuildRequestUrl(nearFull.c_str(), 1, nullptr, path, nullptr, nullptr), -1);
}

TEST(PercentEncode, RewritesAndCountsTheSame) {
    struct Case {
        const char* text;
        int32_t mode;
        const char* encoded;
    };
    const Case cases[] = {
        // Components: a blank is '+', a '+' is %2B, and '/', ':', '%' are encoded.
        {" + +", 1, "+%2B+%2B"},
        {"/a:b%c", 1, "%2Fa%3Ab%25c"},
        {"a=1&b=2?", 1, "a%3D1%26b%3D2%3F"},
        // Paths: '/', ':', '%' and the query's characters stay, a blank is %20.
        {"/a:b%c", 0, "/a:b%c"},
        {"/a?x=1&y=2", 0, "/a?x=1&y=2"},
        {"/my file.txt", 0, "/my%20file.txt"},
        {"/a+b", 0, "/a%2Bb"},
        {"AZaz09._-*", 0, "AZaz09._-*"},
        {"\r\n\x7F", 0, "%0D%0A%7F"},
        // A double-byte character in mode 0 is six characters, its trail byte
        // encoded even where it reads as a letter; byte by byte in mode 2.
        {"\x83\x41", 0, "%83%41"},
        {"\x83\x41", 2, "%83A"},
        {"/\x95\x5C", 0, "/%95%5C"},
        // A lead byte in front of the NUL is a byte of its own.
        {"a\x83", 0, "a%83"},
    };
    SystemState.CharSetIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        char text[64];
        std::strcpy(text, c.text);
        const int counted = PercentEncodeUrl(text, c.mode, 1);
        EXPECT_STREQ(text, c.text) << "count-only must not write";
        EXPECT_EQ(PercentEncodeUrl(text, c.mode, 0, sizeof text), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_STREQ(text, c.encoded);
        EXPECT_EQ(counted, static_cast<int>(std::strlen(c.encoded)));
    }
}

TEST(PercentEncode, LeavesTextThatWouldNotFitAlone) {
    // "a b" becomes "a%20b": 5 bytes and the NUL.
    char text[8] = "a b";
    EXPECT_EQ(PercentEncodeUrl(text, 0, 0, 5), -1);
    EXPECT_STREQ(text, "a b");
    EXPECT_EQ(PercentEncodeUrl(text, 0, 0, 6), 5);
    EXPECT_STREQ(text, "a%20b");
}

TEST(MaskUrlForLog, HidesUserInformationAndQueryValues) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"http://h/a", "http://h/a"},
        {"http://user:secret@h/a", "http://***@h/a"},
        {"http://h/a?token=secret&x=1", "http://h/a?token=***&x=***"},
        {"https://h/a?k=secret#frag", "https://h/a?k=***"},
        {"http://h/a\r\nb", "http://h/a??b"},
    };
    for (const Case& c : cases) {
        char shown[256];
        MaskUrlForLog(c.url, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
    }
    // A long URL is cut, and a small buffer still ends terminated.
    const std::string longUrl = "http://h/" + std::string(5000, 'a');
    char shown[1024];
    MaskUrlForLog(longUrl.c_str(), shown, sizeof shown);
    EXPECT_LT(std::strlen(shown), 260u);
    EXPECT_EQ(std::string(shown).substr(std::strlen(shown) - 3), "...");
    char tiny[5];
    MaskUrlForLog("http://h/a", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "http");
}

TEST(MakePlainFileName, NeverNamesAnythingOutsideTheFolder) {
    struct Case {
        const char* name;
        const char* plain;
    };
    const Case cases[] = {
        {"b.txt", "b.txt"},
        {"..\\..\\evil.txt", "evil.txt"},
        {"a/../../x", "x"},
        {"..", "index.htm"},
        {".", "index.htm"},
        {"", "index.htm"},
        {"C:evil", "C_evil"},
        {"a\x01<b>|\"c", "a__b___c"},
        {"f.cgi?x=../y", "f.cgi"},
        {"\x83\x41.txt", "\x83\x41.txt"},
        // A lead byte before a byte that cannot trail it takes nothing with it.
        {"pl\x9c:x", "pl\x9c_x"},
        {"\x9c/x", "x"},
    };
    for (const Case& c : cases) {
        char plain[UrlFileNameSize];
        MakePlainFileName(c.name, plain, sizeof plain);
        EXPECT_STREQ(plain, c.plain) << c.name;
    }
    // A double-byte character is never split by the cut.
    char small[4];
    MakePlainFileName("a\x83\x41\x83\x41", small, sizeof small);
    EXPECT_STREQ(small, "a\x83\x41");
    MakePlainFileName("ab\x83\x41", small, sizeof small);
    EXPECT_STREQ(small, "ab");
}

}  // namespace
