#pragma once
// The glyph cache of a font: its geometry, the string surface or cache
// graphics it draws through, and the rendering of characters into cells,
// replaced round robin once every cell is used.
#include <cstdint>

#include "core/handle_table.h"
#include "font/font_data.h"

struct FontCacheGeometry {
    int32_t cellCount;
    int32_t cacheWidth;
    int32_t cacheHeight;
    int32_t cellsPerColumn;
};
// Texture caches: power-of-two sides from 512 x 512 (or from the cell count
// asked for), at least 10 cells when automatic. 0, or -1 for a cell size
// that fits no texture.
int ComputeTextureCacheGeometry(int32_t cellSize, int32_t requestedCells, FontCacheGeometry* out);
// Memory caches: one column of cells, 327680 pixels' worth (at least 20)
// when automatic.
int ComputeMemoryCacheGeometry(int32_t cellSize, int32_t requestedCells, FontCacheGeometry* out);

// Builds the cache of a font being created (its mode, geometry, cache memory
// and surfaces); 0, or -1 with the failure logged.
int SetupFontCache(HandleValue handle);
// Makes the string surface or the cache graphics whose lost flag is set;
// a flag is cleared only when its remaking succeeded. 0, or -1.
int CreateFontCacheScreen(HandleValue handle);
int ResetFontCache(HandleValue handle);
// One item per character of the string's first `length` bytes (-1: all)
// into items (at most capacity; null items: the font system's own buffer of
// FontCharBatchSize), caching the characters not cached yet (at most
// FontCharBatchSize and the cell count). 0, or -1 for an invalid handle.
int CacheFontStringChars(HandleValue handle, const char* string, int32_t length, FontCodeItem* items, int32_t capacity,
                         int32_t* count);
// Renders each item into the next cache entry; the entry of the last one,
// or null when nothing was done (screen locked, no display, bad handle).
FontCacheEntry* AddCharsToFontCache(int32_t count, const FontCodeItem* items, HandleValue handle);
// The cell rectangle of an entry's cell in the cache image.
void FontCellOrigin(const FontData* f, int32_t cell, int32_t* x, int32_t* y);
