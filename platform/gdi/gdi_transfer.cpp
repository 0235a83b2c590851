// Pixel transfers between DCs and from and to DIB bits: BitBlt,
// StretchDIBits, SetDIBitsToDevice and GetDIBits, converting between formats.
#include <cstring>

#include "platform/ddraw/display.h"
#include "platform/gdi/gdi_internal.h"

namespace plat {

using namespace gdi_detail;

namespace gdi_detail {

// Copies the view and layout fields. The row pointer and signed step already put the picture's top
// row first, for either storage order.
Source SourceFromTarget(const DcTarget& t) {
    Source s = {};
    s.topRow = t.view.pixels;
    s.rowStep = t.view.pitch;
    s.width = t.view.width;
    s.height = t.view.height;
    s.bitCount = t.layout.bitCount;
    s.rMask = t.layout.rMask;
    s.gMask = t.layout.gMask;
    s.bMask = t.layout.bMask;
    s.palette = t.layout.palette;
    return s;
}

// Reads pixel (x, y) as 0x00RRGGBB. Sub-byte depths take the most significant bits first: at 1
// bit, x = 10 reads bit 5 of byte 1; at 4 bits, an even x is the high nibble. Callers keep x and y
// inside the source.
uint32_t ReadSourceRgb(const Source& s, int32_t x, int32_t y) {
    const uint8_t* row = s.topRow + static_cast<intptr_t>(y) * s.rowStep;
    uint32_t value = 0;
    switch (s.bitCount) {
    case 1:
        value = (row[x >> 3] >> (7 - (x & 7))) & 1u;
        break;
    case 4:
        value = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
        break;
    case 8:
        value = row[x];
        break;
    case 16:
        value = static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        break;
    case 24:
        value = static_cast<uint32_t>(row[3 * x]) | (static_cast<uint32_t>(row[3 * x + 1]) << 8) |
                (static_cast<uint32_t>(row[3 * x + 2]) << 16);
        break;
    // 32 bits, and any depth not listed, read four bytes in memory order.
    default:
        memcpy(&value, row + 4 * x, 4);
        break;
    }
    // Indexed sources without a table become grey: index 5 gives 0x050505. Palette entries have
    // their top byte cleared.
    if (s.bitCount <= 8) {
        if (s.palette != nullptr) return s.palette[value] & 0xFFFFFFu;
        return (value << 16) | (value << 8) | value;
    }
    // Direct-colour values are widened to 8 bits per channel by PixelToRgb, using the source
    // masks.
    return PixelToRgb(PixelLayout{s.bitCount, s.rMask, s.gMask, s.bMask, nullptr}, value);
}

namespace {

// Destination columns are handled in blocks of this many, so the column map
// and the row of colours stay on the stack.
constexpr int32_t kBlock = 1024;

// One channel of a direct-colour source by lookup: (value & mask) >> shift
// indexes the widened 8-bit value. Only for masks without holes.
struct ChannelIn {
    // The channel's bits as they sit in the raw pixel.
    uint32_t mask;
    // Brings the kept bits down to the table index. For channels wider than 8 bits, the extra low
    // bits are dropped so the index stays under 256.
    int32_t shift;
    // The 8-bit channel value for each index.
    uint8_t table[256];
};

// Returns false when the set bits are not contiguous. A zero mask gives shift 0 and an all-zero
// table, so the channel reads as 0. For example, 5-6-5 green 0x07E0 gives low 5, m 0x3F, width 6
// and shift 5; its 64 entries hold the widened value of i << 5.
bool PrepareChannelIn(ChannelIn* c, int32_t bitCount, uint32_t mask) {
    c->mask = mask;
    c->shift = 0;
    memset(c->table, 0, sizeof c->table);
    if (mask == 0) return true;
    int32_t low = 0;
    while (((mask >> low) & 1u) == 0) ++low;
    uint32_t m = mask >> low;
    if ((m & (m + 1)) != 0) return false;
    int32_t width = 0;
    while (width < 32 && (m >> width) != 0) ++width;
    // Example: a 10-bit channel at bits 20..29 gives low 20, width 10 and shift 22, so the top 8
    // bits index the table and count is 256.
    c->shift = low + (width > 8 ? width - 8 : 0);
    uint32_t count = (mask >> c->shift) + 1;
    PixelLayout one = {bitCount, mask, 0, 0, nullptr};
    // The channel is passed as the only (red) mask, so >> 16 takes its widened byte.
    for (uint32_t i = 0; i < count; ++i) c->table[i] = static_cast<uint8_t>(PixelToRgb(one, i << c->shift) >> 16);
    return true;
}

// Per-channel tables, built once per transfer by PrepareReader.
struct RowReader {
    ChannelIn r, g, b;
};

// Reads n source pixels of row sy at columns cols[] as 0x00RRGGBB.
using ReadRowFn = void (*)(const RowReader& rd, const Source& s, const uint8_t* row, int32_t sy, const int32_t* cols,
                           int32_t n, uint32_t* out);

// Loads 2 or 4 bytes in memory order, and 3 bytes little-endian.
template <int Bytes>
uint32_t LoadRaw(const uint8_t* p) {
    if constexpr (Bytes == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    } else if constexpr (Bytes == 3) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
}

// Each channel is masked, shifted into its table, and the three results are placed at bits 16, 8
// and 0.
template <int Bytes>
void ReadRowMasked(const RowReader& rd, const Source&, const uint8_t* row, int32_t, const int32_t* cols, int32_t n,
                   uint32_t* out) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = LoadRaw<Bytes>(row + static_cast<intptr_t>(Bytes) * cols[i]);
        out[i] = (static_cast<uint32_t>(rd.r.table[(v & rd.r.mask) >> rd.r.shift]) << 16) |
                 (static_cast<uint32_t>(rd.g.table[(v & rd.g.mask) >> rd.g.shift]) << 8) |
                 rd.b.table[(v & rd.b.mask) >> rd.b.shift];
    }
}

// The source is already in 0x00RRGGBB order; the top byte of 32-bit pixels is dropped.
template <int Bytes>
void ReadRow888(const RowReader&, const Source&, const uint8_t* row, int32_t, const int32_t* cols, int32_t n,
                uint32_t* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = LoadRaw<Bytes>(row + static_cast<intptr_t>(Bytes) * cols[i]) & 0xFFFFFFu;
}

// Palette and grey sources, and masks with holes.
void ReadRowAny(const RowReader&, const Source& s, const uint8_t*, int32_t sy, const int32_t* cols, int32_t n,
                uint32_t* out) {
    // Uses the source's own row lookup through sy; the row pointer passed in is not needed here.
    for (int32_t i = 0; i < n; ++i) out[i] = ReadSourceRgb(s, cols[i], sy);
}

// Picks the cheapest reader. 8-8-8 sources are copied straight, contiguous masks go through
// tables, and indexed depths or masks with holes fall back to per-pixel reads. Tables built here
// stay in rd for the chosen reader.
ReadRowFn PrepareReader(RowReader* rd, const Source& s) {
    if (s.bitCount != 16 && s.bitCount != 24 && s.bitCount != 32) return ReadRowAny;
    if (s.bitCount >= 24 && s.rMask == 0xFF0000u && s.gMask == 0x00FF00u && s.bMask == 0x0000FFu)
        return s.bitCount == 24 ? ReadRow888<3> : ReadRow888<4>;
    if (!PrepareChannelIn(&rd->r, s.bitCount, s.rMask) || !PrepareChannelIn(&rd->g, s.bitCount, s.gMask) ||
        !PrepareChannelIn(&rd->b, s.bitCount, s.bMask))
        return ReadRowAny;
    if (s.bitCount == 16) return ReadRowMasked<2>;
    return s.bitCount == 24 ? ReadRowMasked<3> : ReadRowMasked<4>;
}

// 0x00RRGGBB into the destination layout: one table per channel holds the
// placed bits, so a pixel is three lookups.
struct RowWriter {
    // Read only by the indexed writer.
    PixelLayout layout;
    // Each table holds the destination bits for one channel value.
    uint32_t r[256], g[256], b[256];
};

using WriteRowFn = void (*)(const RowWriter& wr, uint8_t* out, const uint32_t* rgb, int32_t n);

// Writes the low Bytes bytes of v; 3 bytes go out little-endian.
template <int Bytes>
void StoreRaw(uint8_t* p, uint32_t v) {
    if constexpr (Bytes == 1) {
        p[0] = static_cast<uint8_t>(v);
    } else if constexpr (Bytes == 2) {
        uint16_t h = static_cast<uint16_t>(v);
        memcpy(p, &h, 2);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        memcpy(p, &v, 4);
    }
}

// Each table holds only its own channel's placed bits, so OR-ing the three builds the pixel.
template <int Bytes>
void WriteRowTables(const RowWriter& wr, uint8_t* out, const uint32_t* rgb, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = rgb[i];
        StoreRaw<Bytes>(out + Bytes * i, wr.r[(c >> 16) & 0xFFu] | wr.g[(c >> 8) & 0xFFu] | wr.b[c & 0xFFu]);
    }
}

