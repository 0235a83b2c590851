// Coverage of triangles and lines. Pixel centres lie at integer coordinates.
// Triangle vertices are snapped to 1/256 pixel and a pixel is drawn when its
// centre lies inside, or on a top or left edge (the top-left rule), so that
// triangles sharing an edge never draw a pixel twice. A line is one pixel
// wide along its major axis: the pixel nearest its start is drawn, the one
// nearest its end is not.
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/d3d/raster_state.h"
#include "platform/d3d/texture_sampler.h"

namespace plat {

namespace {

constexpr double kSubpixels = 256.0;
// Vertices farther out than this are not drawn (the edge arithmetic stays
// inside 64 bits).
constexpr double kCoordLimit = 2097152.0;  // 2^21 pixels

bool Drawable(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kCoordLimit && std::fabs(v.y) <= kCoordLimit;
}

// floor(v) as a whole number, for |v| well inside 2^63 (every caller's
// values are bounded by the drawable coordinates): the same as std::floor
// without a library call per pixel.
int64_t FloorInt(double v) {
    const int64_t i = static_cast<int64_t>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

int64_t Snap(float v) {
    return FloorInt(static_cast<double>(v) * kSubpixels + 0.5);
}

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
    return -FloorDiv(-n, d);
}
// The pixel at or after a snapped coordinate (>> rounds towards minus
// infinity).
int64_t CeilPixel(int64_t snapped) {
    return -((-snapped) >> 8);
}

uint32_t ChannelOf(uint32_t argb, int i) {
    return (argb >> (24 - 8 * i)) & 0xFFu;
}

// The plane through three values at three points (det: twice the signed area).
Plane PlaneThrough(const double* x, const double* y, double f0, double f1, double f2, double det) {
    Plane p;
    p.dx = ((f1 - f0) * (y[2] - y[0]) - (f2 - f0) * (y[1] - y[0])) / det;
    p.dy = ((f2 - f0) * (x[1] - x[0]) - (f1 - f0) * (x[2] - x[0])) / det;
    p.base = f0 - p.dx * x[0] - p.dy * y[0];
    return p;
}

// Bilinear for this primitive when a texel spans less than a pixel on screen
// (magnified), or more (minified), by the stage's two filters.
int32_t UsesLinear(const StageSetup& st, double dudx, double dudy, double dvdx, double dvdy) {
    double w = st.tex.width, h = st.tex.height;
    double alongX = dudx * w * dudx * w + dvdx * h * dvdx * h;
    double alongY = dudy * w * dudy * w + dvdy * h * dvdy * h;
    bool minified = (alongX > alongY ? alongX : alongY) > 1.0;
    return minified ? st.minLinear : st.magLinear;
}

// A stage's texture coordinate planes (u, w) through three vertices, and
// the same in 48.16 texels with their steps along a row.
void TexelPlanes(const StageSetup& st, int s, const RasterVertex* const v[3], const double* x, const double* y,
                 double det, Plane* u, Plane* w, Plane texel[2], int64_t step[2]) {
    *u = PlaneThrough(x, y, v[0]->uv[s][0], v[1]->uv[s][0], v[2]->uv[s][0], det);
    *w = PlaneThrough(x, y, v[0]->uv[s][1], v[1]->uv[s][1], v[2]->uv[s][1], det);
    const double size[2] = {st.tex.width * kTexelOne, st.tex.height * kTexelOne};
    const Plane* both[2] = {u, w};
    for (int i = 0; i < 2; ++i) {
        const Plane& p = *both[i];
        texel[i] = Plane{p.base * size[i], p.dx * size[i], p.dy * size[i]};
        step[i] = ToFixed(p.dx * size[i], kTexelStepLimit);
    }
}

// Fills the planes of a primitive from three vertices; a line passes its two
// end points and a third point that gives no change across the line.
void SetupPlanes(const RasterState& rs, const RasterVertex* const v[3], const double* x, const double* y, double det,
                 const RasterVertex& provoking, PrimitiveSetup* ps) {
    ps->flatDiffuse = provoking.diffuse;
    ps->flatSpecular = provoking.specular;
    if (!rs.flat) {
        for (int i = 0; i < 4; ++i) {
            ps->colour[0][i] = PlaneThrough(x, y, ChannelOf(v[0]->diffuse, i), ChannelOf(v[1]->diffuse, i),
                                            ChannelOf(v[2]->diffuse, i), det);
            if (rs.usesSpecular)
                ps->colour[1][i] = PlaneThrough(x, y, ChannelOf(v[0]->specular, i), ChannelOf(v[1]->specular, i),
                                                ChannelOf(v[2]->specular, i), det);
        }
    }
    if (rs.depthTest) ps->z = PlaneThrough(x, y, v[0]->z, v[1]->z, v[2]->z, det);
    if (rs.perspective) ps->q = PlaneThrough(x, y, v[0]->rhw, v[1]->rhw, v[2]->rhw, det);
    for (int s = 0; s < rs.stageCount; ++s) {
        const StageSetup& st = rs.stages[s];
        if (!st.textured || !st.readsTexture) continue;
        Plane u, w;
        TexelPlanes(st, s, v, x, y, det, &u, &w, ps->texel[s], ps->texelStep[s]);
        ps->linear[s] = UsesLinear(st, u.dx, u.dy, w.dx, w.dy);
        if (rs.perspective) {
            u = PlaneThrough(x, y, v[0]->uv[s][0] * v[0]->rhw, v[1]->uv[s][0] * v[1]->rhw, v[2]->uv[s][0] * v[2]->rhw,
                             det);
            w = PlaneThrough(x, y, v[0]->uv[s][1] * v[0]->rhw, v[1]->uv[s][1] * v[1]->rhw, v[2]->uv[s][1] * v[2]->rhw,
                             det);
        }
        ps->uv[s][0] = u;
        ps->uv[s][1] = w;
    }
}

struct Edge {
    int64_t px, py, dx, dy;
    int64_t bias;  // 0 on a top or left edge, where a centre on the edge is inside
};

Edge MakeEdge(int64_t px, int64_t py, int64_t qx, int64_t qy) {
    Edge e = {px, py, qx - px, qy - py, 1};
    // The triangle winds clockwise on screen: a top edge runs to the right,
    // a left edge runs upwards.
    if ((e.dy == 0 && e.dx > 0) || e.dy < 0) e.bias = 0;
    return e;
}

// One edge's limit on the pixel columns of each row, stepped down the rows.
// A column x is inside when k + a * x >= bias, with k growing by `step` per
// row: for a > 0 that is x >= ceil((bias - k) / a), for a < 0
// x <= floor((k - bias) / -a). The quotient is carried from row to row with
// its remainder, so only the first row divides.
struct EdgeWalk {
    int32_t kind;  // 1 lower limit, -1 upper limit, 0 horizontal edge
    int64_t q, r;  // the limit, and the remainder that goes with it
    int64_t d;     // |a|
    int64_t stepQ, stepR;
    int64_t k, step, bias;  // horizontal edges: k >= bias decides the row

