/*
 * Creates, queries and deletes font records kept in the FontSystem handle table, each tied to a
 * GDI font and a glyph cache. CreateFontToHandle fills in defaults, reserves a slot, allocates a
 * zeroed FontData and inserts it first. It then builds the GDI font, measures it to size the cache
 * cells, and hands off to SetupFontCache. Any failure after insertion goes through FailCreation,
 * so the half-built record is torn down by DeleteFontHandle. DeleteFontHandle releases the GDI
 * font, caches and staging buffer, raises the owner's delete flag, and only then removes and frees
 * the record.
 */
#include "font/font_handles.h"

#include <algorithm>

#include "core/absent_entry.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "font/glyph_cache.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface2d.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/system_info.h"
#include "platform/user/user.h"

// Shared font state: the handle table of all font records and the cache options, such as
// NoFontTextureCache and FontCacheCellCount, read by the cache set-up.
FontSystemBlock FontSystem{};

namespace {

// Neighbour table whose SelectTextureFormat is the Absent<0> entry; both exported tables below
// start from it.
constexpr FontNeighbourEntries kAbsentFontNeighbours = {
    .SelectTextureFormat = Absent<0>{},
};

// Windows character sets of the character-set indices.
constexpr plat::DWORD FontCharSetTable[3] = {plat::DEFAULT_CHARSET, plat::SHIFTJIS_CHARSET, plat::HANGEUL_CHARSET};

// Turns thickness into a GDI weight of thickness × 100, clamped to 0..1000: 6 gives 600, 20 gives
// 1000, -3 gives 0. Size goes in as the height and width 0 lets GDI choose. Quality is
// non-antialiased and the pitch fixed.
plat::HFONT MakeGdiFont(const char* face, int32_t size, int32_t thickness, int32_t italic, plat::DWORD charSet) {
    const int64_t weight = std::clamp<int64_t>(static_cast<int64_t>(thickness) * 100, 0, 1000);
    return plat::CreateFontA(size, 0, 0, 0, static_cast<int>(weight), italic != 0 ? 1 : 0, 0, 0, charSet,
                             plat::OUT_DEFAULT_PRECIS, plat::CLIP_DEFAULT_PRECIS, plat::NONANTIALIASED_QUALITY,
                             plat::FIXED_PITCH | plat::FF_DONTCARE, face);
}

// A texture glyph cache needs Direct3D with the two 16-bit texture formats
// the cells are built in.
bool TextureCacheUsable() {
    // The option, 3D use, Direct3D and hardware rendering must all be on before the texture
    // formats are asked for.
    if (FontSystem.NoFontTextureCache != 0 || GraphCreateSettings.Use3D == 0) return false;
    if (GraphSystemState.Direct3DUsable == 0 || GetSoftwareRenderingFlag() == 1) return false;
    // The (1,0,0,0) request is the anti-alias format and (0,1,0,0) the other one, as SetupStaging
    // chooses them. They must come back as 4444 and 5551.
    const PixelFormatDesc* alpha = FontNeighbours.SelectTextureFormat(1, 0, 0, 0);
    const PixelFormatDesc* test = FontNeighbours.SelectTextureFormat(0, 1, 0, 0);
    if (alpha == nullptr || test == nullptr) return false;
    return alpha->ColorBitDepth == 16 && alpha->RW == 4 && alpha->GW == 4 && alpha->BW == 4 && alpha->AW == 4 &&
           test->ColorBitDepth == 16 && test->RW == 5 && test->GW == 5 && test->BW == 5 && test->AW == 1;
}

// A software depth of 0 counts as 16.
int32_t SoftImageDepthOr16() {
    return ScreenModeState.SoftImageDepth != 0 ? ScreenModeState.SoftImageDepth : 16;
}

// Undoes a creation that failed after its record was put into the table.
HandleValue FailCreation(HandleValue handle, plat::HFONT pending) {
    // Only a GDI font not yet stored in the record is passed here. Once it sits in fontObject,
    // DeleteFontHandle frees it, so later failures pass null to avoid deleting it twice.
    if (pending != nullptr) plat::DeleteObject(pending);
    DeleteFontHandle(handle);
    return -1;
}

}  // namespace

const FontNeighbourEntries AbsentFontNeighbours = kAbsentFontNeighbours;
FontNeighbourEntries FontNeighbours = kAbsentFontNeighbours;

FontData* GetFontData(HandleValue handle) {
    return static_cast<FontData*>(HandleTableFind(&FontSystem.Table, handle));
}

HandleValue FontHandleAt(int32_t slot) {
    return HandleTableHandleAt(&FontSystem.Table, slot);
}

bool FontOutputRefused() {
    return IsDirectDrawOutput() == 1 && GetDirectDrawObject() == nullptr;
}

// Code page 949 gives index 2 (HANGEUL_CHARSET in the table); any other gives 1. Index 0 is used
// only when asked for.
int32_t DefaultCharSetIndex() {
    return plat::GetOEMCP() == 949 ? 2 : 1;
}

