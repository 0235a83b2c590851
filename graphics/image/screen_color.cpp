// Colour values on the current screen.
#include "graphics/image/screen_color.h"

#include "core/bytes.h"
#include "graphics/image/mem_img.h"

namespace {

// Without the screen layer every field stays 0.
void NoScreen(ScreenColorSource*) {}

// Starts as NoScreen, so the functions work before the screen layer installs its query; a null
// query is also turned back into this.
ScreenColorQueryFunc ScreenQuery = NoScreen;

// A depth of 0 counts as 16, so a zero-filled source describes a 16-bit screen.
int DepthOr16(int32_t depth) {
    return depth == 0 ? 16 : depth;
}

const PixelFormatDesc* SoftImageFormat(const ScreenColorSource* screen) {
    // Any depth other than 16 picks the 32-bit kind: 24 gives MemImgXRGB8888, and 0 gives
    // MemImgRGB565.
    int kind = DepthOr16(screen->SoftImageDepth) != 16 ? MemImgXRGB8888 : MemImgRGB565;
    return GetMemImgFormatDesc(kind, 0, 0);
}

const PixelFormatDesc* EmptyFormat() {
    // Every width here is 0, so colour values built on it come out 0 and channels read back as 0.
    static const PixelFormatDesc empty{};
    return &empty;
}

// Keeps the top width bits of an 8-bit component; a field wider than 8 bits gets zero low bits.
// With width 5 and shift 11, 200 gives (200 >> 3) << 11 = 51200.
uint32_t Component(uint8_t component, uint8_t width, uint8_t shift) {
    if (width == 0 || shift >= 32) return 0;
    uint32_t c = component;
    if (width <= 8) {
        c >>= (8 - width);
    } else {
        c = width - 8 >= 32 ? 0 : c << (width - 8);
    }
    return c << shift;
}

// A channel scaled to 0..255: bits * 255 / (2^width - 1), truncated. A channel
// the format lacks reads as 0.
int ChannelTo255(uint32_t value, uint32_t mask, uint8_t shift, uint8_t width) {
    if (width == 0 || shift >= 32) return 0;
    uint64_t bits = (value & mask) >> shift;
    uint64_t top = width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
    // A 5-bit field holding 25 gives 25 * 255 / 31 = 205.
    return static_cast<int>(bits * 255u / top);
}

}  // namespace

int SetScreenColorQuery(ScreenColorQueryFunc query) {
    ScreenQuery = query != nullptr ? query : NoScreen;
    return 0;
}

void GetScreenColorSource(ScreenColorSource* out) {
    // Zeroing first means any field the query leaves alone reads as a 16-bit depth, no software
    // draw, and a null format and palette.
    FillBytes(out, 0, sizeof(*out));
    ScreenQuery(out);
}

int GetScreenSoftImageKind() {
    ScreenColorSource screen;
    GetScreenColorSource(&screen);
    return DepthOr16(screen.SoftImageDepth) != 16 ? MemImgXRGB8888 : MemImgRGB565;
}

uint32_t ScreenColorFromRGBOn(const ScreenColorSource* screen, int r, int g, int b) {
    if (DepthOr16(screen->ColorBitDepth) == 8) {
        // Nearest palette entry; the first of equally near entries wins.
        int best = 0;
        // -1 means no entry has been seen yet; the strict < keeps the earlier entry on a tie.
        // Without a palette every entry is black, so index 0 wins.
        int64_t bestDistance = -1;
        for (int i = 0; i < 256; ++i) {
            int pr = 0, pg = 0, pb = 0;
            if (screen->PaletteEntries != nullptr) {
                pr = screen->PaletteEntries[i].peRed;
                pg = screen->PaletteEntries[i].peGreen;
                pb = screen->PaletteEntries[i].peBlue;
            }
            int64_t dr = pr - r, dg = pg - g, db = pb - b;
            int64_t distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<uint32_t>(best);
    }
    // While drawing in software the value is built for the software image format; otherwise it is
    // built for the screen's format. NM is always added.
    const PixelFormatDesc* f = screen->SoftwareDraw ? SoftImageFormat(screen) : screen->ScreenFormat;
    if (f == nullptr) f = EmptyFormat();
    return Component(static_cast<uint8_t>(r), f->RW, f->RL) + f->NM + Component(static_cast<uint8_t>(g), f->GW, f->GL) +
           Component(static_cast<uint8_t>(b), f->BW, f->BL);
}

int ScreenColorToRGBOn(const ScreenColorSource* screen, uint32_t value, int* r, int* g, int* b) {
    if (DepthOr16(screen->ColorBitDepth) == 8) {
        // Indices above 255 are refused before the palette is indexed.
        if (value > 255) return -1;
        int pr = 0, pg = 0, pb = 0;
        if (screen->PaletteEntries != nullptr) {
            pr = screen->PaletteEntries[value].peRed;
            pg = screen->PaletteEntries[value].peGreen;
            pb = screen->PaletteEntries[value].peBlue;
        }
        if (r) *r = pr;
        if (g) *g = pg;
        if (b) *b = pb;
        return 0;
    }
    const PixelFormatDesc* f = screen->ScreenFormat;
    // When reading back, the software image format is used only if its depth differs from the
    // screen's; otherwise the screen's own format is used.
    if (screen->SoftwareDraw && DepthOr16(screen->ColorBitDepth) != DepthOr16(screen->SoftImageDepth)) {
        f = SoftImageFormat(screen);
    }
    if (f == nullptr) f = EmptyFormat();
    if (r) *r = ChannelTo255(value, f->RM, f->RL, f->RW);
    if (g) *g = ChannelTo255(value, f->GM, f->GL, f->GW);
    if (b) *b = ChannelTo255(value, f->BM, f->BL, f->BW);
    return 0;
}

uint32_t ScreenColorFromRGB(int r, int g, int b) {
    ScreenColorSource screen;
    GetScreenColorSource(&screen);
    return ScreenColorFromRGBOn(&screen, r, g, b);
}

int ScreenColorToRGB(uint32_t value, int* r, int* g, int* b) {
    ScreenColorSource screen;
    GetScreenColorSource(&screen);
    return ScreenColorToRGBOn(&screen, value, r, g, b);
}
