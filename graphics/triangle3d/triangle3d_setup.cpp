// Set-up of the 3D triangle: vertex sorting, rejection, the single-precision
// gradients of the eight interpolated quantities and the edge walk that fills
// the span table.
#include <cmath>

#include "core/numbers.h"
#include "graphics/blend/blend_params.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/draw_area.h"
#include "graphics/triangle3d/triangle3d.h"

// The one span table: each NextSpanChunk3D call refills it from entry 0, and the span loop reads
// it before the next call.
SpanRow3D SpanTable3D[SpanTable3DRows];

namespace {

// 1.0 and 0.5 in 14.18 fixed point (2^18 and 2^17).
constexpr int64_t Fix18 = 262144;
constexpr int64_t Half18 = 131072;

// The one comparison tree used for x, y and z: (smallest, middle, largest).
void Sort3(float a, float b, float c, int out[3]) {
    auto set = [out](int i, int j, int k) {
        out[0] = i;
        out[1] = j;
        out[2] = k;
    };
    // The result lists indices from smallest to largest value: a = 3, b = 1, c = 2 gives (1, 2,
    // 0). Ties still yield a permutation of 0, 1, 2.
    if (a > b) {
        if (b > c)
            set(2, 1, 0);
        else if (c > a)
            set(1, 0, 2);
        else
            set(1, 2, 0);
    } else {
        if (a > c)
            set(2, 0, 1);
        else if (c > b)
            set(0, 1, 2);
        else
            set(0, 2, 1);
    }
}

// Truncation of a 14.18 position; far-off values are held at a bound that
// row arithmetic cannot overflow.
int64_t Fix64(double v) {
    // NaN becomes 0 rather than reaching the integer conversion.
    if (std::isnan(v)) return 0;
    const double bound = 4.0e18;
    if (v > bound) v = bound;
    if (v < -bound) v = -bound;
    return DoubleToInt64(v);
}

int64_t WrapAdd(int64_t a, int64_t b) {
    // Adding through unsigned 64 bits wraps modulo 2^64 instead of overflowing a signed value.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t TruncDiv18(int64_t v) {
    return v / Fix18;
}  // rounds toward zero

// Every float of the vertex must be finite; the diffuse bytes need no test.
bool Finite(const ScreenVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v);
}

struct Segment {
    double StartX, StartY, Slope;
};
Segment MakeSegment(double x0, double y0, double x1, double y1) {
    // In SetupTriangle3D every segment joins points of different y: the vertices are sorted by y,
    // heights under 1.1 are refused, and each trunc test keeps the pairs it joins on different
    // integer rows.
    return Segment{x0, y0, (x1 - x0) / (y1 - y0)};
}

}  // namespace

