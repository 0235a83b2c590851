// Fills the tables through which the core, the surface data records and the
// colour functions reach the screen and graphics management.
#include "graphics/screen/screen_registration.h"

#include "core/system/subsystems.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/draw_state.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_system.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/soft_draw_bridge.h"
#include "graphics/screen/surface2d.h"

// The core names the screens it selects itself.
static_assert(DrawTargetFrontScreen == FrontScreen && DrawTargetBackScreen == BackScreen);

namespace {

void QueryScreenColor(ScreenColorSource* out) {
    const ScreenModeStateBlock& m = ScreenModeState;
    out->ColorBitDepth = m.ColorBitDepth;
    out->SoftwareDraw = m.SoftwareDraw;
    out->SoftImageDepth = m.SoftImageDepth;
    // Before the first mode set the format is still empty.
    out->ScreenFormat = m.ScreenFormat.ColorBitDepth != 0 ? &m.ScreenFormat : nullptr;
    out->PaletteEntries = DirectDrawState.Palette ? DirectDrawState.PaletteEntries : nullptr;
}

int SwitchScreenModeKeepRefresh(int32_t width, int32_t height, int32_t bits, int32_t force) {
    return SwitchScreenMode(width, height, bits, force, -1);
}
int CreateBlankGraphForCore(int32_t width, int32_t height) {
    return CreateBlankGraphDefault(width, height, 0);
}
int ReleaseGraphForCore(int32_t handle) {
    return ReleaseGraph(handle, 0);
}
int IsValidGraph(int32_t handle) {
    return GetGraphData(handle) != nullptr ? 1 : 0;
}
int GetGraphSize(int32_t handle, int32_t* width, int32_t* height) {
    return GetGraphOrScreenSize(handle, width, height);
}
int SetRestoreCallback(void (*callback)()) {
    GraphSystemState.RestoreFunc = callback;
    return 0;
}
int SetDrawViewportRect(const plat::RECT* rect) {
    return rect ? SetDrawViewport(rect->left, rect->top, rect->right, rect->bottom) : -1;
}

}  // namespace

int RegisterScreenSubsystem() {
    SubsystemEntries& e = Subsystems;
    e.GetSoftwareRenderingRequest = GetSoftwareRenderingRequest;
    e.EnterSoftwareRendering = EnterSoftwareRendering;
    e.GetSoftImageBitDepthRaw = GetSoftImageBitDepthRaw;
    e.SetUseTempPrimary = SetUseTempPrimary;
    e.IsTempPrimaryUsed = IsTempPrimaryUsed;
    e.SetWaitVBlankOnPresent = SetWaitVBlankOnPresent;
    e.GetWaitVBlankOnPresent = GetWaitVBlankOnPresent;
    e.GetScreenSizeOrDefault = GetScreenSizeOrDefault;
    e.SwitchScreenMode = SwitchScreenModeKeepRefresh;
    e.GetGdiFlipModeRequest = GetGdiFlipModeRequest;
    e.SetGdiFlipMode = SetGdiFlipMode;
    e.GetFullScreenFlag = GetFullScreenFlag;
    e.IsDirectDrawOutput = IsDirectDrawOutput;
    e.HasDirectDrawObject = HasDirectDrawObject;
    e.ReleaseDirectDrawObject = ReleaseDirectDrawObject;
    e.DetectScreenColorFormat = DetectScreenColorFormat;
    e.PresentByCopy = PresentByCopy;
    e.InitGraphicsOutput = InitGraphicsOutput;
    e.EndGraphicsOutput = EndGraphicsOutput;
    // A start-up default: the core resets the restore function with null;
    // the reload routine replaces it when it exists.
    if (IsSubsystemEntryAbsent(&SubsystemEntries::SetRestoreCallback)) e.SetRestoreCallback = SetRestoreCallback;
    e.HasRestoreCallback = HasRestoreCallback;
    e.CreateBlankGraphDefault = CreateBlankGraphForCore;
    e.ReleaseGraph = ReleaseGraphForCore;
    e.IsValidGraph = IsValidGraph;
    e.GetGraphSize = GetGraphSize;
    e.GetScreenSizeAndDepth = GetScreenSizeAndDepth;
    e.ScreenColorFromRGB = ScreenColorFromRGB;
    if (IsSubsystemEntryAbsent(&SubsystemEntries::SetDrawViewport)) e.SetDrawViewport = SetDrawViewportRect;
    if (IsSubsystemEntryAbsent(&SubsystemEntries::RestoreAllSurface2D)) e.RestoreAllSurface2D = RestoreAllSurface2D;
    // The draw-state entries (draw target, viewport, blend mode, ...).
    InstallDrawStateEntries();
    // The blend engine's rectangle fill and line reach DirectDraw surfaces
    // through the bridge.
    InstallShape2DTargets();

    SetScreenColorQuery(QueryScreenColor);
    return 0;
}
