// Handles of every record table, and the graphic records with their table.
#include "graphics/manager/graph_handles.h"

#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "graphics/manager/draw_state.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

GraphCreateSettingsBlock GraphCreateSettings;
GraphSystemStateBlock GraphSystemState;

namespace {

HandleTableSlot GraphSlots[GraphTableSize];

int32_t ScreenImageDepth() {
    const int32_t depth = GetSoftImageBitDepth();
    return depth != 0 ? depth : 16;
}

}  // namespace

HandleTable GraphTable{HandleTypeGraph, GraphTableSize, GraphSlots, HandleTableFullIsFatal,
                       "グラフィックの数が許容量を越えました終了します"};

GraphData* GetGraphData(HandleValue handle) {
    return static_cast<GraphData*>(HandleTableFind(&GraphTable, handle));
}

HandleValue GetGraphDataHandle(const GraphData* graph) {
    return graph ? graph->Handle : -1;
}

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
    f.TextureFlag = (wantTexture != 0 && set.Use3D != 0 && s.Direct3DUsable != 0 && GetSoftwareRenderingFlag() == 0);
    f.PaletteFlag = 0;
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
        if (set.ColorBitDepth != 0)
            f.ColorBitDepth = static_cast<uint8_t>(set.ColorBitDepth);
        else
            f.ColorBitDepth = static_cast<uint8_t>(alpha == 1 ? 32 : ScreenImageDepth());
        f.SystemMemFlag = 0;
        if (set.SingleChannel == 1) {
            f.ColorBitDepth = 32;
            f.AlphaTestFlag = 0;
            f.AlphaChFlag = 1;
            f.DrawValid = 0;
        }
    } else {
        f.ColorBitDepth = static_cast<uint8_t>(set.ColorBitDepth != 0 ? set.ColorBitDepth : ScreenImageDepth());
        f.SystemMemFlag = static_cast<uint8_t>(set.SystemMem != 0);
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
    if (h <= 0 || g == nullptr) return -1;
    const int r = g->Flags.TextureFlag ? KZ_NEIGHBOUR(CreateGraphSurface3Ds, -1, h) : CreateGraphSurface2Ds(g);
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
    KZ_NEIGHBOUR(CloseGraphMovie, 0, handle);
    if (g->Flags.TextureFlag)
        KZ_NEIGHBOUR(DeleteGraphSurface3Ds, 0, handle);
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
        const HandleValue h = HandleTableHandleAt(&GraphTable, slot);
        if (h != -1) ReleaseGraph(h, logFlag);
    }
    return 0;
}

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
    if (StrCopyN(g->FileName, sizeof g->FileName, name ? name : "") != 0) WriteLog("ファイル名が長すぎます\n");
    return 0;
}

int CanCreateTextureGraphs() {
    if (GraphCreateSettings.Use3D != 1 || GraphSystemState.Direct3DUsable != 1) return 0;
    if (GetSoftwareRenderingFlag() != 0) return 0;
    return KZ_NEIGHBOUR(GetCurrentDevice, nullptr) != nullptr ? 1 : 0;
}

int HasRestoreCallback() {
    return GraphSystemState.RestoreFunc != nullptr ? 1 : 0;
}

int ReleaseAuxBlock(HandleValue handle) {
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
        if (e.InUse == 1) ReleaseAuxBlock(MakeHandle(HandleTypeAuxBlock, i, e.Check));
    }
    return 0;
}

int GetGraphOrScreenSize(int32_t value, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (value == FrontScreen || value == BackScreen) {
        GetScreenSizeOrDefault(&w, &h);
    } else {
        const GraphData* g = GetGraphData(value);
        if (g == nullptr) return -1;
        w = g->Width;
        h = g->Height;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int GetScreenSizeAndDepth(int32_t* width, int32_t* height, int32_t* depth) {
    GetScreenSizeOrDefault(width, height);
    if (depth) *depth = ScreenImageDepth();
    return 0;
}

int LockGraphPixels(int32_t value, int32_t* pitch, void** pixels, const PixelFormatDesc** format) {
    if (value == FrontScreen || value == WorkScreen || value == BackScreen)
        return LockGraphSurface2Ds(value, pitch, pixels, format);
    const GraphData* g = GetGraphData(value);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) return KZ_NEIGHBOUR(LockGraphSurface3Ds, -1, value, pitch, pixels, format);
    return LockGraphSurface2Ds(value, pitch, pixels, format);
}

int UnlockGraphPixels(int32_t value) {
    if (value == FrontScreen || value == WorkScreen || value == BackScreen) return UnlockGraphSurface2Ds(value);
    const GraphData* g = GetGraphData(value);
    if (g == nullptr) return -1;
    if (g->Flags.TextureFlag) return KZ_NEIGHBOUR(UnlockGraphSurface3Ds, -1, value);
    return UnlockGraphSurface2Ds(value);
}

int ClipRectByRect(plat::RECT* rect, const plat::RECT* clip) {
    plat::RECT& r = *rect;
    if (r.left > r.right) r.right = r.left;
    if (r.top > r.bottom) r.bottom = r.top;
    auto clamp = [](plat::LONG& v, plat::LONG lo, plat::LONG hi) {
        if (v > hi) v = hi;
        if (v < lo) v = lo;
    };
    clamp(r.bottom, clip->top, clip->bottom);
    clamp(r.top, clip->top, clip->bottom);
    clamp(r.right, clip->left, clip->right);
    clamp(r.left, clip->left, clip->right);
    return 0;
}

int NormalizeRect(plat::RECT* rect) {
    if (rect->right < rect->left) {
        const plat::LONG t = rect->left;
        rect->left = rect->right;
        rect->right = t;
    }
    if (rect->bottom < rect->top) {
        const plat::LONG t = rect->top;
        rect->top = rect->bottom;
        rect->bottom = t;
    }
    return 0;
}

int GetRectSize(const plat::RECT* rect, int32_t* width, int32_t* height) {
    // Wrapped differences: callers' rectangles may span the whole range.
    if (width) *width = static_cast<int32_t>(static_cast<uint32_t>(rect->right) - static_cast<uint32_t>(rect->left));
    if (height) *height = static_cast<int32_t>(static_cast<uint32_t>(rect->bottom) - static_cast<uint32_t>(rect->top));
    return 0;
}
