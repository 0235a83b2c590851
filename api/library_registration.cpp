// The one place that knows every subsystem of the library.
#include "api/library_registration.h"

#include "file/file_registration.h"
#include "font/font_data.h"
#include "font/font_registration.h"
#include "graphics/d3d/d3d_registration.h"
#include "graphics/d3d/d3d_render_target.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/d3d/texture_tiling.h"
#include "graphics/d3d/texture_transfer.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_front_registration.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_load_entries.h"
#include "graphics/manager/manager_registration.h"
#include "graphics/screen/screen_registration.h"
#include "input/input_registration.h"
#include "movie/movie_registration.h"
#include "network/http/http_registration.h"
#include "network/network_registration.h"
#include "sound/sound_registration.h"

int RegisterLibrarySubsystems() {
    RegisterFileSubsystem();
    // The floors above the screen first: the screen keeps the restore and
    // viewport entries they set and only fills in what is still empty.
    RegisterDrawSubsystem();
    RegisterGraphicsManager();
    RegisterGraphLoadSubsystem();
    RegisterDirect3DSubsystem();
    // Direct3D's entries in the floors above it: texture graphics' pixels and
    // derived pieces, and the draw front ends' clear, fill and mask switch.
    GraphCreate3D.TransferImageToGraph3D = [](const PixelFormatDesc*, plat::HBITMAP, plat::HBITMAP, int32_t srcX,
                                              int32_t srcY, GraphData* graph, int32_t, const GraphImage* image,
                                              const GraphImage* alphaImage) {
        return TransferImageToGraph3D(srcX, srcY, graph, image, alphaImage);
    };
    GraphCreate3D.TransferImageRectToGraph3D =
        [](const PixelFormatDesc*, plat::HBITMAP, plat::HBITMAP, const plat::RECT* srcRect, int32_t destX,
           int32_t destY, GraphData* graph, int32_t, const GraphImage* image, const GraphImage* alphaImage) {
            return TransferImageRectToGraph3D(srcRect, destX, destY, graph, image, alphaImage);
        };
    GraphCreate3D.DeriveGraphSurface3Ds = [](GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height,
                                             GraphData* parent) {
        return DeriveGraphSurface3Ds(graph, x, y, width, height, parent);
    };
    Direct3DDraws.ClearTargetScreen = G_D3D_ClearTargetScreen;
    Direct3DDraws.FillGraphSurface3Ds = FillGraphSurface3Ds;
    Direct3DDraws.SetMaskRenderTarget = G_D3D_SetMaskRenderTarget;
    RegisterScreenSubsystem();
    RegisterFontSubsystem();
    // Fonts pick their cache format from the Direct3D texture formats.
    FontNeighbours.SelectTextureFormat = SelectTextureFormat;
    RegisterSoundSubsystem();
    RegisterInputSubsystem();
    RegisterMovieSubsystem();
    RegisterNetWorkSubsystem();
    RegisterDownloadSubsystem();
    return 0;
}
