// Vertex set-up of the 2D triangle: fixed point, vertex order, texture
// gradients and the edges of both sides.
#include "core/numbers.h"
#include "graphics/triangle2d/triangle2d.h"
#include "graphics/triangle2d/triangle2d_walk.h"

namespace {

using tri::Fix18;

// Each of x, y, u and v is checked against these bounds before it is scaled to 14.18.
bool InCoordRange(int32_t v) {
    return v >= Triangle2DCoordMin && v <= Triangle2DCoordMax;
}

// Two of the three index lists' entries are swapped when the first key is
// strictly greater: pairs (0,1), (0,2), (1,2). Not a stable sort.
void OrderIndices(const int64_t key[3], int idx[3]) {
    // Three compare-and-swap steps leave idx holding the vertex indices in ascending key order.
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    idx[0] = 0;
    idx[1] = 1;
    idx[2] = 2;
    for (const auto& p : pairs) {
        if (key[idx[p[0]]] > key[idx[p[1]]]) {
            const int t = idx[p[0]];
            idx[p[0]] = idx[p[1]];
            idx[p[1]] = t;
        }
    }
}

// One edge from (x0, y0) to (x1, y1) in 14.18; false when it has no rows.
bool MakeEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Triangle2DEdge* e) {
    e->StartX = x0;
    e->StartY = y0;
    // The row count is the height truncated to whole rows; from y 10.5 to 13.5 there are 3 rows.
    // The step is the 14.18 change in x per row, also truncated.
    const int64_t rows = (y1 - y0) / Fix18;
    if (rows <= 0) return false;
    e->Rows = static_cast<int32_t>(rows);
    e->Step = (x1 - x0) / rows;
    return true;
}

}  // namespace

