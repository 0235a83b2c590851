// Start-up and shut-down as whole processes steps: the log in order, the
// kept values, refusals and injected failures, the message thread, the
// double start across two processes and the fatal exit.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/library_lock.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system/message_pump.h"
#include "core/system/startup.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user_controls.h"
#include "system_fixture.h"

using namespace kztest;

namespace {

// Runs each test in a fresh directory, so Log.txt is its own.
class StartupTest : public ::testing::Test {
  protected:
    // Platform controls, recorded calls and subsystem hooks are reset. Running from a fresh
    // directory sends Log.txt there, and the instance lock is kept there too, so tests do not see
    // each other's starts.
    void SetUp() override {
        plat::testing::ResetTestControls();
        Calls.clear();
        Subsystems = AbsentSubsystems;
        char dir[] = "/tmp/kzstartXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        plat::SetInstanceLockDirectory(dir);
        SystemState.WindowModeFlag = 0;
        SystemState.NoWindow = 0;
        SystemState.WindowText[0] = '\0';
        SystemState.WindowClassName[0] = '\0';
        SystemState.EndFlag = 0;
        SystemState.MainWindow = nullptr;
    }
    // The test returns to the old directory before the temporary one is removed.
    void TearDown() override {
        ASSERT_EQ(chdir(oldDir_), 0);
        plat::SetInstanceLockDirectory(nullptr);
        std::string cleanup = "rm -rf " + dir_;
        (void)!std::system(cleanup.c_str());
        Subsystems = AbsentSubsystems;
    }
    std::string ReadLog() {
        std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Positions of the texts in the log must rise.
    void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
        // Each search begins after the previous match, so a text present only before its
        // predecessor fails.
        size_t at = 0;
        for (const std::string& t : texts) {
            size_t found = log.find(t, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\nin:\n" << log;
            at = found + t.size();
        }
    }
    std::string dir_;
    char oldDir_[4096];
};

// Shared with the captureless hooks, which record their names through Rec and report 0.
std::vector<std::string>* Order;
int Rec(const char* name) {
    Order->push_back(name);
    return 0;
}

TEST_F(StartupTest, StartAndEndHeadlessLogInOrderWithEmptyDump) {
    static int selected;
    selected = 0;  // also on a repeated run
    // The start selects draw target −4.
    Subsystems.SelectDrawTargetImpl = [](int32_t t) {
        selected = t;
        return 0;
    };
    SystemState.WindowText[0] = '\0';
    ASSERT_EQ(StartUnderLock(), 0);
    EXPECT_EQ(SystemState.Initialised, 1);
    EXPECT_EQ(SystemState.Initialising, 0);
    EXPECT_EQ(selected, -4);
    // With an empty WindowText the defaults are used for both the class name and the title.
    EXPECT_STREQ(SystemState.WindowClassName, "K123987Z");
    EXPECT_STREQ(SystemState.WindowText, "KzLib");
    plat::HWND w = SystemState.MainWindow;
    ASSERT_TRUE(plat::IsWindow(w));
    {
        plat::RECT r;
        ASSERT_TRUE(plat::GetWindowRect(w, &r));
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 640);
        EXPECT_EQ(r.bottom, 480);
        // These match the slot-0 full-screen row of the WindowStyle test: 0x8 and 0x80000000.
        EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongPtrA(w, plat::GWL_EXSTYLE)), 0x8u);
        EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongPtrA(w, plat::GWL_STYLE)) & ~plat::WS_VISIBLE, 0x80000000u);
        // In full screen the start disables IME and hides the mouse.
        EXPECT_FALSE(plat::IsImeEnabled(w));
        EXPECT_EQ(SystemState.MouseVisibleFlag, 0);
    }
    EXPECT_EQ(EndUnderLock(), 0);
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_EQ(SystemState.MainWindow, nullptr);
    // Ending destroys the window and stops the message thread.
    EXPECT_EQ(SystemState.MessageThreadEnded, 1);
    ExpectInOrder(
        ReadLog(),
        {"システムの情報を出力します", "\tＫＺライブラリ Ver2.23", "\tＯＳ  Windows", "ＣＯＭの初期化... 成功しました",
         "メモリ総量:", "タイマーの精度を検査します", "ソフトの二重起動検査... 二重起動はされていませんでした",
         "ウインドウクラスを登録します... 登録に成功しました", "フルスクリーンモード用のウインドウを作成します",
         "カーソルを不可視にしました", "ＩＭＥを無効にしました", "ウインドウを閉じようとしています",
         "ウインドウが破棄されようとしています", "ソフトを終了する準備が整いました", "ＣＯＭを終了... 完了",
         "Total size:0(0.000kb)  Alloc num:0"});
}

