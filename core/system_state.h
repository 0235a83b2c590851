#pragma once
// SystemState: the core's one global block, in two parts: what start-up keeps
// (SystemSettingsBlock: the settings a caller made before start-up, the
// system information, the log and allocator state and the library lock) and
// the run-time state it clears (SystemRunBlock). Fields are grouped by the
// code that owns them; a new field goes into the part that says whether
// start-up keeps it.
#include <cstdint>

#include "platform/kernel/kernel.h"

// --- allocator -------------------------------------------------------------

// The header in front of every tracked block. The guard copies everything
// before it (the fields and their padding), so a damaged link is seen too; on
// 64-bit the header is 96 bytes (the caller's block stays 16-byte aligned).
struct AllocHeader {
    char file[16];       // the name's last 15 characters, NUL-terminated
    uint16_t ID;         // sequence number, wraps
    uint16_t line;       // low 16 bits of the caller's line
    uint32_t size;       // bytes asked for
    AllocHeader* older;  // next older block, or &AllocSentinel
    AllocHeader* newer;  // next newer block, null for the newest
    uint8_t padding[8];  // always zero; keeps the guard 16-byte aligned
    uint8_t guard[48];   // copy of the bytes above
};
constexpr int32_t AllocGuardedBytes = 48;
constexpr int32_t AllocHeaderSize = 96;
static_assert(sizeof(AllocHeader) == AllocHeaderSize, "allocation header layout");

// --- library lock ----------------------------------------------------------

constexpr int32_t LibraryLockQueueSize = 4096;
struct LibraryLockEntry {
    uint32_t thread;
    plat::HANDLE event;  // manual-reset; moves with its entry
};
struct LibraryLockState {
    int32_t recursion;
    int32_t locked;
    uint32_t ownerThread;  // 0xFFFFFFFF when free
    LibraryLockEntry queue[LibraryLockQueueSize];
    int32_t initialised;
    int32_t waiting;
    plat::CRITICAL_SECTION section;
};

// --- system information ----------------------------------------------------

// SystemState.OsVersionCode: 0 to 3 the Windows 9x family, 260 and above NT.
enum : int32_t {
    OsVersionCodeWin32s = 0,
    OsVersionCode95 = 1,
    OsVersionCode98 = 2,
    OsVersionCodeMe = 3,
    OsVersionCodeNT351 = 260,
    OsVersionCodeNT4 = 261,
    OsVersionCode2000 = 262,
    OsVersionCodeXP = 263,
    OsVersionCodeVista = 264,
};

struct SystemInfoBlock {
    char OsText[512];
    char CpuName[256];
    int32_t CpuMHz;
    uint32_t AvailablePhysicalMemory;
    uint32_t TotalPhysicalMemory;
    char DisplayDriverName[256];
    char DisplayDriverDescription[256];
    uint32_t VideoMemoryTotal;
    uint32_t VideoMemoryFree;
};

using ModeChangeCallbackFunction = void (*)(int32_t data);
using WindowHookFunction = plat::LRESULT (*)(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                             plat::LPARAM lParam);

// --- window menu, toolbar and on-screen log (core/system) ----------------------

constexpr int32_t MaxMenuItems = 128;
constexpr int32_t MenuItemNameSize = 128;
constexpr int32_t MaxChosenCommands = 64;
constexpr int32_t MaxToolBarButtons = 64;
constexpr int32_t ScreenLogLineCount = 80;
constexpr int32_t ScreenLogLineBytes = 255;

using MenuCommandFunction = void (*)(int32_t commandId);
using MenuNameFunction = void (*)(const char* itemName, int32_t commandId);
struct MenuItemRecord {
    plat::HMENU menu;
    int16_t position;
    uint16_t id;
    char name[MenuItemNameSize];
};
// Toolbar buttons send WM_COMMAND with this base added to their id.
constexpr int32_t ToolBarCommandBase = 0x500;
struct ToolBarButton {
    int32_t id;
    int32_t reserved1;
    int32_t type;  // 0 push button, 3 separator
    int32_t reserved2;
    int32_t clicked;
};
struct ScreenLogState {
    int32_t initialised;
    int32_t fontHandle;
    int32_t fontNeedsCreating;
    int32_t charsInLine;
    int32_t currentLine;
    char lines[ScreenLogLineCount][ScreenLogLineBytes];
    int32_t drawFlag;
    int32_t fontSize;
    int32_t tabWidth;
    int32_t lineWidthPixels;
};

// What start-up keeps (InitWindowSystem clears only SystemRunBlock): the
// settings a caller made before start-up and the state the steps before the
// window system made (system information, CPU facts, COM, log, allocator,
// library lock).
// Windows paths the core keeps (start directory, hook library name).
constexpr int32_t DirectoryBufferSize = 260;
constexpr int32_t MaxExtraWindows = 100;
constexpr int32_t MaxDroppedFiles = 1000;

struct SystemSettingsBlock {
    // System information (GetSystemTextBlock returns its address).
    SystemInfoBlock SystemInfo;

