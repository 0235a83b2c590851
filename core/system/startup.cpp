// Start-up and shut-down of the library in their fixed order, and the core's
// own window system around the main window and the message thread.
#include "core/system/startup.h"

#include "core/bytes.h"
#include "core/clocks.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/random.h"
#include "core/special_screens.h"
#include "core/strings.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/screen_log.h"
#include "core/system/subsystems.h"
#include "core/system/window_menu.h"
#include "core/system/window_proc.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Multiplies planes by bits per plane of a screen device context, which is released before
// returning.
int32_t DesktopColorBits() {
    plat::HDC dc = plat::GetDC(nullptr);
    const int32_t bits = plat::GetDeviceCaps(dc, plat::PLANES) * plat::GetDeviceCaps(dc, plat::BITSPIXEL);
    plat::ReleaseDC(nullptr, dc);
    return bits;
}

// A frequency of 0 marks the counter unusable; RunTimerPrecisionTest may still clear the flag
// later.
void QueryPerfCounter() {
    plat::LARGE_INTEGER f;
    f.QuadPart = 0;
    plat::QueryPerformanceFrequency(&f);
    SystemState.PerfCounterFrequency = f.QuadPart;
    SystemState.PerfCounterUsable = f.QuadPart != 0 ? 1 : 0;
}

// The screen saver goes back to what it was before start-up, on every path.
void RestoreScreenSaver() {
    // Restores only what InitWindowSystem managed to read; clearing ScreenSaverSaved makes any
    // later call do nothing.
    if (!SystemState.ScreenSaverSaved) return;
    plat::SystemParametersInfoA(plat::SPI_SETSCREENSAVEACTIVE, SystemState.ScreenSaverWasActive ? 1 : 0, nullptr,
                                plat::SPIF_SENDCHANGE);
    SystemState.ScreenSaverSaved = 0;
}

// Every start-up step from COM on fails through here, so the full shutdown sequence runs before -1
// is returned.
int FailStartup() {
    RunShutdownSequence();
    SystemState.Initialising = 0;
    return -1;
}

// Draws once with blank 256x256 graphs through a render target, a blended draw to back and front
// screens and a stretched draw, releasing each; the draw target ends on the front screen.
void WarmUpDrawing() {
    // Draw-valid is on only while the target is created, so later graphs are not made as render
    // targets.
    Subsystems.SetDrawValidForNewGraphs(1);
    const int target = Subsystems.CreateBlankGraphDefault(256, 256);
    Subsystems.SetDrawValidForNewGraphs(0);
    Subsystems.SelectDrawTargetImpl(target);
    Subsystems.SelectDrawTargetImpl(FrontScreen);
    Subsystems.ReleaseGraph(target);
    Subsystems.SelectDrawTargetImpl(BackScreen);

    GraphImage* image = Subsystems.CreateBlankGraphImage(256, 256);
    if (image) Subsystems.FillGraphImageColor(image, 0, 0, 0, 0);
    int graph = image ? Subsystems.CreateTextureGraphFromImage(image) : -1;
    if (image) Subsystems.ReleaseGraphImage(image);
    // Blend mode 3 at 128 holds for one draw only; mode 0 is set straight after.
    Subsystems.SetBlendMode(3, 128);
    Subsystems.PutGraphImpl(0, 0, graph, 1);
    Subsystems.SetBlendMode(0, 0);
    Subsystems.SelectDrawTargetImpl(FrontScreen);
    Subsystems.PutGraphImpl(0, 0, graph, 1);
    Subsystems.ReleaseGraph(graph);

    image = Subsystems.CreateBlankGraphImage(256, 256);
    if (image) Subsystems.FillGraphImageColor(image, 0, 0, 0, 0);
    graph = image ? Subsystems.CreateTextureGraphFromImage(image) : -1;
    Subsystems.PutStretchedGraph(0, 0, 640, 480, graph, 1);
    Subsystems.ReleaseGraph(graph);
    if (image) Subsystems.ReleaseGraphImage(image);
}

