// The DirectDraw object and what lives on it: clipper, palette, display
// capabilities, overlay probe, display devices; start, end and the steps that
// release and re-create them after a display loss.
#include "graphics/screen/ddraw_device.h"

#include <cstring>

#include "core/absent_entry.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system/main_window.h"
#include "core/system/startup.h"
#include "core/system_state.h"
#include "file/file_access.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"
#include "platform/gdi/gdi.h"
#include "platform/present/present.h"
#include "platform/user/user.h"

// Load-time state: everything zero except OverlayFormatIndex, so GetOverlayPixelFormat gives null
// until RunOverlayProbe chooses a row.
DirectDrawStateBlock DirectDrawStateAtLoad() {
    DirectDrawStateBlock s{};
    // No probe has run: no overlay format.
    s.OverlayFormatIndex = -1;
    return s;
}

// Filled during static initialisation, so the -1 already holds before any start.
DirectDrawStateBlock DirectDrawState = DirectDrawStateAtLoad();

namespace {

// A neighbour that is not there does nothing and gives 0, except where noted.
constexpr ScreenNeighbourEntries kAbsentScreenNeighbours = {
    .InitDirect3DSystem = Absent<-1>{},  // no Direct3D
    .EndDirect3DSystem = Absent<0>{},
    .FlushCurrentBatch = Absent<0>{},
    .EndSceneCurrent = Absent<0>{},
    .DeleteAllSurface3DDataChecked = Absent<-1>{},  // Direct3D not active
    .GetCurrentDevice = Absent<0>{},                // no device
    .CreateGraphSurface3Ds = Absent<-1>{},
    .DeleteGraphSurface3Ds = Absent<0>{},
    .LockGraphSurface3Ds = Absent<-1>{},
    .UnlockGraphSurface3Ds = Absent<-1>{},
    .GetSurface3DTexturePlace = Absent<-1>{},
    .ReleaseDirect3D = Absent<0>{},
    .ReacquireDirect3D = Absent<0>{},
    .RestoreGraphSurface3Ds = Absent<0>{},
    .InitFontSystem = Absent<0>{},
    .EndFontSystem = Absent<0>{},
    .GetStandardFontHandle = Absent<-1>{},  // no font
    .IsValidFontHandle = Absent<0>{},
    .GetFontInfo = Absent<0>{},
    .SetStandardFontSizeThickness = Absent<0>{},
    .CloseGraphMovie = Absent<0>{},
    .EndMaskScreen = Absent<0>{},
    .SetMaskEnabled = Absent<-1>{},  // no mask buffer: nothing changes
    .ReleaseMaskScreenBuffers = Absent<0>{},
    .RecreateMaskScreen = Absent<0>{},
    .InitGraphSystem = Absent<0>{},
    .EndGraphSystem = Absent<0>{},
    .DeleteAllGraphsImpl = Absent<0>{},
    .ClearTargetScreenImpl = ClearTargetScreen2D,  // without the front ends, the 2D clear
};

}  // namespace

// AbsentScreenNeighbours keeps the absent set; ScreenNeighbours is the live table every call in
// this file goes through, and it starts as that set, so a call before any neighbour is installed
// gets the absent answers, e.g. -1 from InitDirect3DSystem, and ClearTargetScreenImpl falls back
// to the 2D clear.
const ScreenNeighbourEntries AbsentScreenNeighbours = kAbsentScreenNeighbours;
ScreenNeighbourEntries ScreenNeighbours = kAbsentScreenNeighbours;

