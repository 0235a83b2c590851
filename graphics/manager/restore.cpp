/*
 * Brings graphics back after DirectDraw surfaces were lost. RebuildDisplayAfterLoss tears down the
 * output chain and builds it again, then calls RestoreAllGraphs. RestoreAllGraphs marks every
 * graph with RestoreFlag and runs GraphSystemState.RestoreFunc. The reload from files clears those
 * marks while it decodes through RestoreNeighbours. RestoreAllGraphSurfaces is the lighter path:
 * it only restores existing surfaces.
 */
#include "graphics/manager/restore.h"

#include "core/absent_entry.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system/subsystems.h"
#include "file/file_access.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

namespace {

// Without the loader no graphic can be reloaded; without fonts or movies
// their steps are skipped.
constexpr RestoreNeighbourEntries kAbsentRestoreNeighbours = {
    .LoadImageWithAlphaFile = Absent<-1>{},  // the image could not be read
    .TransferImageToGraph = Absent<-1>{},
    .RecreateAllFonts = Absent<0>{},
    .ReopenAllMovieStreams = Absent<0>{},
    .RestoreMovieSurfaces = Absent<0>{},
};

}  // namespace

const RestoreNeighbourEntries AbsentRestoreNeighbours = kAbsentRestoreNeighbours;
// Starts with every entry absent: the reload skips every graph, because the load returns -1, and
// the font and movie steps return 0 until their owners install entries.
RestoreNeighbourEntries RestoreNeighbours = kAbsentRestoreNeighbours;

namespace {

constexpr int32_t DirBufferSize = 1024;

// Adapts the int-returning reload to the void() shape that RestoreFunc stores.
void ReloadGraphsFromFilesCallback() {
    ReloadGraphsFromFiles();
}

// A stored name is used only when it ends inside its field.
bool Terminated(const char* text, int32_t size) {
    // Scans at most size bytes, so an unterminated field is never read past its end.
    for (int32_t i = 0; i < size; ++i) {
        if (text[i] == '\0') return true;
    }
    return false;
}

// The decoded file kept between consecutive graphics of one file.
struct ReloadMemo {
    // While Held, Image (and Alpha when HasAlpha) own decoded pixels that Release must free before
    // the next load.
    bool Held = false;
    bool HasAlpha = false;
    GraphImage Image{};
    GraphImage Alpha{};
    // Matches only tests it for null; the comparison uses the copied names, so it never reads the
    // earlier graph again.
    const GraphData* Previous = nullptr;
    char FileName[GraphFileNameSize] = {};
    char Directory[GraphDirectorySize] = {};
    int32_t LoadOption = 0;

    void Release() {
        if (Held) {
            ReleaseGraphImage(&Image);
            if (HasAlpha) ReleaseGraphImage(&Alpha);
        }
        Held = false;
        HasAlpha = false;
    }
    // Cells cut from one file sit in consecutive slots. With graphs 3, 4 and 5 sharing a file,
    // directory and load option, the file is decoded once and transferred three times with
    // different SrcX and SrcY.
    bool Matches(const GraphData* g) const {
        return Held && Previous != nullptr && StrDiffers(FileName, g->FileName) == 0 &&
               StrDiffers(Directory, g->Directory) == 0 && LoadOption == g->LoadOption;
    }
    void Remember(const GraphData* g) {
        Previous = g;
        StrCopyN(FileName, sizeof FileName, g->FileName);
        StrCopyN(Directory, sizeof Directory, g->Directory);
        LoadOption = g->LoadOption;
    }
};

// A texture graph as draw target got its texture back only with Direct3D:
// both back ends are pointed at the new surface.
void ReselectTextureDrawTarget() {
    const int32_t target = DrawState.DrawTarget;
    const GraphData* g = GetGraphData(target);
    // A non-texture target was already reselected by SelectDrawTarget2D during the rebuild.
    if (g == nullptr || g->Flags.TextureFlag != 1) return;
    SelectDrawTarget2D(target, target);
    DrawStateD3D.SelectDrawTarget(target, target);
    DrawStateD3D.SetViewportFromArea(&DrawState.DrawArea);
}

}  // namespace

int SetRestoreCallback(void (*callback)()) {
    GraphSystemState.RestoreFunc = callback != nullptr ? callback : ReloadGraphsFromFilesCallback;
    return 0;
}