// Gives ProcessMessageThreadProc the thread entry shape CreateThread needs in InitWindowSystem.
plat::DWORD MessageThreadEntry(void* parameter) {
    return ProcessMessageThreadProc(parameter);
}

}  // namespace

// Maps platform id and version numbers to a short name and writes the matching code through
// `code`; an unknown combination returns an empty string and leaves *code as it was. The first
// service-pack letter splits the 95 and 98 variants: NT with major 5, minor 1 gives "XP".
const char* DescribeOsVersion(uint32_t platformId, uint32_t major, uint32_t minor, const char* servicePack,
                              int32_t* code) {
    const char sp = servicePack ? servicePack[0] : '\0';
    if (platformId == plat::VER_PLATFORM_WIN32s) {
        *code = OsVersionCodeWin32s;
        return "3.1";
    }
    if (platformId == plat::VER_PLATFORM_WIN32_WINDOWS) {
        if (minor == 0) {
            *code = OsVersionCode95;
            return sp == 'C' ? "95OSR2" : "95";
        }
        if (minor == 10) {
            *code = OsVersionCode98;
            return sp == 'A' ? "98SE" : "98";
        }
        if (minor == 90) {
            *code = OsVersionCodeMe;
            return "Me";
        }
        return "";
    }
    if (platformId == plat::VER_PLATFORM_WIN32_NT) {
        if (major == 3) {
            *code = OsVersionCodeNT351;
            return "NT 3.51";
        }
        if (major == 4) {
            *code = OsVersionCodeNT4;
            return "4.0";
        }
        if (major == 5 && minor == 0) {
            *code = OsVersionCode2000;
            return "2000";
        }
        if (major == 5 && minor == 1) {
            *code = OsVersionCodeXP;
            return "XP";
        }
        if (major == 6) {
            *code = OsVersionCodeVista;
            return "Vista";
        }
    }
    return "";
}

