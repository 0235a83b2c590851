// The output screens: DirectDraw primary, back, temporary primary, work and
// depth surfaces, or the MEMIMG screens of GDI output; their release, the
// in-place restore of lost surfaces and the temporary-primary mirrors.
#include "graphics/screen/output_surfaces.h"

#include "core/log.h"
#include "core/system/main_window.h"
#include "core/system_state.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"
#include "platform/user/user.h"

OutputSurfaceSetBlock OutputSurfaceSet;

namespace {

OutputSurfaceSetBlock& O = OutputSurfaceSet;

// DirectDraw reads dwSize to know the structure version, so each descriptor starts zeroed with
// dwSize set.
plat::DDSURFACEDESC2 ZeroDesc() {
    plat::DDSURFACEDESC2 d{};
    d.dwSize = plat::DDSurfaceDesc2Size;
    return d;
}

// A failed call or a null result goes to ExitWithFatalError with the given text.
plat::IDirectDrawSurface7* CreateOrDie(plat::DDSURFACEDESC2* desc, const char* fatalText) {
    plat::IDirectDrawSurface7* s = nullptr;
    if (DirectDrawState.DirectDraw->CreateSurface(desc, &s, nullptr) != plat::DD_OK || s == nullptr)
        ExitWithFatalError(fatalText);
    return s;
}

plat::IDirectDrawSurface7* CreateScreenSized(uint32_t caps, const char* fatalText) {
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    plat::DDSURFACEDESC2 d = ZeroDesc();
    d.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH;
    d.dwWidth = static_cast<plat::DWORD>(w);
    d.dwHeight = static_cast<plat::DWORD>(h);
    d.ddsCaps.dwCaps = caps;
    return CreateOrDie(&d, fatalText);
}

// Colour-fills the whole surface with SystemState's background RGB, converted to a screen colour.
void FillBackground(plat::IDirectDrawSurface7* s) {
    const SystemStateBlock& sys = SystemState;
    plat::DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = ScreenColorFromRGB(sys.BackgroundRed, sys.BackgroundGreen, sys.BackgroundBlue);
    s->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
}

// Same background for a MEMIMG, built in the image's own format with alpha 255.
void FillMemImgBackground(MEMIMG* img) {
    const SystemStateBlock& sys = SystemState;
    ClearMemImgRect(img, nullptr,
                    MakeColorValue(img->Format, sys.BackgroundRed, sys.BackgroundGreen, sys.BackgroundBlue, 255));
}

// A source key of 0 to 0: source-keyed blits from this surface skip pixels whose value is 0.
void SetSourceKeyZero(plat::IDirectDrawSurface7* s) {
    plat::DDCOLORKEY key{0, 0};
    s->SetColorKey(plat::DDCKEY_SRCBLT, &key);
}

// For the placement log only; a null surface or caps without VIDEOMEMORY read as SYSTEMMEMORY.
const char* Placement(plat::IDirectDrawSurface7* s) {
    plat::DDSCAPS2 caps{};
    if (s) s->GetCaps(&caps);
    return (caps.dwCaps & plat::DDSCAPS_VIDEOMEMORY) ? "VIDEOMEMORY" : "SYSTEMMEMORY";
}

// Takes the pointer by reference and nulls it, so a second release of the same member does
// nothing.
void ReleaseSurface(plat::IDirectDrawSurface7*& s) {
    if (s) {
        s->Release();
        s = nullptr;
    }
}

// GDI output makes no DirectDraw work or depth surfaces and leaves those pointers null. Front and
// back are RGB565 when the soft depth is 16, else XRGB8888, plus a depth MEMIMG; any allocation
// failure is fatal.
void BuildMemImgScreens() {
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    O.Work = O.Work2 = O.ZBuffer = nullptr;
    const int kind = GetSoftImageBitDepth() == 16 ? MemImgRGB565 : MemImgXRGB8888;
    if (AllocMemImg(&O.FrontMemImg, w, h, kind) != 0)
        ExitWithFatalError("プライマリサーフェス用の MEMIMG の作成に失敗しました");
    if (AllocMemImg(&O.BackMemImg, w, h, kind) != 0)
        ExitWithFatalError("バックサーフェス用の MEMIMG の作成に失敗しました");
    if (AllocZBufferMemImg(&O.ZMemImg, w, h) != 0)
        ExitWithFatalError("Ｚバッファサーフェス用の MEMIMG の作成に失敗しました");
    FillMemImgBackground(&O.FrontMemImg);
    FillMemImgBackground(&O.BackMemImg);
}

// DirectDraw surfaces; -1 only when the depth surface cannot be made.
int BuildDirectDrawSurfaces() {
    ScreenModeStateBlock& m = ScreenModeState;
    // With DirectDraw screens, the software image depth follows the display colour depth.
    m.SoftImageDepth = m.ColorBitDepth;
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    // Window mode pairs a plain primary with a separate offscreen back surface. Full screen makes
    // a flipping chain with one back buffer and fetches that buffer as Back.
    if (IsWindowMode()) {
        plat::DDSURFACEDESC2 d = ZeroDesc();
        d.dwFlags = plat::DDSD_CAPS;
        d.ddsCaps.dwCaps = plat::DDSCAPS_PRIMARYSURFACE | plat::DDSCAPS_3DDEVICE;
        O.Primary = CreateOrDie(&d, "プライマリサーフェスの作成に失敗しました");
        O.Back = CreateScreenSized(plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_3DDEVICE,
                                   "バックサーフェスの作成に失敗しました");
        FillBackground(O.Back);
    } else {
        plat::DDSURFACEDESC2 d = ZeroDesc();
        d.dwFlags = plat::DDSD_CAPS | plat::DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps =
            plat::DDSCAPS_PRIMARYSURFACE | plat::DDSCAPS_FLIP | plat::DDSCAPS_COMPLEX | plat::DDSCAPS_3DDEVICE;
        O.Primary = CreateOrDie(&d, "プライマリサーフェスの作成に失敗しました");
        plat::DDSCAPS2 caps{};
        caps.dwCaps = plat::DDSCAPS_BACKBUFFER;
        if (O.Primary->GetAttachedSurface(&caps, &O.Back) != plat::DD_OK || O.Back == nullptr)
            ExitWithFatalError("バックバッファのポインタ取得に失敗しました");
        // Filling and flipping three times leaves every buffer of the chain holding the background
        // before the first drawing.
        for (int i = 0; i < 3; ++i) {
            FillBackground(O.Back);
            O.Primary->Flip(nullptr, plat::DDFLIP_WAIT);
        }
    }
    // The temporary primary exists only when UseTempPrimary is 1; GetFrontSurface then returns it
    // in place of the primary.
    if (O.UseTempPrimary == 1) {
        O.TempPrimary = CreateScreenSized(plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_3DDEVICE,
                                          "テンポラリプライマリサーフェスの作成に失敗しました");
        FillBackground(O.TempPrimary);
    }
    O.Work = CreateScreenSized(plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY,
                               "作業用サーフェスの作成に失敗しました");
    SetSourceKeyZero(O.Work);
    O.Work2 = CreateScreenSized(plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY,
                                "作業用サーフェス２の作成に失敗しました");
    SetSourceKeyZero(O.Work2);

    // A 16-bit depth surface of screen size. Failure is not fatal: it is logged, and the extra
    // indent close balances the one BuildOutputSurfaces opened. The function returns -1, leaving
    // the other surfaces built.
    plat::DDSURFACEDESC2 z = ZeroDesc();
    z.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH | plat::DDSD_PIXELFORMAT;
    z.dwWidth = static_cast<plat::DWORD>(w);
    z.dwHeight = static_cast<plat::DWORD>(h);
    z.ddsCaps.dwCaps = plat::DDSCAPS_ZBUFFER;
    z.ddpfPixelFormat.dwSize = plat::DDPixelFormatSize;
    z.ddpfPixelFormat.dwFlags = plat::DDPF_ZBUFFER;
    z.ddpfPixelFormat.dwZBufferBitDepth = 16;
    z.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    if (DirectDrawState.DirectDraw->CreateSurface(&z, &O.ZBuffer, nullptr) != plat::DD_OK || O.ZBuffer == nullptr) {
        O.ZBuffer = nullptr;
        WriteLog("Ｚバッファの作成に失敗しました\n");
        DecreaseLogIndent();
        return -1;
    }
    // Attached to Back so that rendering into the back surface uses this depth buffer.
    O.Back->AddAttachedSurface(O.ZBuffer);
    // New surfaces start with every lock slot unlocked and a lock count of 0.
    ScreenLocks = ScreenLockState{};
    return 0;
}

}  // namespace