// Indices 0 and 1 both use the Shift-JIS lead-byte test.
int IsLeadByte(const char* p, int32_t charSetIndex) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (charSetIndex == 2) return c >= 0x80 ? 1 : 0;
    return IsSjisLeadByte(c);
}

HandleValue CreateFontToHandle(const char* faceName, int32_t size, int32_t thickness, int32_t typeFlags,
                               int32_t charSetIndex, int32_t edgeSize, int32_t italic, int32_t slot, int32_t check) {
    if (FontOutputRefused()) return -1;
    if (typeFlags == -1) typeFlags = 0;
    // Runs before the edge default below, so edgeSize -1 never sets the edge flag. Only an
    // explicit size above 1 does.
    if (edgeSize > 1) typeFlags |= FontTypeEdge;
    if (size == -1) size = 16;
    if (thickness == -1) thickness = 6;
    if (edgeSize == -1) edgeSize = 1;
    if (charSetIndex == -1) charSetIndex = DefaultCharSetIndex();
    // Only the four types exist; an index or an edge outside the tables
    // takes the default.
    typeFlags &= FontTypeEdge | FontTypeAntiAlias;
    // An index outside 0..2 would read past FontCharSetTable, so it takes the system default. An
    // index of 5 becomes 1 or 2.
    if (charSetIndex < 0 || charSetIndex > 2) charSetIndex = DefaultCharSetIndex();
    if (edgeSize < 0) edgeSize = 1;

    HandleTable& table = FontSystem.Table;
    // Slot -1 takes a free slot. An explicit slot, as RecreateAllFonts passes, must be in range
    // and empty or creation fails.
    if (slot == -1) {
        slot = HandleTableReserve(&table);
        if (slot < 0) {
            WriteLogFormat("作成できるフォントハンドル数 %d の限界を超えました", FontTableSize);
            return -1;
        }
    } else if (slot < 0 || slot >= FontTableSize || HandleTableRecordAt(&table, slot) != nullptr) {
        return -1;
    }
    // Zeroed so every pointer, lost flag and the delete-flag pointer start at 0 or null.
    auto* f = static_cast<FontData*>(TrackedAllocZeroed(static_cast<int32_t>(sizeof(FontData)), nullptr, 0));
    if (f == nullptr) {
        WriteLog("フォント管理用メモリ領域の確保に失敗しました\n");
        return -1;
    }
    // The record is owned by the table from here. Before this, a failure has to free it directly,
    // as the next lines do.
    const HandleValue handle = HandleTableInsertAt(&table, slot, f, check);
    if (handle == -1) {
        TrackedFree(f);
        return -1;
    }
    // -1 marks "no surface", so DeleteFontHandle skips releasing what was never made.
    f->cacheScreen = -1;
    f->cacheGraph = -1;
    f->edgeGraph = -1;
    // An 8-bit software image depth cannot hold grey levels, so anti-aliasing is dropped.
    if (SoftImageDepthOr16() == 8) typeFlags &= ~FontTypeAntiAlias;
    f->size = size;
    f->thickness = thickness;
    f->typeFlags = typeFlags;
    f->edgeSize = edgeSize;
    f->italic = italic;
    f->charSpacing = 0;
    // The check number is kept so a re-creation can ask for the same one.
    f->check = HandleCheck(handle);
    // Texture or memory caching is fixed here, once, for the font's life.
    f->textureCache = TextureCacheUsable() ? 1 : 0;
    const bool named = faceName != nullptr && faceName[0] != '\0';
    StrCopyN(f->faceName, sizeof f->faceName, named ? faceName : "");

    plat::HFONT font = nullptr;
    const plat::DWORD charSet = FontCharSetTable[charSetIndex];
    if (named) {
        // A named face is tried with the requested character set, then the default one, then
        // Shift-JIS. The first GDI font that comes back is kept.
        for (plat::DWORD cs : {charSet, plat::DEFAULT_CHARSET, plat::SHIFTJIS_CHARSET}) {
            font = MakeGdiFont(faceName, size, thickness, italic, cs);
            if (font != nullptr) break;
        }
        if (font == nullptr) {
            WriteLog("指定のフォントの作成に失敗しました\n");
            return FailCreation(handle, nullptr);
        }
    } else {
        // With no name, the built-in face is tried first. Next comes that face without italic in
        // the default set, and last a null face in the default set.
        font = MakeGdiFont("ＭＳ ゴシック", size, thickness, italic, charSet);
        if (font == nullptr) font = MakeGdiFont("ＭＳ ゴシック", size, thickness, 0, plat::DEFAULT_CHARSET);
        if (font == nullptr) font = MakeGdiFont(nullptr, size, thickness, 0, plat::DEFAULT_CHARSET);
        if (font == nullptr) {
            WriteLog("フォントの作成に失敗しました\n");
            return FailCreation(handle, nullptr);
        }
    }

    // A memory DC is made only to measure the font with GetTextMetricsA.
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        WriteLog("ＤＣの取得に失敗しました\n");
        return FailCreation(handle, font);
    }
    plat::HGDIOBJ old = plat::SelectObject(dc, font);
    plat::TEXTMETRICA tm{};
    const bool measured = old != nullptr && plat::GetTextMetricsA(dc, &tm) != 0;
    // The DC's original object goes back in before the DC is deleted.
    if (old != nullptr) plat::SelectObject(dc, old);
    plat::DeleteDC(dc);
    if (!measured) {
        WriteLog("ＤＣの取得に失敗しました\n");
        return FailCreation(handle, font);
    }
    // With the edge flag each side grows by edgeSize. Example: tmMaxCharWidth 15 and edge 2 give
    // 15 + 4 = 19, rounded up to a multiple of 8 as 24. tmHeight 17 gives 21, made even as 22.
    const int64_t edge2 = (typeFlags & FontTypeEdge) != 0 ? 2 * static_cast<int64_t>(edgeSize) : 0;
    int64_t cell = std::max<int64_t>(tm.tmMaxCharWidth, 1) + edge2;
    cell = (cell + 7) / 8 * 8;
    int64_t textHeight = static_cast<int64_t>(tm.tmHeight) + edge2;
    if (textHeight & 1) ++textHeight;
    f->fontObject = font;
    // Cells and boxes are kept in 16 bits: a larger cell cannot be cached.
    if (cell > 0x7FF8 || textHeight > 0x7FFE) {
        WriteLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return FailCreation(handle, nullptr);
    }
    f->cellSize = static_cast<int32_t>(cell);
    f->textHeight = static_cast<int32_t>(textHeight);
    // SetupFontCache reads cellSize, textHeight and fontObject, so they must be set first.
    if (SetupFontCache(handle) != 0) return FailCreation(handle, nullptr);
    // Clears the code table and links the cells for both cache kinds. The memory path does not
    // reset on its own.
    ResetFontCache(handle);
    f->charSetIndex = charSetIndex;
    f->deleteFlagPtr = nullptr;
    return handle;
}

