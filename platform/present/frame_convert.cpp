/*
 * Turns rows of display pixels into 0x00RRGGBB words. PrepareRowConverter records the layout and,
 * for 16-bit layouts other than 565 and 555, fills a 65536-entry table. ConvertRowToRgb then picks
 * the 565 or 555 arithmetic, the table, a masked copy for 32-bit XRGB, or one PixelToRgb call per
 * pixel. The converter must therefore be prepared for a layout before rows of it are converted.
 */
#include "platform/present/frame_convert.h"

#include <cstring>

namespace plat {

namespace {

bool Is565(const PixelLayout& l) {
    return l.bitCount == 16 && l.rMask == 0xF800u && l.gMask == 0x07E0u && l.bMask == 0x001Fu;
}
bool Is555(const PixelLayout& l) {
    return l.bitCount == 16 && l.rMask == 0x7C00u && l.gMask == 0x03E0u && l.bMask == 0x001Fu;
}

// The two common 16-bit layouts by arithmetic, which the compiler turns into
// vector code: a channel widens by repeating its high bits.
void Convert565(const uint8_t* src, int32_t count, uint32_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v;
        // memcpy reads the 16-bit value without assuming src is 2-byte aligned.
        memcpy(&v, src + 2 * i, 2);
        uint32_t r = (v >> 11) & 0x1Fu, g = (v >> 5) & 0x3Fu, b = v & 0x1Fu;
        // Repeating the high bits maps channel ends to 0 and 255. Red 31 gives 248|7 = 255, green
        // 63 gives 252|15 = 255, and red 16 gives 128|4 = 132.
        out[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
}

void Convert555(const uint8_t* src, int32_t count, uint32_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v;
        memcpy(&v, src + 2 * i, 2);
        uint32_t r = (v >> 10) & 0x1Fu, g = (v >> 5) & 0x1Fu, b = v & 0x1Fu;
        out[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
}

}  // namespace

void PrepareRowConverter(RowConverter* c, const PixelLayout& layout) {
    // An 8-bit layout never counts as ready, so it is copied again on every call.
    bool ready = c->layout.bitCount == layout.bitCount && SameLayout(c->layout, layout) && layout.bitCount != 8;
    if (ready) return;
    c->layout = layout;
    if (layout.bitCount == 16 && !Is565(layout) && !Is555(layout))
        for (uint32_t v = 0; v < 65536; ++v) c->table16[v] = PixelToRgb(layout, v);
}

void ConvertRowToRgb(const RowConverter& c, const uint8_t* src, int32_t count, uint32_t* out) {
    const PixelLayout& l = c.layout;
    if (l.bitCount == 16) {
        if (Is565(l)) return Convert565(src, count, out);
        if (Is555(l)) return Convert555(src, count, out);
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
            // The top byte is dropped so the output keeps 0x00 above red.
            out[i] = v & 0xFFFFFFu;
        }
        return;
    }
    int32_t bytes = l.bitCount / 8;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        // Bytes are assembled low first; for example, 24-bit bytes 0x11 0x22 0x33 give 0x332211
        // before PixelToRgb.
        for (int32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(src[bytes * i + b]) << (8 * b);
        out[i] = PixelToRgb(l, v);
    }
}

}  // namespace plat
