// Start and end of graphics output (DirectDraw, with one fall-back to
// software rendering) and of graphics management (defaults, Direct3D probe,
// standard font).
#include "graphics/manager/graph_system.h"

#include "core/log.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

int InitGraphicsOutput(plat::HWND window) {
    DirectDrawState.Window = window;
    if (InitDirectDrawSystem() != 0) {
        // When software rendering is already on, the fallback has nothing left to try, so the
        // first failure is fatal.
        if (GetSoftwareRenderingFlag()) ExitWithFatalError("DirectDraw の初期化に失敗しました");
        WriteLog("ソフトウエアレンダリングモードに変更します\n");
        EnterSoftwareRendering(0);
        if (InitDirectDrawSystem() != 0) ExitWithFatalError("DirectDraw の初期化に失敗しました");
    }
    // EndGraphicsOutput clears this flag again.
    GraphSystemState.Ready = 1;
    return 0;
}

int EndGraphicsOutput() {
    EndDirectDrawSystem();
    GraphSystemState.Ready = 0;
    return 0;
}

int InitGraphSystem() {
    GraphSystemStateBlock& s = GraphSystemState;
    // RestoreFunc, ScreenLocked and Line2DSwitch are saved before the blocks are reset, so they
    // survive it. The locked state is put back until the viewport is set, and then cleared at the
    // end.
    const GraphRestoreFunc restore = s.RestoreFunc;
    const int32_t locked = DrawState.ScreenLocked;
    const int32_t line2D = s.Line2DSwitch;
    if (s.Ready) return 0;
    WriteLog("グラフィック管理系の初期化を行います\n");
    IncreaseLogIndent();

    // All state blocks and the graph table are cleared to their defaults before any default value
    // below is written.
    s = GraphSystemStateBlock{};
    HandleTableClear(&GraphTable);
    DrawState = DrawStateBlock{};
    GraphCreateSettings = GraphCreateSettingsBlock{};
    TransformState = TransformStateBlock{};

    DrawState.BlendGraph = -1;
    s.RestoreFunc = restore;
    DrawState.ScreenLocked = locked;
    s.Line2DSwitch = line2D;
    DrawState.ZEnable = 0;
    DrawState.ZWriteFlag = 0;
    GraphCreateSettings.Use3D = 1;
    GraphCreateSettings.AlphaTest = 1;
    DrawState.DrawFilterMode = 0;
    DrawState.BlendMode = 0;
    // From the cleared 0 the setter sees a change and hands full brightness
    // on to the Direct3D back end's vertex colour.
    SetBrightnessPacked(0xFFFFFF);
    DrawState.DrawZ = 0.2f;
    DrawState.ZCompareMode = 4;
    s.Ready = 1;

    // The result of deleting the 3D surface data also serves as the Direct3D probe: -1 marks
    // Direct3D as unusable.
    DeleteAllSurface2DChecked();
    if (ScreenNeighbours.DeleteAllSurface3DDataChecked() == -1) {
        s.Direct3DUsable = 0;
        WriteLog("３Ｄグラフィック描画機能は使用しません\n");
    } else {
        s.Direct3DUsable = 1;
        WriteLog("３Ｄグラフィック描画機能を使用します\n");
    }
    SetColorBitDepthForNewGraphs(0);
    DrawState.MaskEnabled = 1;
    DrawState.MaskActive = 0;  // no mask screen exists at this point

    DrawState.DrawTarget = BackScreen;
    // Drawing then targets the front screen with a viewport covering all of it. For example, a 640
    // by 480 screen gives the rectangle (0,0)-(640,480).
    SelectDrawTargetImpl(FrontScreen);
    int32_t w = 0, h = 0;
    GetGraphOrScreenSize(FrontScreen, &w, &h);
    SetDrawViewport(0, 0, w, h);
    DrawState.ScreenLocked = 0;

    StandardFontSettings& font = s.StandardFont;
    font.Size = 16;
    font.Thickness = 6;
    font.TypeFlags = 0;
    font.CharSetIndex = 1;
    font.EdgeSize = 1;
    font.Italic = 0;
    font.Spacing = 0;
    // The standard font settings are filled in before the font system starts.
    ScreenNeighbours.InitFontSystem();

    DecreaseLogIndent();
    WriteLog("グラフィック管理系の初期化は正常に終了しました\n");
    return 0;
}

// This does nothing when not ready. Otherwise the mask screen ends first, then the auxiliary
// blocks, every graphic and the font system, and Ready is cleared last.
int EndGraphSystem() {
    GraphSystemStateBlock& s = GraphSystemState;
    if (!s.Ready) return 0;
    ScreenNeighbours.EndMaskScreen();
    ReleaseAllAuxBlocks();
    DeleteAllGraphsImpl(0);
    ScreenNeighbours.EndFontSystem();
    s.Ready = 0;
    WriteLog("グラフィック管理系の終了処理は正常に終了しました\n");
    return 0;
}
