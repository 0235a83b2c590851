#include "graphics/blend/draw_line.h"

#include "core/numbers.h"
#include "graphics/blend/blit_setup.h"
#include "graphics/blend/shape_pixel_ops.h"

using namespace blend_ops;

namespace {

// Bresenham stepping along the major axis; the end point is never drawn.
struct LineWalk {
    uint8_t* Base;        // first pixel
    intptr_t MajorStep;   // bytes per step along the major axis
    intptr_t MinorStep;   // bytes per step along the minor axis
    int64_t Count;        // pixels drawn: the major length
    int64_t MinorLength;  // added to the error per pixel
};

template <class Dst, int32_t Mode>
void WalkLine(const LineWalk& l, const ShapeColor& c) {
    intptr_t off = 0;
    int64_t err = 0;
    for (int64_t i = 0; i < l.Count; ++i) {
        uint8_t* dp = l.Base + off;
        if constexpr (Mode == BlendNone) {
            Dst::Store(dp, c.S);
        } else {
            Dst::Store(dp, ShapePixel<Dst::Is32, Mode>(c, Dst::Load(dp)));
        }
        off += l.MajorStep;
        err += l.MinorLength;
        if (err >= l.Count) {
            off += l.MinorStep;
            err -= l.Count;
        }
    }
}

template <class Dst>
void WalkMode(const LineWalk& l, const ShapeColor& c) {
    switch (c.Mode) {
    case BlendNone:
        WalkLine<Dst, BlendNone>(l, c);
        break;
    case BlendAlpha:
        WalkLine<Dst, BlendAlpha>(l, c);
        break;
    case BlendAdd:
        WalkLine<Dst, BlendAdd>(l, c);
        break;
    case BlendSubtract:
        WalkLine<Dst, BlendSubtract>(l, c);
        break;
    case BlendMultiply:
        WalkLine<Dst, BlendMultiply>(l, c);
        break;
    default:
        break;
    }
}

// A point of the line equation, truncated toward zero. A far end point of a
// steep line can put the value beyond 32 bits: it is clamped first, so that
// it lands on the correct side and the final clamps bring it to the area.
int64_t LineCoord(double v) {
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return DoubleToInt(v);
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void DrawMemImgLine(MEMIMG* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (image == nullptr || image->Pixels == nullptr || !IsColorKind(image->Kind)) return;
    // Palette pixels are one byte: the 2- and 4-byte colour stores would run
    // past them.
    if (image->PaletteFlag != 0) return;
    const ClipBox area = DrawAreaBox();
    const int64_t L = area.left, T = area.top, R = area.right, B = area.bottom;
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    if ((ax > bx ? ax : bx) < L || (ay > by ? ay : by) < T || (ax < bx ? ax : bx) >= R || (ay < by ? ay : by) >= B)
        return;

    const double kx = y1 == y2 ? 0.0 : (static_cast<double>(x2) - x1) / (static_cast<double>(y2) - y1);
    const double ky = x1 == x2 ? 0.0 : (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const double x0 = x1 - y1 * kx, y0 = y1 - x1 * ky;
    auto lineX = [&](int64_t y) { return LineCoord(static_cast<double>(y) * kx + x0); };
    auto lineY = [&](int64_t x) { return LineCoord(static_cast<double>(x) * ky + y0); };

    // The start point goes inside the area, the end point one pixel outside.
    if (ax < L) {
        ax = L;
        ay = lineY(L);
    } else if (ax >= R) {
        ax = R - 1;
        ay = lineY(R - 1);
    }
    if (bx < L) {
        bx = L - 1;
        by = lineY(L - 1);
    } else if (bx >= R) {
        bx = R;
        by = lineY(R);
    }
    if (ay < T) {
        ay = T;
        ax = lineX(T);
    } else if (ay >= B) {
        ay = B - 1;
        ax = lineX(B - 1);
    }
    if (by < T) {
        by = T - 1;
        bx = lineX(T - 1);
    } else if (by >= B) {
        by = B;
        bx = lineX(B);
    }
    ax = Clamp64(ax, L, R - 1);
    ay = Clamp64(ay, T, B - 1);
    bx = Clamp64(bx, L - 1, R);
    by = Clamp64(by, T - 1, B);

    const int64_t dx = bx - ax, dy = by - ay;
    if (dx == 0 && dy == 0) return;
    const bool is32 = image->Kind == MemImgXRGB8888;
    ShapeColor c;
    if (!PrepareShapeColor(&c, is32, colour)) return;
    const intptr_t pixelByte = is32 ? 4 : (image->AlphaFlag != 0 ? 4 : 2);
    const intptr_t pitch = image->Pitch;
    const intptr_t xStep = dx >= 0 ? pixelByte : -pixelByte, yStep = dy >= 0 ? pitch : -pitch;
    const int64_t adx = dx >= 0 ? dx : -dx, ady = dy >= 0 ? dy : -dy;
    LineWalk l;
    l.Base = image->Pixels + static_cast<intptr_t>(ay) * pitch + static_cast<intptr_t>(ax) * pixelByte;
    if (adx >= ady) {
        l.MajorStep = xStep;
        l.MinorStep = yStep;
        l.Count = adx;
        l.MinorLength = ady;
    } else {
        l.MajorStep = yStep;
        l.MinorStep = xStep;
        l.Count = ady;
        l.MinorLength = adx;
    }
    if (is32) {
        WalkMode<Dst32>(l, c);
    } else {
        WalkMode<Dst16>(l, c);
    }
}
