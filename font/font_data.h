#pragma once
// The font record FontData with its glyph cache entries and code slots, the
// font handle table, and the settings of the font system.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/image/pixel_format.h"
#include "platform/kernel/win_types.h"

constexpr int32_t FontTableSize = 40;
constexpr int32_t FontCacheEntryMax = 2024;  // cells of one font at most
constexpr int32_t FontCodeCount = 65536;     // one code slot per 16-bit character code
constexpr int32_t FontFaceNameSize = 256;
constexpr int32_t FontCharBatchSize = 256;  // characters cached by one CacheFontStringChars

// Type flags of a font.
constexpr int32_t FontTypeEdge = 1;       // an outline of edgeSize pixels in a second colour
constexpr int32_t FontTypeAntiAlias = 2;  // 16-level glyphs instead of 1-bit glyphs

struct FontCodeSlot;

struct FontCacheEntry {
    uint16_t used;
    int16_t offsetX;   // from the pen to the black box
    int16_t offsetY;   // from the top of the line to the black box
    int16_t advance;   // cell increment, plus twice the edge when edged
    int32_t cell;      // entry i uses cell i; -1 in the sentinel
    int16_t boxWidth;  // black box plus twice the edge, cut to the cell; 0 for blanks
    int16_t boxHeight;
    FontCodeSlot* slot;  // the code slot pointing here
};

struct FontCodeSlot {
    int32_t cached;
    FontCacheEntry* entry;
};

// One character as the cache routines pass it: first byte, second byte (0 for
// a single-byte character), 0.
struct FontCodeItem {
    uint8_t bytes[3];
};

struct FontData {
    int32_t check;
    int32_t* deleteFlagPtr;
    FontCacheEntry entries[FontCacheEntryMax + 1];
    FontCodeSlot codeTable[FontCodeCount];
    int32_t nextEntry;
    int32_t cellCount;
    uint8_t* memCache;
    int32_t memCachePitch;
    int32_t memCacheBitDepth;
    char faceName[FontFaceNameSize];
    int32_t thickness;
    int32_t size;
    int32_t textHeight;
    int32_t italic;
    int32_t charSpacing;
    int32_t cellSize;
    plat::HFONT fontObject;
    int32_t typeFlags;
    int32_t charSetIndex;
    int32_t edgeSize;
    int32_t cacheWidth;
    int32_t cacheHeight;
    int32_t cellsPerColumn;
    int32_t cacheScreen;      // Surface2D handle, -1 none
    int32_t cacheScreenLost;  // the piece's lost flag
    int32_t cacheGraph;       // graph handle, -1 none
    int32_t edgeGraph;        // right half of cacheGraph, -1 none
    int32_t cacheGraphLost;   // the graph's delete flag
    GraphImage stagingImage;
    int32_t textureCache;  // 1 texture mode, 0 memory mode
};

struct FontSystemBlock {
    HandleTableSlot Slots[FontTableSize];
    HandleTable Table{HandleTypeFont, FontTableSize, Slots, HandleTableFullFails, nullptr, HandleTableLowestFree};
    int32_t NoFontTextureCache;  // non-zero forbids texture caches
    int32_t FontCacheCellCount;  // cells asked for per font, 0 automatic
};
extern FontSystemBlock FontSystem;

// What the font code needs of Direct3D. The Direct3D back end fills it while
// it exists; absent, no texture format is known, so fonts keep their glyphs
// in memory.
struct FontNeighbourEntries {
    // The format a texture with these flags gets, or null.
    const PixelFormatDesc* (*SelectTextureFormat)(int32_t alphaCh, int32_t alphaTest, int32_t bits32,
                                                  int32_t drawValid);
};
extern const FontNeighbourEntries AbsentFontNeighbours;
extern FontNeighbourEntries FontNeighbours;

// The record of a live font handle, or null.
FontData* GetFontData(HandleValue handle);
// The handle of the font in a slot, built from its check number (-1 when free).
HandleValue FontHandleAt(int32_t slot);
