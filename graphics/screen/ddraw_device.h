#pragma once
// The library's one DirectDraw 7 object and what lives on it: the window
// clipper, the 8-bit palette, the display capabilities, the overlay-format
// probe and the optional display-device list; start, end, and the release and
// re-creation steps used after a display loss.
#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct DisplayDeviceRecord {
    plat::GUID Guid;  // all zero for the primary display driver
    char DriverName[512];
    char Description[512];
    uint32_t TotalVideoMemory;
    int32_t Has3D;
    int32_t Valid;
};

constexpr int32_t DisplayDeviceMax = 10;

struct DirectDrawStateBlock {
    plat::IDirectDraw7* DirectDraw;
    plat::IDirectDrawClipper* Clipper;
    plat::IDirectDrawPalette* Palette;
    plat::PALETTEENTRY PaletteEntries[256];
    plat::DDCAPS DisplayCaps;
    int32_t OverlayFormatIndex;  // -1 none
    DisplayDeviceRecord DeviceTable[DisplayDeviceMax];
    int32_t DeviceCount;
    DisplayDeviceRecord SelectedDevice;
    plat::GUID* DeviceGuid;  // setting; null: no preference
    plat::HWND Window;       // the window handed over by InitGraphicsOutput
};
extern DirectDrawStateBlock DirectDrawState;
// The block as the program starts with it.
DirectDrawStateBlock DirectDrawStateAtLoad();

// Four candidate overlay formats and their names (the list ends in "").
extern const plat::DDPIXELFORMAT OverlayFormatTable[4];
extern const char* const OverlayFormatNames[5];
// 256 colours, red, green, blue, seeding an 8-bit screen's palette.
struct ScreenPaletteTable {
    uint8_t c[256][3];
};
extern const ScreenPaletteTable DefaultScreenPalette;

int InitDirectDrawSystem();
int EndDirectDrawSystem();
int AcquireDirectDrawObject(plat::IDirectDraw7** out);
int CreateWindowClipper(plat::IDirectDraw7* dd, plat::IDirectDrawClipper** out, plat::HWND window);
int CreateScreenPalette();
int ReleaseScreenPalette();
int DropScreenPalette();
int RefreshScreenPalette();
int UploadScreenPalette();
plat::HRESULT AttachPaletteEnumProc(plat::IDirectDrawSurface7* surface, plat::DDSURFACEDESC2* desc, void* context);
int RunOverlayProbe();

// Display-loss steps.
int ReleaseDirectDrawObject();
int RecreateDirectDrawObject();
int ReleaseAllSurface2DData();
int RecreateAllSurface2DData();
int LeaveFullScreenForRelease();
int ReapplyScreenMode();
int ReleaseWindowClipper();
int RecreateWindowClipper();

const plat::DDPIXELFORMAT* GetOverlayPixelFormat();
plat::DDCAPS* GetDisplayCaps(plat::DDCAPS* out);
int EnumerateDisplayDevices();
// Reads the 256-entry colour table of an 8-bit BMP file into `entries`
// (1024 bytes). 0 (also for files of other depths, left untouched), or -1.
int ReadBmpFilePalette(const char* path, uint8_t* entries);
// The Shift key's state as GetKeyState gives it (bit 0x80: held); the
// platform layer offers no key state yet, so none is held by default.
void SetShiftKeyQuery(int (*query)());
// 1 while a DirectDraw object exists.
int HasDirectDrawObject();
