/*
 * Sets up and fills the glyph cache of each font, held either as texture graphs or as a one-column
 * bitmap in memory. SetupFontCache sizes the cache from the cell size, tries the texture path
 * first and falls back to memory. CreateFontCacheScreen builds whatever its lost flags mark as
 * missing. CacheFontStringChars splits a string into one- or two-byte codes and gathers the ones
 * not yet in the code table into FontCharBatch. It then calls AddCharsToFontCache, which renders
 * each code with GetGlyphOutlineA into the next entry of a ring of cells. Once the ring is full,
 * new codes evict the oldest ones.
 */
#include "font/glyph_cache.h"

#include <algorithm>
#include <cmath>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "font/font_handles.h"
#include "font/glyph_cell_render.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface2d.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"

namespace {

// Characters waiting to be rendered by one CacheFontStringChars.
FontCodeItem FontCharBatch[FontCharBatchSize];
// The items of a caller that passes no buffer of its own.
FontCodeItem OwnItems[FontCharBatchSize];

// The identity matrix in GDI's FIXED form {fraction, value}, so {0, 1} is 1.0.
constexpr plat::MAT2 IdentityMatrix = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

bool Edged(const FontData* f) {
    return (f->typeFlags & FontTypeEdge) != 0;
}

int32_t SoftImageDepthOr16() {
    return ScreenModeState.SoftImageDepth != 0 ? ScreenModeState.SoftImageDepth : 16;
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int SetupTextureCache(FontData* f, HandleValue handle) {
    FontCacheGeometry g{};
    if (ComputeTextureCacheGeometry(f->cellSize, FontSystem.FontCacheCellCount, &g) != 0) return -1;
    f->cellCount = g.cellCount;
    f->cacheWidth = g.cacheWidth;
    f->cacheHeight = g.cacheHeight;
    f->cellsPerColumn = g.cellsPerColumn;
    // Marks the cache graph as missing so CreateFontCacheScreen builds it.
    f->cacheGraphLost = 1;
    return CreateFontCacheScreen(handle);
}

int SetupStaging(FontData* f) {
    const bool alpha = (f->typeFlags & FontTypeAntiAlias) != 0;
    // Anti-aliased fonts stage in the alpha format and the others in the alpha-test format.
    const PixelFormatDesc* format = FontNeighbours.SelectTextureFormat(alpha ? 1 : 0, alpha ? 0 : 1, 0, 0);
    GraphImage& s = f->stagingImage;
    if (format != nullptr) s.Format = *format;
    // An edged cell has its glyph half and its edge half side by side, so the width doubles. The
    // height gains the edge on both sides. TransferStaged reads the edge half from x = cellSize.
    s.Width = Edged(f) ? f->cellSize * 2 : f->cellSize;
    s.Height = Edged(f) ? f->cellSize + 2 * f->edgeSize : f->cellSize;
    s.Pitch = s.Width * 2;  // the cells' texture formats are 16-bit
    const int64_t bytes = static_cast<int64_t>(s.Pitch) * s.Height;
    // A size above INT32_MAX is treated like a failed allocation.
    s.Pixels = bytes <= INT32_MAX ? TrackedAllocZeroed(static_cast<int32_t>(bytes), nullptr, 0) : nullptr;
    if (s.Pixels == nullptr) {
        WriteLog("文字キャッシュ処理用メモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

int SetupMemoryCache(FontData* f, HandleValue handle) {
    FontCacheGeometry g{};
    ComputeMemoryCacheGeometry(f->cellSize, FontSystem.FontCacheCellCount, &g);
    // A plain font needs 1 bit per pixel, while edge or anti-alias needs 8. For a 24-pixel cell
    // the pitch comes out as 3 or 24 bytes.
    const int32_t bits = f->typeFlags == 0 ? 1 : 8;
    f->cellCount = g.cellCount;
    f->cacheWidth = g.cacheWidth;
    f->cacheHeight = g.cacheHeight;
    f->cellsPerColumn = g.cellsPerColumn;
    f->memCacheBitDepth = bits;
    f->memCachePitch = (bits * f->cacheWidth + 7) / 8;
    const int64_t bytes = static_cast<int64_t>(f->memCachePitch) * f->cacheHeight;
    f->memCache =
        bytes <= INT32_MAX ? static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(bytes), nullptr, 0)) : nullptr;
    if (f->memCache == nullptr) {
        WriteLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return -1;
    }
    // A memory font draws through a string surface, so that surface is marked for creation.
    f->cacheScreenLost = 1;
    if (CreateFontCacheScreen(handle) != 0) {
        WriteLog("フォント用描画スクリーンの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// The string surface: a screen-sized piece in system memory.
int MakeCacheScreen(FontData* f) {
    // 640 × 480 is used when no screen mode size is set.
    int32_t w = ScreenModeState.Width != 0 ? ScreenModeState.Width : 640;
    int32_t h = ScreenModeState.Height != 0 ? ScreenModeState.Height : 480;
    GraphCreateFlags flags{};
    flags.TextureFlag = 0;
    flags.AlphaChFlag = (f->typeFlags & FontTypeAntiAlias) != 0 ? 1 : 0;
    flags.DrawValid = 0;
    flags.SystemMemFlag = 1;
    flags.AlphaTestFlag = 0;
    flags.ColorBitDepth = static_cast<uint8_t>(SoftImageDepthOr16());
    const HandleValue piece = AddSurface2D(w, h, 0, 0, -1, nullptr, 0, 0, &flags);
    if (piece < 0) return -1;
    f->cacheScreen = piece;
    // Registers the font's lost flag with the surface so a lost surface is rebuilt on the next
    // CreateFontCacheScreen.
    SetSurface2DLostFlag(piece, &f->cacheScreenLost);
    return 0;
}

// The cache graphics: a texture graph with the edge half beside the glyph
// half, made with the creation settings the cells need.
int MakeCacheGraph(FontData* f, HandleValue handle) {
    // The settings for new graphs are global. They are saved here, changed for the cache graph,
    // and restored before the result is checked, so a failure does not leave them changed.
    const int32_t alphaCh = GetAlphaChForNewGraphs(), depth = GetColorBitDepthForNewGraphs();
    const int32_t alphaTest = GetAlphaTestForNewGraphs(), canTexture = CanCreateTextureGraphs();
    const int32_t antiAlias = (f->typeFlags & FontTypeAntiAlias) != 0 ? 1 : 0;
    SetAlphaChForNewGraphs(antiAlias);
    SetAlphaTestForNewGraphs(antiAlias ? 0 : 1);
    SetColorBitDepthForNewGraphs(16);
    SetUse3DForNewGraphs(1);
    const HandleValue graph = CreateBlankGraphDefault(Edged(f) ? f->cacheWidth * 2 : f->cacheWidth, f->cacheHeight, 0);
    HandleValue edge = -1;
    // The edge graph is the right half of the double-width cache graph, starting at x =
    // cacheWidth.
    if (graph >= 0 && Edged(f)) edge = DeriveGraph(f->cacheWidth, 0, f->cacheWidth, f->cacheHeight, graph);
    SetAlphaTestForNewGraphs(alphaTest);
    SetAlphaChForNewGraphs(alphaCh);
    SetColorBitDepthForNewGraphs(depth);
    SetUse3DForNewGraphs(canTexture);
    if (graph < 0) return -1;
    f->cacheGraph = graph;
    f->edgeGraph = edge;
    SetGraphDeleteFlagPtr(graph, &f->cacheGraphLost);
    // Starts fully transparent white.
    FillGraph(graph, 255, 255, 255, 0);
    // A new cache graph holds no glyphs, so every cached code is dropped.
    ResetFontCache(handle);
    return 0;
}

// Copies the staged glyph (box and edge, cut to the cell) into the cache
// graph, and its edge half into the edge graph's cell.
void TransferStaged(FontData* f, const FontCacheEntry* entry, int32_t x, int32_t y) {
    // The copy is cut to the cell and to the staging height, so it never crosses into the next
    // cell.
    const int32_t w = std::min<int32_t>(entry->boxWidth, f->cellSize);
    const int32_t h = std::min<int32_t>(entry->boxHeight, std::min(f->cellSize, f->stagingImage.Height));
    if (w <= 0 || h <= 0) return;
    const plat::RECT glyph{0, 0, w, h};
    TransferImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &f->stagingImage, nullptr, &glyph, x, y,
                             f->cacheGraph, 0);
    if (Edged(f)) {
        // The edge half sits cellSize to the right in the staging image and cacheWidth to the
        // right in the cache graph.
        const plat::RECT edge{f->cellSize, 0, f->cellSize + w, h};
        TransferImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &f->stagingImage, nullptr, &edge,
                                 x + f->cacheWidth, y, f->cacheGraph, 0);
    }
}

[[noreturn]] void GlyphFailure() {
    ExitWithFatalError("GetGlyphOutline 関数が失敗しました");
}

// Renders one character into the entry (cell already cleared).
void RenderEntry(FontData* f, plat::HDC dc, const plat::TEXTMETRICA& tm, const FontCodeItem& item,
                 FontCacheEntry* entry, int32_t x, int32_t y) {
    const int32_t e = Edged(f) ? f->edgeSize : 0;
    const bool grey = (f->typeFlags & FontTypeAntiAlias) != 0;
    const plat::UINT format = grey ? plat::GGO_GRAY4_BITMAP : plat::GGO_BITMAP;
    // A two-byte code is lead × 256 + trail: bytes 0x82, 0xA0 give 0x82A0.
    const plat::UINT code = item.bytes[1] != 0 ? item.bytes[0] * 256u + item.bytes[1] : item.bytes[0];
    plat::GLYPHMETRICS gm{};
    // A first call with no buffer returns the size the bitmap needs, along with the glyph metrics.
    const plat::DWORD size = plat::GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &IdentityMatrix);
    if (size == plat::GDI_ERROR) GlyphFailure();
    // These codes get an advance but no box, and nothing is rendered or transferred for them.
    const bool blank = item.bytes[0] == 0x20 || (item.bytes[0] == 0x81 && item.bytes[1] == 0x40);
    entry->advance = Clamp16(gm.gmCellIncX);
    if (blank) {
        entry->offsetX = 0;
        entry->offsetY = 0;
        entry->boxWidth = 0;
        entry->boxHeight = 0;
    } else {
        entry->offsetX = Clamp16(gm.gmptGlyphOrigin.x);
        // The cell top is the ascent, so the y offset is ascent minus the glyph's origin height.
        entry->offsetY = Clamp16(static_cast<int64_t>(tm.tmAscent) - gm.gmptGlyphOrigin.y);
        entry->boxWidth = Clamp16(gm.gmBlackBoxX);
        entry->boxHeight = Clamp16(gm.gmBlackBoxY);
        // A glyph without bytes, or reported without rows, has no pixels to draw.
        if (size > 0 && gm.gmBlackBoxY > 0) {
            // Bytes per row from total size over rows, rounded down to a multiple of 4 to match
            // GDI's row alignment.
            const uint32_t rowPitch = (size / gm.gmBlackBoxY) & ~3u;
            // One extra row on each side of the bits, zeroed by the allocation. The bits start
            // rowPitch bytes in.
            const int64_t blockBytes = 2 * static_cast<int64_t>(rowPitch) + size;
            auto* block = blockBytes <= INT32_MAX
                              ? static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<int32_t>(blockBytes), nullptr, 0))
                              : nullptr;
            if (block == nullptr) ExitWithFatalError("アンチエイリアス文字取得用バッファの確保に失敗しました");
            uint8_t* bits = block + rowPitch;
            if (plat::GetGlyphOutlineA(dc, code, format, &gm, size, bits, &IdentityMatrix) == plat::GDI_ERROR) {
                TrackedFree(block);
                GlyphFailure();
            }
            // Only what the bytes hold is read.
            const int64_t maxWidth = grey ? rowPitch : static_cast<int64_t>(rowPitch) * 8;
            GlyphBits g{};
            g.bits = bits;
            g.pitch = static_cast<int32_t>(rowPitch);
            g.width = static_cast<int32_t>(std::min<int64_t>(gm.gmBlackBoxX, maxWidth));
            g.rows = rowPitch > 0 ? static_cast<int32_t>(std::min<int64_t>(gm.gmBlackBoxY, size / rowPitch)) : 0;
            g.grey = grey;
            if (f->textureCache == 0) {
                RenderGlyphToMemoryCell(f->memCache + static_cast<intptr_t>(y) * f->memCachePitch, f->memCachePitch,
                                        f->cellSize, f->typeFlags, e, g);
            } else if (f->stagingImage.Pixels != nullptr) {
                RenderGlyphToStaging(static_cast<uint16_t*>(f->stagingImage.Pixels), f->stagingImage.Pitch / 2,
                                     f->stagingImage.Height, f->cellSize, f->typeFlags, e, f->stagingImage.Format, g);
            }
            TrackedFree(block);
        }
    }
    // The edge adds edgeSize on each side: an advance of 10 with edge 2 becomes 14. The box is
    // then capped at the cell size.
    entry->advance = Clamp16(entry->advance + 2 * static_cast<int64_t>(e));
    entry->boxWidth = Clamp16(std::min<int64_t>(entry->boxWidth + 2 * static_cast<int64_t>(e), f->cellSize));
    entry->boxHeight = Clamp16(std::min<int64_t>(entry->boxHeight + 2 * static_cast<int64_t>(e), f->cellSize));
    if (f->textureCache != 0 && !blank) TransferStaged(f, entry, x, y);
}

}  // namespace

