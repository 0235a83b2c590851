#include "curl_client.h"

#include <curl/curl.h>

namespace kzbench {

namespace {

CURL* Curl = nullptr;

size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

void StartCurl(const std::string& url) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Curl = curl_easy_init();
    curl_easy_setopt(Curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(Curl, CURLOPT_BUFFERSIZE, 512L << 10);
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Curl, CURLOPT_PROXY, "");
}

std::string CurlDownload(size_t expected) {
    std::string body;
    body.reserve(expected);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(Curl) != CURLE_OK) return std::string();
    long status = 0;
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
    // Returned by name, so the body moves out: a conditional expression
    // here would copy the whole body into the result.
    if (status != 200) return std::string();
    return body;
}

void StopCurl() {
    curl_easy_cleanup(Curl);
    curl_global_cleanup();
}

}  // namespace kzbench
