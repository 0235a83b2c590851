// A movie's latest frame into the surface of its 2D graphic.
#include "graphics/screen/movie_frame_2d.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "graphics/image/color_convert.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface2d.h"

// Only the first piece, Pieces[0], receives the frame, whatever the graphic's piece count. 0 when
// done or when the clipped size is empty; -1 on a missing graphic, piece, surface data or frame
// pixels, or a failed lock.
int TransferMovieFrameToGraph2D(const MovieData* movie, GraphData* g) {
    if (movie == nullptr || g == nullptr || g->PieceCount < 1) return -1;
    const Surface2D* piece = GetSurface2DFast(g->Pieces[0]);
    SurfaceData* sd = piece != nullptr ? GetSurfaceData(piece->DataHandle) : nullptr;
    if (sd == nullptr) return -1;
    const GraphImage& frame = movie->Frame;
    // A frame block that could not be made leaves nothing to copy.
    if (frame.Pixels == nullptr) return -1;

    uint8_t* dest = nullptr;
    int32_t destPitch = 0;
    plat::DDPIXELFORMAT destFormat{};
    // Software rendering or a software surface writes straight into the SurfaceData's MEMIMG, with
    // the DirectDraw format matching its kind. Otherwise the DirectDraw surface is locked
    // write-only, and every later exit must unlock it.
    const bool memory = GetSoftwareRenderingFlag() != 0 || sd->SoftwareFlag == 1;
    if (memory) {
        const plat::DDPIXELFORMAT* f = GetMemImgDDFormat(sd->Image.Kind, 0, 0);
        if (sd->Image.Pixels == nullptr || f == nullptr) return -1;
        dest = sd->Image.Pixels;
        destPitch = sd->Image.Pitch;
        destFormat = *f;
    } else {
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        if (sd->Surface == nullptr ||
            sd->Surface->Lock(nullptr, &desc, plat::DDLOCK_WAIT | plat::DDLOCK_WRITEONLY, nullptr) != plat::DD_OK) {
            WriteLog("ムービーグラフィック転送先サーフェスのロックに失敗しました");
            return -1;
        }
        dest = static_cast<uint8_t*>(desc.lpSurface);
        destPitch = desc.lPitch;
        destFormat = desc.ddpfPixelFormat;
    }

    // Never past the graphic, its surface or the frame, whatever sizes the
    // movie reported.
    const int32_t width = std::min({g->Width, static_cast<int32_t>(sd->Width), frame.Width});
    // Example: a 320x240 graphic on a 512x256 surface with a 300x200 frame copies 300x200.
    const int32_t height = std::min({g->Height, static_cast<int32_t>(sd->Height), frame.Height});
    // Conversion is chosen for 24-bit RGB movies, for a frame depth unlike the destination's (a
    // 4-byte frame is 32 bits against a 16-bit surface), or for half-width alpha frames.
    const bool convert = movie->Kind == MovieSurfaceRGB24 ||
                         static_cast<uint32_t>(frame.Format.PixelByte) * 8 != destFormat.dwRGBBitCount ||
                         movie->HalfWidthAlpha == 1;
    if (width > 0 && height > 0) {
        const plat::RECT rect{0, 0, width, height};
        // The surface is unlocked first because TransferImageToSurface2DRect writes through the
        // piece itself. This path returns here and never reaches the final unlock.
        if (convert && movie->HalfWidthAlpha == 1) {
            // The left half is the picture, the right half its alpha.
            GraphImage colour = frame;
            // Example: a 640-wide frame gives a 320-wide colour image, and the alpha image starts
            // 320 pixels into each row. Both keep the frame's pitch, so their rows stay aligned.
            colour.Width = frame.Width / 2;
            GraphImage alpha = colour;
            alpha.Pixels = static_cast<uint8_t*>(frame.Pixels) +
                           static_cast<size_t>(frame.Format.PixelByte) * static_cast<size_t>(colour.Width);
            if (!memory) sd->Surface->Unlock(nullptr);
            // Clipped again to the colour half, since width was taken from the full frame width.
            const plat::RECT half{0, 0, std::min(width, colour.Width), height};
            TransferImageToSurface2DRect(&colour.Format, nullptr, nullptr, &half, 0, 0, g->Pieces[0], 0, &colour,
                                         &alpha, 0);
            return 0;
        }
        if (convert) {
            PixelFormatDesc destDesc{};
            PixelFormatFromDDPixelFormat(&destFormat, &destDesc);
            ConvertColorImage({.DestPixels = dest,
                               .DestPitch = destPitch,
                               .DestFormat = &destDesc,
                               .SrcPixels = frame.Pixels,
                               .SrcPitch = frame.Pitch,
                               .SrcFormat = &frame.Format,
                               .SrcRect = &rect,
                               .DitherMode = GraphCreateSettings.TransferConvertOption});
        } else {
            // Same depth: rows straight across.
            const size_t bytesPerPixel = static_cast<size_t>(GetSoftImageBitDepthRaw()) / 8;
            const size_t rowBytes = std::min({static_cast<size_t>(width) * bytesPerPixel,
                                              static_cast<size_t>(frame.Pitch), static_cast<size_t>(destPitch)});
            const auto* src = static_cast<const uint8_t*>(frame.Pixels);
            for (int32_t y = 0; y < height; ++y) {
                std::memcpy(dest + static_cast<ptrdiff_t>(y) * destPitch, src + static_cast<ptrdiff_t>(y) * frame.Pitch,
                            rowBytes);
            }
        }
    }
    // Only the locked DirectDraw surface needs unlocking; the MEMIMG path took no lock.
    if (!memory) sd->Surface->Unlock(nullptr);
    return 0;
}
