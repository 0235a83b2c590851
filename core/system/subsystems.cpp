// The table of other subsystems' entry points, filled with the absent
// implementations until those subsystems register. An absent entry does
// nothing and gives 0 unless stated below.
#include "core/system/subsystems.h"

#include "core/absent_entry.h"
#include "core/strings.h"
#include "core/system/window_proc.h"
#include "core/system_state.h"
#include "platform/kernel/kernel.h"

namespace {

// Without the file layer the core keeps its start directory itself.
int CurrentDirectoryOfProcess(char* buffer) {
    // GetCurrentDirectoryA gives 0 only on failure. On that path the buffer is emptied so callers
    // read an empty string, and the entry gives -1.
    if (plat::GetCurrentDirectoryA(DirectoryBufferSize, buffer) != 0) return 0;
    buffer[0] = '\0';
    return -1;
}
int SetCurrentDirectoryOfProcess(const char* path) {
    // An empty path succeeds without calling the platform, so the process directory stays as it
    // is.
    if (path[0] == '\0') return 0;
    return plat::SetCurrentDirectoryA(path) ? 0 : -1;
}

// The default size before the screen code is there.
int DefaultScreenSize(int32_t* width, int32_t* height) {
    *width = DefaultScreenWidth;
    *height = DefaultScreenHeight;
    // Always succeeds. GetScreenSize relies on this entry writing both values.
    return 0;
}

// Without fonts, lead bytes are those of Shift-JIS.
int IsShiftJisLeadByte(const char* p, int32_t) {
    // The char-set index is ignored. Only the first byte decides, and the cast keeps bytes above
    // 0x7F from turning negative.
    return IsSjisLeadByte(static_cast<unsigned char>(p[0]));
}

// Without the screen, a colour is 0x00RRGGBB.
uint32_t PackedRGB(int32_t r, int32_t g, int32_t b) {
    // Each channel is masked to its low 8 bits, so an out-of-range value wraps instead of spilling
    // into its neighbour. For example, r=300, g=-1, b=16 becomes 0x2C, 0xFF and 0x10, giving
    // 0x002CFF10.
    return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
}

// Entries whose absent result must differ from 0 use Absent<1> or Absent<-1>. The local functions
// and MainWindowDefaultResult stand where the core needs real behaviour before the owning
// subsystem registers. Being constexpr, the table is one constant image copied into both globals
// below.
constexpr SubsystemEntries kAbsentSubsystems = {
    .StartArchiveManager = Absent<0>{},
    .StopArchiveManager = Absent<0>{},
    .SelectFileAccessSet = Absent<0>{},
    .FileAccessGetDir = CurrentDirectoryOfProcess,
    .FileAccessSetDir = SetCurrentDirectoryOfProcess,
    .FillStreamFunctionSets = Absent<0>{},
    .GetSoftwareRenderingRequest = Absent<0>{},
    .EnterSoftwareRendering = Absent<0>{},
    .GetSoftImageBitDepthRaw = Absent<0>{},
    .SetUseTempPrimary = Absent<0>{},
    .IsTempPrimaryUsed = Absent<0>{},
    .SetWaitVBlankOnPresent = Absent<0>{},
    .GetWaitVBlankOnPresent = Absent<1>{},  // presents wait for the vertical blank
    .GetScreenSizeOrDefault = DefaultScreenSize,
    .SwitchScreenMode = Absent<0>{},
    .GetGdiFlipModeRequest = Absent<0>{},
    .SetGdiFlipMode = Absent<0>{},
    .GetFullScreenFlag = Absent<0>{},
    .IsDirectDrawOutput = Absent<1>{},  // DirectDraw output: nothing to release on deactivation
    .HasDirectDrawObject = Absent<0>{},
    .ReleaseDirectDrawObject = Absent<0>{},
    .DetectScreenColorFormat = Absent<0>{},
    .RestoreAllSurface2D = Absent<0>{},
    .PresentByCopy = Absent<0>{},
    .InitGraphicsOutput = Absent<0>{},
    .EndGraphicsOutput = Absent<0>{},
    .SetRestoreCallback = Absent<0>{},
    .HasRestoreCallback = Absent<0>{},
    .GetDrawTarget = Absent<0>{},  // neither screen
    .SelectDrawTargetImpl = Absent<0>{},
    .SetDrawValidForNewGraphs = Absent<0>{},
    .CreateBlankGraphDefault = Absent<-1>{},  // no graphic
    .ReleaseGraph = Absent<0>{},
    .IsValidGraph = Absent<0>{},
    .GetGraphSize = Absent<0>{},
    .CreateBlankGraphImage = Absent<0>{},
    .FillGraphImageColor = Absent<0>{},
    .CreateTextureGraphFromImage = Absent<-1>{},  // no graphic
    .ReleaseGraphImage = Absent<0>{},
    .SetBlendMode = Absent<0>{},
    .PutGraphImpl = Absent<0>{},
    .PutStretchedGraph = Absent<0>{},
    .GetScreenSizeAndDepth = Absent<0>{},
    .RebuildDisplayAfterLoss = Absent<0>{},
    .RestoreAllGraphSurfaces = Absent<0>{},
    .SetMaskEnabled = Absent<0>{},
    .SetDrawOffsetRect = Absent<0>{},
    .SetDrawViewport = Absent<0>{},
    .SetDrawFilterMode = Absent<0>{},
    .GetDrawFilterMode = Absent<0>{},
    .GetDrawScreenGraphImpl = Absent<0>{},
    .LoadImageWithAlphaFile = Absent<0>{},
    .CreateGraphFromImagePair = Absent<-1>{},  // no graphic
    .CreateDIBGraphFromFile = Absent<0>{},
    .DeleteDIBGraph = Absent<0>{},
    .RestoreAllSurface3D = Absent<0>{},
    .CreateFontToHandle = Absent<-1>{},  // no font
    .DeleteFontHandle = Absent<0>{},
    .SetFontDeleteFlagPtr = Absent<0>{},
    .IsLeadByte = IsShiftJisLeadByte,
    .GetFontStringWidth = Absent<0>{},
    .PutStringWithFont = Absent<0>{},
    .ScreenColorFromRGB = PackedRGB,
    .InitInputSystem = Absent<0>{},
    .EndInputSystem = Absent<0>{},
    .InitCharCodeBuffer = Absent<0>{},
    .DeleteAllTextInputFields = Absent<0>{},
    .UpdateJoypadVibrationTimers = Absent<0>{},
    .ApplyJoypadVibration = Absent<0>{},
    .ReacquireInputDevices = Absent<0>{},
    .ProcessTextInput = Absent<0>{},
    .HandleImeMessage = MainWindowDefaultResult,  // without input: the window's default result
    .PushInputChar = Absent<-1>{},                // the character is lost
    .IsInputRingFull = Absent<0>{},
    .RequestImeResyncIfOpen = Absent<0>{},
    .SetInputFlagA = Absent<0>{},
    .ClearInputFlagA = Absent<0>{},
    .SetInputFlagB = Absent<0>{},
    .ClearInputFlagB = Absent<0>{},
    .InitSoundSystem = Absent<0>{},
    .EndSoundSystem = Absent<0>{},
    .StopPendingSoundOrMusic = Absent<0>{},
    .UpdateAllStreamSounds = Absent<0>{},
    .UpdateMusicPlayState = Absent<0>{},
    .HandleMciNotify = Absent<0>{},
    .PlayAllGraphMovies = Absent<0>{},
    .PauseAllGraphMovies = Absent<0>{},
    .ReleaseAllMovieStreams = Absent<0>{},
    .InitDownloadSystem = Absent<0>{},
    .EndDownloadSystem = Absent<0>{},
    .EndNetWorkSystem = Absent<0>{},
    .ProcessNetWorkMessage = Absent<0>{},
    .ProcessAllDownloads = Absent<0>{},
    .HandleNetWorkEvent = Absent<0>{},
};

}  // namespace

// Both globals start from the same constant, so IsSubsystemEntryAbsent compares each live entry
// against this one. It reports an entry as absent until a registration overwrites it.
const SubsystemEntries AbsentSubsystems = kAbsentSubsystems;
// The live table starts fully populated, so every entry can be called before any subsystem
// registers.
SubsystemEntries Subsystems = kAbsentSubsystems;

void GetScreenSize(int32_t* width, int32_t* height) {
    // Presetting the defaults means an entry that returns without writing still leaves 640x480.
    int32_t w = DefaultScreenWidth, h = DefaultScreenHeight;
    // The entry's return value is ignored; only the written sizes matter.
    Subsystems.GetScreenSizeOrDefault(&w, &h);
    // Either pointer may be null, so a caller can ask for one dimension only.
    if (width) *width = w;
    if (height) *height = h;
}
