#include "graphics/d3d/surface3d.h"

#include "core/tracked_memory.h"
#include "graphics/d3d/d3d_state.h"
#include "graphics/screen/surface_data.h"

namespace {

HandleTableSlot Surface3DSlots[Surface3DTableSize];

}  // namespace

HandleTable Surface3DTable{HandleTypeSurface3D, Surface3DTableSize, Surface3DSlots, HandleTableFullFails,
                           "３Ｄグラフィックの数が許容量を越えました。\n"};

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
    if (DecSurfaceDataRef(piece->DataHandle) == 0) DeleteSurfaceData(piece->DataHandle);
    HandleTableRemove(&Surface3DTable, handle);
    TrackedFree(piece);
    return 0;
}

int DeleteAllSurface3DData() {
    if (Direct3DState.Direct3D == nullptr) return -1;
    const int32_t end = Surface3DTable.End;
    for (int32_t slot = 0; slot < end; ++slot) {
        const HandleValue h = HandleTableHandleAt(&Surface3DTable, slot);
        if (h != -1) DeleteSurface3DData(h);
    }
    return 0;
}

int DeleteAllSurface3DDataChecked() {
    return DeleteAllSurface3DData();
}