// Requests of 0 or less double the smaller side of a 512 × 512 texture until it holds 10 cells. A
// 200-pixel cell needs 1024 × 512, which holds 5 × 2 cells. Otherwise the side is (floor(√cells) +
// 1) cells, rounded up to a power of two. 100 cells of 24 pixels need 264, which rounds to 512 and
// holds 441 cells before the FontCacheEntryMax cap. A side above 65536 fails.
int ComputeTextureCacheGeometry(int32_t cellSize, int32_t requestedCells, FontCacheGeometry* out) {
    if (cellSize <= 0) return -1;
    int64_t width = 512, height = 512;
    if (requestedCells <= 0) {
        while ((width / cellSize) * (height / cellSize) < 10) {
            if (width <= height) {
                width *= 2;
            } else {
                height *= 2;
            }
            if (width > 65536 || height > 65536) return -1;
        }
    } else {
        const int64_t side = (static_cast<int64_t>(std::sqrt(static_cast<float>(requestedCells))) + 1) * cellSize;
        int64_t p = 8;
        while (p < side) p *= 2;
        if (p > 65536) return -1;
        width = height = p;
    }
    const int64_t cells = (width / cellSize) * (height / cellSize);
    out->cellCount = static_cast<int32_t>(std::min<int64_t>(cells, FontCacheEntryMax));
    out->cacheWidth = static_cast<int32_t>(width);
    out->cacheHeight = static_cast<int32_t>(height);
    out->cellsPerColumn = static_cast<int32_t>(height / cellSize);
    return 0;
}

