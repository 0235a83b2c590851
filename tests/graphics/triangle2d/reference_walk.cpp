/*
 * Computes, apart from the engine, the spans a 2D textured triangle covers and the 14.18 texture
 * coordinates at each span's first drawn pixel. Vertices become pixel-centre fixed point and are
 * ordered by x and by y. The x order fixes the texture plane through the left vertex, and the y
 * order picks one of three edge layouts. Each side is a list of segments walked row by row and
 * clipped to the area; any refusal returns Drawn false with no spans.
 */
#include "tests/graphics/triangle2d/reference_walk.h"

#include <cmath>
#include <utility>

namespace {

// 2^18 = 262144.
constexpr int64_t One = 1 << 18;  // 1.0 in 14.18

// Whole pixels of a 14.18 value, rounded toward zero.
int64_t Whole(int64_t v) {
    // Truncates, so -1.5 pixels gives -1, not -2.
    return v / One;
}

// Index list ordered by key: positions (0, 1), (0, 2), (1, 2) swap when the
// first key is strictly greater.
void Order(const int64_t key[3], int out[3]) {
    // Three compare-and-swaps sort the three indices; equal keys keep their index order. Example:
    // keys {5, 2, 2} give [1, 0, 2] after the first swap, no swap at the second, and [1, 2, 0]
    // after the third.
    out[0] = 0;
    out[1] = 1;
    out[2] = 2;
    const int pos[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pos)
        if (key[out[p[0]]] > key[out[p[1]]]) std::swap(out[p[0]], out[p[1]]);
}

struct Segment {
    int64_t X, Y;  // start, 14.18
    int64_t Rows;
    int64_t Step;  // per row, 14.18, rounded toward zero
};

// The edge from (x0, y0) to (x1, y1); false when it spans no row.
bool Edge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Segment* s) {
    // Rows counts whole rows between the ends, truncated. Step truncates too. Example: 8 pixels
    // over 3 rows gives 8 * 262144 / 3 = 699050.
    s->X = x0;
    s->Y = y0;
    s->Rows = (y1 - y0) / One;
    if (s->Rows == 0) return false;
    s->Step = (x1 - x0) / s->Rows;
    return true;
}

uint32_t Gradient(int64_t numerator, int64_t det) {
    // The quotient is scaled to 14.18, truncated and wrapped through int32, so negative gradients
    // work with the unsigned sums below.
    return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(static_cast<double>(numerator) * 262144.0 / det)));
}

}  // namespace