int LogSystemInfo() {
    WriteLog("システムの情報を出力します\n");
    IncreaseLogIndent();
    WriteLogFormat("ＫＺライブラリ Ver%s\n", "2.23");
    WriteLog("ＯＳ  ");
    plat::OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    plat::GetVersionExA(&v);
    // Forces a terminator in case the service-pack text filled its buffer.
    v.szCSDVersion[sizeof v.szCSDVersion - 1] = '\0';
    char name[64];
    FormatStringN(name, sizeof name, "Windows%s",
                  DescribeOsVersion(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, v.szCSDVersion,
                                    &SystemState.OsVersionCode));
    FormatStringN(SystemState.SystemInfo.OsText, sizeof SystemState.SystemInfo.OsText, "%s ( Build %d %s )", name,
                  static_cast<int>(v.dwBuildNumber), v.szCSDVersion);
    WriteLogFormat("%s", SystemState.SystemInfo.OsText);

    SystemState.MMXUsable = 0;
    SystemState.TSCUsable = 0;
    uint32_t regs[4] = {0, 0, 0, 0};
    const bool cpuid = plat::QueryCpuId(0, regs) != 0;
    char vendor[13] = "";
    char brand[49] = "";
    bool mmx = false;
    if (cpuid) {
        // Builds the 12-character vendor name from leaf 0 in the order regs[1], regs[3], regs[2].
        CopyBytes(vendor, &regs[1], 4);
        CopyBytes(vendor + 4, &regs[3], 4);
        CopyBytes(vendor + 8, &regs[2], 4);
        vendor[12] = '\0';
        uint32_t leaf1[4] = {0, 0, 0, 0};
        plat::QueryCpuId(1, leaf1);
        // In leaf 1, bit 4 of regs[3] marks the time-stamp counter and bit 23 MMX.
        SystemState.TSCUsable = (leaf1[3] >> 4) & 1;
        mmx = ((leaf1[3] >> 23) & 1) != 0;
        uint32_t ext[4] = {0, 0, 0, 0};
        plat::QueryCpuId(0x80000000u, ext);
        // The brand text exists only when the highest extended leaf reaches 0x80000004; three
        // leaves of 16 bytes give 48 characters plus the terminator.
        if (ext[0] >= 0x80000004u) {
            for (uint32_t i = 0; i < 3; ++i) {
                uint32_t part[4] = {0, 0, 0, 0};
                plat::QueryCpuId(0x80000002u + i, part);
                CopyBytes(brand + i * 16, part, 16);
            }
            brand[48] = '\0';
        }
    }
    // Counts counter ticks over a 100 ms busy wait on timeGetTime: ticks times 0.00001 gives MHz
    // and times 10 gives ticks per second, so 300,000,000 ticks give 3000 MHz, logged as 3.00 GHz.
    if (SystemState.TSCUsable) {
        const uint64_t t0 = plat::ReadTimeStampCounter();
        const plat::DWORD start = plat::timeGetTime();
        while (plat::timeGetTime() - start < 100) {}
        const uint64_t diff = plat::ReadTimeStampCounter() - t0;
        SystemState.SystemInfo.CpuMHz = DoubleToInt(static_cast<double>(diff) * 0.00001);
        SystemState.TSCFrequency = static_cast<int64_t>(diff * 10);
        WriteLogFormat("ＣＰＵ動作速度：大体%.2fGHz", SystemState.SystemInfo.CpuMHz * 0.001);
    }
    if (!cpuid) {
        WriteLog("ＣＰＵＩＤ命令は使えません\n");
    } else if (!mmx) {
        WriteLog("ＭＭＸは使えません\n");
    } else {
        WriteLog("ＭＭＸ命令を使用します\n");
        SystemState.MMXUsable = 1;
    }
    if (cpuid) {
        WriteLog("ＣＰＵベンダ：");
        for (int i = 0; i < 3; ++i) {
            char piece[5];
            CopyBytes(piece, vendor + i * 4, 4);
            piece[4] = '\0';
            WriteLog(piece);
        }
        WriteLog("\n");
        // The brand stays empty without the extended leaves, so nothing is logged or stored then.
        if (brand[0]) {
            WriteLogFormat("ＣＰＵ名：%s", brand);
            StrCopyN(SystemState.SystemInfo.CpuName, sizeof SystemState.SystemInfo.CpuName, brand);
        }
    }
    DecreaseLogIndent();
    return 0;
}

// Polls both clocks for at most one second, stopping after 60 changes of either or when the pump
// reports the end.
int RunTimerPrecisionTest() {
    WriteLog("タイマーの精度を検査します\n");
    plat::LARGE_INTEGER counter;
    plat::QueryPerformanceCounter(&counter);
    int64_t lastCounter = counter.QuadPart;
    plat::DWORD lastTimer = plat::timeGetTime();
    const plat::DWORD start = lastTimer;
    int timerChanges = 0, counterChanges = 0;
    while (ProcessMessageImpl() == 0 && timerChanges < 60 && counterChanges < 60 &&
           plat::timeGetTime() - start < 1000) {
        plat::QueryPerformanceCounter(&counter);
        if (counter.QuadPart != lastCounter) {
            ++counterChanges;
            lastCounter = counter.QuadPart;
        }
        const plat::DWORD t = plat::timeGetTime();
        if (t != lastTimer) {
            ++timerChanges;
            lastTimer = t;
        }
    }
    WriteLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timerChanges,
                   counterChanges);
    WriteLog(" ");
    // The counter is kept unless it changed fewer times than the multimedia timer: 16 timer
    // changes against 60 counter changes keep it, and the reverse clears PerfCounterUsable.
    if (counterChanges < timerChanges) {
        WriteLogFormat("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ",
                       static_cast<int>(SystemState.TimerPeriodMin));
        SystemState.PerfCounterUsable = 0;
    } else {
        WriteLogFormat("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                       static_cast<double>(SystemState.PerfCounterFrequency) * 0.001);
    }
    WriteLog(" ");
    return 0;
}