// Chosen only for 4-byte storage with 8-8-8 masks, where the 0x00RRGGBB value already is the
// pixel.
void WriteRow888(const RowWriter&, uint8_t* out, const uint32_t* rgb, int32_t n) {
    // A source mask with holes can widen a channel past 8 bits; the top byte
    // is cut as the channel split would cut it.
    for (int32_t i = 0; i < n; ++i) StoreRaw<4>(out + 4 * i, rgb[i] & 0xFFFFFFu);
}

// 8-bit layouts pick the nearest palette entry (or a grey level) per pixel.
template <int Bytes>
void WriteRowIndexed(const RowWriter& wr, uint8_t* out, const uint32_t* rgb, int32_t n) {
    // Each pixel goes through RgbToPixel with the layout's palette; no table is built.
    for (int32_t i = 0; i < n; ++i) StoreRaw<Bytes>(out + Bytes * i, RgbToPixel(wr.layout, rgb[i]));
}

// Returns null when the stored pixel size is outside 1..4 bytes, which makes TransferRect draw
// nothing. 8-bit layouts use the indexed writer at any stored size. Other layouts build the three
// tables, costing 768 RgbToPixel calls per transfer.
WriteRowFn PrepareWriter(RowWriter* wr, const DcTarget& d) {
    const PixelLayout& l = d.layout;
    int32_t bytes = d.view.bytesPerPixel;
    wr->layout = l;
    if (bytes < 1 || bytes > 4) return nullptr;
    if (l.bitCount == 8) {
        static const WriteRowFn indexed[4] = {WriteRowIndexed<1>, WriteRowIndexed<2>, WriteRowIndexed<3>,
                                              WriteRowIndexed<4>};
        return indexed[bytes - 1];
    }
    if (bytes == 4 && l.rMask == 0xFF0000u && l.gMask == 0x00FF00u && l.bMask == 0x0000FFu) return WriteRow888;
    // Each channel is converted alone, with the other two masks zero.
    PixelLayout rOnly = {l.bitCount, l.rMask, 0, 0, nullptr}, gOnly = {l.bitCount, 0, l.gMask, 0, nullptr},
                bOnly = {l.bitCount, 0, 0, l.bMask, nullptr};
    for (uint32_t i = 0; i < 256; ++i) {
        wr->r[i] = RgbToPixel(rOnly, i << 16);
        wr->g[i] = RgbToPixel(gOnly, i << 8);
        wr->b[i] = RgbToPixel(bOnly, i);
    }
    // Indexed by stored bytes minus one.
    static const WriteRowFn tables[4] = {WriteRowTables<1>, WriteRowTables<2>, WriteRowTables<3>, WriteRowTables<4>};
    return tables[bytes - 1];
}

