#include "graphics/d3d/d3d_shutdown.h"

#include "core/bytes.h"
#include "core/log.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/surface3d.h"

int EndDirect3DSystem() {
    Direct3DStateBlock& d = Direct3DState;
    if (d.Direct3D == nullptr) {
        // A display rebuild that never got Direct3D back still holds pieces
        // and the entry of the released device: they go with it.
        if (d.Initialised != 0) {
            DeleteEverySurface3DData();
            FillBytes(d.Devices, 0, sizeof d.Devices);
            d.FrontTarget = 0;
            d.Initialised = 0;
        }
        return -1;
    }
    WriteLog("Direct3D 関連の終了処理を行います\n");
    G_D3D_EndSceneCurrent();
    d.FrontTarget = 0;
    G_D3D_SetTexture(nullptr, d.CurrentDevice);
    DeleteAllSurface3DData();
    G_D3D_DeleteAllDevices();
    d.Direct3D->Release();
    d.Direct3D = nullptr;
    WriteLog("Direct3D 関連の終了処理は正常に終了しました\n");
    d.Initialised = 0;
    return 0;
}