    EdgeWalk(const Edge& e, int64_t firstRow) {
        int64_t a = -e.dy * 256;
        step = e.dx * 256;
        k = e.dx * (firstRow * 256 - e.py) + e.dy * e.px;
        bias = e.bias;
        q = r = d = stepQ = stepR = 0;
        if (a == 0) {
            kind = 0;
            return;
        }
        kind = a > 0 ? 1 : -1;
        d = a > 0 ? a : -a;
        // n is bias - k (ceil, falling by step) or k - bias (floor, rising by step).
        int64_t n = a > 0 ? bias - k : k - bias;
        int64_t perRow = a > 0 ? -step : step;
        q = a > 0 ? CeilDiv(n, d) : FloorDiv(n, d);
        r = a > 0 ? q * d - n : n - q * d;  // 0 <= r < d
        stepQ = FloorDiv(a > 0 ? -perRow : perRow, d);
        stepR = (a > 0 ? -perRow : perRow) - stepQ * d;
    }

    void Limit(int64_t* left, int64_t* right) const {
        if (kind > 0) {
            if (q > *left) *left = q;
        } else if (kind < 0) {
            if (q < *right) *right = q;
        } else if (k < bias) {
            *left = *right + 1;
        }
    }

    void NextRow() {
        if (kind == 0) {
            k += step;
            return;
        }
        // ceil: q * d - n = r; n falls by stepQ * d + stepR, so q falls by
        // stepQ (and one more when the remainder wraps). floor likewise upwards.
        r += stepR;
        int64_t carry = 0;
        if (r >= d) {
            r -= d;
            carry = 1;
        }
        q += kind > 0 ? -(stepQ + carry) : stepQ + carry;
    }
};

}  // namespace

void DrawTriangle(const RasterState& rs, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                  const RasterVertex& provoking) {
    if (!Drawable(a) || !Drawable(b) || !Drawable(c)) return;
    const RasterVertex* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = Snap(v[i]->x);
        Y[i] = Snap(v[i]->y);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    // Positive area: clockwise on a screen whose y runs down.
    if ((rs.cullMode == D3DCULL_CCW && area < 0) || (rs.cullMode == D3DCULL_CW && area > 0)) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    int64_t minY = Y[0] < Y[1] ? (Y[0] < Y[2] ? Y[0] : Y[2]) : (Y[1] < Y[2] ? Y[1] : Y[2]);
    int64_t maxY = Y[0] > Y[1] ? (Y[0] > Y[2] ? Y[0] : Y[2]) : (Y[1] > Y[2] ? Y[1] : Y[2]);
    int64_t rowFirst = CeilDiv(minY, 256), rowLast = FloorDiv(maxY, 256);
    if (rowFirst < rs.clipTop) rowFirst = rs.clipTop;
    if (rowLast > rs.clipBottom - 1) rowLast = rs.clipBottom - 1;
    if (rowFirst > rowLast || rs.clipLeft >= rs.clipRight) return;

    PrimitiveSetup ps;
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = static_cast<double>(X[i]) / kSubpixels;
        y[i] = static_cast<double>(Y[i]) / kSubpixels;
    }
    SetupPlanes(rs, v, x, y, static_cast<double>(area) / (kSubpixels * kSubpixels), provoking, &ps);
    ++D3dCounters().primitivesDrawn;