// Without GDI output, it needs a DirectDraw object and no live primary; with GDI output, no live
// MEMIMG screens. Either case otherwise returns -1 before any work.
int BuildOutputSurfaces() {
    const ScreenModeStateBlock& m = ScreenModeState;
    if (!m.GdiOutput && (DirectDrawState.DirectDraw == nullptr || O.Primary != nullptr)) return -1;
    // A second build over live software screens would leak them.
    if (m.GdiOutput && O.MemImgScreens) return -1;
    WriteLog("出力画面用の DirectDrawSurface を作成します\n");
    IncreaseLogIndent();
    // ReleaseOutputSurfaces frees the MEMIMG screens only when this flag is 1.
    O.MemImgScreens = (m.SoftwareDraw && m.ColorBitDepth != 8) ? 1 : 0;
    if (m.GdiOutput) {
        BuildMemImgScreens();
    } else if (BuildDirectDrawSurfaces() != 0) {
        return -1;
    }
    WriteLog("各スクリーンメモリの配置位置\n");
    IncreaseLogIndent();
    if (m.GdiOutput) {
        WriteLog("PrimaryBuffer : SYSTEMMEMORY( MEMIMG ) ");
        WriteLog("BaskBuffer : SYSTEMMEMORY( MEMIMG ) ");
    } else {
        WriteLogFormat("PrimaryBuffer : %s  ", Placement(O.Primary));
        WriteLogFormat("BaskBuffer : %s  ", Placement(O.Back));
    }
    DecreaseLogIndent();
    DecreaseLogIndent();
    WriteLog("出力画面用の DirectDrawSurface の作成は正常に終了しました\n");
    return 0;
}

