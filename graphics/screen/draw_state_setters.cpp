// The draw-state setters and the selection of the draw target.
#include "graphics/screen/draw_state_setters.h"

#include "core/log.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"

namespace {

// There is a single save slot. A second PushDepthWriteState before PopDepthWriteState overwrites
// the first saved state.
DepthWriteSave SavedDepthWrite{};

int32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

bool Direct3DUsable() {
    return GraphSystemState.Direct3DUsable != 0;
}

// Blocks while the application is inactive, before a setter changes any shared state.
void WaitIfInactive() {
    if (SystemState.ActiveFlag == 0) WaitWhileInactive();
}

// This is the same test as IsSoftwareRenderingOn in draw_target.cpp. An 8-bit screen never counts
// as software rendering.
bool SoftwareRenderingOn() {
    return ScreenModeState.SoftwareDraw == 1 && ScreenModeState.ColorBitDepth != 8;
}

void ScreenSize(int32_t* w, int32_t* h) {
    *w = 640;
    *h = 480;
    GetScreenSizeOrDefault(w, h);
}

// The three screen targets take the screen size; any other handle takes its graphic's size. w and
// h are zeroed first, so they stay 0 when the lookup writes nothing.
int32_t TargetSize(int32_t target, int32_t* w, int32_t* h) {
    *w = 0;
    *h = 0;
    if (target == FrontScreen || target == BackScreen || target == WorkScreen) {
        ScreenSize(w, h);
        return 0;
    }
    return GetGraphOrScreenSize(target, w, h);
}

// Resets world to identity and centres the viewport on the target. The eye is placed at the
// target's centre, looking along +z. The projection is set only when BuildPerspectiveMatrix
// succeeds, so on failure the previous projection stays.
void DefaultCamera(int32_t w, int32_t h) {
    float m[16];
    BuildIdentityMatrix(m);
    SetWorldMatrix(m);
    BuildViewportMatrix(m, static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f, static_cast<float>(w),
                        static_cast<float>(h));
    SetViewportMatrix(m);
    // h / 2 is integer division, so h 480 and h 481 both use 240. With 240, dist is about 458.4,
    // eye z is -415.4, near is 45.8 and far is 1458.4.
    const float dist = static_cast<float>(static_cast<double>(h / 2) * 1.9098592639560683);
    const float eye[3] = {static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f, -(dist - 43.0f)};
    const float at[3] = {eye[0], eye[1], eye[2] + 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    BuildLookAtMatrix(m, eye, at, up);
    SetViewMatrix(m);
    if (BuildPerspectiveMatrix(m, 1.0471976f, dist * 0.1f, dist + 1000.0f) == 0) SetProjectionMatrix(m);
}

// Tells the back ends about the target; 0 when it is accepted.
int32_t NotifyBackEnds(int32_t target, int32_t old) {
    // Without Direct3D, the 2D result alone decides. With Direct3D, either back end accepting is
    // enough, except for texture graphs below.
    const int32_t r2d = SelectDrawTarget2D(target, old);
    if (Direct3DUsable()) {
        const int32_t r3d = DrawStateD3D.SelectDrawTarget(target, old);
        // A texture graph is drawn through Direct3D: when the device cannot
        // render into it, its draws would land on the default surface.
        const GraphData* g = GetGraphData(target);
        if (r3d < 0 && g != nullptr && g->Flags.TextureFlag == 1) return -1;
        return (r2d < 0 && r3d < 0) ? -1 : 0;
    }
    return r2d < 0 ? -1 : 0;
}

// The current draw area is kept when the new target has the same size as the old one; otherwise it
// is reset to the whole target. The default camera is rebuilt in both cases.
void ApplyTargetGeometry(int32_t target, int32_t oldW, int32_t oldH) {
    int32_t w = 0, h = 0;
    TargetSize(target, &w, &h);
    DrawState.DrawScreenSize[0] = w;
    DrawState.DrawScreenSize[1] = h;
    if (w == oldW && h == oldH) {
        const plat::RECT a = DrawState.DrawArea;
        SetDrawViewport(a.left, a.top, a.right, a.bottom);
    } else {
        SetDrawViewport(0, 0, w, h);
    }
    DefaultCamera(w, h);
}

// The offset is the client area's screen rectangle only when drawing straight into a windowed
// front screen with no mask, no temporary primary and no software rendering. Otherwise it is zero.
// GetDrawTargetPixel adds its left and top to the coordinates it reads.
void ApplyTargetOffset(int32_t target) {
    plat::RECT r{0, 0, 0, 0};
    if (target == FrontScreen && DrawState.MaskActive == 0 && IsTempPrimaryUsed() == 0 && IsWindowMode() != 0 &&
        !SoftwareRenderingOn()) {
        GetClientAreaScreenRect(&r);
    }
    DrawState.DrawTargetOffset = r;
}

}  // namespace

// ScreenLocked survives the reset, so a reset during a screen lock keeps the lock-guarded setters
// blocked. DrawAreaF[0] and [1] stay 0 from the fresh block.
void ResetDrawStateDefaults() {
    const int32_t locked = DrawState.ScreenLocked;
    DrawState = DrawStateBlock{};
    DrawState.ScreenLocked = locked;
    DrawState.DrawTarget = FrontScreen;
    DrawState.ZCompareMode = 4;
    DrawState.DrawZ = 0.2f;
    DrawState.BlendGraph = -1;
    DrawState.DrawBright = 0xFFFFFF;
    DrawState.MaskEnabled = 1;
    int32_t w = 0, h = 0;
    ScreenSize(&w, &h);
    DrawState.DrawScreenSize[0] = w;
    DrawState.DrawScreenSize[1] = h;
    DrawState.DrawArea = plat::RECT{0, 0, w, h};
    DrawState.DrawAreaF[2] = static_cast<float>(w);
    DrawState.DrawAreaF[3] = static_cast<float>(h);
}

// The early exit compares the raw param with the stored, clamped one. A param of 300 against a
// stored 255 therefore passes, and 255 is written again. Direct3D's diffuse colour is updated here
// without the usability check.
int SetBlendMode(int32_t mode, int32_t param) {
    if (DrawState.ScreenLocked != 0) return 0;
    if (mode == DrawState.BlendMode && param == DrawState.BlendParam) return 0;
    WaitIfInactive();
    DrawState.BlendMode = mode;
    DrawState.BlendParam = Clamp255(param);
    DrawStateD3D.UpdateDiffuseColor(mode, DrawState.BlendParam);
    return 0;
}

// Handle -1 clears the blend graph. A handle that does not resolve returns -1 and leaves every
// field untouched. The border values are clamped to 0..255. The 2D alpha table is rebuilt even
// when graph is null.
int SelectBlendGraph(int32_t handle, int32_t borderParam, int32_t borderRange) {
    if (DrawState.ScreenLocked != 0) return 0;
    if (handle == DrawState.BlendGraph && borderParam == DrawState.BlendGraphBorderParam &&
        borderRange == DrawState.BlendGraphBorderRange) {
        return 0;
    }
    GraphData* graph = nullptr;
    if (handle != -1) {
        graph = GetGraphData(handle);
        if (graph == nullptr) return -1;
    }
    WaitIfInactive();
    DrawState.BlendGraph = graph != nullptr ? handle : -1;
    DrawState.BlendGraphBorderParam = Clamp255(borderParam);
    DrawState.BlendGraphBorderRange = Clamp255(borderRange);
    if (Direct3DUsable()) {
        DrawStateD3D.SetBlendGraph(graph, DrawState.BlendGraphBorderParam, DrawState.BlendGraphBorderRange);
    }
    BuildBlendGraphAlphaTable(graph, DrawState.BlendGraphBorderParam, DrawState.BlendGraphBorderRange);
    return 0;
}

// Only the low 24 bits are kept; for example, 0x12FF8040 becomes 0xFF8040.
int SetBrightnessPacked(uint32_t rgb) {
    rgb &= 0xFFFFFFu;
    if (rgb == DrawState.DrawBright) return 0;
    DrawState.DrawBright = rgb;
    DrawStateD3D.UpdateDiffuseColorForBrightness();
    return 0;
}

// Components are compared before clamping, so an out-of-range value never matches and always
// rewrites. Example: r 255, g 128, b 0 packs to 0xFF8000.
int SetBrightnessRGBImpl(int32_t r, int32_t g, int32_t b) {
    const uint32_t cur = DrawState.DrawBright;
    if (r == static_cast<int32_t>((cur >> 16) & 0xFF) && g == static_cast<int32_t>((cur >> 8) & 0xFF) &&
        b == static_cast<int32_t>(cur & 0xFF)) {
        return 0;
    }
    DrawState.DrawBright = static_cast<uint32_t>(Clamp255(r)) << 16 | static_cast<uint32_t>(Clamp255(g)) << 8 |
                           static_cast<uint32_t>(Clamp255(b));
    if (Direct3DUsable()) DrawStateD3D.UpdateDiffuseColorForBrightness();
    return 0;
}

int SetDrawFilterMode(int32_t mode) {
    if (DrawState.ScreenLocked != 0 || mode == DrawState.DrawFilterMode) return 0;
    DrawState.DrawFilterMode = mode;
    if (Direct3DUsable()) DrawStateD3D.SetTextureFilterCurrent(mode);
    return 0;
}

int GetDrawFilterMode() {
    return DrawState.DrawFilterMode;
}

// Direct3D is flushed before the new flag takes effect, then the 2D hook is called.
int SetZWriteFlag(int32_t flag) {
    if (flag == DrawState.ZWriteFlag) return 0;
    DrawState.ZWriteFlag = flag;
    if (Direct3DUsable()) DrawStateD3D.FlushBeforeZWriteChange(flag);
    OnZWriteChanged2D(flag);
    return 0;
}

int SetZCompareMode(int32_t mode) {
    if (mode == DrawState.ZCompareMode) return 0;
    DrawState.ZCompareMode = mode;
    if (Direct3DUsable()) DrawStateD3D.FlushBeforeZCompareChange(mode);
    OnZCompareChanged2D(mode);
    return 0;
}

// Only stored; no back end is told.
int SetDrawZ(float z) {
    DrawState.DrawZ = z;
    return 0;
}

// A null rect is ignored.
int SetDrawOffsetRect(const plat::RECT* rect) {
    if (rect != nullptr) DrawState.DrawTargetOffset = *rect;
    return 0;
}

int SetScreenLockFlag(int32_t flag) {
    DrawState.ScreenLocked = flag;
    return 0;
}

// When no DirectDraw object exists yet, flag 0 also requests software rendering, and any other
// flag withdraws the request.
int SetUse3DForNewGraphs(int32_t flag) {
    GraphCreateSettings.Use3D = flag;
    if (GetDirectDrawObject() == nullptr) SetSoftwareRenderingRequest(flag == 0 ? 1 : 0);
    return 0;
}

// Under DirectDraw output the setting is forced to 1, whatever flag is given.
int SetSystemMemForNewGraphs(int32_t flag) {
    GraphCreateSettings.SystemMem = IsDirectDrawOutput() != 0 ? 1 : flag;
    return 0;
}

// Inverted: flag 1 stores 0, and any other value stores 1.
int SetVideoMemForNewGraphs(int32_t flag) {
    return SetSystemMemForNewGraphs(flag != 1 ? 1 : 0);
}
int GetSystemMemForNewGraphs() {
    return GraphCreateSettings.SystemMem;
}
int SetColorBitDepthForNewGraphs(int32_t depth) {
    GraphCreateSettings.ColorBitDepth = depth;
    return 0;
}
int GetColorBitDepthForNewGraphs() {
    return GraphCreateSettings.ColorBitDepth;
}
int SetAlphaChForNewGraphs(int32_t flag) {
    GraphCreateSettings.AlphaCh = flag;
    return 0;
}
int GetAlphaChForNewGraphs() {
    return GraphCreateSettings.AlphaCh;
}
int SetAlphaTestForNewGraphs(int32_t flag) {
    GraphCreateSettings.AlphaTest = flag;
    return 0;
}
int GetAlphaTestForNewGraphs() {
    return GraphCreateSettings.AlphaTest;
}
int SetDrawValidForNewGraphs(int32_t flag) {
    GraphCreateSettings.DrawValid = flag;
    return 0;
}
int GetTransferConvertOption() {
    return GraphCreateSettings.TransferConvertOption;
}

// The mask is switched off for the switch and restored on every return after that point. Handles
// in 0..32767 must have a GraphTable record; other values go to the back ends unchecked. -1 is
// returned when a fallback was used, but the geometry and camera still follow the target that
// ended up selected.
int SelectDrawTargetImpl(int32_t target) {
    if (IsGraphSystemReady() == 0) return -1;
    if (DrawState.ScreenLocked != 0) return 0;
    WaitIfInactive();
    const int32_t maskWas = DrawState.MaskEnabled;
    ScreenNeighbours.SetMaskEnabled(0);
    if (target >= 0 && target <= 32767 && HandleTableRecordAt(&GraphTable, target) == nullptr) {
        ScreenNeighbours.SetMaskEnabled(maskWas);
        return -1;
    }
    const int32_t old = DrawState.DrawTarget;
    // The old size is captured before the switch, so ApplyTargetGeometry can keep the draw area
    // between targets of equal size.
    const int32_t oldW = DrawState.DrawScreenSize[0];
    const int32_t oldH = DrawState.DrawScreenSize[1];
    DrawState.DrawTarget = target;
    ApplyTargetOffset(target);
    int32_t result = 0;
    if (NotifyBackEnds(target, old) != 0) {
        // Go back to the old target without re-validating it through this
        // function: when the old one is gone as well, the two selections
        // would call each other for ever. The back screen is the last resort.
        result = -1;
        // First the old target is tried. If the back ends refuse it too, the back screen is
        // selected and its result is not checked.
        int32_t back = old;
        DrawState.DrawTarget = back;
        ApplyTargetOffset(back);
        if (NotifyBackEnds(back, target) != 0) {
            back = BackScreen;
            DrawState.DrawTarget = back;
            ApplyTargetOffset(back);
            NotifyBackEnds(back, target);
        }
        target = back;
    }
    ApplyTargetGeometry(target, oldW, oldH);
    ScreenNeighbours.SetMaskEnabled(maskWas);
    return result;
}

int SetDrawViewport(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (DrawState.ScreenLocked != 0) return 0;
    // The raw request is recorded before any clamping or swapping.
    SystemState.DrawAreaRect = plat::RECT{left, top, right, bottom};
    const int32_t target = DrawState.DrawTarget;
    const char* name;
    int32_t w = 0, h = 0;
    int32_t minX = 0, minY = 0;
    // For the front screen, the area is limited to the part of the client rect on the desktop.
    // Example: client.left -100 gives minX 100, so a left of 0 becomes 100. Client.left 1500 with
    // width 640 on a 1920-wide desktop gives w 420.
    if (target == FrontScreen) {
        name = "Front Buffer";
        ScreenSize(&w, &h);
        plat::RECT client{0, 0, 0, 0};
        GetClientAreaScreenRect(&client);
        {
            // Only the part of the window on the desktop can be drawn.
            if (client.left < 0) minX = -client.left;
            if (client.top < 0) minY = -client.top;
            if (SystemState.DesktopWidth > 0 && client.left + w >= SystemState.DesktopWidth) {
                w = SystemState.DesktopWidth - client.left;
            }
            if (SystemState.DesktopHeight > 0 && client.top + h >= SystemState.DesktopHeight) {
                h = SystemState.DesktopHeight - client.top;
            }
        }
    } else if (target == BackScreen || target == WorkScreen) {
        name = "Back Buffer";
        ScreenSize(&w, &h);
    } else {
        name = "Image Buffer";
        const GraphData* g = GetGraphData(target);
        // An unknown graphic returns 0 with DrawArea unchanged, although DrawAreaRect has already
        // been updated.
        if (g == nullptr) return 0;
        w = g->Width;
        h = g->Height;
    }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (minX > w) minX = w;
    if (minY > h) minY = h;
    // The corners are swapped so that left <= right and top <= bottom before clamping.
    if (left > right) {
        const int32_t t = left;
        left = right;
        right = t;
    }
    if (top > bottom) {
        const int32_t t = top;
        top = bottom;
        bottom = t;
    }
    auto clampTo = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    left = clampTo(left, minX, w);
    right = clampTo(right, minX, w);
    top = clampTo(top, minY, h);
    bottom = clampTo(bottom, minY, h);
    DrawState.DrawArea = plat::RECT{left, top, right, bottom};
    DrawState.DrawAreaF[0] = static_cast<float>(left);
    DrawState.DrawAreaF[1] = static_cast<float>(top);
    DrawState.DrawAreaF[2] = static_cast<float>(right);
    DrawState.DrawAreaF[3] = static_cast<float>(bottom);
    DrawState.DrawAreaEmpty = (left == right || top == bottom) ? 1 : 0;
    // An empty area is not passed to the back ends, which keep the previous viewport.
    if (DrawState.DrawAreaEmpty == 0) {
        if (Direct3DUsable() && DrawStateD3D.SetViewportFromArea(&DrawState.DrawArea) < 0) {
            // A Direct3D viewport failure is only logged; the function still returns 0.
            WriteLogFormat("ビューポートの設定に失敗しました %s", name);
        }
        OnDrawAreaChanged2D(&DrawState.DrawArea);
    }
    return 0;
}

int GetDrawTarget() {
    return DrawState.DrawTarget;
}

int GetDrawViewport(plat::RECT* out) {
    if (out != nullptr) *out = DrawState.DrawArea;
    return 0;
}

// Saves the current depth and blend state, then sets Z to 1 or 0, blend mode 8 at 255, Z writing
// on and compare mode 8. SetBlendMode does nothing while the screen is locked.
int PushDepthWriteState(int32_t front) {
    SavedDepthWrite = DepthWriteSave{DrawState.DrawZ, DrawState.BlendMode, DrawState.BlendParam, DrawState.ZCompareMode,
                                     DrawState.ZWriteFlag};
    SetDrawZ(front != 0 ? 1.0f : 0.0f);
    SetBlendMode(8, 255);
    SetZWriteFlag(1);
    SetZCompareMode(8);
    return 0;
}

// Restores the state in the reverse order of the push.
int PopDepthWriteState() {
    SetZCompareMode(SavedDepthWrite.ZCompareMode);
    SetZWriteFlag(SavedDepthWrite.ZWriteFlag);
    SetBlendMode(SavedDepthWrite.BlendMode, SavedDepthWrite.BlendParam);
    SetDrawZ(SavedDepthWrite.DrawZ);
    return 0;
}

int InstallDrawStateEntries() {
    Subsystems.GetDrawTarget = GetDrawTarget;
    Subsystems.SelectDrawTargetImpl = SelectDrawTargetImpl;
    Subsystems.SetDrawValidForNewGraphs = SetDrawValidForNewGraphs;
    Subsystems.SetBlendMode = SetBlendMode;
    Subsystems.SetDrawOffsetRect = SetDrawOffsetRect;
    // Adapts the core's RECT-pointer entry; a null rect returns 0 without a call.
    Subsystems.SetDrawViewport = [](const plat::RECT* r) {
        return r != nullptr ? SetDrawViewport(r->left, r->top, r->right, r->bottom) : 0;
    };
    Subsystems.SetDrawFilterMode = SetDrawFilterMode;
    Subsystems.GetDrawFilterMode = GetDrawFilterMode;
    return 0;
}
