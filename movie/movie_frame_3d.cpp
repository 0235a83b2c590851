/*
 * Copies a movie's current frame into the texture pieces of a texture graphic. Each piece takes
 * its own source rectangle of the frame, placed at its texture coordinates, and then has its
 * surface's colour key set again.
 */
#include "movie/movie_frame_3d.h"

#include <algorithm>

#include "graphics/d3d/surface3d.h"
#include "graphics/d3d/texture_transfer.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/surface_data.h"

int TransferMovieFrameToGraph3D(const MovieData* movie, GraphData* graph) {
    if (movie == nullptr || graph == nullptr || movie->Frame.Pixels == nullptr) return 0;
    GraphImage colour = movie->Frame;
    GraphImage alpha{};
    const GraphImage* alphaImage = nullptr;
    // Example: a frame 640 pixels wide at 4 bytes per pixel gives a colour image 320 wide, and an
    // alpha image that shares its rows and pitch and starts 1280 bytes in.
    if (movie->HalfWidthAlpha == 1) {
        colour.Width = movie->Frame.Width / 2;
        alpha = colour;
        alpha.Pixels = static_cast<uint8_t*>(movie->Frame.Pixels) +
                       static_cast<size_t>(colour.Format.PixelByte) * static_cast<size_t>(colour.Width);
        alphaImage = &alpha;
    }
    // No more than GraphPieceMax pieces are read, whatever PieceCount says.
    const int32_t pieces = std::min(graph->PieceCount, GraphPieceMax);
    for (int32_t i = 0; i < pieces; ++i) {
        const Surface3DData* p = GetSurface3DData(graph->Pieces[i]);
        if (p == nullptr) continue;
        const plat::RECT r{p->SrcX, p->SrcY, p->SrcX + p->Width, p->SrcY + p->Height};
        TransferImageToSurface3D(&r, p->TexU, p->TexV, graph->Pieces[i], &colour, alphaImage);
        SetSurfaceDataColorKey(p->DataHandle);
    }
    return 0;
}