int ComputeMemoryCacheGeometry(int32_t cellSize, int32_t requestedCells, FontCacheGeometry* out) {
    if (cellSize <= 0) return -1;
    int64_t cells = requestedCells;
    // By default the cache is about 327680 pixels: a 16-pixel cell gets 1280 cells and a 200-pixel
    // one 8, raised to 20. The total is capped at FontCacheEntryMax.
    if (cells <= 0) cells = std::max<int64_t>(327680 / (static_cast<int64_t>(cellSize) * cellSize), 20);
    cells = std::min<int64_t>(cells, FontCacheEntryMax);
    out->cellCount = static_cast<int32_t>(cells);
    out->cacheWidth = cellSize;
    out->cacheHeight = static_cast<int32_t>(cells * cellSize);
    out->cellsPerColumn = static_cast<int32_t>(cells);
    return 0;
}

int SetupFontCache(HandleValue handle) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    // The texture path also needs a staging image. If its set-up fails, the font falls back to a
    // memory cache.
    if (f->textureCache == 1) {
        if (SetupTextureCache(f, handle) != 0) {
            WriteLog("テクスチャ文字キャッシュの作成に失敗しました\n");
            // A memory font has no cache graph to remake: left set, the flag
            // would make the string surface's set-up below try the texture
            // again, failing the font or giving it a graph it never draws.
            f->textureCache = 0;
            f->cacheGraphLost = 0;
        } else {
            return SetupStaging(f);
        }
    }
    return SetupMemoryCache(f, handle);
}