// The test thread only sleeps, so the extra stream calls can come only from the message thread's
// pumping.
TEST_F(StartupTest, MessageThreadServesWhileTheGameIsBusy) {
    // Static so the lambda can reach it, and reset because a static keeps its value across
    // repeated runs.
    static std::atomic<int> streams{0};
    streams = 0;
    Subsystems.UpdateAllStreamSounds = [] {
        ++streams;
        return 0;
    };
    ASSERT_EQ(StartUnderLock(), 0);
    const int atStart = streams.load();
    // The game's thread stays out of the library; only the thread pumps.
    // Bounded: a message thread that never runs fails here instead of hanging.
    for (int waited = 0; waited < 30000 && streams.load() < atStart + 3; ++waited) plat::Sleep(1);
    EXPECT_GE(streams.load(), atStart + 3);
    EXPECT_NE(SystemState.MessageThread, nullptr);
    EndUnderLock();
    EXPECT_EQ(SystemState.MessageThreadEnded, 1);
}

// One record per pass of the message thread: when it began and whether the
// thread held the library lock during it.
struct ThreadPass {
    double atMs;  // monotonic clock
    bool holdsLock;
};
// Guards Passes, which the message thread fills while the test thread reads it.
std::mutex PassesMutex;
std::vector<ThreadPass> Passes;

// On the real clock: the message thread sleeps 17 ms between passes, so no
// two passes are closer than that, and the passes keep coming at about that
// pace (bounds generous enough for a loaded machine); every pass runs with
// the lock held by the thread itself.
TEST_F(StartupTest, MessageThreadPassesEvery17MsHoldingTheLock) {
    // The pace is measured on CLOCK_MONOTONIC, so a virtual clock would make the gaps meaningless.
    ASSERT_FALSE(plat::testing::IsVirtualClock());
    {
        std::lock_guard<std::mutex> hold(PassesMutex);
        Passes.clear();
    }
    Subsystems.UpdateMusicPlayState = [] {
        const uint32_t me = plat::GetCurrentThreadId();
        // Calls made on the game's thread are not passes of the message thread.
        if (me == SystemState.MainThreadId) return 0;
        const LibraryLockState& l = SystemState.LibraryLock;
        // The thread holds the lock only if the lock is taken, owned by this thread, and entered
        // at least once.
        const bool holds = l.locked == 1 && l.ownerThread == me && l.recursion >= 1;
        std::lock_guard<std::mutex> hold(PassesMutex);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        Passes.push_back({now.tv_sec * 1000.0 + now.tv_nsec / 1e6, holds});
        return 0;
    };
    ASSERT_EQ(StartUnderLock(), 0);
    // 12 passes give 11 gaps, and the median is then gaps[5].
    constexpr size_t Wanted = 12;
    // The game's thread stays out of the library; bounded so that a stalled
    // thread fails instead of hanging.
    for (int waited = 0; waited < 5000; ++waited) {
        {
            std::lock_guard<std::mutex> hold(PassesMutex);
            if (Passes.size() >= Wanted) break;
        }
        plat::Sleep(2);
    }
    EndUnderLock();
    std::vector<ThreadPass> passes;
    {
        std::lock_guard<std::mutex> hold(PassesMutex);
        passes = Passes;
    }
    ASSERT_GE(passes.size(), Wanted);
    std::vector<double> gaps;
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_TRUE(passes[i].holdsLock) << "pass " << i;
        if (i > 0) gaps.push_back(passes[i].atMs - passes[i - 1].atMs);
    }
    std::sort(gaps.begin(), gaps.end());
    // 16.5 leaves half a millisecond of clock slack below the 17 ms sleep.
    EXPECT_GE(gaps.front(), 16.5) << "two passes closer than the 17 ms sleep";
    const double median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 17.0);
    EXPECT_LE(median, 45.0);
}

TEST_F(StartupTest, ShutdownRunsItsStepsInOrder) {
    std::vector<std::string> order;
    Order = &order;
    Subsystems.EndDownloadSystem = [] { return Rec("EndDownloadSystem"); };
    Subsystems.EndNetWorkSystem = [] { return Rec("EndNetWorkSystem"); };
    Subsystems.StopPendingSoundOrMusic = [] { return Rec("StopPendingSoundOrMusic"); };
    Subsystems.EndGraphicsOutput = [] { return Rec("EndGraphicsOutput"); };
    Subsystems.EndInputSystem = [] { return Rec("EndInputSystem"); };
    Subsystems.EndSoundSystem = [] { return Rec("EndSoundSystem"); };
    Subsystems.DeleteAllTextInputFields = [] { return Rec("DeleteAllTextInputFields"); };
    Subsystems.FileAccessSetDir = [](const char*) { return Rec("FileAccessSetDir"); };
    Subsystems.StopArchiveManager = [] { return Rec("StopArchiveManager"); };
    ASSERT_EQ(StartUnderLock(), 0);
    // Start-up calls some of the same hooks, so only the shut-down's calls are kept.
    order.clear();
    EndUnderLock();
    EXPECT_EQ(order, (std::vector<std::string>{"EndDownloadSystem", "EndNetWorkSystem", "StopPendingSoundOrMusic",
                                               "EndGraphicsOutput", "EndInputSystem", "EndSoundSystem",
                                               "DeleteAllTextInputFields", "FileAccessSetDir", "StopArchiveManager"}));
}