namespace {

// Packs the four characters with the first in the lowest byte, e.g. 'U' lands in bits 0..7 and the
// last 'Y' in bits 24..31.
constexpr plat::DDPIXELFORMAT FourCcFormat(char a, char b, char c, char d) {
    plat::DDPIXELFORMAT f{};
    f.dwSize = plat::DDPixelFormatSize;
    f.dwFlags = plat::DDPF_FOURCC;
    f.dwFourCC = static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
                 static_cast<uint32_t>(d) << 24;
    return f;
}

// Only the bit count and the three colour masks are set; the alpha mask and all other fields stay
// zero.
constexpr plat::DDPIXELFORMAT Rgb16Format(uint32_t r, uint32_t g, uint32_t b) {
    plat::DDPIXELFORMAT f{};
    f.dwSize = plat::DDPixelFormatSize;
    f.dwFlags = plat::DDPF_RGB;
    f.dwRGBBitCount = 16;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    return f;
}

// Default answer of the key query: 0 keeps the tested bit clear, so LogVideoCard records fixed
// figures without asking the driver.
int ShiftKeyHeldDefault() {
    return 0;
}
// Replaced through SetShiftKeyQuery, which never stores null, so it can always be called.
int (*g_shiftKeyQuery)() = ShiftKeyHeldDefault;

// A null driver or description leaves that stored text as it was; the two memory figures are
// overwritten on every call.
void RecordVideoCard(const char* driver, const char* description, uint32_t total, uint32_t free) {
    SystemInfoBlock* info = GetSystemTextBlock();
    if (driver) StrCopyN(info->DisplayDriverName, sizeof info->DisplayDriverName, driver);
    if (description) StrCopyN(info->DisplayDriverDescription, sizeof info->DisplayDriverDescription, description);
    info->VideoMemoryTotal = total;
    info->VideoMemoryFree = free;
}

// A valid selected device supplies the logged facts and total memory, with free memory recorded as
// 0; otherwise the driver is asked only while the key query has bit 0x80 set, and without it empty
// names and a fixed total are recorded.
void LogVideoCard(plat::IDirectDraw7* dd) {
    const DisplayDeviceRecord& sel = DirectDrawState.SelectedDevice;
    IncreaseLogIndent();
    if (sel.Valid == 1) {
        WriteLogFormat("ビデオカードドライバ:%s ", sel.DriverName);
        WriteLogFormat("ドライバ記述:%s ", sel.Description);
        WriteLogFormat("３Ｄ機能の有無:%s ", sel.Has3D ? "あり" : "なし");
        // Bytes to MB, e.g. 67108864 / 1048576.0 logs 64.00.
        WriteLogFormat("ビデオメモリ総量:%.2fMB ", sel.TotalVideoMemory / 1048576.0);
        RecordVideoCard(nullptr, nullptr, sel.TotalVideoMemory, 0);
    } else {
        WriteLog("ビデオカードの情報\n");
        if (g_shiftKeyQuery() & 0x80) {
            plat::DDDEVICEIDENTIFIER2 id{};
            dd->GetDeviceIdentifier(&id, 0);
            // The last byte is forced to the end mark so each %s stays inside its array whatever
            // the driver wrote.
            id.szDriver[sizeof id.szDriver - 1] = '\0';
            id.szDescription[sizeof id.szDescription - 1] = '\0';
            // The 64-bit version splits into four 16-bit parts, high words first; e.g. HighPart
            // 0x00060014 logs 6.20 as the first two parts.
            const uint32_t hi = static_cast<uint32_t>(id.liDriverVersion.u.HighPart);
            const uint32_t lo = id.liDriverVersion.u.LowPart;
            WriteLogFormat("ビデオカードドライバ:%s バージョン:%u.%u.%u.%u ", id.szDriver, hi >> 16, hi & 0xFFFF,
                           lo >> 16, lo & 0xFFFF);
            WriteLogFormat("ドライバ記述:%s \n", id.szDescription);
            plat::DDSCAPS2 caps{};
            caps.dwCaps = plat::DDSCAPS_VIDEOMEMORY;
            plat::DWORD total = 0, free = 0;
            dd->GetAvailableVidMem(&caps, &total, &free);
            WriteLogFormat("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB", total / 1048576.0, free / 1048576.0);
            RecordVideoCard(id.szDriver, id.szDescription, total, free);
        } else {
            RecordVideoCard("", "", 16777216u, 0);
        }
    }
    DecreaseLogIndent();
}

}  // namespace

