#pragma once
// Shared set-up of the core system tests: a main window over the null back
// end, recording entry points for the other subsystems, and log capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"

namespace kztest {

// Names of the entry points called, in order.
extern std::vector<std::string> Calls;
int CountCalls(const std::string& name);
// Installs recording entries for the pump services, activation and painting.
void InstallRecordingEntries();
// Start-up and shut-down with the library lock held around them, as the
// public start and end run them, but with the entries this suite installed
// (the public start would wire in every subsystem). The end destroys the lock.
int StartUnderLock();
int EndUnderLock();
// The log text written since the last take (UTF-8 test literals are compiled
// to CP932 like the library, so they compare as bytes).
std::string TakeLog();

class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A window of a class run by `proc`, made the main window.
    plat::HWND MakeMainWindow(plat::WNDPROC proc);
    std::string className_;
};

}  // namespace kztest
