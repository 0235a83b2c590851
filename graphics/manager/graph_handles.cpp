// Making and releasing graphic records.
#include "graphics/manager/graph_handles.h"

#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

namespace {

// The soft-image depth, or 16 when that reports 0.
int32_t ScreenImageDepth() {
    const int32_t depth = GetSoftImageBitDepth();
    return depth != 0 ? depth : 16;
}

}  // namespace

// Makes the record only; the caller creates its surfaces. Gives 0 (not a handle) while the screen
// is locked, and fails in no other way, because a full table or a failed allocation ends the
// program. reserved is not read.
HandleValue AllocGraphData(int32_t width, int32_t height, int32_t wantTexture, int32_t reserved, GraphData** out,
                           int32_t alpha, int32_t palette) {
    const GraphSystemStateBlock& s = GraphSystemState;
    const GraphCreateSettingsBlock& set = GraphCreateSettings;
    if (DrawState.ScreenLocked) return 0;
    const int32_t slot = HandleTableReserve(&GraphTable);  // a full table is fatal
    auto* g = static_cast<GraphData*>(TrackedAllocZeroed(sizeof(GraphData), __FILE__, __LINE__));
    if (g == nullptr) ExitWithFatalError("メモリの確保に失敗しました");
    g->Handle = HandleTableInsert(&GraphTable, slot, g);
    g->Width = width;
    g->Height = height;
    g->MovieHandle = -1;
    g->SingleChannel = set.SingleChannel;
    g->DeleteFlagPtr = nullptr;

    GraphCreateFlags& f = g->Flags;
    // A texture is chosen only when asked for, with 3D on in the settings, Direct3D usable and
    // software rendering off.
    f.TextureFlag = (wantTexture != 0 && set.Use3D != 0 && s.Direct3DUsable != 0 && GetSoftwareRenderingFlag() == 0);
    f.PaletteFlag = 0;
    // A drawable graphic takes its alpha from DrawValidAlpha instead of the alpha argument, and
    // gets neither alpha test nor the single-channel flag.
    if (set.DrawValid == 1) {
        f.DrawValid = 1;
        f.AlphaChFlag = (set.DrawValidAlpha == 1);
        f.AlphaTestFlag = 0;
        f.SingleChannelFlag = 0;
    } else {
        f.DrawValid = 0;
        f.AlphaChFlag = static_cast<uint8_t>(alpha != 0);
        f.AlphaTestFlag = static_cast<uint8_t>(set.AlphaTest != 0);
        f.SingleChannelFlag = static_cast<uint8_t>(set.SingleChannel != 0);
    }
    if (f.TextureFlag) {
        // A set depth wins; otherwise exactly alpha == 1 gives 32, and any other value gives the
        // screen's image depth.
        if (set.ColorBitDepth != 0)
            f.ColorBitDepth = static_cast<uint8_t>(set.ColorBitDepth);
        else
            f.ColorBitDepth = static_cast<uint8_t>(alpha == 1 ? 32 : ScreenImageDepth());
        f.SystemMemFlag = 0;
        // Single-channel textures override all of the above: 32 bits with an alpha channel, not
        // drawable and without alpha test.
        if (set.SingleChannel == 1) {
            f.ColorBitDepth = 32;
            f.AlphaTestFlag = 0;
            f.AlphaChFlag = 1;
            f.DrawValid = 0;
        }
    } else {
        f.ColorBitDepth = static_cast<uint8_t>(set.ColorBitDepth != 0 ? set.ColorBitDepth : ScreenImageDepth());
        f.SystemMemFlag = static_cast<uint8_t>(set.SystemMem != 0);
        // The palette flag is kept only for non-texture graphics, since the texture path cleared
        // it above.
        f.PaletteFlag = static_cast<uint8_t>(palette != 0);
    }
    if (out) *out = g;
    return g->Handle;
}

HandleValue CreateBlankGraph(int32_t width, int32_t height, int32_t wantTexture, int32_t alpha, int32_t palette) {
    // A locked screen makes no record; -1 so callers never take it for a handle.
    if (DrawState.ScreenLocked) return -1;
    GraphData* g = nullptr;
    const HandleValue h = AllocGraphData(width, height, wantTexture, 0, &g, alpha, palette);
    // h <= 0 also covers the 0 AllocGraphData gives while the screen is locked.
    if (h <= 0 || g == nullptr) return -1;
    const int r = g->Flags.TextureFlag ? ScreenNeighbours.CreateGraphSurface3Ds(h) : CreateGraphSurface2Ds(g);
    if (r == -1) {
        WriteLog("グラフィックの作成に失敗しました\n");
        // Nobody learns the handle of a failed graphic: give its slot back now.
        ReleaseGraph(h, 0);
        return -1;
    }
    return h;
}