// Null restores the default query.
void SetShiftKeyQuery(int (*query)()) {
    g_shiftKeyQuery = query ? query : ShiftKeyHeldDefault;
}

// Rows tried in this order by RunOverlayProbe; the row index is what OverlayFormatIndex stores and
// GetOverlayPixelFormat returns.
const plat::DDPIXELFORMAT OverlayFormatTable[4] = {
    FourCcFormat('U', 'Y', 'V', 'Y'),
    FourCcFormat('Y', 'U', 'Y', '2'),
    Rgb16Format(0x7C00, 0x03E0, 0x001F),
    Rgb16Format(0xF800, 0x07E0, 0x001F),
};
// One name per table row plus an empty end mark; the probe loop stops at the first empty name, so
// this array sets the four rows tried.
const char* const OverlayFormatNames[5] = {" UYVY", " YUY2", " 16-bit RGB 5:5:5 ", " 16-bit RGB 5:6:5 ", ""};

namespace {
// A ramp from dark to light with a few fixed entries.
constexpr ScreenPaletteTable MakeDefaultPalette() {
    // Each of the 256 entries starts grey, with red, green and blue all equal to its index, before
    // the fixed rows below override theirs.
    ScreenPaletteTable t{};
    for (int i = 0; i < 256; ++i) {
        t.c[i][0] = static_cast<uint8_t>(i);
        t.c[i][1] = static_cast<uint8_t>(i);
        t.c[i][2] = static_cast<uint8_t>(i);
    }
    // Each row holds an index, then the red, green and blue written at that index.
    const uint8_t fixed[5][4] = {
        {0, 0, 0, 0}, {1, 14, 0, 0}, {16, 0, 0, 139}, {254, 253, 254, 239}, {255, 255, 255, 255}};
    for (const auto& f : fixed) {
        t.c[f[0]][0] = f[1];
        t.c[f[0]][1] = f[2];
        t.c[f[0]][2] = f[3];
    }
    return t;
}
}  // namespace
// Built at compile time; CreateScreenPalette copies it into PaletteEntries.
const ScreenPaletteTable DefaultScreenPalette = MakeDefaultPalette();

int HasDirectDrawObject() {
    return DirectDrawState.DirectDraw != nullptr ? 1 : 0;
}

// Creates the DirectDraw object through COM and initialises it on DeviceGuid when set, else on the
// selected device's GUID when that record is valid, else on null; *out is written only on success,
// and both failures return -1.
int AcquireDirectDrawObject(plat::IDirectDraw7** out) {
    WriteLog("DirectDraw オブジェクトの取得を行います....  ");
    plat::IDirectDraw7* dd = nullptr;
    if (plat::CoCreateInstance(plat::CLSID_DirectDraw7, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectDraw7,
                               reinterpret_cast<void**>(&dd)) != plat::S_OK ||
        dd == nullptr) {
        WriteLog("オブジェクトの取得に失敗しました\n");
        return -1;
    }
    WriteLog("成功\n");
    WriteLog("引き続き初期化処理... ");
    plat::GUID* device = DirectDrawState.DeviceGuid;
    if (device == nullptr && DirectDrawState.SelectedDevice.Valid == 1) device = &DirectDrawState.SelectedDevice.Guid;
    // A failed Initialize releases the reference CoCreateInstance gave before returning.
    if (dd->Initialize(device) != plat::DD_OK) {
        WriteLog("DirectDrawオブジェクトの初期化に失敗しました\n");
        dd->Release();
        return -1;
    }
    WriteLog("初期化に成功しました\n");
    LogVideoCard(dd);
    *out = dd;
    return 0;
}