    const Edge edges[3] = {MakeEdge(X[0], Y[0], X[1], Y[1]), MakeEdge(X[1], Y[1], X[2], Y[2]),
                           MakeEdge(X[2], Y[2], X[0], Y[0])};
    EdgeWalk walks[3] = {EdgeWalk(edges[0], rowFirst), EdgeWalk(edges[1], rowFirst), EdgeWalk(edges[2], rowFirst)};
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        int64_t left = rs.clipLeft, right = rs.clipRight - 1;
        for (EdgeWalk& w : walks) {
            w.Limit(&left, &right);
            w.NextRow();
        }
        if (left <= right)
            ShadeSpan(rs, ps, static_cast<int32_t>(row), static_cast<int32_t>(left), static_cast<int32_t>(right + 1));
    }
}

namespace {

// A whole number small enough that sums of it times pixel coordinates stay
// exact in a double and in range of the fixed point.
bool WholeFixed(double v) {
    return std::fabs(v) < 268435456.0 && static_cast<double>(static_cast<int64_t>(v)) == v;  // 2^28
}

}  // namespace

bool DrawCopiedRectangle(const RasterState& rs, const RasterVertex q[6]) {
    if (!(rs.copyTexels || rs.copyWhenWhite) || rs.cullMode == D3DCULL_CW) return false;
    for (int i = 0; i < 6; ++i) {
        if (!Drawable(q[i])) return false;
        // Flat shading takes each triangle's first vertex's colour.
        const bool coloursPixels = !rs.flat || i == 0 || i == 3;
        if (!rs.copyTexels && coloursPixels && q[i].diffuse != 0xFFFFFFFFu) return false;
    }
    const RasterVertex &a = q[0], &b = q[1], &c = q[2], &d = q[3], &e = q[4], &f = q[5];
    if (a.y != b.y || a.x != c.x || d.x != b.x || d.y != c.y || e.x != c.x || e.y != c.y || f.x != b.x || f.y != b.y)
        return false;
    const float* ua = a.uv[0];
    if (ua[1] != b.uv[0][1] || ua[0] != c.uv[0][0] || d.uv[0][0] != b.uv[0][0] || d.uv[0][1] != c.uv[0][1] ||
        e.uv[0][0] != c.uv[0][0] || e.uv[0][1] != c.uv[0][1] || f.uv[0][0] != b.uv[0][0] || f.uv[0][1] != b.uv[0][1])
        return false;
    const int64_t left = Snap(a.x), right = Snap(b.x), top = Snap(a.y), bottom = Snap(c.y);
    // Mirrored or empty: the triangles themselves decide (culling).
    if (right <= left || bottom <= top) return false;

    // Pixel centres on the left and top edges are inside, on the right and
    // bottom edges outside, as the two triangles' fill rule has it.
    int64_t colFirst = CeilPixel(left), colLast = CeilPixel(right) - 1;
    int64_t rowFirst = CeilPixel(top), rowLast = CeilPixel(bottom) - 1;
    if (colFirst < rs.clipLeft) colFirst = rs.clipLeft;
    if (colLast > rs.clipRight - 1) colLast = rs.clipRight - 1;
    if (rowFirst < rs.clipTop) rowFirst = rs.clipTop;
    if (rowLast > rs.clipBottom - 1) rowLast = rs.clipBottom - 1;
    // Nothing left inside the clip: the triangles decide what they count.
    if (colFirst > colLast || rowFirst > rowLast) return false;

    // The texel planes of the two triangles, set up as each triangle would
    // be: only when they are the same to the last bit does one of them
    // cover the whole rectangle with the texels the triangles would sample.
    const double l = static_cast<double>(left) / kSubpixels, r = static_cast<double>(right) / kSubpixels;
    const double t = static_cast<double>(top) / kSubpixels, bt = static_cast<double>(bottom) / kSubpixels;
    const double area = static_cast<double>((right - left) * (bottom - top)) / (kSubpixels * kSubpixels);
    // Stage 0 alone takes part in a plain copy, and samples by points (the
    // copy is never filtered): the texel planes are all that can differ.
    const RasterVertex* first[3] = {&a, &b, &c};
    const double x1[3] = {l, r, l}, y1[3] = {t, t, bt};
    Plane u, w, texel[2], texel2[2];
    int64_t step[2], step2[2];
    TexelPlanes(rs.stages[0], 0, first, x1, y1, area, &u, &w, texel, step);
    const RasterVertex* second[3] = {&d, &e, &f};
    const double x2[3] = {r, l, r}, y2[3] = {bt, bt, t};
    TexelPlanes(rs.stages[0], 0, second, x2, y2, area, &u, &w, texel2, step2);
    if (memcmp(texel, texel2, sizeof texel) != 0 || memcmp(step, step2, sizeof step) != 0) return false;
    // A span steps its texel coordinates from where it starts: whole rows
    // start elsewhere than the triangles' spans, so the coordinates must be
    // exact at every pixel, whole numbers of the fixed-point steps.
    for (const Plane& p : texel)
        if (!WholeFixed(p.base) || !WholeFixed(p.dx) || !WholeFixed(p.dy)) return false;
    if (colLast >= 65536 || rowLast >= 65536 || colFirst < 0 || rowFirst < 0) return false;
    D3dCounters().primitivesDrawn += 2;
    // Whole coordinates: each row's start is worked out exactly, in integers.
    const Plane& ps0 = texel[0];
    const Plane& pt0 = texel[1];
    const auto whole = [](double v) { return static_cast<int64_t>(v); };
    AffineCoords at{whole(ps0.base) + whole(ps0.dx) * colFirst + whole(ps0.dy) * rowFirst, step[0],
                    whole(pt0.base) + whole(pt0.dx) * colFirst + whole(pt0.dy) * rowFirst, step[1]};
    const int64_t sRow = whole(ps0.dy), tRow = whole(pt0.dy);
    const int n = static_cast<int>(colLast + 1 - colFirst);
    uint8_t* const firstPixel = rs.pixels + rowFirst * rs.pitch + colFirst * rs.codec.bytes;
    if (sRow == 0 && CopyTexelBlock(rs, at, tRow, n, static_cast<int>(rowLast + 1 - rowFirst), firstPixel)) return true;
    for (int64_t row = rowFirst; row <= rowLast; ++row, at.s0 += sRow, at.t0 += tRow)
        CopyTexelRun(rs, at, n, rs.pixels + row * rs.pitch + colFirst * rs.codec.bytes);
    return true;
}