// Frees in a fixed order: GDI font, memory cache, string surface, cache graphs, staging pixels.
// Then it raises the owner's flag, removes the table entry and frees the record. An unknown handle
// returns -1 with nothing touched.
int DeleteFontHandle(HandleValue handle) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    if (f->fontObject != nullptr) {
        plat::DeleteObject(f->fontObject);
        f->fontObject = nullptr;
    }
    TrackedFree(f->memCache);
    f->memCache = nullptr;
    if (f->cacheScreen >= 0) {
        DeleteSurface2D(f->cacheScreen);
        f->cacheScreen = -1;
    }
    if (f->cacheGraph >= 0) {
        ReleaseGraph(f->cacheGraph, 0);
        // The edge graph is derived from the cache graph, so both go together.
        ReleaseGraph(f->edgeGraph, 0);
        f->cacheGraph = -1;
        f->edgeGraph = -1;
    }
    TrackedFree(f->stagingImage.Pixels);
    f->stagingImage.Pixels = nullptr;
    // Tells the owner registered through SetFontDeleteFlagPtr that this handle is gone.
    if (f->deleteFlagPtr != nullptr) *f->deleteFlagPtr = 1;
    HandleTableRemove(&FontSystem.Table, handle);
    TrackedFree(f);
    return 0;
}

int DeleteAllFontHandles() {
    // Walks every slot. FontHandleAt gives -1 for an empty slot, and those are skipped.
    for (int32_t slot = 0; slot < FontTableSize; ++slot) {
        const HandleValue h = FontHandleAt(slot);
        if (h != -1) DeleteFontHandle(h);
    }
    return 0;
}

// One pointer per font; a new call replaces the old one. The flag is reset to 0 at registration
// and set to 1 by DeleteFontHandle.
int SetFontDeleteFlagPtr(HandleValue handle, int32_t* flag) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    f->deleteFlagPtr = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

// Only stored here. RecreateAllFonts and RefreshStandardFont carry it over, because creation
// resets it to 0.
int SetFontCharSpacing(int32_t spacing, HandleValue handle) {
    FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    f->charSpacing = spacing;
    return 0;
}

int GetFontSize(HandleValue handle) {
    const FontData* f = GetFontData(handle);
    return f != nullptr ? f->size : -1;
}

// Fails as a whole on an invalid handle. Otherwise each non-null output is filled.
int GetFontInfo(char* faceName, int32_t* size, int32_t* thickness, HandleValue handle) {
    const FontData* f = GetFontData(handle);
    if (f == nullptr) return -1;
    if (faceName != nullptr) StrCopyN(faceName, FontFaceNameSize, f->faceName);
    if (size != nullptr) *size = f->size;
    if (thickness != nullptr) *thickness = f->thickness;
    return 0;
}

int IsValidFontHandle(HandleValue handle) {
    return GetFontData(handle) != nullptr ? 1 : 0;
}