HandleValue CreateBlankGraphDefault(int32_t width, int32_t height, int32_t notUse3D) {
    return CreateBlankGraph(width, height, notUse3D == 0, GraphCreateSettings.AlphaCh, 0);
}

int ReleaseGraph(HandleValue handle, int32_t logFlag) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    if (DrawState.ScreenLocked) return 0;
    // Movie and surfaces go first while the record is still whole. The log reads FileName before
    // the free, and the watcher is told only after the handle has left the table.
    ScreenNeighbours.CloseGraphMovie(handle);
    if (g->Flags.TextureFlag)
        ScreenNeighbours.DeleteGraphSurface3Ds(handle);
    else
        DeleteGraphSurface2Ds(g);
    if (logFlag) WriteLogFormat("グラフィック %s の削除", g->FileName);
    HandleTableRemove(&GraphTable, handle);
    if (g->DeleteFlagPtr) *g->DeleteFlagPtr = 1;
    TrackedFree(g);
    return 0;
}

int DeleteAllGraphsImpl(int32_t logFlag) {
    if (!GraphSystemState.Ready || DrawState.ScreenLocked) return 0;
    // End is read again after each release.
    for (int32_t slot = 0; slot < GraphTable.End; ++slot) {
        // -1 marks an empty slot.
        const HandleValue h = HandleTableHandleAt(&GraphTable, slot);
        if (h != -1) ReleaseGraph(h, logFlag);
    }
    return 0;
}

// The flag is cleared now and set to 1 when the graphic is released, so its owner can see the
// handle has gone. The pointed-to int must stay valid until then or be replaced with null.
int SetGraphDeleteFlagPtr(HandleValue handle, int32_t* flag) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    g->DeleteFlagPtr = flag;
    if (flag) *flag = 0;
    return 0;
}

int SetGraphSourceName(HandleValue handle, const char* name) {
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    char dir[1024] = {};
    FileAccessGetDir(dir);
    if (StrCopyN(g->Directory, sizeof g->Directory, dir) != 0) WriteLog("ディレクトリ名が長すぎます\n");
    // An overlong directory or name is only logged; the call still gives 0.
    if (StrCopyN(g->FileName, sizeof g->FileName, name ? name : "") != 0) WriteLog("ファイル名が長すぎます\n");
    return 0;
}

int CanCreateTextureGraphs() {
    // Requires exactly 1 in Use3D and Direct3DUsable, whereas AllocGraphData accepts any nonzero
    // value. It also requires a current device.
    if (GraphCreateSettings.Use3D != 1 || GraphSystemState.Direct3DUsable != 1) return 0;
    if (GetSoftwareRenderingFlag() != 0) return 0;
    return ScreenNeighbours.GetCurrentDevice() != nullptr ? 1 : 0;
}

int HasRestoreCallback() {
    return GraphSystemState.RestoreFunc != nullptr ? 1 : 0;
}

int ReleaseAuxBlock(HandleValue handle) {
    // Besides the table fit, the slot must be in use and carry the handle's check value, so a
    // stale handle to a reused slot is refused. The slot is then reset to an empty entry.
    if (!HandleFitsTable(handle, HandleTypeAuxBlock)) return -1;
    AuxBlockEntry& e = GraphSystemState.AuxBlockTable[HandleSlot(handle)];
    if (!e.InUse || e.Check != HandleCheck(handle)) return -1;
    if (e.Block) TrackedFree(e.Block);
    e = AuxBlockEntry{};
    return 0;
}

int ReleaseAllAuxBlocks() {
    for (int32_t i = 0; i < AuxBlockTableSize; ++i) {
        const AuxBlockEntry& e = GraphSystemState.AuxBlockTable[i];
        // The handle is rebuilt from type, slot and the stored check value, so it passes
        // ReleaseAuxBlock's tests.
        if (e.InUse == 1) ReleaseAuxBlock(MakeHandle(HandleTypeAuxBlock, i, e.Check));
    }
    return 0;
}
