/*
 * Connects the font functions to the dispatch tables used by the core, the screen code, display
 * restoration and string drawing. RegisterFontSubsystem only stores function pointers, so it must
 * run before any of those tables are called through. Short lambdas adapt signatures where a table
 * entry has fewer parameters, fixing the missing argument to 0 or null. Several functions, such as
 * IsValidFontHandle and GetStandardFontHandle, go into more than one table.
 */
#include "font/font_registration.h"

#include "core/system/subsystems.h"
#include "font/font_handles.h"
#include "font/font_system.h"
#include "font/glyph_cache.h"
#include "font/string_render.h"
#include "graphics/draw/draw_string.h"
#include "graphics/manager/restore.h"
#include "graphics/screen/screen_neighbours.h"

namespace {

// Copies only the three fields string drawing needs to choose its path. An invalid handle returns
// -1 and leaves out unchanged.
int FontDrawInfoOf(int32_t font, FontDrawInfo* out) {
    const FontData* f = GetFontData(font);
    if (f == nullptr) return -1;
    out->TextureCache = f->textureCache;
    out->TypeFlags = f->typeFlags;
    out->CacheScreen = f->cacheScreen;
    return 0;
}

}  // namespace

int RegisterFontSubsystem() {
    SubsystemEntries& e = Subsystems;
    e.CreateFontToHandle = CreateFontToHandle;
    e.DeleteFontHandle = DeleteFontHandle;
    e.SetFontDeleteFlagPtr = SetFontDeleteFlagPtr;
    e.IsLeadByte = IsLeadByte;
    // The width entry always passes 0 as the last argument.
    e.GetFontStringWidth = [](const char* text, int32_t length, int32_t font) {
        return GetFontStringWidth(text, length, font, 0);
    };

    ScreenNeighbourEntries& n = ScreenNeighbours;
    n.InitFontSystem = InitFontSystem;
    n.EndFontSystem = EndFontSystem;
    n.GetStandardFontHandle = GetStandardFontHandle;
    n.IsValidFontHandle = IsValidFontHandle;
    // The screen table gets no face name: null makes GetFontInfo skip it.
    n.GetFontInfo = [](int32_t font, int32_t* size, int32_t* thickness) {
        return GetFontInfo(nullptr, size, thickness, font);
    };
    n.SetStandardFontSizeThickness = [](int32_t size, int32_t thickness) {
        return SetStandardFontSizeThickness(nullptr, size, thickness);
    };

    RestoreNeighbours.RecreateAllFonts = RecreateAllFonts;

    FontDrawEntries& d = FontDraws;
    d.IsValidFontHandle = IsValidFontHandle;
    d.GetFontSize = GetFontSize;
    d.GetFontDrawInfo = FontDrawInfoOf;
    d.CreateFontCacheScreen = CreateFontCacheScreen;
    d.RenderFontString = RenderFontString;
    d.RefreshStandardFont = RefreshStandardFont;
    d.GetStandardFontHandle = GetStandardFontHandle;
    return 0;
}
