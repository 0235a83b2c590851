/*
 * Tests the fatal exit inside a death-test child. ExitWithFatalError logs the message and runs the
 * function given to SetFatalShutdownFunction, except when it is already failing inside that
 * function or runs on a thread other than the recorded main thread. It then writes the
 * tracked-allocation dump and exits with 255. The parent reads the log file the child left and
 * checks the order of its lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/log.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "log_fixture.h"

namespace {

class FatalExitTest : public kztest::LogTest {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's directory
        kztest::LogTest::SetUp();
        SystemState.MainThreadId = 0;
        SystemState.ShutdownPhase = 0;
    }
    void TearDown() override {
        SetFatalShutdownFunction(nullptr);
        kztest::LogTest::TearDown();
    }
};

int StandInShutdown() {
    SystemState.ShutdownPhase = 1;
    WriteLog("shutdown ran\n");
    return DumpTrackedAllocs();
}

int ShutdownThatFailsFatally() {
    SystemState.ShutdownPhase = 1;
    WriteLog("shutdown ran\n");
    ExitWithFatalError("again");
}

TEST_F(FatalExitTest, LogsRunsTheShutDownAndEndsWith255) {
    SetFatalShutdownFunction(StandInShutdown);
    EXPECT_EXIT(
        {
            TrackedAlloc(3, nullptr, 0);
            ExitWithFatalError("致命的なエラー");
        },
        ::testing::ExitedWithCode(255), "");
    std::string log = ReadFile();
    // Each log line starts with 0: and ends with CRLF. The message comes first, then the
    // shutdown's line, then a blank line and the dump header.
    EXPECT_EQ(log.substr(0, log.find("\tsize:")),
              "0:\x92\x76\x96\xBD\x93\x49\x82\xC8\x83\x47\x83\x89\x81\x5B\r\n"
              "0:shutdown ran\r\n"
              "0:\r\n"
              "0:Alloc memory dump");
    EXPECT_NE(log.find("0:\tTotal size:3(0.003kb)  Alloc num:1\r\n0:\r\n"), std::string::npos) << log;
}

TEST_F(FatalExitTest, NoShutDownSetStillWritesTheDump) {
    // With no shutdown set, nothing runs between the message and the dump, and the dump lists no
    // blocks.
    EXPECT_EXIT(ExitWithFatalError("fatal\n"), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadFile(),
              "0:fatal\r\n"
              "0:\r\n"
              "0:\r\n"
              "0:Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0\r\n"
              "0:\r\n");
}

TEST_F(FatalExitTest, FatalErrorInsideTheShutDownDoesNotRunItAgain) {
    SetFatalShutdownFunction(ShutdownThatFailsFatally);
    EXPECT_EXIT(ExitWithFatalError("first"), ::testing::ExitedWithCode(255), "");
    std::string log = ReadFile();
    size_t first = log.find("shutdown ran");
    ASSERT_NE(first, std::string::npos);
    // A second "shutdown ran" would mean the nested fatal error ran the shutdown again; instead
    // its message leads straight to the dump.
    EXPECT_EQ(log.find("shutdown ran", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("0:again\r\n0:\r\n0:Alloc memory dump"), std::string::npos) << log;
}

TEST_F(FatalExitTest, OnAnotherThreadTheShutDownIsSkipped) {
    // The window tear-down can only run on the main thread; elsewhere it would
    // wait for itself. The dump is written instead.
    SetFatalShutdownFunction(StandInShutdown);
    EXPECT_EXIT(
        {
            SystemState.MainThreadId = plat::GetCurrentThreadId();
            std::thread other([] { ExitWithFatalError("from the message thread"); });
            other.join();
        },
        ::testing::ExitedWithCode(255), "");
    std::string log = ReadFile();
    EXPECT_EQ(log.find("shutdown ran"), std::string::npos) << log;
    EXPECT_NE(log.find("0:from the message thread\r\n0:\r\n0:Alloc memory dump"), std::string::npos) << log;
}

TEST_F(FatalExitTest, FormattedMessageIsBounded) {
    std::string huge(3000, 'n');
    EXPECT_EXIT(ExitWithFatalErrorFormat("file %s not found", huge.c_str()), ::testing::ExitedWithCode(255), "");
    std::string log = ReadFile();
    // The formatted message is cut to 1023 characters: "file " takes 5, so 1018 n's follow and "
    // not found" is lost; 2 + 1023 + 2 counts the 0: prefix, the message and the CRLF.
    EXPECT_EQ(log.substr(0, 2 + 1023 + 2), "0:file " + std::string(1023 - 5, 'n') + "\r\n");
}

}  // namespace