int StartCom() {
    // A second start returns -1 without touching COM.
    if (SystemState.ComStarted) return -1;
    WriteLog("ＣＯＭの初期化... ");
    // On failure ComStarted stays 0 and the result is what WriteLog returns.
    if (plat::FAILED(plat::CoInitialize(nullptr))) return WriteLog("ＣＯＭの初期化に失敗しました\n");
    WriteLog("成功しました\n");
    SystemState.ComStarted = 1;
    return 0;
}

int StopCom() {
    // Uninitialises only after a successful StartCom, so a failed start leaves COM alone.
    if (!SystemState.ComStarted) return -1;
    plat::CoUninitialize();
    WriteLog("ＣＯＭを終了... 完了\n");
    SystemState.ComStarted = 0;
    return 0;
}

int EmptyShutdownStep() {
    return 0;
}

SystemInfoBlock* GetSystemTextBlock() {
    return &SystemState.SystemInfo;
}

// Sets up run-time state, identity, memory and desktop figures, timers, the random seed and the
// screen saver, then the window and the message thread; only the double-start check or window
// creation make it return -1.
int InitWindowSystem() {
    // Only the run-time part: the settings and what the earlier steps made stay.
    static_cast<SystemRunBlock&>(SystemState) = SystemRunBlock{};
    // With no class name set, the window text becomes the class name, or a fixed default when that
    // is empty too.
    if (SystemState.WindowClassName[0] == '\0')
        StrCopyN(SystemState.WindowClassName, sizeof SystemState.WindowClassName,
                 SystemState.WindowText[0] ? SystemState.WindowText : "K123987Z");

    SystemState.InstanceHandle = plat::GetModuleHandleA(nullptr);
    SystemState.MainThreadId = plat::GetCurrentThreadId();

    plat::MEMORYSTATUS mem = {};
    mem.dwLength = sizeof mem;
    plat::GlobalMemoryStatus(&mem);
    // Clamps each figure to 32 bits to fit the uint32_t fields.
    const uint32_t total = static_cast<uint32_t>(mem.dwTotalPhys > 0xFFFFFFFFu ? 0xFFFFFFFFu : mem.dwTotalPhys);
    const uint32_t avail = static_cast<uint32_t>(mem.dwAvailPhys > 0xFFFFFFFFu ? 0xFFFFFFFFu : mem.dwAvailPhys);
    WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0, avail / 1048576.0);
    char figure[64];
    FormatStringN(figure, sizeof figure, "%.2fMB\n", avail / 1048576.0);
    plat::OutputDebugStringA(figure);
    SystemState.SystemInfo.TotalPhysicalMemory = total;
    SystemState.SystemInfo.AvailablePhysicalMemory = avail;

    SystemState.DesktopWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    SystemState.DesktopHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    SystemState.DesktopBits = DesktopColorBits();
    GetScreenSize(nullptr, nullptr);

    QueryPerfCounter();
    // The defaults 1 and 1000 stand if the query fails; the minimum period raised here is ended
    // with the same value in EndWindowSystem.
    plat::TIMECAPS caps = {1, 1000};
    plat::timeGetDevCaps(&caps, sizeof caps);
    SystemState.TimerPeriodMin = caps.wPeriodMin;
    plat::timeBeginPeriod(caps.wPeriodMin);
    if (SystemState.PerfCounterUsable) RunTimerPrecisionTest();

    // Seeds from the millisecond clock once the timer period is set.
    SeedRandomTwister(static_cast<uint32_t>(GetMilliCountImpl(0)));

    // The old setting is saved only when it could be read, while the saver is switched off either
    // way.
    plat::BOOL saverActive = 1;
    if (plat::SystemParametersInfoA(plat::SPI_GETSCREENSAVEACTIVE, 0, &saverActive, 0)) {
        SystemState.ScreenSaverWasActive = saverActive ? 1 : 0;
        SystemState.ScreenSaverSaved = 1;
    }
    plat::SystemParametersInfoA(plat::SPI_SETSCREENSAVEACTIVE, 0, nullptr, plat::SPIF_SENDCHANGE);

    if (!SystemState.NoWindow) {
        if (DoubleStartCheck() != 0) return -1;
        if (SystemState.MenuEnabled) CollectMenuItems(SystemState.WindowMenu);
        // For a window of the user's own, the library's procedure is put in and the old one kept
        // for EndWindowSystem to restore.
        if (SystemState.UserWindowFlag) {
            SystemState.UserWindowProc = reinterpret_cast<plat::WNDPROC>(plat::SetWindowLongPtrA(
                SystemState.MainWindow, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(MainWindowProc)));
        } else if (CreateMainWindow() != 0) {
            return -1;
        }
        SettleMainWindow();
    }

    plat::DWORD id = 0;
    // Failing to start the pumping thread is only logged; start-up still succeeds.
    SystemState.MessageThread = plat::CreateThread(nullptr, 0, MessageThreadEntry, nullptr, 0, &id);
    if (!SystemState.MessageThread)
        WriteLog("ProcessMessage をひたすら呼びつづけるスレッドの立ち上げに失敗しました\n");
    else
        SystemState.MessageThreadId = id;
    return 0;
}