int CreateFontCacheScreen(HandleValue handle) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    // A flag is cleared only once its surface exists again, so a failure
    // here is tried again on the next use.
    if (f->cacheScreenLost == 1 && MakeCacheScreen(f) != 0) return -1;
    if (f->cacheGraphLost == 1 && MakeCacheGraph(f, handle) != 0) return -1;
    return 0;
}

int ResetFontCache(HandleValue handle) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    FillBytes(f->codeTable, 0, sizeof f->codeTable);
    FillBytes(f->entries, 0, sizeof f->entries);
    for (int32_t i = 0; i < f->cellCount; ++i) f->entries[i].cell = i;
    // The entry after the last cell is marked -1, so entries must have room for cellCount + 1.
    f->entries[f->cellCount].cell = -1;
    // The ring of cells starts again from entry 0.
    f->nextEntry = 0;
    return 0;
}

// Cells run down a column first, then across: with 8 per column, cell 10 is at column 1, row 2.
void FontCellOrigin(const FontData* f, int32_t cell, int32_t* x, int32_t* y) {
    const int32_t perColumn = f->cellsPerColumn > 0 ? f->cellsPerColumn : 1;
    // Memory caches are one column: no division for their cells.
    if (cell >= 0 && cell < perColumn) {
        *x = 0;
        *y = cell * f->cellSize;
        return;
    }
    *x = (cell / perColumn) * f->cellSize;
    *y = (cell % perColumn) * f->cellSize;
}

