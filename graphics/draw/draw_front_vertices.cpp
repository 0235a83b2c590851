/*
 * Turns caller vertices into what the triangle back ends draw. CountPrimitiveTriangles checks a
 * kind and count and gives the triangle total that callers use to size buffers of 3 indices per
 * triangle. ExpandPrimitiveIndices calls it again before filling those buffers with index triples.
 * BuildScreenVertices recolours and offsets the vertices, and BuildLineQuad makes the four-vertex
 * strip that stands in for a thick line.
 */
#include "graphics/draw/draw_front_vertices.h"

#include <cmath>

#include "graphics/blend/blend_tables.h"

// A list of 0 vertices is valid and gives 0 triangles. Strips and fans share every vertex after
// the first two: a 7-vertex fan gives 5.
int32_t CountPrimitiveTriangles(int32_t kind, int32_t count) {
    switch (kind) {
    case PrimitiveTriangleList:
        if (count < 0 || count % 3 != 0) return -1;
        return count / 3;
    case PrimitiveTriangleStrip:
    case PrimitiveTriangleFan:
        if (count < 3) return -1;
        return count - 2;
    default:
        return -1;
    }
}

// indices must hold 3 * n entries. A list's indices are simply 0 to count - 1.
int32_t ExpandPrimitiveIndices(int32_t kind, int32_t count, int32_t* indices) {
    const int32_t n = CountPrimitiveTriangles(kind, count);
    if (n < 0) return -1;
    int32_t* p = indices;
    if (kind == PrimitiveTriangleList) {
        for (int32_t i = 0; i < count; ++i) *p++ = i;
        return n;
    }
    *p++ = 0;
    *p++ = 1;
    *p++ = 2;
    // Strip triangles after (0,1,2) alternate: k = 3 gives (3,2,1), k = 4 gives (4,2,3). Fan
    // triangles all pivot on vertex 0: k = 3 gives (3,0,2).
    for (int32_t k = 3; k < count; ++k) {
        if (kind == PrimitiveTriangleStrip) {
            // Alternate the winding so that every strip triangle faces the same way.
            const bool first = ((k - 3) & 1) == 0;
            *p++ = k;
            *p++ = first ? k - 1 : k - 2;
            *p++ = first ? k - 2 : k - 1;
        } else {
            *p++ = k;
            *p++ = 0;
            *p++ = k - 1;
        }
    }
    return n;
}

void BuildScreenVertices(const PrimitiveVertex* in, int32_t count, ScreenVertex* out, uint32_t bright,
                         int32_t blendMode, int32_t blendParam, int32_t offsetX, int32_t offsetY) {
    // Each channel is looked up in the table row picked by the matching byte of bright: 0xFF8000
    // picks row 0x00 for blue, 0x80 for green and 0xFF for red.
    const int32_t* rowB = BlendMulTable[bright & 0xFF];
    const int32_t* rowG = BlendMulTable[(bright >> 8) & 0xFF];
    const int32_t* rowR = BlendMulTable[(bright >> 16) & 0xFF];
    // With blend mode 0, alpha always uses row 255 and blendParam is ignored.
    const int32_t* rowA = BlendMulTable[blendMode != 0 ? (blendParam & 0xFF) : 255];
    const float dx = static_cast<float>(offsetX), dy = static_cast<float>(offsetY);
    for (int32_t i = 0; i < count; ++i) {
        const PrimitiveVertex& s = in[i];
        ScreenVertex& d = out[i];
        d.x = s.x;
        d.y = s.y;
        // Offsetting is skipped when both offsets are 0; the sum would be unchanged.
        if (offsetX != 0 || offsetY != 0) {
            d.x += dx;
            d.y += dy;
        }
        d.z = 0.0f;
        d.rhw = 1.0f;
        d.diffuse[0] = static_cast<uint8_t>(rowB[s.b]);
        d.diffuse[1] = static_cast<uint8_t>(rowG[s.g]);
        d.diffuse[2] = static_cast<uint8_t>(rowR[s.r]);
        d.diffuse[3] = static_cast<uint8_t>(rowA[s.a]);
        d.u = s.u;
        d.v = s.v;
    }
}

// The normal (dy, -dx) is scaled to half the thickness. Example: (0,0)-(10,0), thickness 4: scale
// 0.2, n = (0,-2), vertices (0,-2), (10,-2), (0,2), (10,2), a band 4 pixels wide.
int BuildLineQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t thickness,
                  PrimitiveVertex out[4]) {
    if (thickness < 1) thickness = 1;
    const float dx = static_cast<float>(x2) - static_cast<float>(x1);
    const float dy = static_cast<float>(y2) - static_cast<float>(y1);
    const float len = std::sqrt(dx * dx + dy * dy);
    // The negated test also rejects a NaN length.
    if (!(len > 0.0f)) return -1;
    const float scale = static_cast<float>(thickness) * 0.5f / len;
    const float nx = dy * scale, ny = -dx * scale;
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    const float px[4] = {fx1 + nx, fx2 + nx, fx1 - nx, fx2 - nx};
    const float py[4] = {fy1 + ny, fy2 + ny, fy1 - ny, fy2 - ny};
    for (int i = 0; i < 4; ++i) {
        out[i].x = px[i];
        out[i].y = py[i];
        out[i].u = 0.0f;
        out[i].v = 0.0f;
        out[i].b = static_cast<uint8_t>(b);
        out[i].g = static_cast<uint8_t>(g);
        out[i].r = static_cast<uint8_t>(r);
        out[i].a = 255;
    }
    return 0;
}