// AllowDoubleStart and WindowSizeRate are kept through the start, while WheelCounter and
// ExtraWindowCount are zeroed. The title "X" also becomes the class name.
TEST_F(StartupTest, KeptSettingsSurviveAndTheRestIsZeroed) {
    SystemState.AllowDoubleStart = 1;
    SystemState.WindowSizeRate = 2.5;
    SystemState.NoDestroyOnClose = 1;
    SystemState.WheelCounter = 77;
    SystemState.ExtraWindowCount = 3;
    StrCopyN(SystemState.WindowText, sizeof SystemState.WindowText, "X");
    ASSERT_EQ(StartUnderLock(), 0);
    EXPECT_EQ(SystemState.AllowDoubleStart, 1);
    EXPECT_EQ(SystemState.WindowSizeRate, 2.5);
    EXPECT_EQ(SystemState.WheelCounter, 0);
    EXPECT_EQ(SystemState.ExtraWindowCount, 0);
    EXPECT_STREQ(SystemState.WindowClassName, "X");
    EndUnderLock();  // in shut-down the window goes even with NoDestroyOnClose
    EXPECT_EQ(SystemState.MainWindow, nullptr);
    // The kept values would otherwise carry into later tests.
    SystemState.AllowDoubleStart = 0;
    SystemState.WindowSizeRate = 0;
    SystemState.NoDestroyOnClose = 0;
}

TEST_F(StartupTest, TwentyFourBitDesktopRefusesWindowModeOnlyAndWithoutShutdown) {
    plat::SetDesktopFormat(1024, 768, 24);
    SystemState.WindowModeFlag = 1;
    // The refusal comes before the shut-down, so no memory dump is logged.
    EXPECT_EQ(StartUnderLock(), -1);
    EXPECT_EQ(SystemState.Initialising, 0);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("ＫＺライブラリは２４ビットカラーモードに対応していません"), std::string::npos);
    EXPECT_EQ(log.find("Alloc memory dump"), std::string::npos);
    // The lock is removed by the test before the next start, as in the failure cases below.
    DestroyLibraryLock();
    SystemState.WindowModeFlag = 0;  // full screen sets its own mode later: goes on
    EXPECT_EQ(StartUnderLock(), 0);
    EndUnderLock();
    // Puts back the 16-bit desktop for the tests that follow.
    plat::SetDesktopFormat(1024, 768, 16);
}

// Each fault makes its start fail with −1, except the thread: without the message thread the start
// still returns 0. Every case logs its line and the dump and leaves no window alive.
TEST_F(StartupTest, InjectedFailuresEndTheStartCleanly) {
    struct Case {
        const char* fault;
        int result;
        const char* line;
    } cases[] = {
        {"CoInitialize", -1, "ＣＯＭの初期化に失敗しました"},
        {"RegisterClass", -1, "ウインドウクラスの登録に失敗しました"},
        {"CreateWindowEx", -1, "ウインドウの作成に失敗しました"},
        {"CreateThread", 0, "ProcessMessage をひたすら呼びつづけるスレッドの立ち上げに失敗しました"},
    };
    for (const Case& c : cases) {
        // Each case reads only its own start's lines.
        unlink((dir_ + "/Log.txt").c_str());
        SystemState.EndFlag = 0;
        plat::testing::InjectFault(c.fault, 1);
        EXPECT_EQ(StartUnderLock(), c.result) << c.fault;
        if (c.result == 0)
            EndUnderLock();
        else
            DestroyLibraryLock();  // the failed start has run the shut-down itself
        const std::string log = ReadLog();
        EXPECT_NE(log.find(c.line), std::string::npos) << c.fault;
        EXPECT_NE(log.find("Alloc memory dump"), std::string::npos) << c.fault;
        EXPECT_EQ(plat::GetLiveWindowCount(), 0) << c.fault;
        plat::testing::ClearFaults();
    }
}