int SetupTriangle3D(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const MEMIMG* blendGraph, const ScreenVertex tri[3],
                    TriangleSetup3D* s, EdgeWalk3D* walk) {
    for (int i = 0; i < 3; ++i)
        if (!Finite(tri[i])) return -1;

    tri::AreaBox area;
    // Without a draw area nothing is drawn; below, Right and Bottom act as exclusive bounds, Left
    // and Top as inclusive.
    if (!tri::DrawAreaInside(dst, &area)) return -1;
    const int32_t left = area.Left, top = area.Top, right = area.Right, bottom = area.Bottom;

    int xs[3], ys[3], zs[3];
    Sort3(tri[0].x, tri[1].x, tri[2].x, xs);
    Sort3(tri[0].y, tri[1].y, tri[2].y, ys);
    Sort3(tri[0].z, tri[1].z, tri[2].z, zs);
    const float minX = tri[xs[0]].x, maxX = tri[xs[2]].x;
    const float minY = tri[ys[0]].y, maxY = tri[ys[2]].y;
    // A bounding box wholly left of, right of, above or below the area is refused.
    if (static_cast<float>(left) > maxX || static_cast<float>(right) <= minX || static_cast<float>(top) > maxY ||
        static_cast<float>(bottom) <= minY)
        return -1;
    // Refused when every z is below 0 or every z is at or above 1.
    if (tri[zs[2]].z < 0.0f || tri[zs[0]].z >= 1.0f) return -1;
    // Boxes under 1.1 pixels wide or tall are refused: a triangle spanning y 10.0 to 11.0 draws
    // nothing.
    if (maxY - minY < 1.1f || maxX - minX < 1.1f) return -1;

    // Gradients in single precision from the vertices sorted by x.
    const ScreenVertex& A = tri[xs[0]];
    const ScreenVertex& B = tri[xs[1]];
    const ScreenVertex& C = tri[xs[2]];
    const float e1x = C.x - A.x, e1y = C.y - A.y, e2x = B.x - A.x, e2y = B.y - A.y;
    // With d1 and d2 the changes of a quantity along A -> C and A -> B, solving d1 = qx * e1x + qy
    // * e1y and d2 = qx * e2x + qy * e2y by Cramer's rule gives qx and qy; det is twice the signed
    // area, and 0 (collinear vertices) refuses the triangle.
    const float det = e2x * e1y - e1x * e2y;
    if (det == 0.0f) return -1;
    const float inv = 1.0f / det;
    auto values = [](const ScreenVertex& v, float q[QuantityCount3D]) {
        q[QRhw] = v.rhw;
        // u * rhw, v * rhw and rhw vary linearly across the screen, and the span loop divides by
        // rhw per pixel. The diffuse bytes are read in the order B, G, R, A.
        q[QU] = v.u * v.rhw;
        q[QV] = v.v * v.rhw;
        q[QZ] = v.z;
        q[QR] = static_cast<float>(v.diffuse[2]);
        q[QG] = static_cast<float>(v.diffuse[1]);
        q[QB] = static_cast<float>(v.diffuse[0]);
        q[QA] = static_cast<float>(v.diffuse[3]);
    };
    static const double scale[QuantityCount3D] = {67108864.0, 67108864.0, 67108864.0, 16777216.0,
                                                  16384.0,    16384.0,    16384.0,    16384.0};
    float qa[QuantityCount3D], qb[QuantityCount3D], qc[QuantityCount3D];
    values(A, qa);
    values(B, qb);
    values(C, qc);
    uint32_t q0[QuantityCount3D];
    for (int k = 0; k < QuantityCount3D; ++k) {
        const float d1 = qc[k] - qa[k], d2 = qb[k] - qa[k];
        const float qx = (d2 * e1y - d1 * e2y) * inv;
        const float qy = (d1 * e2x - d2 * e1x) * inv;
        // qo is the value extrapolated to (0, 0), so any pixel's value is qo + qx * x + qy * y.
        const float qo = qa[k] - qx * A.x - qy * A.y;
        // Scaled to fixed point and kept in 32 bits, where sums wrap: a Z gradient of 1/256 per
        // pixel becomes 2^24 / 256 = 65536, which DepthValue3D turns into 256 depth units per
        // pixel.
        s->StepX[k] = static_cast<uint32_t>(DoubleToInt(static_cast<double>(qx) * scale[k]));
        s->StepY[k] = static_cast<uint32_t>(DoubleToInt(static_cast<double>(qy) * scale[k]));
        q0[k] = static_cast<uint32_t>(DoubleToInt(static_cast<double>(qo) * scale[k]));
    }

    // Edges, from the vertices sorted by y.
    const ScreenVertex& T = tri[ys[0]];
    const ScreenVertex& M = tri[ys[1]];
    const ScreenVertex& Bv = tri[ys[2]];
    Segment first[2], second[2];
    bool pending[2] = {false, false};
    // Three layouts: top two vertices on one integer row (both edges run down to Bv), bottom two
    // on one row (both edges start at T), or a middle vertex where one edge bends, its side found
    // by comparing the slopes of T -> M and T -> Bv.
    if (std::trunc(T.y) == std::trunc(M.y)) {
        const ScreenVertex& l = T.x > M.x ? M : T;
        const ScreenVertex& r = T.x > M.x ? T : M;
        first[0] = MakeSegment(l.x, l.y, Bv.x, Bv.y);
        first[1] = MakeSegment(r.x, r.y, Bv.x, Bv.y);
    } else if (std::trunc(M.y) == std::trunc(Bv.y)) {
        const ScreenVertex& l = M.x > Bv.x ? Bv : M;
        const ScreenVertex& r = M.x > Bv.x ? M : Bv;
        first[0] = MakeSegment(T.x, T.y, l.x, l.y);
        first[1] = MakeSegment(T.x, T.y, r.x, r.y);
    } else {
        const float sM = (M.x - T.x) / (M.y - T.y);
        const float sB = (Bv.x - T.x) / (Bv.y - T.y);
        // A larger slope towards Bv puts M on the left, so the left edge bends at M and its lower
        // segment waits in second[0]; otherwise the right edge bends.
        if (sB > sM) {
            first[0] = MakeSegment(T.x, T.y, M.x, M.y);
            second[0] = MakeSegment(M.x, M.y, Bv.x, Bv.y);
            pending[0] = true;
            first[1] = MakeSegment(T.x, T.y, Bv.x, Bv.y);
        } else {
            first[0] = MakeSegment(T.x, T.y, Bv.x, Bv.y);
            first[1] = MakeSegment(T.x, T.y, M.x, M.y);
            // One pixel right of the middle vertex.
            second[1] = MakeSegment(static_cast<double>(M.x) + 1.0, M.y, Bv.x, Bv.y);
            pending[1] = true;
        }
    }

    // Rounds T.y: 10.3 gives trunc(10.8) = 10 and 10.6 gives 11, the first row whose centre row +
    // 0.5 is not above T.y.
    int64_t firstRow = TruncDiv18(Fix64(static_cast<double>(T.y) * 262144.0) + Half18);
    if (firstRow < top) firstRow = top;
    // Rows run while their centre lies above End: with Bv.y = 20.3 the last row is 19, centre
    // 19.5, since 20.5 is past 20.3. The clamp keeps every row above bottom.
    int64_t end = Fix64(static_cast<double>(Bv.y) * 262144.0);
    if (end > static_cast<int64_t>(bottom) * Fix18) end = static_cast<int64_t>(bottom) * Fix18;
    // Also catches a first row that the top clamp left at or past the area's bottom.
    if (firstRow >= bottom) return -1;

    walk->Y = firstRow * Fix18 + Half18;
    walk->End = end;
    for (int e = 0; e < 2; ++e) {
        // Each edge starts at its x on the first row's centre line.
        walk->Pos[e] = Fix64(
            ((static_cast<double>(firstRow) + 0.5 - first[e].StartY) * first[e].Slope + first[e].StartX) * 262144.0);
        walk->Step[e] = Fix64(first[e].Slope * 262144.0);
        walk->Pending[e] = pending[e];
        // Both edges get M.y as the switch point; only a pending edge uses it.
        walk->SwitchY[e] = Fix64(static_cast<double>(M.y) * 262144.0);
        walk->NextStartX[e] = second[e].StartX;
        walk->NextStartY[e] = second[e].StartY;
        walk->NextSlope[e] = second[e].Slope;
    }
    walk->AreaLeft = left;
    walk->AreaRight = right;
    walk->NextRow = static_cast<int32_t>(firstRow);

    // Row values at the first row: StepY * FirstRow + q0 + StepY / 2.
    for (int k = 0; k < QuantityCount3D; ++k) {
        // This half step, together with the span loop's StepX / 2, puts each value at the pixel
        // centre (x + 0.5, y + 0.5); halving as signed keeps a negative step negative.
        const uint32_t halfStep = static_cast<uint32_t>(static_cast<int32_t>(s->StepY[k]) / 2);
        s->RowValue[k] = s->StepY[k] * static_cast<uint32_t>(firstRow) + q0[k] + halfStep;
    }
    s->RowCount = 0;
    s->FirstRow = static_cast<int32_t>(firstRow);
    s->DstPitch = dst->Pitch;
    // Both row pointers start at firstRow; the span loop advances them and carries them between
    // passes.
    s->DstRow = dst->Pixels + static_cast<ptrdiff_t>(firstRow) * dst->Pitch;
    s->DepthRow = nullptr;
    s->DepthPitch = 0;
    if (zbuf != nullptr) {
        s->DepthPitch = zbuf->Pitch;
        s->DepthRow = zbuf->Pixels + static_cast<ptrdiff_t>(firstRow) * zbuf->Pitch;
    }
    s->TexPixels = tex->Pixels;
    s->TexPitch = tex->Pitch;
    s->TexWidth = tex->Width;
    s->TexHeight = tex->Height;
    s->TexPalette = static_cast<const uint8_t*>(tex->Palette);
    s->TexKey = tex->TransColor;
    s->GraphPixels = blendGraph != nullptr ? blendGraph->Pixels : nullptr;
    s->GraphPitch = blendGraph != nullptr ? blendGraph->Pitch : 0;
    // Rows of BlendMulTable for the clamped blend parameter and for each brightness channel: bits
    // 16..23 red, 8..15 green, 0..7 blue.
    const int32_t param = ClampBlendParam(DrawState.BlendParam);
    const uint32_t bright = DrawState.DrawBright;
    s->ParamMulRow = BlendMulTable[param];
    s->ParamDiffRow = BlendDiffRow(param);
    s->BrightMulRowR = BlendMulTable[(bright >> 16) & 0xFF];
    s->BrightMulRowG = BlendMulTable[(bright >> 8) & 0xFF];
    s->BrightMulRowB = BlendMulTable[bright & 0xFF];
    return 0;
}

