#pragma once
// The row walk of the 2D triangle, shared by every span loop and by the span
// listing used in checks. Rows are walked from the top vertex down; the row
// of the bottom vertex is not drawn and both ends of every span are.
#include <cstdint>

#include "graphics/triangle2d/triangle2d.h"

namespace tri {

constexpr int64_t Fix18 = 262144;  // 1.0 in 14.18

// fn(row, x, count, U, V) for every span that reaches the draw area, already
// clipped to it; U and V are the texture coordinates at its first pixel.
template <class RowFn>
inline void WalkRows2D(const Triangle2DSetup& s, RowFn&& fn) {
    Triangle2DSide left = s.Left, right = s.Right;
    int64_t lx = left.Seg[left.Cur].StartX, rx = right.Seg[right.Cur].StartX;
    int64_t lstep = left.Seg[left.Cur].Step, rstep = right.Seg[right.Cur].Step;
    int32_t lrows = left.Seg[left.Cur].Rows, rrows = right.Seg[right.Cur].Rows;
    int64_t row = left.Seg[left.Cur].StartY / Fix18;
    for (;;) {
        if (row >= s.AreaBottom) return;  // rows only grow from here
        int64_t xl = lx / Fix18;
        const int64_t xr = rx / Fix18;
        int64_t count = xr - xl + 1;
        if (xl < s.AreaLeft) {
            count -= s.AreaLeft - xl;
            xl = s.AreaLeft;
        }
        if (row >= s.AreaTop && xl < s.AreaRight && count > 0) {
            // Plane evaluated at the first pixel, 32-bit wrapping as the steps are.
            const uint32_t du = static_cast<uint32_t>(xl - s.XL), dv = static_cast<uint32_t>(row - s.YL);
            const uint32_t u = du * s.DuDx + dv * s.DuDy + s.UL;
            const uint32_t v = du * s.DvDx + dv * s.DvDy + s.VL;
            if (count > s.AreaRight - xl) count = s.AreaRight - xl;
            fn(static_cast<int32_t>(row), static_cast<int32_t>(xl), static_cast<int32_t>(count), u, v);
        }
        rx += rstep;
        lx += lstep;
        ++row;
        --lrows;
        --rrows;
        if (lrows <= 0) {
            if (left.Cur == 1) return;
            left.Cur = 1;
            lx = left.Seg[1].StartX;
            lstep = left.Seg[1].Step;
            lrows = left.Seg[1].Rows;
            row = left.Seg[1].StartY / Fix18;
        }
        if (rrows <= 0) {
            if (right.Cur == 1) return;
            right.Cur = 1;
            rx = right.Seg[1].StartX;
            rstep = right.Seg[1].Step;
            rrows = right.Seg[1].Rows;
        }
    }
}

}  // namespace tri