int ReloadGraphsFromFiles() {
    WriteLog("グラフィックを復帰します\n");
    char savedDir[DirBufferSize] = {};
    // Each load sets the file layer's directory to the graph's own, so the caller's directory is
    // saved here and put back at the end.
    FileAccessGetDir(savedDir);
    ReloadMemo memo;
    const int32_t end = GraphTable.End;
    for (int32_t slot = 0; slot < end; ++slot) {
        auto* g = static_cast<GraphData*>(HandleTableRecordAt(&GraphTable, slot));
        // Unmarked graphs and graphs without a file are not remembered and keep their flag.
        if (g == nullptr || g->RestoreFlag != 1 || g->FileName[0] == '\0') continue;
        if (Terminated(g->FileName, GraphFileNameSize) && Terminated(g->Directory, GraphDirectorySize)) {
            bool have = memo.Matches(g);
            if (!have) {
                memo.Release();
                FileAccessSetDir(g->Directory);
                const int r = RestoreNeighbours.LoadImageWithAlphaFile(g->FileName, nullptr, 0, 0, nullptr, 0, 0,
                                                                       &memo.Image, &memo.Alpha, g->LoadOption);
                if (r >= 0) {
                    memo.Held = true;
                    // The loader returns 0 when it also produced an alpha image and 1 for the
                    // image alone.
                    memo.HasAlpha = r == 0;
                    have = true;
                }
            }
            // After a failed load the graph gets no transfer, yet its flag is still cleared below,
            // so it is not retried.
            if (have) {
                RestoreNeighbours.TransferImageToGraph(nullptr, nullptr, nullptr, g->FileName, 0, &memo.Image,
                                                       memo.HasAlpha ? &memo.Alpha : nullptr, g->SrcX, g->SrcY,
                                                       g->Handle, g->LoadOption);
            }
        }
        // Remembered even when nothing was decoded; Matches then fails on Held, and the next graph
        // of that file tries the load again.
        memo.Remember(g);
        g->RestoreFlag = 0;
    }
    // Frees the last decoded file, which no later graph will reuse.
    memo.Release();
    return FileAccessSetDir(savedDir);
}

int RestoreAllGraphs() {
    // Marks go first, because the restore function acts only on marked graphs. With no restore
    // function they stay set.
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        auto* g = static_cast<GraphData*>(HandleTableRecordAt(&GraphTable, slot));
        if (g != nullptr) g->RestoreFlag = 1;
    }
    if (GraphSystemState.RestoreFunc != nullptr) GraphSystemState.RestoreFunc();
    RestoreNeighbours.RecreateAllFonts();
    return 0;
}

// Releases from the most dependent layer (Direct3D, masks, output surfaces) down to the clipper,
// then builds upward again. A GDI flip request keeps the DirectDraw object and only reapplies the
// mode; otherwise the object itself is recreated.
int RebuildDisplayAfterLoss() {
    ScreenNeighbours.ReleaseDirect3D();
    ScreenNeighbours.ReleaseMaskScreenBuffers();
    ReleaseOutputSurfaces();
    Subsystems.EndInputSystem();
    ReleaseAllSurface2DData();
    ReleaseWindowClipper();
    if (GetGdiFlipModeRequest()) {
        ReapplyScreenMode();
        RecreateAllSurface2DData();
        RecreateWindowClipper();
    } else {
        ReleaseDirectDrawObject();
        RecreateDirectDrawObject();
    }
    BuildOutputSurfaces();
    RefreshScreenPalette();
    // The draw target must be reselected onto the newly built output surfaces before Direct3D is
    // retried against it.
    SelectDrawTarget2D(DrawState.DrawTarget, DrawState.DrawTarget);
    if (ScreenNeighbours.ReacquireDirect3D() != 0) {
        // Direct3D did not come back: new graphics take the 2D path.
        GraphSystemState.Direct3DUsable = 0;
    } else {
        ReselectTextureDrawTarget();
    }
    // The screen is cleared and shown before the graphics reload, so what is shown during the
    // reload is a blank frame.
    ScreenNeighbours.ClearTargetScreenImpl();
    PresentFrame();
    RestoreAllGraphs();
    RestoreNeighbours.ReopenAllMovieStreams();
    ScreenNeighbours.RecreateMaskScreen();
    DecreaseLogIndent();
    return 0;
}

int RestoreGraphSurfaces(HandleValue handle) {
    // While the screen is locked nothing is touched and 0 is still returned.
    if (DrawState.ScreenLocked) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) {
        ScreenNeighbours.RestoreGraphSurface3Ds(g);
    } else {
        RestoreGraphSurface2Ds(g);
    }
    // Movie graphs also own the movie's surfaces, which the movie neighbour restores.
    if (g->MovieHandle != -1) RestoreNeighbours.RestoreMovieSurfaces(g);
    return 0;
}

int RestoreAllGraphSurfaces() {
    // Does nothing before the graph system is ready; output surfaces come back before any graph is
    // drawn onto them.
    if (!IsGraphSystemReady() || DrawState.ScreenLocked) return 0;
    RestoreLostOutputSurfaces();
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        const HandleValue h = HandleTableHandleAt(&GraphTable, slot);
        // The result for each handle is ignored; one failure does not stop the rest.
        if (h != -1) RestoreGraphSurfaces(h);
    }
    return 0;
}

int InstallRestoreEntries() {
    Subsystems.SetRestoreCallback = SetRestoreCallback;
    Subsystems.RebuildDisplayAfterLoss = RebuildDisplayAfterLoss;
    Subsystems.RestoreAllGraphSurfaces = RestoreAllGraphSurfaces;
    return 0;
}
