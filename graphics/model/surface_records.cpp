// The tables of the surface records.
#include "graphics/model/surface_records.h"

namespace {

// Slot storage for the two tables, sized by the header's limits and reached only through the
// tables.
HandleTableSlot SurfaceDataSlots[SurfaceDataTableSize];
HandleTableSlot Surface2DSlots[Surface2DTableSize];

}  // namespace

// Unlike GraphTable, a full table here makes the creation fail with the logged message instead of
// ending the program.
HandleTable SurfaceDataTable{HandleTypeSurfaceData, SurfaceDataTableSize, SurfaceDataSlots, HandleTableFullFails,
                             "サーフェスのデータ数が許容量を越えました。\n"};
HandleTable Surface2DTable{HandleTypeSurface2D, Surface2DTableSize, Surface2DSlots, HandleTableFullFails,
                           "２Ｄグラフィックの量が許容量を越えました\n"};

SurfaceData* GetSurfaceData(HandleValue handle) {
    return static_cast<SurfaceData*>(HandleTableFind(&SurfaceDataTable, handle));
}

Surface2D* GetSurface2DFast(HandleValue handle) {
    return static_cast<Surface2D*>(HandleTableFind(&Surface2DTable, handle));
}

// The same look-up as GetSurface2DFast.
Surface2D* GetSurface2D(HandleValue handle) {
    return GetSurface2DFast(handle);
}