// A sound failure and an input result of 1 still allow the start. Input −1 refuses it and leaves
// no window.
TEST_F(StartupTest, SoundFailureStillStarts) {
    Subsystems.InitSoundSystem = [] { return -1; };
    Subsystems.InitInputSystem = [] { return 1; };  // keyboard event only failed
    ASSERT_EQ(StartUnderLock(), 0);
    EndUnderLock();
    Subsystems.InitInputSystem = [] { return -1; };
    EXPECT_EQ(StartUnderLock(), -1);
    EXPECT_EQ(SystemState.Initialising, 0);
    EXPECT_EQ(plat::GetLiveWindowCount(), 0);
    DestroyLibraryLock();
}

// The code is preset to −7, and the rows with empty text expect −7 again, so an unknown version
// leaves the code unchanged. 95 and 95OSR2 differ only in the service-pack letter.
TEST(OsVersionTable, NamesAndCodes) {
    struct Case {
        uint32_t platform, major, minor;
        const char* sp;
        const char* text;
        int32_t code;
    } cases[] = {
        {0, 3, 1, "", "3.1", 0},     {1, 4, 0, "C", "95OSR2", 1}, {1, 4, 0, "B", "95", 1},
        {1, 4, 10, "A", "98SE", 2},  {1, 4, 90, "", "Me", 3},     {2, 3, 51, "", "NT 3.51", 260},
        {2, 4, 0, "", "4.0", 261},   {2, 5, 0, "", "2000", 262},  {2, 5, 1, "Service Pack 2", "XP", 263},
        {2, 6, 0, "", "Vista", 264}, {2, 5, 2, "", "", -7},       {1, 4, 50, "", "", -7},
    };
    for (const Case& c : cases) {
        int32_t code = -7;
        EXPECT_STREQ(DescribeOsVersion(c.platform, c.major, c.minor, c.sp, &code), c.text);
        EXPECT_EQ(code, c.code) << c.text;
    }
}

// Two real processes with the same class: the second is refused while the
// first runs.
TEST_F(StartupTest, SecondProcessIsRefusedWhileTheFirstRuns) {
    // ready carries the first child's start result to the parent. release holds that child running
    // until the second has been checked.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    StrCopyN(SystemState.WindowClassName, sizeof SystemState.WindowClassName, "KzDoubleStartClass");
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // Reports 'y' or 'n', then blocks until released.
        char c = StartUnderLock() == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        EndUnderLock();
        // _exit ends the child without running the parent's test teardown.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        // A subdirectory gives the second process its own Log.txt. The lock directory from SetUp
        // stays shared.
        ASSERT_EQ(mkdir("second", 0700), 0);
        ASSERT_EQ(chdir("second"), 0);
        const int r = StartUnderLock();
        std::ifstream in("Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const bool logged = s.str().find("二重起動されています、ソフトを終了します") != std::string::npos &&
                            s.str().find("Alloc memory dump") != std::string::npos;
        // 3 means refused with the message and the dump logged, and 4 means anything else.
        _exit(r == -1 && logged ? 3 : 4);
    }
    int status = 0;
    waitpid(second, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    (void)!write(release[1], "x", 1);
    waitpid(first, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(StartupTest, FatalExitEndsWith255AndACompleteLog) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this test's directory
    // The child starts, takes the lock and exits with 255. The log shows the error followed by the
    // shut-down steps and the dump.
    EXPECT_EXIT(
        {
            StartUnderLock();
            LockLibrary();
            ExitWithFatalError("致命的なテスト");
        },
        ::testing::ExitedWithCode(255), "");
    ExpectInOrder(ReadLog(), {"致命的なテスト", "ウインドウが破棄されようとしています", "ＣＯＭを終了... 完了",
                              "Alloc memory dump"});
}

TEST_F(StartupTest, FatalExitOnTheMessageThreadEndsInsteadOfHanging) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this test's directory
    EXPECT_EXIT(
        {
            Subsystems.UpdateMusicPlayState = [] {
                // Only a pass on the message thread raises the fatal error, so the exit must come
                // from that thread.
                if (plat::GetCurrentThreadId() != SystemState.MainThreadId)
                    ExitWithFatalError("スレッドでの致命的エラー");
                return 0;
            };
            if (StartUnderLock() != 0) std::_Exit(2);  // a failed start must not look like the fatal exit
            // The game's thread stays busy outside the lock; the bound keeps a
            // message thread that never runs from hanging the suite.
            for (int waited = 0; waited < 30000; ++waited) plat::Sleep(1);  // at least 30 s on the real clock
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(255), "");
    // The message thread's error is logged before the process ends.
    EXPECT_NE(ReadLog().find("スレッドでの致命的エラー"), std::string::npos);
}

}  // namespace
