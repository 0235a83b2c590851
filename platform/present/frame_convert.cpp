#include "platform/present/frame_convert.h"

#include <cstring>

namespace plat {

void PrepareRowConverter(RowConverter* c, const PixelLayout& layout) {
    bool ready = c->layout.bitCount == layout.bitCount && SameLayout(c->layout, layout) && layout.bitCount != 8;
    if (ready) return;
    c->layout = layout;
    if (layout.bitCount == 16)
        for (uint32_t v = 0; v < 65536; ++v) c->table16[v] = PixelToRgb(layout, v);
}

void ConvertRowToRgb(const RowConverter& c, const uint8_t* src, int32_t count, uint32_t* out) {
    const PixelLayout& l = c.layout;
    if (l.bitCount == 16) {
        for (int32_t i = 0; i < count; ++i) {
            uint16_t v;
            memcpy(&v, src + 2 * i, 2);
            out[i] = c.table16[v];
        }
        return;
    }
    if (l.bitCount == 32 && l.rMask == 0xFF0000u && l.gMask == 0x00FF00u && l.bMask == 0x0000FFu) {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t v;
            memcpy(&v, src + 4 * i, 4);
            out[i] = v & 0xFFFFFFu;
        }
        return;
    }
    int32_t bytes = l.bitCount / 8;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        for (int32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(src[bytes * i + b]) << (8 * b);
        out[i] = PixelToRgb(l, v);
    }
}

}  // namespace plat