// Same-layout pixels gathered by column.
template <int Bytes>
void GatherRaw(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n) {
    // Used only when source and destination share a bit count above 8 and the same masks, so bytes
    // move unchanged.
    for (int32_t i = 0; i < n; ++i) memcpy(out + Bytes * i, row + static_cast<intptr_t>(Bytes) * cols[i], Bytes);
}

using GatherFn = void (*)(uint8_t* out, const uint8_t* row, const int32_t* cols, int32_t n);

}  // namespace

// Maps the destination rect onto the source rect by nearest sampling through NearestOffset,
// clipped to the destination view. A negative sw or sh mirrors, counting back from sx or sy.
// Destination pixels whose source falls outside the source are left unwritten.
void TransferRect(const DcTarget& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Source& src, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh) {
    // Zero or negative destination sizes, or zero source sizes, draw nothing.
    if (dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return;
    int32_t aw = sw < 0 ? -sw : sw, ah = sh < 0 ? -sh : sh;
    int32_t x0 = dx < 0 ? 0 : dx, y0 = dy < 0 ? 0 : dy;
    // The end is computed in 64 bits so that dx + dw cannot overflow.
    int64_t xEnd = static_cast<int64_t>(dx) + dw, yEnd = static_cast<int64_t>(dy) + dh;
    int32_t x1 = xEnd > dst.view.width ? dst.view.width : static_cast<int32_t>(xEnd);
    int32_t y1 = yEnd > dst.view.height ? dst.view.height : static_cast<int32_t>(yEnd);
    if (x0 >= x1 || y0 >= y1) return;
    const int32_t bpp = dst.view.bytesPerPixel;
    // Same depth above 8 and same masks means pixel values need no conversion.
    bool raw = src.bitCount == dst.layout.bitCount && src.bitCount > 8 && src.rMask == dst.layout.rMask &&
               src.gMask == dst.layout.gMask && src.bMask == dst.layout.bMask;
    // For example, a 24-bit layout stored in 4-byte pixels: the value is built from the source's
    // bitCount / 8 bytes and written with WritePixel.
    if (raw && bpp != src.bitCount / 8) {
        // Stored pixel size differs from the layout's: move the raw value
        // pixel by pixel.
        for (int32_t y = y0; y < y1; ++y) {
            // Picks the source row for destination row y by NearestOffset over dh destination rows
            // and ah source rows.
            int32_t k = static_cast<int32_t>(NearestOffset(static_cast<int64_t>(y) - dy, dh, ah));
            int64_t syy = sh > 0 ? static_cast<int64_t>(sy) + k : static_cast<int64_t>(sy) - k;
            if (syy < 0 || syy >= src.height) continue;
            for (int32_t x = x0; x < x1; ++x) {
                int32_t kx = static_cast<int32_t>(NearestOffset(static_cast<int64_t>(x) - dx, dw, aw));
                int64_t sxx = sw > 0 ? static_cast<int64_t>(sx) + kx : static_cast<int64_t>(sx) - kx;
                if (sxx < 0 || sxx >= src.width) continue;
                const uint8_t* p = src.topRow + static_cast<intptr_t>(syy) * src.rowStep + sxx * (src.bitCount / 8);
                uint32_t value = 0;
                for (int32_t i = 0; i < src.bitCount / 8; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
                WritePixel(dst.view, x, y, value);
            }
        }
        return;
    }

    // The format choice is made once here, never per pixel.
    RowReader reader;
    RowWriter writer;
    ReadRowFn read = nullptr;
    WriteRowFn write = nullptr;
    GatherFn gather = nullptr;
    if (raw) {
        // Here bpp equals bitCount / 8, so for 16-, 24- and 32-bit layouts it indexes entries
        // 0..2.
        static const GatherFn gathers[3] = {GatherRaw<2>, GatherRaw<3>, GatherRaw<4>};
        gather = gathers[bpp - 2];
    } else {
        read = PrepareReader(&reader, src);
        write = PrepareWriter(&writer, dst);
        // There is no writer for this stored size, so nothing is drawn.
        if (write == nullptr) return;
    }
    // At 1:1 horizontal scale without mirroring, each row is one contiguous span, so memmove can
    // copy it even when the span overlaps.
    const bool straight = aw == dw && sw > 0;  // column i reads source column sx + i

    int32_t cols[kBlock];
    uint32_t rgb[kBlock];
    // The column map is built once per block and reused for every row.
    for (int32_t bx = x0; bx < x1; bx += kBlock) {
        int32_t n = x1 - bx < kBlock ? x1 - bx : kBlock;
        // Source columns grow (or shrink, mirrored) with x, so the ones inside
        // the source form one run [first, last).
        int32_t first = n, last = 0;
        for (int32_t i = 0; i < n; ++i) {
            int32_t kx = static_cast<int32_t>(NearestOffset(static_cast<int64_t>(bx) + i - dx, dw, aw));
            int64_t sxx = sw > 0 ? static_cast<int64_t>(sx) + kx : static_cast<int64_t>(sx) - kx;
            if (sxx < 0 || sxx >= src.width) continue;
            cols[i] = static_cast<int32_t>(sxx);
            if (i < first) first = i;
            last = i + 1;
        }
        // A block with no column inside the source draws nothing.
        if (first >= last) continue;
        int32_t count = last - first;
        for (int32_t y = y0; y < y1; ++y) {
            int32_t k = static_cast<int32_t>(NearestOffset(static_cast<int64_t>(y) - dy, dh, ah));
            int64_t syy = sh > 0 ? static_cast<int64_t>(sy) + k : static_cast<int64_t>(sy) - k;
            if (syy < 0 || syy >= src.height) continue;
            // syy counts from the picture's top; rowStep may be negative for bottom-up storage.
            const uint8_t* row = src.topRow + static_cast<intptr_t>(syy) * src.rowStep;
            uint8_t* out =
                dst.view.pixels + static_cast<intptr_t>(y) * dst.view.pitch + static_cast<intptr_t>(bx + first) * bpp;
            if (raw) {
                // Here cols[first + i] is cols[first] + i, so the run is one span.
                if (straight)
                    memmove(out, row + static_cast<intptr_t>(cols[first]) * bpp, static_cast<size_t>(count) * bpp);
                else
                    gather(out, row, cols + first, count);
            } else {
                // Converts the run to 0x00RRGGBB in rgb, then into the destination format.
                read(reader, src, row, static_cast<int32_t>(syy), cols + first, count, rgb);
                write(writer, out, rgb, count);
            }
        }
    }
}

}  // namespace gdi_detail

namespace {

// Reads a DIB description: false for what this GDI cannot read (RLE, odd
// depths, zero or huge sizes).
bool DibSource(const void* bits, const BITMAPINFO* info, Source* out, uint32_t* palette) {
    // palette must hold 256 entries. Only 1-, 4- and 8-bit DIBs fill it, and the returned Source
    // points into it, so it must outlive the transfer.
    if (bits == nullptr || info == nullptr) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > 32768 || h.biHeight == 0 ||
        h.biHeight < -32768 || h.biHeight > 32768)
        return false;
    int32_t bitCount = h.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(fields && (bitCount == 16 || bitCount == 32))) return false;
    Source s = {};
    s.width = h.biWidth;
    s.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    s.bitCount = bitCount;
    // Rows are padded to 4 bytes: width 10 at 4 bits gives (40 + 31) / 32 * 4 = 8 bytes.
    intptr_t stride = ((static_cast<intptr_t>(h.biWidth) * bitCount + 31) / 32) * 4;
    const auto* base = static_cast<const uint8_t*>(bits);
    // A negative height means top-down. Otherwise the last stored row is the top of the picture,
    // and rows step backwards.
    if (h.biHeight < 0) {
        s.topRow = base;
        s.rowStep = stride;
    } else {
        s.topRow = base + (s.height - 1) * stride;
        s.rowStep = -stride;
    }
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (fields) {
        memcpy(&s.rMask, table, 4);
        memcpy(&s.gMask, table + 4, 4);
        memcpy(&s.bMask, table + 8, 4);
    } else if (bitCount == 16) {
        s.rMask = 0x7C00, s.gMask = 0x03E0, s.bMask = 0x001F;
    } else if (bitCount >= 24) {
        s.rMask = 0xFF0000, s.gMask = 0x00FF00, s.bMask = 0x0000FF;
    } else {
        uint32_t entries = 1u << bitCount;
        // Same biClrUsed rule as CreateDIBSection; entries beyond it stay zero, which is black.
        if (h.biClrUsed != 0 && h.biClrUsed < entries) entries = h.biClrUsed;
        memset(palette, 0, 256 * sizeof(uint32_t));
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* q = table + 4 * i;
            palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
        }
        s.palette = palette;
    }
    *out = s;
    return true;
}

}  // namespace

