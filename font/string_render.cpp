/*
 * Draws or measures a string in a font. The string's first length bytes are cached into items, and
 * a pen position held as a double walks them. Each glyph is found (and added again if it is no
 * longer cached), drawn unless blank, and the pen advances by its advance plus the font's spacing.
 * Texture fonts place cells of the cache graphs through the draw front ends, with colour set
 * through brightness. Memory fonts blend their cells into a software image through per-pixel
 * kernels, or row kernels for horizontal 16-level glyphs; Walk carries the state every glyph draw
 * shares.
 */
#include "font/string_render.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/log.h"
#include "core/numbers.h"
#include "font/font_handles.h"
#include "font/glyph_cache.h"
#include "font/glyph_rows.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/screen_mode.h"

namespace {

// The items of the string being drawn; grown to the longest string seen, so
// a string of any length fits and short ones allocate nothing.
std::vector<FontCodeItem>& StringItemBuffer() {
    // Allocated once and never freed. Every call shares it, and it grows but never shrinks from
    // its first 512 items.
    static std::vector<FontCodeItem>* items = new std::vector<FontCodeItem>(512);
    return *items;
}

struct TextColors {
    uint32_t glyph, edge;              // screen colour values
    uint32_t glyphPacked, edgePacked;  // 0xFF000000 | R << 16 | G << 8 | B
};

// Scales each channel by the matching byte of DrawBright over 255: red 200 under a bright byte of
// 128 gives 200 * 128 / 255 = 100. The screen value then loses whatever bits the screen format
// sets even for black.
void BrightColor(uint32_t value, uint32_t* screen, uint32_t* packed) {
    int r = 0, g = 0, b = 0;
    ScreenColorToRGB(value, &r, &g, &b);
    const uint32_t bright = DrawState.DrawBright;
    const int R = r * static_cast<int>((bright >> 16) & 0xFF) / 255;
    const int G = g * static_cast<int>((bright >> 8) & 0xFF) / 255;
    const int B = b * static_cast<int>(bright & 0xFF) / 255;
    *screen = ScreenColorFromRGB(R, G, B) & ~ScreenColorFromRGB(0, 0, 0);
    *packed = 0xFF000000u | static_cast<uint32_t>(R) << 16 | static_cast<uint32_t>(G) << 8 | static_cast<uint32_t>(B);
}

// Per-string state: position, scale, direction and colours for every glyph, plus, for memory
// fonts, the target, its clip and its depth. All of it is worked out once, before the glyphs are
// walked.
struct Walk {
    FontData* font;
    HandleValue handle;
    int32_t x, y;
    bool scaled;
    double scaleX, scaleY;
    bool vertical;
    TextColors colors;
    MEMIMG* target;
    plat::RECT clip;
    int32_t transFlag;
    int32_t depth;
    AlphaGlyphRowsFn alphaRows;  // chosen once per string
    bool memoryTargetFits;
};

int32_t SoftImageDepthOr16() {
    return ScreenModeState.SoftImageDepth != 0 ? ScreenModeState.SoftImageDepth : 16;
}

const FontCacheEntry* FindGlyph(FontData* f, HandleValue handle, const FontCodeItem& item) {
    // Caching a string stops at FontCharBatchSize characters and at the cell count, and later adds
    // replace cells round robin. An item's slot may therefore hold no entry by the time it is
    // drawn, in which case the item is added on its own. A failed add goes to ExitWithFatalError.
    const FontCodeSlot& slot = f->codeTable[item.bytes[0] + 256 * item.bytes[1]];
    if (slot.cached != 0 && slot.entry != nullptr) return slot.entry;
    const FontCacheEntry* e = AddCharsToFontCache(1, &item, handle);
    if (e == nullptr) ExitWithFatalError("テキストキャッシュの作成に失敗しました");
    return e;
}

// ---- Texture fonts: cells of the cache graph through the draw front ends.

void PlaceTextureGlyph(const Walk& w, HandleValue graph, bool edgeHalf, const FontCacheEntry* e, int32_t l, int32_t t,
                       double pen) {
    const FontData* f = w.font;
    const int32_t ox = e->offsetX, oy = e->offsetY, cw = e->boxWidth, ch = e->boxHeight;
    // In the horizontal cases the cell rectangle is put at the pen, with the offsets scaled along
    // with the glyph; the pen is already scaled, so it is added unchanged.
    if (!w.vertical) {
        if (!w.scaled) {
            PutGraphPart(w.x + DoubleToInt(pen) + ox, w.y + oy, l, t, cw, ch, graph, 1, 0);
        } else {
            const int32_t x1 = w.x + DoubleToInt(ox * w.scaleX + pen), y1 = w.y + DoubleToInt(oy * w.scaleY);
            PutScaledGraphPart(x1, y1, x1 + DoubleToInt(cw * w.scaleX), y1 + DoubleToInt(ch * w.scaleY), l, t, cw, ch,
                               graph, 1);
        }
        return;
    }
    if (!w.scaled) {
        // The whole cache graph is drawn turned to the vertical direction, shifted by l and t so
        // that the glyph's cell lands on its box; the viewport set by DrawTextureGlyph cuts away
        // the rest.
        const int32_t a = w.x + f->textHeight - oy, b = w.y + DoubleToInt(pen) + ox;
        const GraphData* cache = GetGraphData(f->cacheGraph);
        if (cache == nullptr) return;
        const int32_t width = edgeHalf ? cache->Width - cache->Width / 2 : cache->Width, height = cache->Height;
        const float ax = static_cast<float>(a + t) - 0.5f, bx = static_cast<float>(a + t - height) - 0.5f;
        const float top = static_cast<float>(b - l) - 0.5f, bottom = static_cast<float>(b - l + width) - 0.5f;
        PutGraphByCorners(ax, top, ax, bottom, bx, bottom, bx, top, graph, 1);
    } else {
        const int32_t i = w.x + DoubleToInt((f->textHeight - oy) * w.scaleX);
        const int32_t j = w.y + DoubleToInt(ox * w.scaleY + pen);
        const int32_t hs = DoubleToInt(ch * w.scaleX), ws = DoubleToInt(cw * w.scaleY);
        // When scaled, the cell is cut into its own derived graph so that only the glyph is
        // stretched, and that graph is released after its one draw.
        const HandleValue part = DeriveGraph(l, t, cw, ch, graph);
        const float fi = static_cast<float>(i) - 0.5f, fj = static_cast<float>(j) - 0.5f;
        PutGraphByCorners(fi, fj, fi, fj + static_cast<float>(ws), fi - static_cast<float>(hs),
                          fj + static_cast<float>(ws), fi - static_cast<float>(hs), fj, part, 1);
        ReleaseGraph(part, 0);
    }
}

void DrawTextureGlyph(const Walk& w, const FontCacheEntry* e, int32_t l, int32_t t, double pen) {
    const FontData* f = w.font;
    const int32_t blendGraph = DrawState.BlendGraph, borderParam = DrawState.BlendGraphBorderParam;
    const int32_t borderRange = DrawState.BlendGraphBorderRange;
    // Blend-graph blending is switched off for the glyph draws. It, the brightness and (for
    // vertical strings only) the draw area are restored at the end.
    SelectBlendGraph(-1, 0, 0);
    const uint32_t bright = DrawState.DrawBright;
    const plat::RECT area = DrawState.DrawArea;
    if (w.vertical) {
        // The draw area cuts the whole graph drawn down to this one glyph.
        if (!w.scaled) {
            const int32_t a = w.x + f->textHeight - e->offsetY, b = w.y + DoubleToInt(pen) + e->offsetX;
            SetDrawViewport(a - e->boxHeight - 1, b, a + 1, b + e->boxWidth);
        } else {
            const int32_t i = w.x + DoubleToInt((f->textHeight - e->offsetY) * w.scaleX);
            const int32_t j = w.y + DoubleToInt(e->offsetX * w.scaleY + pen);
            SetDrawViewport(i - DoubleToInt(e->boxHeight * w.scaleX) - 1, j, i + 1,
                            j + DoubleToInt(e->boxWidth * w.scaleY));
        }
    }
    // The edge is drawn first, tinted by the edge colour, so the glyph drawn after it lands on
    // top.
    if ((f->typeFlags & FontTypeEdge) != 0) {
        SetBrightnessPacked(w.colors.edgePacked);
        PlaceTextureGlyph(w, f->edgeGraph, true, e, l, t, pen);
    }
    SetBrightnessPacked(w.colors.glyphPacked);
    PlaceTextureGlyph(w, f->cacheGraph, false, e, l, t, pen);
    if (w.vertical) SetDrawViewport(area.left, area.top, area.right, area.bottom);
    SelectBlendGraph(blendGraph, borderParam, borderRange);
    SetBrightnessPacked(bright);
}

// ---- Memory fonts: the cell's pixels blended into the software image.

// What one cell pixel writes: false leaves the target pixel (or writes 0
// when the glyph box is drawn opaque).
struct OneBitKernel {
    uint32_t color;
    bool operator()(uint8_t v, uint32_t* out) const {
        *out = color;
        return v != 0;
    }
};
struct EdgedKernel {
    uint32_t color, edge;
    bool operator()(uint8_t v, uint32_t* out) const {
        *out = v == 1 ? color : edge;
        return v != 0;
    }
};
// 16-level glyphs: the colour with alpha 16 * v in the alpha byte.
struct AlphaKernel {
    uint32_t color;
    int32_t alphaShift;  // 16 for the 565 + alpha layout, 24 for 32 bits
    // v is the stored level less 1, so alpha runs 16..240 for v 1..15, and v 0 writes nothing.
    bool operator()(uint8_t v, uint32_t* out) const {
        *out = color | static_cast<uint32_t>(16 * v) << alphaShift;
        return v != 0;
    }
};
// 16-level glyphs over 16-level edges.
struct BlendKernel {
    uint32_t color, edge;
    bool is565;
    bool operator()(uint8_t v, uint32_t* out) const {
        const int32_t g = v & 0x0F, e = v >> 4;
        const int32_t alphaShift = is565 ? 16 : 24;
        // A full glyph nibble of 15 is fully opaque, whatever the edge.
        if (g == 15) {
            *out = color | 255u << alphaShift;
        } else if (g > 0) {
            // alpha is the glyph's 16 * g plus the edge filling the rest, and k is the glyph's
            // share of it in 256ths. For example, g 8 over edge 15 gives alpha 128 + 105 = 233 and
            // k = 32768 / 233 = 140, so a glyph channel of 255 over an edge channel of 0 mixes to
            // (255 * 140) >> 8 = 139. With no edge, k is 256 and the glyph colour comes through
            // whole.
            const int32_t alpha = 16 * g + (15 - g) * e;
            const int32_t k = 4096 * g / alpha;
            auto mix = [k](int32_t gc, int32_t ec) { return ec + (((gc - ec) * k) >> 8); };
            uint32_t c = 0;
            if (is565) {
                c = static_cast<uint32_t>(mix((color >> 11) & 31, (edge >> 11) & 31)) << 11 |
                    static_cast<uint32_t>(mix((color >> 5) & 63, (edge >> 5) & 63)) << 5 |
                    static_cast<uint32_t>(mix(color & 31, edge & 31));
            } else {
                c = static_cast<uint32_t>(mix((color >> 16) & 255, (edge >> 16) & 255)) << 16 |
                    static_cast<uint32_t>(mix((color >> 8) & 255, (edge >> 8) & 255)) << 8 |
                    static_cast<uint32_t>(mix(color & 255, edge & 255));
            }
            *out = c | static_cast<uint32_t>(alpha) << alphaShift;
        } else if (e > 0) {
            *out = edge | static_cast<uint32_t>(16 * e) << alphaShift;
        } else {
            return false;
        }
        return true;
    }
};

// memcpy writes the low bytes of v as one Pixel, at any alignment.
template <class Pixel>
void Store(uint8_t* p, uint32_t v) {
    const Pixel px = static_cast<Pixel>(v);
    std::memcpy(p, &px, sizeof px);
}

// Walks the target pixels of the clipped box; (u, v) are the cell's column
// and row of each. One loop per direction and opacity, so the pixel loop
// itself chooses nothing.
template <class Pixel, bool OneBit, bool Vertical, bool Opaque, class Kernel>
void DrawCellLoop(const Walk& w, const uint8_t* cell, const plat::RECT& box, int32_t boxX, int32_t boxY,
                  Kernel kernel) {
    const int32_t pitch = w.font->memCachePitch;
    const MEMIMG* t = w.target;
    for (int32_t ty = box.top; ty < box.bottom; ++ty) {
        uint8_t* p = t->Pixels + static_cast<intptr_t>(ty) * t->Pitch + static_cast<intptr_t>(box.left) * sizeof(Pixel);
        // Horizontal: one cell row, left to right. Vertical (a quarter turn
        // clockwise, the cell's first row in the box's rightmost column): one
        // cell column, from the bottom row up.
        const int32_t u0 = Vertical ? ty - boxY : box.left - boxX;
        // Vertical example: with boxX 100 and the box clipped to start at column 95, v0 is 4, and
        // the cell row counts down from there to row 0 at column 99.
        const int32_t v0 = Vertical ? boxX - 1 - box.left : ty - boxY;
        const uint8_t* row = cell + static_cast<intptr_t>(v0) * pitch;
        for (int32_t i = 0, n = box.right - box.left; i < n; ++i, p += sizeof(Pixel)) {
            uint8_t value;
            if constexpr (Vertical) {
                const uint8_t* r = row - static_cast<intptr_t>(i) * pitch;
                if constexpr (OneBit) {
                    value = (r[u0 >> 3] >> (7 - (u0 & 7))) & 1;
                } else {
                    value = r[u0];
                }
            } else {
                const int32_t u = u0 + i;
                if constexpr (OneBit) {
                    value = (row[u >> 3] >> (7 - (u & 7))) & 1;
                } else {
                    value = row[u];
                }
            }
            uint32_t out = 0;
            if (kernel(value, &out)) {
                Store<Pixel>(p, out);
            } else if constexpr (Opaque) {
                Store<Pixel>(p, 0);
            }
        }
    }
}

// Horizontal 16-level glyphs through the row kernels, the box at once.
void DrawAlphaCellRows(const Walk& w, const uint8_t* cell, const plat::RECT& box, int32_t boxX, int32_t boxY,
                       const AlphaKernel& kernel) {
    const AlphaGlyphRowArgs args{kernel.color, kernel.alphaShift, w.transFlag == 0};
    const int32_t pitch = w.font->memCachePitch;
    const MEMIMG* t = w.target;
    uint8_t* p = t->Pixels + static_cast<intptr_t>(box.top) * t->Pitch + static_cast<intptr_t>(box.left) * 4;
    // The level start skips the rows and columns clipped off the box's top and left, in step with
    // the pixel start.
    const uint8_t* levels = cell + static_cast<intptr_t>(box.top - boxY) * pitch + (box.left - boxX);
    w.alphaRows(p, t->Pitch, levels, pitch, box.right - box.left, box.bottom - box.top, args);
}

template <class Pixel, bool OneBit, class Kernel>
void DrawCell(const Walk& w, const uint8_t* cell, const plat::RECT& box, int32_t boxX, int32_t boxY, Kernel kernel) {
    const bool opaque = w.transFlag == 0;
    // Only 16-level glyphs in 32-bit pixels drawn horizontally take the row kernels. The test is
    // made at compile time, so the other kernels never reach DrawAlphaCellRows.
    if constexpr (std::is_same_v<Kernel, AlphaKernel> && std::is_same_v<Pixel, uint32_t> && !OneBit) {
        if (!w.vertical) {
            DrawAlphaCellRows(w, cell, box, boxX, boxY, kernel);
            return;
        }
    }
    if (!w.vertical) {
        if (opaque) {
            DrawCellLoop<Pixel, OneBit, false, true>(w, cell, box, boxX, boxY, kernel);
        } else {
            DrawCellLoop<Pixel, OneBit, false, false>(w, cell, box, boxX, boxY, kernel);
        }
    } else if (opaque) {
        DrawCellLoop<Pixel, OneBit, true, true>(w, cell, box, boxX, boxY, kernel);
    } else {
        DrawCellLoop<Pixel, OneBit, true, false>(w, cell, box, boxX, boxY, kernel);
    }
}

// Whether memory glyphs can be drawn into the walk's target at all: a depth
// with kernels for the font's type, and the layout they write the target's.
// The same for every character of a string.
bool MemoryTargetFits(const Walk& w) {
    const int32_t D = w.depth;
    const bool antiAlias = (w.font->typeFlags & FontTypeAntiAlias) != 0;
    if (D != 8 && D != 16 && D != 32) return false;
    if (D == 8 && antiAlias) return false;
    // At depth 16, anti-aliased fonts need 4-byte pixels (the 565 + alpha layout, with alpha at
    // shift 16) and other fonts need 2; depth 8 takes 1 and depth 32 takes 4.
    const int32_t bytes = D == 8 ? 1 : (D == 16 && !antiAlias ? 2 : 4);
    return w.target != nullptr && MemImgHasPixels(w.target) && GetMemImgPixelByte(w.target) == bytes;
}

void DrawMemoryGlyph(const Walk& w, const FontCacheEntry* e, int32_t t, double pen) {
    if (!w.memoryTargetFits) return;
    const FontData* f = w.font;
    const int32_t D = w.depth;
    const int32_t cw = e->boxWidth, ch = e->boxHeight;
    int32_t boxX, boxY;
    plat::RECT box;
    if (!w.vertical) {
        // Horizontal boxes run right from the pen. Vertical boxes run down from it, and their
        // width, the glyph's height, lies to the left of boxX.
        boxX = w.x + DoubleToInt(pen) + e->offsetX;
        boxY = w.y + e->offsetY;
        box = plat::RECT{boxX, boxY, boxX + cw, boxY + ch};
    } else {
        boxX = w.x + f->textHeight - e->offsetY;  // one past the box's right edge
        boxY = w.y + DoubleToInt(pen) + e->offsetX;
        box = plat::RECT{boxX - ch, boxY, boxX, boxY + cw};
    }
    ClipRectByRect(&box, &w.clip);
    // A glyph wholly outside the clip draws nothing, but the caller still advances the pen past
    // it.
    if (box.right <= box.left || box.bottom <= box.top) return;
    // Memory caches are one column of cells, so the cell's top row t times the pitch is the cell's
    // first byte.
    const uint8_t* cell = f->memCache + static_cast<intptr_t>(t) * f->memCachePitch;
    // Colours are masked to the pixel width below. The 16-level kinds also drop the bits from the
    // alpha shift up, where the kernels put alpha.
    const uint32_t color = w.colors.glyph, edge = w.colors.edge;
    switch (f->typeFlags) {
    case 0:
        if (D == 8) DrawCell<uint8_t, true>(w, cell, box, boxX, boxY, OneBitKernel{color & 0xFF});
        if (D == 16) DrawCell<uint16_t, true>(w, cell, box, boxX, boxY, OneBitKernel{color & 0xFFFF});
        if (D == 32) DrawCell<uint32_t, true>(w, cell, box, boxX, boxY, OneBitKernel{color});
        break;
    case 1:
        if (D == 8) DrawCell<uint8_t, false>(w, cell, box, boxX, boxY, EdgedKernel{color & 0xFF, edge & 0xFF});
        if (D == 16) DrawCell<uint16_t, false>(w, cell, box, boxX, boxY, EdgedKernel{color & 0xFFFF, edge & 0xFFFF});
        if (D == 32) DrawCell<uint32_t, false>(w, cell, box, boxX, boxY, EdgedKernel{color, edge});
        break;
    case 2:
        // Depth 8 has no 16-level drawing here; MemoryTargetFits already refuses that combination.
        if (D == 16) DrawCell<uint32_t, false>(w, cell, box, boxX, boxY, AlphaKernel{color & 0xFFFF, 16});
        if (D == 32) DrawCell<uint32_t, false>(w, cell, box, boxX, boxY, AlphaKernel{color & 0xFFFFFF, 24});
        break;
    case 3:
        if (D == 16)
            DrawCell<uint32_t, false>(w, cell, box, boxX, boxY, BlendKernel{color & 0xFFFF, edge & 0xFFFF, true});
        if (D == 32) {
            DrawCell<uint32_t, false>(w, cell, box, boxX, boxY, BlendKernel{color & 0xFFFFFF, edge & 0xFFFFFF, false});
        }
        break;
    default:
        break;
    }
}

}  // namespace