RefTriangle2D RefWalkTriangle2D(const MemImgVertex2D v[3], const RefArea2D& area) {
    RefTriangle2D out;
    int64_t X[3], Y[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        for (int32_t c : {v[i].x, v[i].y, v[i].u, v[i].v})
            if (c < -8192 || c > 8191) return out;
        // Positions get half a pixel to sit at pixel centres; u and v do not.
        X[i] = int64_t{v[i].x} * One + One / 2;
        Y[i] = int64_t{v[i].y} * One + One / 2;
        U[i] = int64_t{v[i].u} * One;
        V[i] = int64_t{v[i].v} * One;
    }
    int byX[3], byY[3];
    Order(X, byX);
    Order(Y, byY);

    // Texture plane from the left vertex, in whole-pixel differences.
    const int L = byX[0], M = byX[1], R = byX[2];
    const int64_t xL = Whole(X[L]), yL = Whole(Y[L]);
    const int64_t dxLR = Whole(X[R]) - xL, dxLM = Whole(X[M]) - xL;
    const int64_t dyLR = Whole(Y[R]) - yL, dyLM = Whole(Y[M]) - yL;
    const int64_t duLR = Whole(U[R]) - Whole(U[L]), duLM = Whole(U[M]) - Whole(U[L]);
    const int64_t dvLR = Whole(V[R]) - Whole(V[L]), dvLM = Whole(V[M]) - Whole(V[L]);
    // Solves the two edges from L for the x and y gradients by Cramer's rule. A zero determinant,
    // meaning collinear in whole pixels, is refused.
    const int64_t det = dxLR * dyLM - dxLM * dyLR;
    if (det == 0) return out;
    const uint32_t dudx = Gradient(duLR * dyLM - duLM * dyLR, det);
    const uint32_t dudy = Gradient(duLM * dxLR - duLR * dxLM, det);
    const uint32_t dvdx = Gradient(dvLR * dyLM - dvLM * dyLR, det);
    const uint32_t dvdy = Gradient(dvLM * dxLR - dvLR * dxLM, det);

    // Each side is a list of one or two segments, walked in order.
    const int T = byY[0], Mid = byY[1], B = byY[2];
    std::vector<Segment> left, right;
    Segment a, b, c;
    if (Y[T] == Y[Mid]) {
        const int l = X[T] > X[Mid] ? Mid : T, r = l == Mid ? T : Mid;
        if (!Edge(X[l], Y[l], X[B], Y[B], &a) || !Edge(X[r], Y[r], X[B], Y[B], &b)) return out;
        left = {a};
        right = {b};
    } else if (Y[B] == Y[Mid]) {
        const int l = X[Mid] > X[B] ? B : Mid, r = l == B ? Mid : B;
        if (!Edge(X[T], Y[T], X[l], Y[l], &a) || !Edge(X[T], Y[T], X[r], Y[r], &b)) return out;
        left = {a};
        right = {b};
    } else {
        out.General = true;
        // s1 and s2 are the slopes, in pixels per row, of top-to-middle and top-to-bottom. s1 < s2
        // puts the middle vertex on the left.
        const double s1 = static_cast<double>(X[Mid] - X[T]) / (static_cast<double>(Y[Mid] - Y[T]) / 262144.0);
        const double s2 = static_cast<double>(X[B] - X[T]) / (static_cast<double>(Y[B] - Y[T]) / 262144.0);
        if (s1 < s2) {
            if (!Edge(X[T], Y[T], X[Mid], Y[Mid], &a) || !Edge(X[Mid], Y[Mid], X[B], Y[B], &b) ||
                !Edge(X[T], Y[T], X[B], Y[B], &c))
                return out;
            left = {a, b};
            right = {c};
        } else {
            if (!Edge(X[T], Y[T], X[B], Y[B], &a) || !Edge(X[T], Y[T], X[Mid], Y[Mid], &b) ||
                !Edge(X[Mid] + 1, Y[Mid], X[B], Y[B], &c))
                return out;
            left = {a};
            right = {b, c};
        }
    }
    out.Drawn = true;
    out.DuDx = dudx;
    out.DvDx = dvdx;

    size_t li = 0, ri = 0;
    int64_t lx = left[0].X, rx = right[0].X;
    int64_t lrows = left[0].Rows, rrows = right[0].Rows;
    // The row starts at the first left segment and is reset whenever the left side moves to its
    // next segment.
    int64_t row = Whole(left[0].Y);
    for (;;) {
        int64_t xl = Whole(lx);
        int64_t count = Whole(rx) - xl + 1;
        // The left edge is clipped before u and v are taken, so both belong to the first drawn
        // pixel.
        if (xl < area.Left) {
            count -= area.Left - xl;
            xl = area.Left;
        }
        // Unsigned arithmetic wraps the way 32-bit coordinates do.
        const uint32_t u = static_cast<uint32_t>(xl - xL) * dudx + static_cast<uint32_t>(row - yL) * dudy +
                           static_cast<uint32_t>(U[L]);
        const uint32_t w = static_cast<uint32_t>(xl - xL) * dvdx + static_cast<uint32_t>(row - yL) * dvdy +
                           static_cast<uint32_t>(V[L]);
        // Rows above, below or wholly right of the area are still walked but not recorded. The
        // count is cut at the right edge.
        if (row >= area.Top && row < area.Bottom && xl < area.Right && count > 0) {
            const int64_t drawn = count < area.Right - xl ? count : area.Right - xl;
            out.Spans.push_back(
                RefSpan2D{static_cast<int32_t>(row), static_cast<int32_t>(xl), static_cast<int32_t>(drawn), u, w});
        }
        rx += right[ri].Step;
        lx += left[li].Step;
        ++row;
        --lrows;
        --rrows;
        // Each segment covers Rows rows from its start, so the row of its end vertex is not drawn.
        // The walk stops when either side runs out of segments.
        if (lrows == 0) {
            if (++li == left.size()) break;
            lx = left[li].X;
            lrows = left[li].Rows;
            row = Whole(left[li].Y);
        }
        if (rrows == 0) {
            if (++ri == right.size()) break;
            rx = right[ri].X;
            rrows = right[ri].Rows;
        }
    }
    return out;
}