int NextSpanChunk3D(EdgeWalk3D* w, TriangleSetup3D* s) {
    int n = 0;
    // Each call stores rows from entry 0 until the row centre reaches End or SpanTable3DRows
    // entries are full; Y and the edge positions stay in w, so the next call resumes there.
    while (w->End > w->Y && n < SpanTable3DRows) {
        // Columns are clipped in 64 bits before they are stored.
        int64_t x = TruncDiv18(WrapAdd(w->Pos[0], Half18));
        // The left column rounds the left edge; the last column truncates the right edge less half
        // a pixel. Edges at 10.3 and 15.6 give x = trunc(10.8) = 10, last trunc(15.1) = 15 and
        // count 6: the columns whose centres 10.5..15.5 lie inside.
        int64_t count = TruncDiv18(WrapAdd(w->Pos[1], -Half18)) - x + 1;
        // Columns cut off by the area's left bound come off the count; the right bound is
        // exclusive, so x + count never passes AreaRight.
        if (x < w->AreaLeft) {
            count -= w->AreaLeft - x;
            x = w->AreaLeft;
        }
        if (x + count > w->AreaRight) count = w->AreaRight - x;
        if (count <= 0) count = 0;
        // An empty row stores X 0 with Count 0, which the span loop skips.
        SpanTable3D[n].X = static_cast<int32_t>(count > 0 ? x : 0);
        SpanTable3D[n].Count = static_cast<int32_t>(count);
        ++n;
        w->Pos[0] = WrapAdd(w->Pos[0], w->Step[0]);
        w->Pos[1] = WrapAdd(w->Pos[1], w->Step[1]);
        w->Y += Fix18;
        // The lower segment takes over only after a row has been stored.
        for (int e = 0; e < 2; ++e) {
            // Once the row centre has reached the middle vertex, the pending edge restarts on its
            // lower segment, evaluated at that centre in double precision.
            if (w->Pending[e] && w->SwitchY[e] <= w->Y) {
                const double y = static_cast<double>(w->Y) / 262144.0;
                w->Pos[e] = Fix64(((y - w->NextStartY[e]) * w->NextSlope[e] + w->NextStartX[e]) * 262144.0);
                w->Step[e] = Fix64(w->NextSlope[e] * 262144.0);
                w->Pending[e] = 0;
            }
        }
    }
    // FirstRow is the destination row of entry 0; NextRow moves on by n for the next pass.
    s->FirstRow = w->NextRow;
    s->RowCount = n;
    w->NextRow += n;
    return n;
}
