#pragma once
// Shared set-up of the screen tests: a private working directory (Log.txt),
// the virtual clock, the null back ends, every subsystem registered with the
// core as the program registers them, every screen and graphics block back at
// its program-load state, and the log captured through the debugger output.
#include <gtest/gtest.h>

#include <string>

#include "core/system/startup.h"
#include "core/system_state.h"
#include "graphics/draw/graphics_reset.h"

namespace kztest {

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the library (full screen unless windowMode); 0 on success.
    int Start(int windowMode = 0);
    // Ends it when started.
    void End();
    // The log text since the last take (CP932 bytes, as the tests' literals).
    std::string TakeLog();
    // The pixel (x, y) of the last presented 640 x 480 frame as 0x00RRGGBB;
    // bit 31 set when no such frame was presented.
    uint32_t CapturedPixel(int32_t x, int32_t y);
    // Every pixel of the last presented frame equals rgb (0x00RRGGBB).
    ::testing::AssertionResult CaptureIsUniform(uint32_t rgb, int32_t width, int32_t height);
    bool started_ = false;
    std::string dir_;
    char oldDir_[4096] = {};
};

}  // namespace kztest