int RenderFontString(int32_t drawFlag, int32_t x, int32_t y, uint8_t scaleFlag, double scaleX, double scaleY,
                     const char* string, uint32_t color, MEMIMG* target, const plat::RECT* clipRect, int32_t transFlag,
                     HandleValue font, uint32_t edgeColor, int32_t length, int32_t vertical, int32_t* outSize) {
    // Returns -1 before anything is cached when the screen is locked or font output is refused.
    if (DrawState.ScreenLocked != 0 || FontOutputRefused()) return -1;
    FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    // Memory caches never scale. A draw with scaleFlag 0 uses scale 1 whatever scaleX and scaleY
    // say, while measuring keeps them for texture fonts.
    if ((drawFlag != 0 && scaleFlag == 0) || f->textureCache == 0) {
        scaleFlag = 0;
        scaleX = scaleY = 1.0;
    }
    // The pen runs down the page for vertical strings, so their advances take the y scale.
    const double advanceScale = vertical == 1 ? scaleY : scaleX;
    Walk w{};
    w.font = f;
    w.handle = font;
    w.x = x;
    w.y = y;
    w.scaled = scaleFlag != 0;
    w.scaleX = scaleX;
    w.scaleY = scaleY;
    w.vertical = vertical == 1;
    // A null or empty string returns 0 and leaves outSize untouched.
    if (string == nullptr || string[0] == '\0') return 0;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(std::strlen(string), INT32_MAX));
    if (length == -1 || length > n) length = n;

    std::vector<FontCodeItem>& items = StringItemBuffer();
    // Every item takes at least one byte of the string, so length items always fit.
    if (length > static_cast<int32_t>(items.size())) items.resize(static_cast<size_t>(length));
    int32_t count = 0;
    CacheFontStringChars(font, string, length, items.data(), static_cast<int32_t>(items.size()), &count);

    double pen = 0;
    // Any drawFlag other than 1 only measures, although a non-zero drawFlag still resets the scale
    // above.
    if (drawFlag == 1) {
        // Only drawing needs the colours.
        BrightColor(color, &w.colors.glyph, &w.colors.glyphPacked);
        BrightColor(edgeColor, &w.colors.edge, &w.colors.edgePacked);
        w.alphaRows = SelectAlphaGlyphRows();
        w.target = target;
        w.transFlag = transFlag;
        w.depth = SoftImageDepthOr16();
        // Without both a target and a clip rectangle, the memory path has no target and memory
        // glyphs are skipped; texture glyphs do not use the target.
        if (target != nullptr && clipRect != nullptr) {
            // Writes stay inside the image whatever the clip rectangle says.
            w.clip = *clipRect;
            const plat::RECT whole{0, 0, target->Width, target->Height};
            ClipRectByRect(&w.clip, &whole);
        } else {
            w.target = nullptr;
        }
        w.memoryTargetFits = MemoryTargetFits(w);
        for (int32_t i = 0; i < count; ++i) {
            const FontCodeItem& item = items[static_cast<size_t>(i)];
            const FontCacheEntry* e = FindGlyph(f, font, item);
            int32_t l = 0, t = 0;
            FontCellOrigin(f, e->cell, &l, &t);
            // Spaces, the 0x81 0x40 pair and glyphs with empty boxes draw nothing but still move
            // the pen.
            const bool blank = item.bytes[0] == 0x20 || (item.bytes[0] == 0x81 && item.bytes[1] == 0x40) ||
                               (e->boxWidth == 0 && e->boxHeight == 0);
            if (!blank) {
                // Any textureCache value other than 1 takes the memory path.
                if (f->textureCache == 1) {
                    DrawTextureGlyph(w, e, l, t, pen);
                } else {
                    DrawMemoryGlyph(w, e, t, pen);
                }
            }
            // The pen stays a double so that scaled advances are not rounded one by one: advance
            // 10, spacing 1 and scale 1.5 add 16.5 per character, giving 49.5 after three.
            pen += (e->advance + f->charSpacing) * advanceScale;
        }
    } else {
        // Measuring walks the same items, stepping pos one or two bytes per character, and stops
        // at length or at the last item, whichever comes first. FindGlyph still caches any glyph
        // it finds missing.
        for (int32_t pos = 0, i = 0; pos < length && i < count; ++i) {
            const FontCodeItem& item = items[static_cast<size_t>(i)];
            const FontCacheEntry* e = FindGlyph(f, font, item);
            // No character set has a lead byte below 0x80.
            pos += static_cast<uint8_t>(string[pos]) >= 0x80 && IsLeadByte(string + pos, f->charSetIndex) ? 2 : 1;
            pen += (e->advance + f->charSpacing) * advanceScale;
        }
    }
    const int32_t width = DoubleToInt(pen);
    if (outSize != nullptr) {
        // For vertical strings the pen distance becomes the height and the text height the width.
        outSize[0] = vertical == 1 ? f->textHeight : width;
        outSize[1] = vertical == 1 ? width : f->textHeight;
    }
    return width;
}

// Measures the first length bytes (-1 for all) at scale 1, without drawing or touching a target.
int GetFontStringWidth(const char* string, int32_t length, HandleValue font, int32_t vertical) {
    return RenderFontString(0, 0, 0, 0, 1.0, 1.0, string, 0, nullptr, nullptr, 0, font, 0, length, vertical, nullptr);
}
