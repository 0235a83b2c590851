#pragma once
// Set-up of the download tests: the network fixture with the download table
// started and its limits at their defaults, a folder for saved files, and
// helpers that start a download and pump the library until it ends.
#include <string>

#include "network/http/download_start.h"
#include "network/http/download_system.h"
#include "tests/network/network_fixture.h"

namespace kztest {

class DownloadTest : public NetWorkTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    static std::string Url(int port, const std::string& path);
    // Starts a download; files go into save_ (under `name`, or the URL's name).
    int Start(int32_t method, int32_t target, const std::string& url, const char* name = nullptr,
              const std::string& postBody = std::string());
    // Pumps the network and the downloads until the download ends (or ms of
    // real time pass) and gives its state.
    DownloadState Wait(int index, int ms = 10000);
    // Takes a done memory download's body ("<none>" when there is none).
    std::string TakeBody(int index);
    // A saved file's bytes ("<none>" when there is no such file).
    std::string Saved(const std::string& name) const;

    TempDir save_;
};

}  // namespace kztest
