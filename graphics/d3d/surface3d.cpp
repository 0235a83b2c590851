/*
 * Keeps the fixed-size handle table of texture pieces. Each piece records its place in the graph
 * and in a texture held as reference-counted SurfaceData, plus four screen vertices for drawing it
 * as a quad. Adding a piece either creates a new texture or takes a reference on a parent's
 * texture, offsetting the coordinates by the parent's. Deleting drops that reference and deletes
 * the texture when the count reaches zero.
 */
#include "graphics/d3d/surface3d.h"

#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/d3d/d3d_state.h"
#include "graphics/screen/surface_data.h"

namespace {

HandleTableSlot Surface3DSlots[Surface3DTableSize];

// Each corner is a transformed vertex at depth 0 with rhw 1, coloured opaque white.
void SetCorner(ScreenVertex* v, float x, float y, float u, float w) {
    v->x = x;
    v->y = y;
    v->z = 0.0f;
    v->rhw = 1.0f;
    v->diffuse[0] = v->diffuse[1] = v->diffuse[2] = v->diffuse[3] = 0xFF;
    v->u = u;
    v->v = w;
}

// The corners from the piece's place, its texture offset and the texture's
// sides.
void BuildCorners(Surface3DData* p, int32_t texWidth, int32_t texHeight) {
    // Texture coordinates are normalised by the texture's sides. For example, TexU 64 and Width
    // 128 in a 256-wide texture give u0 0.25 and u1 0.75.
    const float tw = static_cast<float>(texWidth), th = static_cast<float>(texHeight);
    const float x0 = p->GraphX, y0 = p->GraphY;
    const float x1 = static_cast<float>(p->GraphX + p->Width), y1 = static_cast<float>(p->GraphY + p->Height);
    const float u0 = p->TexU / tw, v0 = p->TexV / th;
    const float u1 = static_cast<float>(p->TexU + p->Width) / tw, v1 = static_cast<float>(p->TexV + p->Height) / th;
    SetCorner(&p->Corners[CornerTopLeft], x0, y0, u0, v0);
    SetCorner(&p->Corners[CornerTopRight], x1, y0, u1, v0);
    SetCorner(&p->Corners[CornerBottomLeft], x0, y1, u0, v1);
    SetCorner(&p->Corners[CornerBottomRight], x1, y1, u1, v1);
}

}  // namespace

HandleTable Surface3DTable{HandleTypeSurface3D, Surface3DTableSize, Surface3DSlots, HandleTableFullFails,
                           "３Ｄグラフィックの数が許容量を越えました。\n"};

HandleValue AddSurface3DData(int32_t texWidth, int32_t texHeight, int32_t graphX, int32_t graphY, int32_t width,
                             int32_t height, int32_t srcX, int32_t srcY, const Surface3DData* parent, int32_t texU,
                             int32_t texV, const GraphCreateFlags* flags) {
    // Refused while Direct3D is off; the log call's result is returned.
    if (Direct3DState.Direct3D == nullptr) return WriteLog("３Ｄグラフィックエンジンが初期化されていません\n");
    const int32_t slot = HandleTableReserve(&Surface3DTable);
    if (slot < 0) return -1;
    auto* p = static_cast<Surface3DData*>(TrackedAllocZeroed(sizeof(Surface3DData), nullptr, 0));
    if (p == nullptr) return WriteLog("メモリの確保に失敗しました in AddSurface3DData \n");

    // A child piece shares its parent's texture, takes one more reference on it, and has its texel
    // and source offsets counted from the parent's.
    if (parent != nullptr) {
        if (IncSurfaceDataRef(parent->DataHandle) == -1) {
            TrackedFree(p);
            return -1;
        }
        p->DataHandle = parent->DataHandle;
        texU += parent->TexU;
        texV += parent->TexV;
        srcX += parent->SrcX;
        srcY += parent->SrcY;
    } else {
        // With no parent and no flags there is nothing to build a texture from, so the add fails.
        p->DataHandle =
            flags != nullptr ? AddSurfaceData(1, texWidth, texHeight, GraphCreateSettings.TransColor, flags) : -1;
        if (p->DataHandle == -1) {
            TrackedFree(p);
            return -1;
        }
    }
    // Stored in 16 bits, so values outside 0..65535 wrap.
    p->GraphX = static_cast<uint16_t>(graphX);
    p->GraphY = static_cast<uint16_t>(graphY);
    p->Width = static_cast<uint16_t>(width);
    p->Height = static_cast<uint16_t>(height);
    p->SrcX = static_cast<uint16_t>(srcX);
    p->SrcY = static_cast<uint16_t>(srcY);
    p->TexU = static_cast<uint16_t>(texU);
    p->TexV = static_cast<uint16_t>(texV);
    const SurfaceData* sd = GetSurfaceData(p->DataHandle);
    // The corners use the texture's actual size from SurfaceData, which for a child is the
    // parent's texture rather than texWidth and texHeight.
    BuildCorners(p, sd->Width, sd->Height);
    return HandleTableInsert(&Surface3DTable, slot, p);
}

Surface3DData* GetSurface3DData(HandleValue handle) {
    return static_cast<Surface3DData*>(HandleTableFind(&Surface3DTable, handle));
}

Surface3DData* LookupSurface3DData(HandleValue handle) {
    return GetSurface3DData(handle);
}

Surface3DData* GetSurface3DDataFast(HandleValue handle) {
    return GetSurface3DData(handle);
}

int EndSurface3DAccess() {
    return 0;
}

int DeleteSurface3DData(HandleValue handle) {
    Surface3DData* piece = LookupSurface3DData(handle);
    if (piece == nullptr) return -1;
    // The texture is deleted only when this piece held its last reference.
    if (DecSurfaceDataRef(piece->DataHandle) == 0) DeleteSurfaceData(piece->DataHandle);
    HandleTableRemove(&Surface3DTable, handle);
    TrackedFree(piece);
    return 0;
}

void DeleteEverySurface3DData() {
    // End is read once, and every slot below it is checked; an empty slot yields -1 and is passed
    // over.
    const int32_t end = Surface3DTable.End;
    for (int32_t slot = 0; slot < end; ++slot) {
        const HandleValue h = HandleTableHandleAt(&Surface3DTable, slot);
        if (h != -1) DeleteSurface3DData(h);
    }
}

int DeleteAllSurface3DData() {
    // Fails while Direct3D is off, leaving the table untouched.
    if (Direct3DState.Direct3D == nullptr) return -1;
    DeleteEverySurface3DData();
    return 0;
}

int DeleteAllSurface3DDataChecked() {
    return DeleteAllSurface3DData();
}