int EndWindowSystem() {
    // Comes first so the screen saver is restored even when nothing else needs ending.
    RestoreScreenSaver();
    // Nothing was started: no main window, a windowed run and no thread.
    if (!SystemState.MainWindow && !SystemState.NoWindow && !SystemState.MessageThread) return 0;
    if (SystemState.NoWindow) {
        SystemState.EndFlag = 1;
    } else if (SystemState.MainWindow) {
        plat::WINNLSEnableIME(SystemState.MainWindow, plat::TRUE);
        SetMouseCursorVisible(1);
        if (SystemState.KeyboardHookLibrary) {
            plat::FreeLibrary(SystemState.KeyboardHookLibrary);
            SystemState.KeyboardHookLibrary = nullptr;
        }
        SystemState.KeyboardHook = nullptr;
        SetWindowShapeFromImage(nullptr);
        EnableWindowMenu(0);
        CreateToolBarFromBitmap(nullptr, 0);
        if (SystemState.UserWindowFlag) {
            if (SystemState.UserWindowProc)
                plat::SetWindowLongPtrA(SystemState.MainWindow, plat::GWL_WNDPROC,
                                        reinterpret_cast<plat::LONG_PTR>(SystemState.UserWindowProc));
            SystemState.EndFlag = 1;
        } else {
            // Posts WM_CLOSE once, pumps until the pump reports the end, and only then unregisters
            // the window's class.
            if (!SystemState.CloseRequested) {
                SystemState.CloseRequested = 1;
                plat::PostMessageA(SystemState.MainWindow, plat::WM_CLOSE, 0, 0);
            }
            while (ProcessMessageImpl() == 0) {}
            plat::UnregisterClassA(SystemState.WindowClassName, SystemState.InstanceHandle);
        }
        Subsystems.DeleteAllTextInputFields();
        if (SystemState.InactivePictureSet) {
            Subsystems.ReleaseGraphImage(static_cast<GraphImage*>(SystemState.InactiveImage));
            Subsystems.ReleaseGraph(SystemState.InactiveGraph);
            SystemState.InactiveImage = nullptr;
            SystemState.InactivePictureSet = 0;
        }
        ClearDroppedFileNames();
    } else {
        SystemState.EndFlag = 1;  // start-up failed after the thread began
    }
    if (SystemState.MessageThread) {
        while (!SystemState.MessageThreadEnded) plat::Sleep(1);
        plat::CloseHandle(SystemState.MessageThread);
        SystemState.MessageThread = nullptr;
    }
    plat::timeEndPeriod(SystemState.TimerPeriodMin);
    SystemState.MainWindow = nullptr;
    return 0;
}