void DrawLine(const RasterState& rs, const RasterVertex& a, const RasterVertex& b) {
    if (!Drawable(a) || !Drawable(b)) return;
    double x0 = static_cast<double>(Snap(a.x)) / kSubpixels, y0 = static_cast<double>(Snap(a.y)) / kSubpixels;
    double x1 = static_cast<double>(Snap(b.x)) / kSubpixels, y1 = static_cast<double>(Snap(b.y)) / kSubpixels;
    double dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    double major0 = xMajor ? x0 : y0, major1 = xMajor ? x1 : y1, slope = xMajor ? dy / dx : dx / dy;
    double minor0 = xMajor ? y0 : x0;
    int64_t first = FloorInt(major0 + 0.5);
    int64_t end = FloorInt(major1 + 0.5);
    if (first == end) return;
    int64_t step = end > first ? 1 : -1;
    // The part of [first, end) inside the clip rectangle along the major axis.
    int64_t lo = xMajor ? rs.clipLeft : rs.clipTop, hi = (xMajor ? rs.clipRight : rs.clipBottom) - 1;
    int64_t from = first, to = end - step;  // inclusive, in drawing order
    if (step > 0) {
        if (from < lo) from = lo;
        if (to > hi) to = hi;
        if (from > to) return;
    } else {
        if (from > hi) from = hi;
        if (to < lo) to = lo;
        if (from < to) return;
    }

    // Planes that change along the major axis only: a third point beside
    // the start, across the line, with the start's values.
    RasterVertex side = a;
    side.x = static_cast<float>(xMajor ? x0 : x0 + 1.0);
    side.y = static_cast<float>(xMajor ? y0 + 1.0 : y0);
    const RasterVertex* v[3] = {&a, &b, &side};
    double px[3] = {x0, x1, xMajor ? x0 : x0 + 1.0}, py[3] = {y0, y1, xMajor ? y0 + 1.0 : y0};
    double det = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
    PrimitiveSetup ps;
    SetupPlanes(rs, v, px, py, det, a, &ps);
    ++D3dCounters().primitivesDrawn;

    // A line of one colour is written straight, pixel by pixel.
    uint32_t raw = 0;
    const bool constant = ConstantPixel(rs, ps, &raw);
    for (int64_t m = from;; m += step) {
        int64_t n = FloorInt(minor0 + (static_cast<double>(m) - major0) * slope + 0.5);
        int64_t px1 = xMajor ? m : n, py1 = xMajor ? n : m;
        if (px1 >= rs.clipLeft && px1 < rs.clipRight && py1 >= rs.clipTop && py1 < rs.clipBottom) {
            if (constant) {
                StoreRaw(rs.pixels + py1 * rs.pitch + px1 * rs.codec.bytes, rs.codec.bytes, raw);
            } else {
                ShadeSpan(rs, ps, static_cast<int32_t>(py1), static_cast<int32_t>(px1), static_cast<int32_t>(px1 + 1));
            }
        }
        if (m == to) break;
    }
}

}  // namespace plat
