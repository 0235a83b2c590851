#include "system_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/library_lock.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "core/system/startup.h"
#include "platform/kernel/kernel.h"

namespace kztest {

// Cleared in SystemTest::SetUp and appended to by each recorder as it runs, so a test sees its own
// calls in order.
std::vector<std::string> Calls;

// Counts exact matches only, so a recorded "network1" is not counted for "network"; a name never
// called gives 0.
int CountCalls(const std::string& name) {
    int n = 0;
    for (const std::string& c : Calls) n += c == name;
    return n;
}

namespace {

int Streams() {
    Calls.push_back("streams");
    return 0;
}
int Music() {
    Calls.push_back("music");
    return 0;
}
int Joypad() {
    Calls.push_back("joypad");
    return 0;
}
int Network(int32_t closeLost) {
    // The argument becomes part of the name, so a call with closeLost 1 records "network1".
    Calls.push_back("network" + std::to_string(closeLost));
    return 0;
}
int Downloads() {
    Calls.push_back("downloads");
    return 0;
}
int TextInput() {
    Calls.push_back("textinput");
    return 0;
}
int RestoreGraphs() {
    Calls.push_back("restoregraphs");
    return 0;
}
int Reacquire() {
    Calls.push_back("reacquire");
    return 0;
}
int Play() {
    Calls.push_back("play");
    return 0;
}
int Pause() {
    Calls.push_back("pause");
    return 0;
}
int Rebuild() {
    Calls.push_back("rebuild");
    return 0;
}
int Vibration() {
    Calls.push_back("vibration");
    return 0;
}

}  // namespace

void InstallRecordingEntries() {
    // Starting from AbsentSubsystems leaves every entry not assigned below at its absent value, so
    // only these twelve recorders and what a test adds itself are live.
    Subsystems = AbsentSubsystems;
    Subsystems.UpdateAllStreamSounds = Streams;
    Subsystems.UpdateMusicPlayState = Music;
    Subsystems.UpdateJoypadVibrationTimers = Joypad;
    Subsystems.ProcessNetWorkMessage = Network;
    Subsystems.ProcessAllDownloads = Downloads;
    Subsystems.ProcessTextInput = TextInput;
    Subsystems.RestoreAllGraphSurfaces = RestoreGraphs;
    Subsystems.ReacquireInputDevices = Reacquire;
    Subsystems.PlayAllGraphMovies = Play;
    Subsystems.PauseAllGraphMovies = Pause;
    Subsystems.RebuildDisplayAfterLoss = Rebuild;
    Subsystems.ApplyJoypadVibration = Vibration;
}

namespace {
// Empty until the first SetUp makes the directory; every later test reuses it.
std::string LogDir;

// The log directory is shared by every test of the program; it goes at the end.
class LogDirCleanup : public ::testing::Environment {
  public:
    void TearDown() override {
        // Nothing to remove when no fixture test ran.
        if (LogDir.empty()) return;
        std::string cleanup = "rm -rf " + LogDir;
        (void)!std::system(cleanup.c_str());
        LogDir.clear();
    }
};
::testing::Environment* const LogDirCleanupEnv = ::testing::AddGlobalTestEnvironment(new LogDirCleanup);
}  // namespace

int StartUnderLock() {
    return CallUnderLibraryLock(RunStartupSequence);
}

int EndUnderLock() {
    const int r = CallUnderLibraryLock(RunShutdownSequence);
    // Destroyed only after the guarded shut-down call has returned; that call's result is passed
    // back unchanged.
    DestroyLibraryLock();
    return r;
}

std::string TakeLog() {
    std::string path = LogDir + "/Log.txt";
    // When no log file exists the stream fails and the result is empty, which is how SetUp
    // discards leftovers quietly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Removing the file makes the next take start from nothing.
    std::remove(path.c_str());
    return text.str();
}

void SystemTest::SetUp() {
    plat::testing::ResetTestControls();
    if (LogDir.empty()) {
        char dir[] = "/tmp/kzsystemlogXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        LogDir = dir;
    }
    // The log file goes to this directory (the start directory in drive form).
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", LogDir.c_str());
    StrCopyN(SystemState.LogFileName, sizeof SystemState.LogFileName, "Log.txt");
    SystemState.NoLogFile = 0;
    SystemState.ModeChangeInProgress = 0;
    Calls.clear();
    // Installed after Calls is cleared and before any window exists, so messages sent while the
    // window is made already reach the recorders.
    InstallRecordingEntries();
    SystemState.MainWindow = nullptr;
    SystemState.MainThreadId = plat::GetCurrentThreadId();
    SystemState.ActiveFlag = 1;
    SystemState.EndFlag = 0;
    SystemState.CloseRequested = 0;
    SystemState.AlwaysRunFlag = 0;
    SystemState.NoWindow = 0;
    SystemState.UserWindowFlag = 0;
    SystemState.WindowModeFlag = 1;
    SystemState.MenuAlwaysShown = 0;
    SystemState.MenuEnabled = 0;
    SystemState.ModeChangeRequest = 0;
    SystemState.AllowModeChange = 0;
    SystemState.CreatingWindow = 0;
    SystemState.ShutdownPhase = 0;
    SystemState.Initialised = 0;
    SystemState.NoDestroyOnClose = 0;
    SystemState.NoQuitMessage = 0;
    SystemState.PaintingFlag = 0;
    SystemState.WindowSizeRate = 0.0;
    SystemState.ToolBarExists = 0;
    SystemState.WheelCounter = 0;
    SystemState.DroppedFileCount = 0;
    SystemState.BackgroundColorSet = 0;
    SystemState.InactivePictureSet = 0;
    SystemState.SystemKeyLock = 0;
    // 640 by 480 plus 6 and 25 gives the 646 by 505 outer size MakeMainWindow uses.
    SystemState.ClientRect = {0, 0, 640, 480};
    // Discards whatever earlier tests left in the log, so a test's first take holds only its own
    // text.
    TakeLog();
}

void SystemTest::TearDown() {
    // Tests that destroy the window themselves set MainWindow to null first, so it is not
    // destroyed twice.
    if (SystemState.MainWindow) plat::DestroyWindow(SystemState.MainWindow);
    plat::MSG m;
    // Drains posted messages such as a quit or close, so none reaches the next test.
    while (plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
    if (!className_.empty()) plat::UnregisterClassA(className_.c_str(), nullptr);
    SystemState.MainWindow = nullptr;
    Subsystems = AbsentSubsystems;
}

plat::HWND SystemTest::MakeMainWindow(plat::WNDPROC proc) {
    // Each call gets a new class name, so registering never collides with a class from an earlier
    // test.
    static int counter = 0;
    className_ = "SystemTestClass" + std::to_string(counter++);
    plat::WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className_.c_str();
    EXPECT_NE(plat::RegisterClassA(&wc), 0);
    plat::HWND w = plat::CreateWindowExA(0, className_.c_str(), "t", 0x80CA0000u, 100, 100, 646, 505, nullptr, nullptr,
                                         nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    SystemState.MainWindow = w;
    plat::MSG m;
    // Removes what window creation posted, so each test starts with an empty queue.
    while (plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
    return w;
}

}  // namespace kztest