// Writes every character, up to capacity, into items and returns the count through count. Only
// codes not yet cached are rendered. With no items buffer, the shared OwnItems buffer and
// FontCharBatchSize are used.
int CacheFontStringChars(HandleValue handle, const char* string, int32_t length, FontCodeItem* items, int32_t capacity,
                         int32_t* count) {
    FontData* f = GetFontData(handle);
    if (f == nullptr || string == nullptr) return -1;
    if (items == nullptr) {
        items = OwnItems;
        capacity = FontCharBatchSize;
    }
    int32_t n = 0;
    while (string[n] != '\0') ++n;
    // A length of -1, or one past the terminator, means the whole string.
    if (length != -1 && length < n) n = length;
    int32_t batch = 0, chars = 0;
    for (int32_t pos = 0; pos < n && chars < capacity;) {
        // The code is made from the bytes themselves, not read back from the
        // item just stored: a word load over fresh byte stores stalls.
        const uint8_t first = static_cast<uint8_t>(string[pos]);
        // No character set has a lead byte below 0x80.
        const bool lead = first >= 0x80 && IsLeadByte(string + pos, f->charSetIndex) != 0;
        // The byte after a lead byte belongs to it, even past the length.
        const uint8_t second = lead ? static_cast<uint8_t>(string[pos + 1]) : 0;
        auto put = [first, second](FontCodeItem* item) {
            item->bytes[0] = first;
            item->bytes[1] = second;
            item->bytes[2] = 0;
        };
        put(&items[chars++]);
        // Same key as the code table lookup in AddCharsToFontCache: 'A' is 65, and bytes 0x82,
        // 0xA0 give 0x82 + 0xA000.
        const int32_t code = first + 256 * second;
        // A batch holds at most FontCharBatchSize codes and never more than cellCount, so one
        // batch does not go around the ring more than once.
        if (f->codeTable[code].cached == 0 && batch < FontCharBatchSize && batch < f->cellCount) {
            put(&FontCharBatch[batch++]);
        }
        // A lead byte followed by the terminator ends the string.
        pos += (lead && second != 0) ? 2 : 1;
        // Stops after the lone lead byte, which is kept as a one-byte item.
        if (lead && second == 0) break;
    }
    if (batch > 0) AddCharsToFontCache(batch, FontCharBatch, handle);
    if (count != nullptr) *count = chars;
    return 0;
}

FontCacheEntry* AddCharsToFontCache(int32_t count, const FontCodeItem* items, HandleValue handle) {
    // Returns null while the screen is locked or output is refused. Otherwise it returns the entry
    // filled last.
    if (DrawState.ScreenLocked != 0 || FontOutputRefused()) return nullptr;
    FontData* f = GetFontData(handle);
    if (f == nullptr || items == nullptr || count <= 0) return nullptr;
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    // A missing DC or font selection ends the program instead of returning.
    if (dc == nullptr) ExitWithFatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    plat::HGDIOBJ old = plat::SelectObject(dc, f->fontObject);
    if (old == nullptr) {
        plat::DeleteDC(dc);
        ExitWithFatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    }
    plat::TEXTMETRICA tm{};
    plat::GetTextMetricsA(dc, &tm);
    FontCacheEntry* entry = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const FontCodeItem& item = items[i];
        // The next entry in the ring is reused. If it holds a code, that code's slot is unlinked
        // first so it no longer points to the cell.
        entry = &f->entries[f->nextEntry];
        if (entry->used != 0) {
            entry->slot->cached = 0;
            entry->slot->entry = nullptr;
            entry->used = 0;
        }
        FontCodeSlot* slot = &f->codeTable[item.bytes[0] + 256 * item.bytes[1]];
        // The code slot and the entry point to each other, so evicting the entry can find and
        // clear the slot.
        slot->cached = 1;
        slot->entry = entry;
        entry->slot = slot;
        entry->used = 1;
        int32_t x = 0, y = 0;
        FontCellOrigin(f, entry->cell, &x, &y);
        // A memory cell is cellSize rows of memCachePitch bytes. A texture font clears the whole
        // staging image for each character.
        if (f->textureCache == 0) {
            FillBytes(f->memCache + static_cast<intptr_t>(y) * f->memCachePitch, 0,
                      static_cast<size_t>(f->cellSize) * f->memCachePitch);
        } else if (f->stagingImage.Pixels != nullptr) {
            FillBytes(f->stagingImage.Pixels, 0,
                      static_cast<size_t>(f->stagingImage.Pitch) * static_cast<size_t>(f->stagingImage.Height));
        }
        RenderEntry(f, dc, tm, item, entry, x, y);
        // Wraps to entry 0 after the last cell.
        if (++f->nextEntry >= f->cellCount) f->nextEntry = 0;
    }
    plat::SelectObject(dc, old);
    plat::DeleteDC(dc);
    return entry;
}
