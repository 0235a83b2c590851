#pragma once
// Shared set-up of the input tests: the screen tests' set-up (private working
// directory, virtual clock, null back ends, every subsystem registered as the
// program registers them, the log captured), with input on and graphics off.
#include <gtest/gtest.h>

#include <string>

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "screen_fixture.h"

namespace kztest {

class InputTest : public ScreenTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The log text since the last take, lines ending in LF.
    std::string TakeLog();
    // Makes DirectInput unavailable for the next start.
    void RefuseDirectInput();
};

}  // namespace kztest
