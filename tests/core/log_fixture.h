/*
 * Supplies the fixture for the log tests. SetUp resets the platform test controls and every log
 * and allocation-trace setting, points the start directory at a fresh temporary directory, creates
 * the log there, and only then starts capturing debugger output. TearDown clears the settings
 * again. ReadFile and FileExists look files up by their host path inside that same directory.
 */
#pragma once
// A started log in a private directory, on the frozen virtual clock, with the
// debugger output captured.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "tests/platform/kernel/temp_dir.h"

namespace kztest {

// An empty start directory is the state in which, as the log tests show, texts go nowhere.
inline void ResetLogSettings() {
    SystemStateBlock& s = SystemState;
    s.NoLogFile = s.DatedLogName = s.NoLogTimePrefix = s.UserWindowFlag = 0;
    s.AllocTraceAll = s.AllocTraceSize = s.AllocLogTotals = s.AllocCheckGuards = 0;
    s.LogIndent = s.LogLineContinues = 0;
    s.StartDirectory[0] = 0;
    s.LogFileName[0] = 0;
}

class LogTest : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        plat::testing::ResetTestControls();
        plat::testing::UseVirtualClock(1000, 0);
        ResetLogSettings();
        // The start directory is stored in the Windows form of the path, while ReadFile reaches
        // the same files through the host path.
        StrCopy(SystemState.StartDirectory, dir.Windows().c_str());
        ASSERT_EQ(CreateLogFile(), 1);
        plat::testing::StartDebugCapture();
    }
    void TearDown() override {
        ResetLogSettings();
        plat::testing::ResetTestControls();
    }
    std::string ReadFile(const std::string& name = "Log.txt") const {
        // The file is read in binary so that CR LF pairs reach the comparisons unchanged.
        std::ifstream in(dir.path + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool FileExists(const std::string& name) const {
        std::ifstream in(dir.path + "/" + name, std::ios::binary);
        return in.good();
    }
    std::string Debug() { return plat::testing::TakeDebugCapture(); }
};

}  // namespace kztest
