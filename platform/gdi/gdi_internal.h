#pragma once
// Inner records of the GDI stand-in: bitmaps, DCs and what a transfer reads
// from and writes to.
#include <cstdint>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/pixel_ops.h"
#include "platform/gdi/gdi.h"

namespace plat::gdi_detail {

struct BitmapRec {
    uint8_t* block;  // allocation (rows in their stored order)
    int32_t width, height;
    int32_t stride;  // bytes per stored row
    int32_t bitCount;
    bool topDown;  // first stored row is the top row
    bool dibSection;
    uint32_t rMask, gMask, bMask;
    uint32_t palette[256];  // 0x00RRGGBB
    struct DcRec* selectedIn;
};

enum class DcKind { Memory, Surface };

struct FontRec;

struct DcRec {
    DcKind kind;
    BitmapRec* bitmap;             // memory DC: selected bitmap, null for the default
    IDirectDrawSurface7* surface;  // surface DC
    FontRec* font = nullptr;       // memory DC: selected font, null for the default
};

BitmapRec* FindBitmap(const void* handle);
// Fonts (font_objects.cpp): the record of a live font handle, or null.
FontRec* FindFont(const void* handle);
// The handle a fresh memory DC holds as its font.
HGDIOBJ DefaultFontObject();
// Selects a font (null: the default) into a memory DC; gives the previous one.
HGDIOBJ SelectFontIntoDc(DcRec* dc, FontRec* font);
// DeleteObject of a font: FALSE while a DC holds it.
BOOL DeleteFontObject(FontRec* font);
int32_t LiveFontCount();
DcRec* FindDc(HDC dc);

// What a DC draws into, in the DC's own coordinates.
struct DcTarget {
    PixelView view;
    PixelLayout layout;
    bool onScreen;  // the picture is on the display (window or screen DC)
    bool readOnlyBits;
};
// False when the DC is unknown, dead, or has nothing to draw into.
bool ResolveDc(HDC dc, DcTarget* out);

// A picture to read from: either a pixel view with its layout or DIB bits.
struct Source {
    const uint8_t* topRow;  // address of the top row
    intptr_t rowStep;       // bytes from one row to the one below (negative for bottom-up)
    int32_t width, height;
    int32_t bitCount;
    uint32_t rMask, gMask, bMask;
    const uint32_t* palette;
};
Source SourceFromTarget(const DcTarget& t);
uint32_t ReadSourceRgb(const Source& s, int32_t x, int32_t y);

// Copies with nearest-neighbour stretch: destination rectangle (left, top,
// width, height) from the source starting at (sx, sy) (top-down rows) over a
// signed extent (sw, sh). Pixels outside either picture are skipped.
void TransferRect(const DcTarget& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Source& src, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh);

}  // namespace plat::gdi_detail