// The depth surface is detached from Back before its release, and the primary's clipper is cleared
// before the primary goes. Released MEMIMGs are reset to empty and the flag to 0, so a later build
// starts clean. -1 only when no display is available.
int ReleaseOutputSurfaces() {
    if (!IsDisplayAvailable()) return -1;
    if (O.ZBuffer) {
        if (O.Back) O.Back->DeleteAttachedSurface(0, O.ZBuffer);
        ReleaseSurface(O.ZBuffer);
    }
    if (O.Primary) {
        WriteLog("メインサーフェスを破棄をします... 完了しました\n");
        O.Primary->SetClipper(nullptr);
    }
    ReleaseSurface(O.Back);
    ReleaseSurface(O.Primary);
    ReleaseSurface(O.TempPrimary);
    ReleaseSurface(O.Work);
    ReleaseSurface(O.Work2);
    if (O.MemImgScreens == 1) {
        FreeMemImg(&O.FrontMemImg);
        FreeMemImg(&O.BackMemImg);
        FreeMemImg(&O.ZMemImg);
        O.FrontMemImg = MEMIMG{};
        O.BackMemImg = MEMIMG{};
        O.ZMemImg = MEMIMG{};
        O.MemImgScreens = 0;
    }
    return 0;
}

// Does nothing (returns 0) while the screen is locked. Otherwise it restores only those of the
// primary, temporary primary, back and depth surfaces that report SURFACELOST; work surfaces are
// not checked.
int RestoreLostOutputSurfaces() {
    if (DirectDrawState.DirectDraw == nullptr) return -1;
    if (DrawState.ScreenLocked) return 0;
    plat::IDirectDrawSurface7* surfaces[4] = {O.Primary, O.TempPrimary, O.Back, O.ZBuffer};
    for (plat::IDirectDrawSurface7* s : surfaces) {
        if (s && s->IsLost() == plat::DDERR_SURFACELOST) s->Restore();
    }
    return 0;
}

// Copies the window's client area of the primary, in screen coordinates, to the temporary
// primary's origin. Example: a client at (100,50) with a 640x480 screen copies (100,50)-(740,530)
// to (0,0)-(640,480).
int MirrorPrimaryToTempPrimary() {
    if (O.Primary == nullptr || O.TempPrimary == nullptr) return 0;
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    plat::RECT src{client.left, client.top, client.left + w, client.top + h};
    plat::RECT dst{0, 0, w, h};
    O.TempPrimary->Blt(&dst, O.Primary, &src, plat::DDBLT_WAIT, nullptr);
    return 0;
}

// The reverse of MirrorPrimaryToTempPrimary: the temporary primary's top-left screen-sized block
// goes back over the client area.
int MirrorTempPrimaryToPrimary() {
    if (O.Primary == nullptr || O.TempPrimary == nullptr) return 0;
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    plat::RECT dst{client.left, client.top, client.left + w, client.top + h};
    plat::RECT src{0, 0, w, h};
    O.Primary->Blt(&dst, O.TempPrimary, &src, plat::DDBLT_WAIT, nullptr);
    return 0;
}

// The timer is killed on entry and re-armed after each mirror. Once the primary is gone, the
// re-arm is skipped and the mirroring stops.
void TempPrimaryTimerProc(plat::HWND window, plat::UINT, plat::UINT_PTR, plat::DWORD) {
    plat::KillTimer(window, TempPrimaryTimerId);
    if (O.Primary == nullptr) return;
    MirrorTempPrimaryToPrimary();
    plat::SetTimer(window, TempPrimaryTimerId, TempPrimaryTimerPeriod, TempPrimaryTimerProc);
}

plat::IDirectDrawSurface7* GetFrontSurface() {
    return O.UseTempPrimary == 1 ? O.TempPrimary : O.Primary;
}
plat::IDirectDrawSurface7* GetBackSurface() {
    return O.Back;
}
plat::IDirectDrawSurface7* GetWorkSurface() {
    return O.Work;
}
plat::IDirectDrawSurface7* GetDrawTargetSurface() {
    return DrawTargetState.Surface;
}
int IsTempPrimaryUsed() {
    return O.UseTempPrimary;
}