// Runs the steps in order; the 24-bit refusal comes before COM and the window, so it takes the
// short path rather than FailStartup.
int RunStartupSequence() {
    SetFatalShutdownFunction(RunShutdownSequence);
    SystemState.Initialising = 1;
    if (Subsystems.GetSoftwareRenderingRequest()) Subsystems.EnterSoftwareRendering(0);

    Subsystems.StartArchiveManager();
    Subsystems.SelectFileAccessSet(nullptr);
    Subsystems.FileAccessGetDir(SystemState.StartDirectory);
    CreateLogFile();

    if (!SystemState.NoWindow) {
        // Refuses 24-bit colour when the desktop is 24-bit in window mode or the software image
        // depth is 24.
        if ((DesktopColorBits() == 24 && SystemState.WindowModeFlag == 1) ||
            Subsystems.GetSoftImageBitDepthRaw() == 24) {
            WriteLog("ＫＺライブラリは２４ビットカラーモードに対応していません\n");
            // Refused before anything else started: undo the archive manager too.
            Subsystems.StopArchiveManager();
            SystemState.Initialising = 0;
            return -1;
        }
    }

    QueryPerfCounter();
    LogSystemInfo();
    // Depends on the OS code that LogSystemInfo has just set.
    if (SystemState.OsVersionCode == OsVersionCodeVista) Subsystems.SetUseTempPrimary(1);

    Subsystems.FillStreamFunctionSets();
    Subsystems.SetRestoreCallback(nullptr);

    if (StartCom() == -1) return FailStartup();
    if (InitWindowSystem() == -1) return FailStartup();
    if (Subsystems.InitDownloadSystem() == -1) return FailStartup();
    if (!SystemState.NoInput && Subsystems.InitInputSystem() == -1) return FailStartup();
    // Sound start-up cannot fail start-up.
    if (!SystemState.NoSound) Subsystems.InitSoundSystem();
    if (!SystemState.NoGraphics && Subsystems.InitGraphicsOutput(SystemState.MainWindow) < 0) return FailStartup();

    Subsystems.InitCharCodeBuffer();
    SystemState.Initialised = 1;
    Subsystems.SetWaitVBlankOnPresent(1);
    // Full-screen runs in the library's own window are pushed to the front as topmost.
    if (!SystemState.WindowModeFlag && !SystemState.UserWindowFlag) ForceForegroundWindow(SystemState.MainWindow, 1);
    InitScreenLog();
    Subsystems.SelectDrawTargetImpl(BackScreen);
    Subsystems.SelectDrawTargetImpl(FrontScreen);

    if (!SystemState.NoGraphics) WarmUpDrawing();

    SystemState.Initialising = 0;
    return 0;
}

// Also runs as the fatal-shutdown function set at start-up: ends the screen log and subsystems,
// then the window system and COM, then restores the start directory and stops the archive manager
// last.
int RunShutdownSequence() {
    SystemState.ShutdownPhase = 1;
    EndScreenLog();
    Subsystems.EndDownloadSystem();
    Subsystems.EndNetWorkSystem();
    Subsystems.StopPendingSoundOrMusic();
    Subsystems.EndGraphicsOutput();
    Subsystems.EndInputSystem();
    Subsystems.EndSoundSystem();
    EndWindowSystem();
    StopCom();
    EmptyShutdownStep();
    SystemState.Initialised = 0;
    // Pumps only while a window could still deliver the end; without one
    // (start-up failed before the window) the step is skipped.
    if (!SystemState.NoWindow) {
        while (SystemState.EndFlag == 0 && SystemState.MainWindow && ProcessMessageImpl() == 0) {}
    }
    Subsystems.FileAccessSetDir(SystemState.StartDirectory);
    Subsystems.StopArchiveManager();
    DumpTrackedAllocs();
    return 0;
}