int SetupTriangle2D(const MemImgVertex2D v[3], int32_t areaLeft, int32_t areaTop, int32_t areaRight, int32_t areaBottom,
                    Triangle2DSetup* s) {
    int64_t X[3], Y[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        if (!InCoordRange(v[i].x) || !InCoordRange(v[i].y) || !InCoordRange(v[i].u) || !InCoordRange(v[i].v)) {
            return -1;
        }
        // 0x20000 is half a pixel in 14.18, so positions sit at pixel centres; u and v get no such
        // offset.
        X[i] = static_cast<int64_t>(v[i].x) * Fix18 + 0x20000;
        Y[i] = static_cast<int64_t>(v[i].y) * Fix18 + 0x20000;
        U[i] = static_cast<int64_t>(v[i].u) * Fix18;
        V[i] = static_cast<int64_t>(v[i].v) * Fix18;
    }
    int xi[3], yi[3];
    // The X order picks the gradient's anchor vertex L; the Y order decides the edges.
    OrderIndices(X, xi);
    OrderIndices(Y, yi);

    // Gradients from whole-pixel differences (positions rounded toward zero).
    const int L = xi[0], M = xi[1], R = xi[2];
    // Dividing a centred coordinate truncates toward zero, so x = 3 gives 3 but x = -3 (-2.5)
    // gives -2.
    const int64_t xL = X[L] / Fix18, yL = Y[L] / Fix18;
    const int64_t dxLR = X[R] / Fix18 - xL, dxLM = X[M] / Fix18 - xL;
    const int64_t dyLR = Y[R] / Fix18 - yL, dyLM = Y[M] / Fix18 - yL;
    const int64_t duLR = U[R] / Fix18 - U[L] / Fix18, duLM = U[M] / Fix18 - U[L] / Fix18;
    const int64_t dvLR = V[R] / Fix18 - V[L] / Fix18, dvLM = V[M] / Fix18 - V[L] / Fix18;
    // The determinant is twice the signed area in whole pixels, and it is zero exactly when the
    // three pixel positions are collinear.
    const int64_t det = dxLR * dyLM - dxLM * dyLR;
    if (det == 0) return -1;
    const double fdet = static_cast<double>(det);
    auto gradient = [fdet](int64_t num) {
        // Solves the plane by Cramer's rule with the result scaled to 14.18. Storing it as uint32
        // wraps negative gradients, which matches the 32-bit wrapping evaluation in WalkRows2D.
        return static_cast<uint32_t>(DoubleToInt(static_cast<double>(num) * 262144.0 / fdet));
    };
    s->DuDx = gradient(duLR * dyLM - duLM * dyLR);
    s->DuDy = gradient(duLM * dxLR - duLR * dxLM);
    s->DvDx = gradient(dvLR * dyLM - dvLM * dyLR);
    s->DvDy = gradient(dvLM * dxLR - dvLR * dxLM);
    s->XL = static_cast<int32_t>(xL);
    s->YL = static_cast<int32_t>(yL);
    s->UL = static_cast<uint32_t>(U[L]);
    s->VL = static_cast<uint32_t>(V[L]);
    s->AreaLeft = areaLeft;
    s->AreaTop = areaTop;
    s->AreaRight = areaRight;
    s->AreaBottom = areaBottom;

    // Edges, by the Y order.
    const int T = yi[0], Mi = yi[1], B = yi[2];
    Triangle2DSide& left = s->Left;
    Triangle2DSide& right = s->Right;
    left.Cur = 1;
    right.Cur = 1;
    bool ok;
    // With a flat top each side is one edge to the bottom vertex, placed in Seg[1], which Cur
    // already names as the starting segment.
    if (Y[T] == Y[Mi]) {
        const int l = X[T] > X[Mi] ? Mi : T;
        const int r = l == T ? Mi : T;
        ok = MakeEdge(X[l], Y[l], X[B], Y[B], &left.Seg[1]) && MakeEdge(X[r], Y[r], X[B], Y[B], &right.Seg[1]);
    } else if (Y[B] == Y[Mi]) {
        const int l = X[Mi] > X[B] ? B : Mi;
        const int r = l == B ? Mi : B;
        ok = MakeEdge(X[T], Y[T], X[l], Y[l], &left.Seg[1]) && MakeEdge(X[T], Y[T], X[r], Y[r], &right.Seg[1]);
    } else {
        // These are the inverse slopes, in 14.18 x per row, of the edges to the middle and bottom
        // vertices. The smaller one puts the middle vertex on the left, giving that side two
        // segments that start at Seg[0].
        const double s1 = static_cast<double>(X[Mi] - X[T]) / (static_cast<double>(Y[Mi] - Y[T]) / 262144.0);
        const double s2 = static_cast<double>(X[B] - X[T]) / (static_cast<double>(Y[B] - Y[T]) / 262144.0);
        if (s1 < s2) {
            left.Cur = 0;
            ok = MakeEdge(X[T], Y[T], X[Mi], Y[Mi], &left.Seg[0]) && MakeEdge(X[Mi], Y[Mi], X[B], Y[B], &left.Seg[1]) &&
                 MakeEdge(X[T], Y[T], X[B], Y[B], &right.Seg[1]);
        } else {
            // The right side's lower segment starts one step right of the middle vertex.
            right.Cur = 0;
            ok = MakeEdge(X[T], Y[T], X[B], Y[B], &left.Seg[1]) && MakeEdge(X[T], Y[T], X[Mi], Y[Mi], &right.Seg[0]) &&
                 MakeEdge(X[Mi] + 1, Y[Mi], X[B], Y[B], &right.Seg[1]);
        }
    }
    // The && chains stop at the first edge without rows, and any such edge fails the whole setup.
    return ok ? 0 : -1;
}

void WalkTriangle2DSpans(const Triangle2DSetup& setup, Triangle2DSpanCallback callback, void* user) {
    tri::WalkRows2D(setup, [&](int32_t row, int32_t x, int32_t count, uint32_t u, uint32_t v) {
        // Each span is repackaged for a plain function callback, and user is passed through
        // untouched.
        callback(Triangle2DSpan{row, x, count, u, v}, user);
    });
}
