/*
 * Places a movie's overlay surface on the front surface. The destination is the frame scaled by a
 * whole factor and moved into screen coordinates by the client area's origin. It is then clipped
 * to the client area, and the source loses the matching amount in frame pixels. Both rectangles
 * are trimmed to the display's alignment capabilities before UpdateOverlay shows or hides the
 * overlay.
 */
#include "movie/movie_overlay.h"

#include <algorithm>
#include <cstdint>

#include "core/system/main_window.h"
#include "graphics/model/rects.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/output_surfaces.h"

namespace {

int32_t Saturate(int64_t v) {
    // Clamping to the int32 range keeps large positions or scales from overflowing the rectangle's
    // fields.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a * b + c, kept inside int32.
int32_t ScaledEdge(int32_t c, int32_t a, int32_t b) {
    return Saturate(static_cast<int64_t>(c) + static_cast<int64_t>(a) * b);
}

}  // namespace

int ShowMovieOverlay(int32_t x, int32_t y, int32_t scale, MovieData* m, int32_t show) {
    if (m == nullptr || m->OverlaySurface == nullptr) return 0;
    plat::RECT src{0, 0, m->Width, m->Height};
    // Example: x 10, width 320, scale 2 gives a right edge of 650.
    plat::RECT dst{x, y, ScaledEdge(x, m->Width, scale), ScaledEdge(y, m->Height, scale)};
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    dst.left = Saturate(static_cast<int64_t>(dst.left) + client.left);
    dst.right = Saturate(static_cast<int64_t>(dst.right) + client.left);
    dst.top = Saturate(static_cast<int64_t>(dst.top) + client.top);
    dst.bottom = Saturate(static_cast<int64_t>(dst.bottom) + client.top);
    plat::RECT clipped = dst;
    ClipRectByRect(&clipped, &client);
    // The scale is checked before it is used as a divisor. A scale of 0 already gives an empty
    // destination.
    if (clipped.top == clipped.bottom || clipped.left == clipped.right || scale <= 0) return 0;
    // The source loses what the clip took from the destination, in frame pixels.
    src.left += (clipped.left - dst.left) / scale;
    src.right -= (dst.right - clipped.right) / scale;
    src.top += (clipped.top - dst.top) / scale;
    src.bottom -= (dst.bottom - clipped.bottom) / scale;
    dst = clipped;

    plat::DDCAPS caps{};
    caps.dwSize = sizeof(caps);
    GetDisplayCaps(&caps);
    if ((caps.dwCaps & plat::DDCAPS_ALIGNBOUNDARYSRC) != 0 && caps.dwAlignBoundarySrc != 0) {
        // The left edge moves down to the boundary. Example: 15 with a boundary of 4 becomes 12.
        src.left -= static_cast<int32_t>(static_cast<uint32_t>(src.left) % caps.dwAlignBoundarySrc);
    }
    if ((caps.dwCaps & plat::DDCAPS_ALIGNSIZESRC) != 0 && caps.dwAlignSizeSrc != 0) {
        // The right edge moves in so that the width is a multiple of the size. Example: width 305
        // with a size of 8 becomes 304.
        src.right -= static_cast<int32_t>(static_cast<uint32_t>(src.right - src.left) % caps.dwAlignSizeSrc);
    }
    if ((caps.dwCaps & plat::DDCAPS_ALIGNBOUNDARYDEST) != 0 && caps.dwAlignBoundaryDest != 0) {
        dst.left -= static_cast<int32_t>(static_cast<uint32_t>(dst.left) % caps.dwAlignBoundaryDest);
    }
    if ((caps.dwCaps & plat::DDCAPS_ALIGNSIZEDEST) != 0 && caps.dwAlignSizeDest != 0) {
        dst.right -= static_cast<int32_t>(static_cast<uint32_t>(dst.right - dst.left) % caps.dwAlignSizeDest);
    }
    // Alignment can shrink the destination to nothing, and then no overlay call is made.
    if (dst.right - dst.left <= 0) return 0;
    if (show != 0) {
        m->OverlaySurface->UpdateOverlay(&src, GetFrontSurface(), &dst, plat::DDOVER_SHOW, nullptr);
    } else {
        // Hiding passes no rectangles.
        m->OverlaySurface->UpdateOverlay(nullptr, GetFrontSurface(), nullptr, plat::DDOVER_HIDE, nullptr);
    }
    return 0;
}