// A null object fails the same way as a failed creation, with the same log line and -1; *out is
// written only on success.
int CreateWindowClipper(plat::IDirectDraw7* dd, plat::IDirectDrawClipper** out, plat::HWND window) {
    plat::IDirectDrawClipper* clipper = nullptr;
    if (dd == nullptr || dd->CreateClipper(0, &clipper, nullptr) != plat::DD_OK || clipper == nullptr) {
        WriteLog("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
        return -1;
    }
    clipper->SetHWnd(0, window);
    *out = clipper;
    return 0;
}

// Enumeration callback: gives each attached surface the palette passed as context; returning 1
// lets the enumeration go on.
plat::HRESULT AttachPaletteEnumProc(plat::IDirectDrawSurface7* surface, plat::DDSURFACEDESC2*, void* context) {
    surface->SetPalette(static_cast<plat::IDirectDrawPalette*>(context));
    // The enumeration hands over a reference.
    surface->Release();
    return 1;
}

// Acts only on an 8-bit screen with an object and no palette yet, otherwise returns 0 with nothing
// changed; PaletteEntries is reset to DefaultScreenPalette before creation, so a caller keeping
// other colours must put them back afterwards.
int CreateScreenPalette() {
    DirectDrawStateBlock& d = DirectDrawState;
    if (d.DirectDraw == nullptr || d.Palette != nullptr || ScreenModeState.ColorBitDepth != 8) return 0;
    for (int i = 0; i < 256; ++i) {
        d.PaletteEntries[i] = {DefaultScreenPalette.c[i][0], DefaultScreenPalette.c[i][1], DefaultScreenPalette.c[i][2],
                               0};
    }
    // A failed palette creation ends the program.
    if (d.DirectDraw->CreatePalette(plat::DDPCAPS_8BIT, d.PaletteEntries, &d.Palette, nullptr) != plat::DD_OK ||
        d.Palette == nullptr)
        ExitWithFatalError("パレットの作成に失敗しました");
    OutputSurfaceSetBlock& o = OutputSurfaceSet;
    // In window mode the primary and back surfaces are each given the palette directly; in full
    // screen the primary gets it and its attached surfaces get it through the enumeration.
    if (IsWindowMode()) {
        if (o.Primary) o.Primary->SetPalette(d.Palette);
        if (o.Back) o.Back->SetPalette(d.Palette);
    } else if (o.Primary) {
        o.Primary->SetPalette(d.Palette);
        o.Primary->EnumAttachedSurfaces(d.Palette, AttachPaletteEnumProc);
    }
    return 0;
}

// Clears the pointer so a later CreateScreenPalette makes a new palette.
int ReleaseScreenPalette() {
    if (DirectDrawState.Palette) {
        DirectDrawState.Palette->Release();
        DirectDrawState.Palette = nullptr;
    }
    return 0;
}

int DropScreenPalette() {
    return ReleaseScreenPalette();
}

// Writes all 256 entries to the palette and reads them back, so PaletteEntries holds what the
// palette accepted.
int UploadScreenPalette() {
    DirectDrawStateBlock& d = DirectDrawState;
    if (d.Palette == nullptr) return 0;
    d.Palette->SetEntries(0, 0, 256, d.PaletteEntries);
    d.Palette->GetEntries(0, 0, 256, d.PaletteEntries);
    return 0;
}

// Keeps the current colours across a re-creation: CreateScreenPalette, when it makes a palette,
// overwrites PaletteEntries with the defaults, so the entries are saved first, restored afterwards
// and then uploaded; does nothing unless the soft image is 8-bit.
int RefreshScreenPalette() {
    if (GetSoftImageBitDepth() != 8) return 0;
    plat::PALETTEENTRY saved[256];
    memcpy(saved, DirectDrawState.PaletteEntries, sizeof saved);
    CreateScreenPalette();
    memcpy(DirectDrawState.PaletteEntries, saved, sizeof saved);
    UploadScreenPalette();
    return 0;
}

// Chooses the first overlay format the display makes in video memory and stores its row; always
// returns 0. Caps and test surfaces go through the older IDirectDraw interface, released on every
// path after it is obtained.
int RunOverlayProbe() {
    DirectDrawStateBlock& d = DirectDrawState;
    // Whatever happens below, nothing is usable until a row is chosen.
    d.OverlayFormatIndex = -1;
    // On the Vista OS code nothing is probed, so overlays stay off.
    if (SystemState.OsVersionCode == OsVersionCodeVista) return 0;
    if (d.DirectDraw == nullptr) return 0;
    plat::IDirectDraw* v1 = nullptr;
    if (d.DirectDraw->QueryInterface(plat::IID_IDirectDraw, reinterpret_cast<void**>(&v1)) != plat::S_OK ||
        v1 == nullptr)
        return 0;
    plat::DDCAPS caps{};
    caps.dwSize = sizeof(plat::DDCAPS);
    // Failed caps leave DisplayCaps zeroed, and GetDisplayCaps then hands out zeros.
    if (v1->GetCaps(&caps, nullptr) == plat::DD_OK) {
        d.DisplayCaps = caps;
    } else {
        d.DisplayCaps = plat::DDCAPS{};
    }
    // When both overlay stretch limits reach these values, overlays are not used and no row is
    // tried.
    if (d.DisplayCaps.dwMinOverlayStretch >= 1000 && d.DisplayCaps.dwMaxOverlayStretch >= 2000) {
        WriteLog("オーバーレイサーフェスは使用しません\n");
        v1->Release();
        return 0;
    }
    for (int row = 0; OverlayFormatNames[row][0] != '\0'; ++row) {
        plat::DDSURFACEDESC desc{};
        desc.dwSize = plat::DDSurfaceDescSize;
        desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
        // A 16 by 16 test surface per row is enough to learn whether the format is accepted; it is
        // released at once.
        desc.dwWidth = 16;
        desc.dwHeight = 16;
        desc.ddpfPixelFormat = OverlayFormatTable[row];
        desc.ddsCaps.dwCaps = plat::DDSCAPS_OVERLAY | plat::DDSCAPS_VIDEOMEMORY;
        plat::IDirectDrawSurface* s = nullptr;
        if (v1->CreateSurface(&desc, &s, nullptr) != plat::DD_OK || s == nullptr) continue;
        plat::DDSCAPS got{};
        s->GetCaps(&got);
        s->Release();
        // A surface placed in system memory despite the video-memory request does not count.
        if (got.dwCaps & plat::DDSCAPS_SYSTEMMEMORY) continue;
        // The first row that passes wins; e.g. if UYVY fails and YUY2 is made in video memory, the
        // index is 1.
        d.OverlayFormatIndex = row;
        WriteLogFormat("オーバーレイサーフェスを使用します　　　%s", OverlayFormatNames[row]);
        v1->Release();
        return 0;
    }
    WriteLog("オーバーレイサーフェスは使用しません\n");
    v1->Release();
    return 0;
}

// Returns -1 at once if an object already exists. Steps run in order: the object and the
// presenter, the clipper, the default mode, the screen mode switch, a clear of the back screen,
// MMX and blend set-up, the overlay probe, and last DirectDrawReady. A failed object or clipper
// ends the program; a failed mode switch undoes everything through EndDirectDrawSystem and returns
// -1.
int InitDirectDrawSystem() {
    DirectDrawStateBlock& d = DirectDrawState;
    ScreenModeStateBlock& m = ScreenModeState;
    if (d.DirectDraw) return -1;
    WriteLog("DirectDraw 関連の初期化を行います\n");
    IncreaseLogIndent();
    d.SelectedDevice.Valid = 0;
    // With GDI output, new graphics are made without 3D or video memory, and software rendering is
    // entered before the object exists.
    if (m.GdiOutput) {
        SetUse3DForNewGraphs(0);
        SetVideoMemForNewGraphs(0);
        EnterSoftwareRendering(0);
    }
    if (AcquireDirectDrawObject(&d.DirectDraw) != 0) ExitWithFatalError("DirectDrawオブジェクトの作成に失敗しました");
    // The platform shows the display from now on.
    plat::SetPresentWindow(d.Window);
    plat::StartPresenter();
    // Only DirectDraw output gets a clipper.
    if (!m.GdiOutput && CreateWindowClipper(d.DirectDraw, &d.Clipper, d.Window) != 0)
        ExitWithFatalError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    // Unset values fall back to 640 by 480 at 16 bits, and the soft image takes the same depth.
    if (m.Width == 0) m.Width = 640;
    if (m.Height == 0) m.Height = 480;
    if (m.ColorBitDepth == 0) m.ColorBitDepth = 16;
    m.SoftImageDepth = m.ColorBitDepth;
    if (SwitchScreenMode(-1, -1, -1, 1, -1) < 0) {
        DecreaseLogIndent();
        EndDirectDrawSystem();
        return -1;
    }
    // Without a window region the back screen is cleared once, through ScreenNeighbours so the 2D
    // clear serves when no front end is installed, and the front screen is left selected.
    if (!HasWindowRegion()) {
        SelectDrawTargetImpl(BackScreen);
        ScreenNeighbours.ClearTargetScreenImpl();
        SelectDrawTargetImpl(FrontScreen);
    }
    SetFlush3DBeforeDraw(1);
    m.MMXUsable = IsMMXUsable();
    SetBlendMMXUsable(m.MMXUsable);
    RunOverlayProbe();
    DecreaseLogIndent();
    WriteLog("DirectDraw 関連の初期化は正常に終了しました\n");
    BuildBlendTables();
    // Set only after every earlier step has succeeded.
    m.DirectDrawReady = 1;
    return 0;
}

// Tears down in this order: graphics, 2D pieces, Direct3D, output surfaces and clipper, then the
// object and the desktop display mode. The TempPrimaryTimerId timer is killed first in either
// branch.
int EndDirectDrawSystem() {
    DirectDrawStateBlock& d = DirectDrawState;
    ScreenModeStateBlock& m = ScreenModeState;
    plat::KillTimer(GetMainWindow(), TempPrimaryTimerId);
    if (!m.GdiOutput) {
        // With DirectDraw output and no object, only the timer is killed and the rest is skipped.
        if (d.DirectDraw == nullptr) return 0;
        WriteLog("DirectDraw 関連の終了処理をおこないます\n");
        IncreaseLogIndent();
        ReleaseScreenPalette();
        ScreenNeighbours.EndGraphSystem();
        DeleteAllSurface2D();
        ScreenNeighbours.EndDirect3DSystem();
        ReleaseOutputSurfaces();
        ReleaseWindowClipper();
    } else {
        WriteLog("DirectDraw 関連の終了処理をおこないます\n");
        IncreaseLogIndent();
        ScreenNeighbours.EndGraphSystem();
        DeleteAllSurface2D();
        ReleaseOutputSurfaces();
        // A switch into software rendering at run time keeps the clipper made
        // for DirectDraw output: it goes with the object.
        ReleaseWindowClipper();
    }
    WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    // The GDI branch may meet an object already released at deactivation.
    if (d.DirectDraw) {
        d.DirectDraw->Release();
        d.DirectDraw = nullptr;
    }
    WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    RestoreDesktopDisplayMode();
    DecreaseLogIndent();
    WriteLog("DirectDraw 関連の終了処理は正常に終了しました\n");
    // Cleared only here, after every release step has run.
    m.DirectDrawReady = 0;
    // Software rendering was entered for this run (asked for, or DirectDraw
    // output failed): a later start in the same process decides afresh from
    // its own request, as a program just loaded would.
    m.GdiOutput = 0;
    m.SoftwareDraw = 0;
    return 0;
}

// For a display loss: drops the object and what lives on it while keeping the records; every
// piece's surface storage is released, full screen is left, and the palette and clipper are
// released. Returns 0 even when there was nothing to release; RecreateDirectDrawObject undoes it.
int ReleaseDirectDrawObject() {
    DirectDrawStateBlock& d = DirectDrawState;
    WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    // With GDI output the steps run even when the object is already gone.
    if (ScreenModeState.GdiOutput || d.DirectDraw) {
        ReleaseAllSurface2DData();
        LeaveFullScreenForRelease();
        DropScreenPalette();
        ReleaseWindowClipper();
        if (d.DirectDraw) {
            d.DirectDraw->Release();
            d.DirectDraw = nullptr;
        }
        WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    } else {
        WriteLog("既に解放されています\n");
    }
    return 0;
}

// Does nothing while an object exists; otherwise acquires a new one (failure ends the program),
// then re-applies the screen mode, re-creates each piece's surface storage with its colour key and
// re-creates the clipper, in that order.
int RecreateDirectDrawObject() {
    DirectDrawStateBlock& d = DirectDrawState;
    if (d.DirectDraw) return 0;
    if (AcquireDirectDrawObject(&d.DirectDraw) != 0)
        ExitWithFatalError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
    ReapplyScreenMode();
    RecreateAllSurface2DData();
    RecreateWindowClipper();
    return 0;
}

namespace {
// Every used slot of the 2D piece table below its high-water mark. A surface
// data shared by several pieces is visited once per piece; the release and
// the creation leave an already handled record alone.
void ForEachPieceSurfaceData(int (*step)(HandleValue)) {
    // Slots at or past End are unused, so the loop stops there; empty slots below it give null and
    // are skipped.
    for (int32_t slot = 0; slot < Surface2DTable.End; ++slot) {
        const auto* piece = static_cast<const Surface2D*>(HandleTableRecordAt(&Surface2DTable, slot));
        if (piece) step(piece->DataHandle);
    }
}
int RecreateOneSurfaceData(HandleValue handle) {
    // The storage is made first because the colour key is set on it.
    CreateSurfaceDataSurface(handle);
    SetSurfaceDataColorKey(handle);
    return 0;
}
}  // namespace

// Both this and RecreateAllSurface2DData do nothing while the display is not available.
int ReleaseAllSurface2DData() {
    if (!IsDisplayAvailable()) return 0;
    ForEachPieceSurfaceData(ReleaseSurfaceDataSurface);
    return 0;
}

int RecreateAllSurface2DData() {
    if (!IsDisplayAvailable()) return 0;
    ForEachPieceSurfaceData(RecreateOneSurfaceData);
    return 0;
}

// Acts only in full screen with FullScreenFlag 1: GDI output resets the display settings and
// leaves the flag at 1; DirectDraw output returns to normal cooperation, restores the display mode
// and clears the flag.
int LeaveFullScreenForRelease() {
    ScreenModeStateBlock& m = ScreenModeState;
    if (IsWindowMode() || m.FullScreenFlag != 1) return 0;
    if (m.GdiOutput) {
        plat::ChangeDisplaySettingsA(nullptr, 0);
    } else if (DirectDrawState.DirectDraw) {
        DirectDrawState.DirectDraw->SetCooperativeLevel(GetMainWindow(), plat::DDSCL_NORMAL);
        DirectDrawState.DirectDraw->RestoreDisplayMode();
        m.FullScreenFlag = 0;
    }
    return 0;
}

// Re-enters the stored width, height and depth on the current object, measured against the
// desktop's format; gives ApplyDisplayMode's result.
int ReapplyScreenMode() {
    ScreenModeStateBlock& m = ScreenModeState;
    int32_t dw = 0, dh = 0, dbits = 0;
    GetDesktopFormat(&dw, &dh, &dbits);
    return ApplyDisplayMode(DirectDrawState.DirectDraw, dw, dh, m.Width, m.Height, m.ColorBitDepth, nullptr,
                            &m.CoopLevelFlags, IsWindowMode(), &m.FullScreenFlag, GetMainWindow());
}

int ReleaseWindowClipper() {
    if (DirectDrawState.Clipper) {
        DirectDrawState.Clipper->Release();
        DirectDrawState.Clipper = nullptr;
    }
    return 0;
}

// A failed creation ends the program.
int RecreateWindowClipper() {
    DirectDrawStateBlock& d = DirectDrawState;
    // GDI output has no clipper.
    if (d.DirectDraw == nullptr || ScreenModeState.GdiOutput) return 0;
    if (CreateWindowClipper(d.DirectDraw, &d.Clipper, GetMainWindow()) != 0)
        ExitWithFatalError("クリッパーオブジェクトの作成失敗しました");
    return 0;
}

// Offered only on a screen of at least 640 by 400 with a probed row in 0..3; e.g. 640 by 480 with
// index 1 gives the YUY2 entry, while 320 by 240 gives null.
const plat::DDPIXELFORMAT* GetOverlayPixelFormat() {
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    if (w < 640 || h < 400) return nullptr;
    const int32_t index = DirectDrawState.OverlayFormatIndex;
    if (index < 0 || index > 3) return nullptr;
    return &OverlayFormatTable[index];
}

// Copies the caps stored by the probe, zero if none ran or the caps query failed.
plat::DDCAPS* GetDisplayCaps(plat::DDCAPS* out) {
    *out = DirectDrawState.DisplayCaps;
    return out;
}

// Empties the device table, then loads DDRAW.DLL only to free it again; no entry is looked up, so
// this always returns -1 and the table stays empty.
int EnumerateDisplayDevices() {
    WriteLog("DirectDraw デバイスを列挙します\n");
    IncreaseLogIndent();
    for (DisplayDeviceRecord& r : DirectDrawState.DeviceTable) r = DisplayDeviceRecord{};
    void* library = plat::LoadLibraryA("DDRAW.DLL");
    if (library == nullptr) {
        WriteLog("DDRAW.DLL のロードに失敗しました\n");
        DecreaseLogIndent();
        return -1;
    }
    // The platform offers no enumeration entry by name.
    plat::FreeLibrary(library);
    WriteLog("DirectDraw デバイスの列挙用関数のポインタ取得に失敗しました\n");
    DecreaseLogIndent();
    return -1;
}

// Reads the colour table of an 8-bit BMP into entries, which must hold 1024 bytes, four per entry
// as stored in the file. Returns 0 with nothing written for other bit depths, and -1 on a failed
// open, read, signature, header size or seek.
int ReadBmpFilePalette(const char* path, uint8_t* entries) {
    const FileHandle f = FileAccessOpen(path, 0, 0);
    if (f == 0) return -1;
    uint8_t fileHeader[14];
    if (FileAccessRead(fileHeader, 14, 1, f) != 1 || fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        FileAccessClose(f);
        return -1;
    }
    uint8_t info[40];
    if (FileAccessRead(info, 40, 1, f) != 1) {
        FileAccessClose(f);
        return -1;
    }
    // Little-endian fields: bytes 0..3 hold the header size and 14..15 the bit count; e.g. bytes
    // 28 00 00 00 give 40.
    const uint32_t infoSize = info[0] | info[1] << 8 | info[2] << 16 | static_cast<uint32_t>(info[3]) << 24;
    const int bits = info[14] | info[15] << 8;
    if (bits != 8) {
        FileAccessClose(f);
        return 0;
    }
    // The colour table follows the information header, whatever its size.
    if (infoSize < 40 || FileAccessSeek(f, static_cast<int32_t>(14 + infoSize), 0) != 0) {
        FileAccessClose(f);
        return -1;
    }
    uint8_t table[1024];
    // Read as 256 items of four bytes; a short count fails, and entries is written only after a
    // full read.
    const int32_t got = FileAccessRead(table, 4, 256, f);
    FileAccessClose(f);
    if (got != 256) return -1;
    memcpy(entries, table, sizeof table);
    return 0;
}
