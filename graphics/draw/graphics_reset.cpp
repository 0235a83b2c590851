/*
 * Assigns a fresh block to each graphics state global and empties the graphic, surface-data and 2D
 * piece tables, going model, screen, then draw.
 */
#include "graphics/draw/graphics_reset.h"

#include "graphics/draw/mask_screen.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"

void ResetGraphicsState() {
    // model
    DrawState = DrawStateBlock{};
    TransformState = TransformStateBlock{};
    GraphSystemState = GraphSystemStateBlock{};
    GraphCreateSettings = GraphCreateSettingsBlock{};
    HandleTableClear(&GraphTable);
    HandleTableClear(&SurfaceDataTable);
    HandleTableClear(&Surface2DTable);
    // screen
    ScreenModeState = ScreenModeStateBlock{};
    // DirectDraw's block is the only one that takes its load state from DirectDrawStateAtLoad
    // instead of a default-built block.
    DirectDrawState = DirectDrawStateAtLoad();
    OutputSurfaceSet = OutputSurfaceSetBlock{};
    PresentState = PresentStateBlock{};
    DrawTargetState = DrawTargetStateBlock{};
    ScreenLocks = ScreenLockState{};
    // draw
    MaskScreen = MaskScreenBlock{};
    SoftDrawBridge = SoftDrawBridgeBlock{};
}
