// Fills the tables through which the core, the surface data records and the
// colour functions reach the screen.
#include "graphics/screen/screen_registration.h"

#include "core/system/subsystems.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface2d.h"

namespace {

// Fills the colour source that the screen colour functions read; SetScreenColorQuery installs it
// below. ScreenFormat points into the global ScreenModeState rather than at a copy, so a later
// mode change shows through the same pointer.
void QueryScreenColor(ScreenColorSource* out) {
    const ScreenModeStateBlock& m = ScreenModeState;
    out->ColorBitDepth = m.ColorBitDepth;
    out->SoftwareDraw = m.SoftwareDraw;
    out->SoftImageDepth = m.SoftImageDepth;
    // Before the first mode set the format is still empty.
    out->ScreenFormat = m.ScreenFormat.ColorBitDepth != 0 ? &m.ScreenFormat : nullptr;
    // Palette entries are handed out only while DirectDrawState holds a palette; otherwise the
    // field is null.
    out->PaletteEntries = DirectDrawState.Palette ? DirectDrawState.PaletteEntries : nullptr;
}

// The Subsystems entry takes no refresh rate, so this adapter passes -1, which SwitchScreenMode
// reads as "keep the current refresh rate".
int SwitchScreenModeKeepRefresh(int32_t width, int32_t height, int32_t bits, int32_t force) {
    return SwitchScreenMode(width, height, bits, force, -1);
}
// 1 when the handle names a graph data record, 0 otherwise.
int IsValidGraph(int32_t handle) {
    return GetGraphData(handle) != nullptr ? 1 : 0;
}
int GetGraphSize(int32_t handle, int32_t* width, int32_t* height) {
    return GetGraphOrScreenSize(handle, width, height);
}
// Adapts the RECT-taking entry to SetDrawViewport's four coordinates. A null rect returns -1 and
// leaves the viewport alone.
int SetDrawViewportRect(const plat::RECT* rect) {
    return rect ? SetDrawViewport(rect->left, rect->top, rect->right, rect->bottom) : -1;
}

}  // namespace

// Copies the screen's functions into the core's Subsystems table. It must run before start-up
// reaches the screen, because the core calls the screen only through these entries.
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
    e.IsValidGraph = IsValidGraph;
    e.GetGraphSize = GetGraphSize;
    e.GetScreenSizeAndDepth = GetScreenSizeAndDepth;
    e.ScreenColorFromRGB = ScreenColorFromRGB;
    // These two entries are filled only when IsSubsystemEntryAbsent reports them absent, so an
    // entry that is already filled is kept as it stands.
    if (IsSubsystemEntryAbsent(&SubsystemEntries::SetDrawViewport)) e.SetDrawViewport = SetDrawViewportRect;
    if (IsSubsystemEntryAbsent(&SubsystemEntries::RestoreAllSurface2D)) e.RestoreAllSurface2D = RestoreAllSurface2D;
    // The draw-state entries (draw target, viewport, blend mode, ...).
    InstallDrawStateEntries();

    // The colour query is installed last. It returns 0 unconditionally.
    SetScreenColorQuery(QueryScreenColor);
    return 0;
}
