/*
 * Fills the core's subsystem table and the screen's neighbour table with graphics management's
 * functions, so both reach graphics only through those tables. The two local adapters fix the
 * trailing argument at 0 to fit the core's shorter signatures, and InstallRestoreEntries adds the
 * restore entries.
 */
#include "graphics/manager/manager_registration.h"

#include "core/system/subsystems.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_system.h"
#include "graphics/manager/restore.h"
#include "graphics/screen/screen_neighbours.h"

namespace {

// The core's entry takes only width and height, so the third argument is fixed at 0.
int CreateBlankGraphForCore(int32_t width, int32_t height) {
    return CreateBlankGraphDefault(width, height, 0);
}
int ReleaseGraphForCore(int32_t handle) {
    return ReleaseGraph(handle, 0);
}

}  // namespace

int RegisterGraphicsManager() {
    SubsystemEntries& e = Subsystems;
    e.InitGraphicsOutput = InitGraphicsOutput;
    e.EndGraphicsOutput = EndGraphicsOutput;
    e.HasRestoreCallback = HasRestoreCallback;
    e.CreateBlankGraphDefault = CreateBlankGraphForCore;
    e.ReleaseGraph = ReleaseGraphForCore;
    // The restore function, the rebuild after a display loss and the light
    // restore path.
    InstallRestoreEntries();

    ScreenNeighbourEntries& n = ScreenNeighbours;
    n.InitGraphSystem = InitGraphSystem;
    n.EndGraphSystem = EndGraphSystem;
    n.DeleteAllGraphsImpl = DeleteAllGraphsImpl;
    return 0;
}