// Only SRCCOPY without stretching. Coordinates beyond 2^24 are refused so later arithmetic stays
// in range.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (rop != SRCCOPY || width < 0 || height < 0 || width > 32768 || height > 32768) return FALSE;
    const int kFar = 1 << 24;  // coordinates beyond any picture
    if (x < -kFar || x > kFar || y < -kFar || y > kFar || srcX < -kFar || srcX > kFar || srcY < -kFar || srcY > kFar)
        return FALSE;
    DcTarget d, s;
    if (!ResolveDc(dst, &d) || !ResolveDc(src, &s)) return FALSE;
    // Checked after resolving, so an invalid DC fails even with a zero size.
    if (width == 0 || height == 0) return TRUE;
    Source from = SourceFromTarget(s);
    // A write into the window's part of the screen is a present.
    PixelWrite write(d.onScreen);
    // Same base, pitch and depth means one picture, where TransferRect could read pixels it has
    // already overwritten.
    if (d.view.pixels == s.view.pixels && d.view.pitch == s.view.pitch && d.layout.bitCount == s.layout.bitCount) {
        // Within one picture: go through the same-format copy, which reads
        // overlapping sources first.
        PixelRect dr = {x, y, x + width, y + height}, sr = {srcX, srcY, srcX + width, srcY + height};
        // The source rect must lie fully inside the source view or the call fails; the destination
        // is clipped by the last argument.
        if (!RectInsideView(s.view, sr)) return FALSE;
        CopyPixelRect(d.view, dr, s.view, sr, PixelRect{0, 0, d.view.width, d.view.height});
    } else {
        // Different pictures: TransferRect clips the destination and skips source pixels outside
        // the source.
        TransferRect(d, x, y, width, height, from, srcX, srcY, width, height);
    }
    write.Done();
    return TRUE;
}