    // Settings.
    int32_t WindowModeFlag;
    int32_t NoWindow;
    int32_t NoGraphics;
    int32_t NoSound;
    int32_t NoInput;
    int32_t UserWindowFlag;
    plat::HWND MainWindow;
    int32_t AllowDoubleStart;
    char WindowText[256];
    char WindowClassName[256];
    int32_t IconId;
    int32_t WindowStyleIndex;
    int32_t SizableWindow;
    int32_t HiddenWindow;
    int32_t WindowPosX;
    int32_t WindowPosY;
    int32_t WindowPosSet;
    double WindowSizeRate;
    int32_t AllowModeChange;
    ModeChangeCallbackFunction ModeChangeCallback;
    int32_t ModeChangeCallbackData;
    int32_t AlwaysRunFlag;
    int32_t NoDestroyOnClose;
    int32_t NoQuitMessage;
    WindowHookFunction WindowHookCallback;
    int32_t BackgroundColorSet;
    int32_t BackgroundRed;
    int32_t BackgroundGreen;
    int32_t BackgroundBlue;
    plat::HACCEL AcceleratorTable;
    plat::HRGN WindowRegion;
    int32_t PlainFileAccess;
    int32_t NoLogFile;
    int32_t DatedLogName;
    int32_t NoLogTimePrefix;
    int32_t AllocTraceAll;
    int32_t AllocTraceSize;
    int32_t AllocLogTotals;
    int32_t AllocCheckGuards;
    // Window menu settings.
    plat::HMENU WindowMenu;
    int32_t MenuEnabled;
    MenuCommandFunction MenuCallback;
    MenuNameFunction MenuNameCallback;
    int32_t MenuHidden;
    int32_t MenuAlwaysShown;

    // Start-up state from before the window system. COM is started just
    // before it: without ComStarted StopCom would never undo it.
    int32_t Initialising;
    int32_t ComStarted;
    int32_t OsVersionCode;
    int32_t MMXUsable;
    int32_t TSCUsable;
    int64_t TSCFrequency;

    // Log.
    char LogFileName[256];
    char StartDirectory[DirectoryBufferSize];
    int32_t LogIndent;
    int32_t LogLineContinues;
    uint32_t LogStartTime;

    // Tracked allocator.
    AllocHeader AllocSentinel;
    AllocHeader* AllocHead;
    uint16_t AllocNextId;
    int32_t AllocTotalSize;
    int32_t AllocCount;

    LibraryLockState LibraryLock;
};

// The run-time state: zero after start-up clears it.
struct SystemRunBlock {
    // Start-up and shut-down.
    int32_t Initialised;
    int32_t ShutdownPhase;

    // Pump and message thread.
    int32_t EndFlag;
    int32_t ActiveFlag;
    int32_t CloseRequested;
    int32_t ModeChangeRequest;
    uint32_t MainThreadId;
    plat::HANDLE MessageThread;
    uint32_t MessageThreadId;
    int32_t MessageThreadEnded;
    int32_t PerfCounterUsable;
    int64_t PerfCounterFrequency;
    plat::HWND DialogWindow;
    plat::HWND ExtraWindows[MaxExtraWindows];
    int32_t ExtraWindowCount;

    // Main window.
    plat::HINSTANCE InstanceHandle;
    plat::WNDPROC UserWindowProc;
    plat::RECT ClientRect;
    int32_t DesktopWidth;
    int32_t DesktopHeight;
    int32_t DesktopBits;
    int32_t WindowDestroyed;
    int32_t CreatingWindow;
    int32_t ModeChangeInProgress;
    int32_t DisplayChanged;
    int32_t VisibleStyleFlag;
    int32_t MouseVisibleFlag;
    int32_t CursorShownFlag;
    int32_t PaintingFlag;
    int32_t CharSetIndex;
    plat::RECT DrawAreaRect;
    int32_t SystemKeyLock;
    char KeyboardHookLibraryName[DirectoryBufferSize];
    plat::HHOOK KeyboardHook;
    plat::HMODULE KeyboardHookLibrary;

    // Window menu.
    int32_t MenuShownState;
    int32_t MenuAutoShown;
    MenuItemRecord MenuItems[MaxMenuItems];
    int32_t MenuItemCount;
    int32_t ChosenCommands[MaxChosenCommands];
    int32_t ChosenCommandCount;
    // Toolbar.
    int32_t ToolBarExists;
    plat::HWND ToolBarWindow;
    plat::HBITMAP ToolBarBitmap;
    ToolBarButton ToolBarButtons[MaxToolBarButtons];
    int32_t ToolBarButtonCount;
    // Window procedure and main window extras.
    int32_t WheelCounter;
    char* DroppedFileNames[MaxDroppedFiles];
    int32_t DroppedFileCount;
    void* InactiveImage;  // a tracked GraphImage of the graphics subsystem
    int32_t InactiveGraph;
    int32_t InactivePictureSet;
    uint32_t TimerPeriodMin;
    int32_t ScreenSaverSaved;  // 1 once the prior screen-saver state was read
    int32_t ScreenSaverWasActive;
    ScreenLogState ScreenLog;
};

// The core's block: both parts, their fields named directly (SystemState.EndFlag).
struct SystemStateBlock : SystemSettingsBlock, SystemRunBlock {};

extern SystemStateBlock SystemState;

// 1 while the text-input step of the pump runs (outside SystemState).
extern int32_t ProcessMessageReentryGuard;
