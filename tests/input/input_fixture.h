#pragma once
// Shared set-up of the input tests: a private working directory (Log.txt),
// the virtual clock, the null back end, only the input subsystem registered
// with the core, and the log captured through the debugger output.
#include <gtest/gtest.h>

#include <string>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "platform/testing/testing.h"

namespace kztest {

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the library without graphics and sound (full screen unless
    // windowMode) and holds the library lock as a public function would. 0 on success.
    int Start(int windowMode = 0);
    void End();
    // The log text since the last take (CP932 bytes, as the tests' literals), lines ending in LF.
    std::string TakeLog();
    // Makes DirectInput unavailable for the next start.
    void RefuseDirectInput();
    bool started_ = false;
    std::string dir_;
    char oldDir_[4096] = {};
};

}  // namespace kztest