// Stretches srcWidth by srcHeight of the DIB onto width by height. A negative srcWidth mirrors
// horizontally; a non-positive srcHeight is refused. Returns srcHeight on success and 0 on any
// refusal.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (rop != SRCCOPY || usage != DIB_RGB_COLORS || width <= 0 || height <= 0 || srcWidth == 0 || srcHeight <= 0)
        return 0;
    if (width > 32768 || height > 32768 || srcWidth < -32768 || srcWidth > 32768 || srcHeight > 32768) return 0;
    DcTarget d;
    Source s;
    uint32_t palette[256];
    if (!ResolveDc(dc, &d) || !DibSource(bits, info, &s, palette)) return 0;
    // The source y counts rows from the bottom of the picture.
    int64_t top = static_cast<int64_t>(s.height) - srcY - srcHeight;
    // These bounds keep the narrowing to int32 in range.
    if (top < -32768 || top > 65536) return 0;
    PixelWrite write(d.onScreen);
    TransferRect(d, x, y, width, height, s, srcX, static_cast<int32_t>(top), srcWidth, srcHeight);
    write.Done();
    return srcHeight;
}

// Unscaled copy of width by height. Returns the number of scan lines used, or 0 on refusal.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    if (usage != DIB_RGB_COLORS || width > 32768 || height > 32768 || lines == 0) return 0;
    DcTarget d;
    Source s;
    uint32_t palette[256];
    if (!ResolveDc(dc, &d) || !DibSource(bits, info, &s, palette)) return 0;
    if (info->bmiHeader.biHeight > 0) {
        // Bottom-up bits may hold a band of scan lines: startScan counts from
        // the bottom row, and the block holds `lines` of them.
        if (startScan >= static_cast<UINT>(s.height)) return 0;
        UINT band = lines < static_cast<UINT>(s.height) - startScan ? lines : static_cast<UINT>(s.height) - startScan;
        intptr_t stride = -s.rowStep;
        // The block holds only the band, bottom row first, so its top row lies band - 1 rows in.
        s.topRow = static_cast<const uint8_t*>(bits) + static_cast<intptr_t>(band - 1) * stride;
        // Band rows are scan lines startScan .. startScan+band-1; as a picture
        // they sit at rows height-startScan-band .. height-startScan-1.
        int64_t bandTop = static_cast<int64_t>(s.height) - startScan - band;
        int64_t top = static_cast<int64_t>(s.height) - srcY - static_cast<int64_t>(height);
        if (top - bandTop < -65536 || top - bandTop > 65536) return 0;
        Source b = s;
        b.height = static_cast<int32_t>(band);
        PixelWrite write(d.onScreen);
        // The source y is made relative to the band; rows outside it are skipped by TransferRect.
        TransferRect(d, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height), b, srcX,
                     static_cast<int32_t>(top - bandTop), static_cast<int32_t>(width), static_cast<int32_t>(height));
        write.Done();
        return static_cast<int>(band);
    }
    // Top-down DIBs take no band offset; lines only cuts the picture short.
    if (startScan != 0) return 0;
    if (lines < static_cast<UINT>(s.height)) s.height = static_cast<int32_t>(lines);
    // Counted from the bottom of the full top-down picture, so srcY is bottom-based here too.
    int64_t top = static_cast<int64_t>(-info->bmiHeader.biHeight) - srcY - static_cast<int64_t>(height);
    if (top < -65536 || top > 65536) return 0;
    PixelWrite write(d.onScreen);
    TransferRect(d, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height), s, srcX, static_cast<int32_t>(top),
                 static_cast<int32_t>(width), static_cast<int32_t>(height));
    write.Done();
    // Returns the height, possibly cut by lines.
    return s.height;
}

