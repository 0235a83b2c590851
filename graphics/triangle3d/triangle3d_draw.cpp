// DrawMemImgTriangle3D: depth clipping, guards, the white texture and the
// choice of span loop.
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/numbers.h"
#include "graphics/blend/blend_params.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle3d/span3d_loops.h"
#include "graphics/triangle3d/triangle3d.h"

namespace {

// Pieces of a clipped triangle are clipped again only once more: a crossing
// that floating-point residue leaves a hair outside the range must not lead
// to endless recursion.
constexpr int MaxClipLevel = 2;
// A triangle clipped by the two depth planes gains at most one vertex per plane (3, then 4, then
// 5), so seven slots leave room; ClipPolygon also stops writing once this many are stored.
constexpr int ClipBufferSize = 7;

// A vertex in homogeneous form: X, Y and Z are the screen values multiplied by W = 1 / rhw, while
// U, V and the diffuse bytes are kept as given and interpolated linearly.
struct HomVertex {
    double X, Y, Z, W;
    uint8_t Diffuse[4];
    double U, V;
};

HomVertex Lerp(const HomVertex& from, const HomVertex& to, double t) {
    HomVertex r;
    r.X = from.X + (to.X - from.X) * t;
    r.Y = from.Y + (to.Y - from.Y) * t;
    r.Z = from.Z + (to.Z - from.Z) * t;
    r.W = from.W + (to.W - from.W) * t;
    r.U = from.U + (to.U - from.U) * t;
    r.V = from.V + (to.V - from.V) * t;
    // The colour weight is t in 8 bits, masked to 0..255: for t = 0.4, k = 102, and a channel
    // going from 0 towards 200 becomes (0 + 200 * 102) >> 8 = 79.
    const int32_t k = DoubleToInt(t * 255.0) & 0xFF;
    for (int i = 0; i < 4; ++i) {
        const int32_t cf = from.Diffuse[i], ct = to.Diffuse[i];
        r.Diffuse[i] = static_cast<uint8_t>((cf * 256 + (ct - cf) * k) >> 8);
    }
    return r;
}

// One plane: far (Z > W outside) or near (Z < 0 outside). Returns the new
// vertex count.
int ClipPolygon(const HomVertex* in, int n, HomVertex* out, bool far) {
    // Each edge p -> q keeps an inside p and adds a crossing vertex when p and q lie on different
    // sides, so an all-inside polygon comes back unchanged and an all-outside one with 0 vertices.
    // With W > 0, Z > W is z > 1 on screen.
    auto outside = [far](const HomVertex& v) { return far ? v.Z > v.W : v.Z < 0.0; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const HomVertex& p = in[i];
        const HomVertex& q = in[(i + 1) % n];
        const bool po = outside(p), qo = outside(q);
        if (!po && m < ClipBufferSize) out[m++] = p;
        if (po != qo && m < ClipBufferSize) {
            const HomVertex& inside = po ? q : p;
            const HomVertex& outv = po ? p : q;
            if (far) {
                // Crossing in homogeneous space, so that it lies on Z = W.
                const double di = inside.W - inside.Z, dout = outv.W - outv.Z;
                out[m++] = Lerp(inside, outv, di / (di - dout));
            } else {
                // For the near plane t runs from the outside vertex: with outv.Z = -1 and inside.Z
                // = 3, t = 1/4 and Z lands on 0; Z is then set to exactly 0 against rounding
                // residue.
                HomVertex c = Lerp(outv, inside, -outv.Z / (inside.Z - outv.Z));
                c.Z = 0.0;
                out[m++] = c;
            }
        }
    }
    return m;
}

void DrawLevel(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
               const MEMIMG* blendGraph, int32_t zWrite, int32_t zWriteClipped, int32_t gouraud, int32_t zClip,
               int level);

void DrawClipped(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
                 const MEMIMG* blendGraph, int32_t zWriteClipped, int level) {
    HomVertex a[ClipBufferSize], b[ClipBufferSize];
    for (int i = 0; i < 3; ++i) {
        // W = 1 / rhw must be finite and positive for the homogeneous form.
        if (!(tri[i].rhw > 0.0f) || !std::isfinite(tri[i].rhw)) return;
        HomVertex& h = a[i];
        h.W = 1.0 / static_cast<double>(tri[i].rhw);
        h.X = tri[i].x * h.W;
        h.Y = tri[i].y * h.W;
        h.Z = tri[i].z * h.W;
        std::memcpy(h.Diffuse, tri[i].diffuse, 4);
        h.U = tri[i].u;
        h.V = tri[i].v;
    }
    // The far plane is clipped first, from a into b, then the near plane back into a; fewer than
    // three vertices left means nothing is drawn.
    int n = ClipPolygon(a, 3, b, true);
    n = ClipPolygon(b, n, a, false);
    if (n < 3) return;
    ScreenVertex p[ClipBufferSize];
    for (int i = 0; i < n; ++i) {
        // Each vertex returns to screen space through rhw = 1 / W; a W that is not positive drops
        // the whole polygon.
        if (!(a[i].W > 0.0)) return;
        const double rhw = 1.0 / a[i].W;
        p[i].x = static_cast<float>(a[i].X * rhw);
        p[i].y = static_cast<float>(a[i].Y * rhw);
        p[i].z = static_cast<float>(a[i].Z * rhw);
        p[i].rhw = static_cast<float>(rhw);
        std::memcpy(p[i].diffuse, a[i].Diffuse, 4);
        p[i].u = static_cast<float>(a[i].U);
        p[i].v = static_cast<float>(a[i].V);
    }
    // The polygon is drawn as a fan round p[0]: five vertices give (p0, p1, p2), (p3, p0, p2) and
    // (p4, p0, p3). Each piece runs at level + 1, so once MaxClipLevel is reached DrawLevel draws
    // it without looking for depth crossings.
    const ScreenVertex first[3] = {p[0], p[1], p[2]};
    DrawLevel(dst, zbuf, tex, first, trans, blendGraph, zWriteClipped, 0, 1, 1, level + 1);
    for (int i = 3; i < n; ++i) {
        const ScreenVertex fan[3] = {p[i], p[0], p[i - 1]};
        DrawLevel(dst, zbuf, tex, fan, trans, blendGraph, zWriteClipped, 0, 1, 1, level + 1);
    }
}

// Only RGB565 and XRGB8888 images are drawn into or sampled.
bool IsColourKind(int32_t kind) {
    return kind == MemImgRGB565 || kind == MemImgXRGB8888;
}

void DrawTextured(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
                  const MEMIMG* blendGraph, int32_t zWrite, int32_t gouraud) {
    // The span loop is chosen by the destination's pixel size and reads texels at that size, so
    // the texture must share the destination's kind.
    if (tex->Kind != dst->Kind || !IsColourKind(tex->Kind) || tex->Pixels == nullptr || tex->Width <= 0 ||
        tex->Height <= 0)
        return;
    const bool palette = tex->PaletteFlag == 1;
    if (palette && tex->Palette == nullptr) return;
    // The blend graph is read at the texel's column and row, one byte per column, so it must be at
    // least as wide and tall as the texture; otherwise a message is logged and nothing is drawn.
    if (blendGraph != nullptr &&
        (blendGraph->Pixels == nullptr || blendGraph->Width < tex->Width || blendGraph->Height < tex->Height)) {
        WriteLog("ブレンドグラフがテクスチャより小さいため描画しません in DrawMemImgTriangle3D\n");
        return;
    }
    // Read as unsigned, a negative blend mode becomes large and is refused with every mode above
    // 4.
    const uint32_t modeValue = static_cast<uint32_t>(DrawState.BlendMode);
    if (modeValue > 4) return;
    int mode = static_cast<int>(modeValue);

    TriangleSetup3D setup;
    EdgeWalk3D walk;
    if (SetupTriangle3D(dst, zbuf, tex, blendGraph, tri, &setup, &walk) != 0) return;

    const bool is32 = dst->Kind == MemImgXRGB8888;
    const bool alpha = !palette && tex->AlphaFlag == 1;
    // Loop index bits: 3 blend graph, 1 alpha channel (never with a palette), 0 trans; the flat
    // loops add bit 2 for brightness. A graph, alpha, trans and a dimmed brightness give 8 | 4 | 2
    // | 1 = 15.
    const size_t switches = (blendGraph != nullptr ? 8u : 0u) | (alpha ? 2u : 0u) | (trans != 0 ? 1u : 0u);
    tri::Loop3D loop;
    if (gouraud != 0) {
        loop = tri::SelectGouraudLoop3D(is32, palette, mode, switches);
    } else {
        // Parameter rules before any row, so a refused case writes no depth either.
        if (!ApplyBlendParamRules(&mode, ClampBlendParam(DrawState.BlendParam))) return;
        // Brightness takes part only when some channel in the low 24 bits of DrawBright is below
        // 0xFF.
        const bool bright = (DrawState.DrawBright & 0xFFFFFF) != 0xFFFFFF;
        loop = tri::SelectFlatLoop3D(is32, palette, mode, switches | (bright ? 4u : 0u));
    }
    // Depth is written only when a depth image exists. Each NextSpanChunk3D pass fills up to
    // SpanTable3DRows rows, and the loop carries the row values and row pointers back into setup,
    // so the next pass resumes where the last ended.
    tri::Span3DArgs args{zbuf != nullptr ? zWrite : 0};
    while (NextSpanChunk3D(&walk, &setup) > 0) loop(setup, args);
}

void DrawLevel(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
               const MEMIMG* blendGraph, int32_t zWrite, int32_t zWriteClipped, int32_t gouraud, int32_t zClip,
               int level) {
    if (dst == nullptr || tri == nullptr || dst->Pixels == nullptr) return;
    if (zClip == 1 && level < MaxClipLevel) {
        int outside = 0;
        // A vertex counts once if its z lies below 0 or above 1; all three outside drop the
        // triangle, while one or two send it to DrawClipped, whose pieces come back here.
        for (int i = 0; i < 3; ++i) outside += (tri[i].z < 0.0f) + (tri[i].z > 1.0f);
        if (outside >= 3) return;
        if (outside > 0) {
            DrawClipped(dst, zbuf, tex, tri, trans, blendGraph, zWriteClipped, level);
            return;
        }
    }
    // The span loop addresses the depth image with the destination's rows and columns, so its size
    // must match exactly.
    if (zbuf != nullptr && (zbuf->Width != dst->Width || zbuf->Height != dst->Height || zbuf->Pixels == nullptr))
        return;
    if (!IsColourKind(dst->Kind) || dst->PaletteFlag == 1 || dst->AlphaFlag == 1) return;
    if (tex != nullptr) {
        DrawTextured(dst, zbuf, tex, tri, trans, blendGraph, zWrite, gouraud);
        return;
    }
    // No texture: an all-white 8 x 8 of the destination's kind, on the stack.
    alignas(16) uint8_t whitePixels[8 * 32];
    std::memset(whitePixels, 0xFF, sizeof whitePixels);
    MEMIMG white;
    std::memset(&white, 0, sizeof white);
    white.Pixels = whitePixels;
    if (SetupMemImg(&white, 8, 8, -1, 0, dst->Kind, 0, 0, 0) != 0) return;
    // Drawing happens only if 8 rows at the pitch SetupMemImg chose fit the 256 bytes; FreeMemImg
    // runs after any successful SetupMemImg, drawn or not.
    if (white.Pitch * 8 <= static_cast<int32_t>(sizeof whitePixels)) {
        DrawTextured(dst, zbuf, &white, tri, trans, blendGraph, zWrite, gouraud);
    }
    FreeMemImg(&white);
}

}  // namespace

void DrawMemImgTriangle3D(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
                          const MEMIMG* blendGraph, int32_t zWrite, int32_t zWriteClipped, int32_t gouraud,
                          int32_t zClip) {
    // Starting at level 0 lets clipped pieces be clipped once more before MaxClipLevel stops it.
    DrawLevel(dst, zbuf, tex, tri, trans, blendGraph, zWrite, zWriteClipped, gouraud, zClip, 0);
}