// With null bits, fills the header with the bitmap's size and depth and returns 1. Otherwise it
// converts scan lines from startScan into 16-, 24- or 32-bit output of the bitmap's width and
// height, and returns the number of lines.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    BitmapRec* b = FindBitmap(bitmap);
    if (b == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (bits == nullptr) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bitCount);
        h.biCompression = BI_RGB;
        // Uses the bitmap's own stride, not that of any requested output format.
        h.biSizeImage = static_cast<DWORD>(b->stride) * static_cast<DWORD>(b->height);
        return 1;
    }
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth != b->width || h.biHeight == 0 || h.biHeight < -32768 ||
        h.biHeight > 32768)
        return 0;
    int32_t outHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (outHeight != b->height || startScan >= static_cast<UINT>(b->height)) return 0;
    int32_t bitCount = h.biBitCount;
    // Output depths below 16 are refused, so no colour table is ever written.
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
    PixelLayout layout = {bitCount, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        // 24-bit output has no bitfields form.
        if (bitCount == 24) return 0;
        memcpy(&layout.rMask, table, 4);
        memcpy(&layout.gMask, table + 4, 4);
        memcpy(&layout.bMask, table + 8, 4);
    } else if (h.biCompression != BI_RGB) {
        return 0;
    } else if (bitCount == 16) {
        layout.rMask = 0x7C00, layout.gMask = 0x03E0, layout.bMask = 0x001F;
    }
    // Clamps lines to the rows left above startScan.
    UINT count = lines < static_cast<UINT>(b->height) - startScan ? lines : static_cast<UINT>(b->height) - startScan;
    // Output rows are padded to 4 bytes: width 5 at 24 bits gives 16 bytes.
    int32_t stride = ((b->width * bitCount + 31) / 32) * 4;
    // The rows asked for are scan lines startScan.. counted from the bottom;
    // the output holds them in its own row order.
    DcTarget out;
    out.layout = layout;
    out.onScreen = false;
    // Example: height 100, startScan 10 and count 20 select picture rows 70..89.
    int32_t firstPictureRow = b->height - static_cast<int32_t>(startScan) - static_cast<int32_t>(count);
    if (h.biHeight < 0) {
        out.view = PixelView{static_cast<uint8_t*>(bits), stride, b->width, static_cast<int32_t>(count), bitCount / 8};
    } else {
        // Bottom-up output: the view starts at the last output row, so view row 0 is the top of
        // the band.
        out.view = PixelView{static_cast<uint8_t*>(bits) + static_cast<intptr_t>(count - 1) * stride, -stride, b->width,
                             static_cast<int32_t>(count), bitCount / 8};
    }
    Source s = {};
    s.bitCount = b->bitCount;
    s.width = b->width;
    s.height = b->height;
    s.rMask = b->rMask;
    s.gMask = b->gMask;
    s.bMask = b->bMask;
    // The palette is used only for depths up to 8; direct depths convert through the masks.
    s.palette = b->bitCount <= 8 ? b->palette : nullptr;
    s.topRow = b->topDown ? b->block : b->block + static_cast<intptr_t>(b->height - 1) * b->stride;
    s.rowStep = b->topDown ? b->stride : -b->stride;
    // A 1:1 transfer into the caller's buffer. It takes the converting path unless the depth and
    // masks match the bitmap's.
    TransferRect(out, 0, 0, b->width, static_cast<int32_t>(count), s, 0, firstPictureRow, b->width,
                 static_cast<int32_t>(count));
    return static_cast<int>(count);
}

}  // namespace plat
