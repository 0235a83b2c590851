/*
 * Manages the font system's lifecycle and the standard font, whose settings live in
 * GraphSystemState.StandardFont. InitFontSystem and RecreateAllFonts save each font's settings in
 * a FontMemo before deleting it, then create it again. RefreshStandardFont compares the current
 * standard font record with those settings and remakes the font only when they differ. The
 * SetStandardFont functions write one setting, map -1 to its default and then call
 * RefreshStandardFont.
 */
#include "font/font_system.h"

#include "core/log.h"
#include "core/strings.h"
#include "font/font_handles.h"
#include "graphics/model/graph_data.h"

namespace {

// The standard font's settings and handle belong to the graphics system state, not to FontSystem.
StandardFontSettings& Standard() {
    return GraphSystemState.StandardFont;
}

// Settings of a font, noted before it is deleted and made again.
struct FontMemo {
    char faceName[FontFaceNameSize];
    int32_t size, thickness, typeFlags, charSetIndex, check, edgeSize, italic, charSpacing;
    int32_t* deleteFlag;
};

// Copies everything needed to make the font again, including its check number and delete-flag
// pointer.
FontMemo Note(const FontData* f) {
    FontMemo m{};
    StrCopyN(m.faceName, sizeof m.faceName, f->faceName);
    m.size = f->size;
    m.thickness = f->thickness;
    m.typeFlags = f->typeFlags;
    m.charSetIndex = f->charSetIndex;
    m.check = f->check;
    m.edgeSize = f->edgeSize;
    m.italic = f->italic;
    m.charSpacing = f->charSpacing;
    m.deleteFlag = f->deleteFlagPtr;
    return m;
}

}  // namespace

HandleValue GetStandardFontHandle() {
    return Standard().Handle;
}

int InitFontSystem() {
    if (FontOutputRefused()) return -1;
    WriteLog("フォントの初期化を行います\n");
    IncreaseLogIndent();
    StandardFontSettings& s = Standard();
    // The standard font's settings must be saved before DeleteAllFontHandles frees its record.
    const FontData* old = GetFontData(s.Handle);
    const bool kept = old != nullptr;
    const FontMemo memo = kept ? Note(old) : FontMemo{};
    DeleteAllFontHandles();
    // Graphics management starts its blocks afresh: so do the check numbers.
    FontSystem.Table.CheckCounter = 0;
    if (kept) {
        s.Handle = CreateFontToHandle(memo.faceName, memo.size, memo.thickness, memo.typeFlags, memo.charSetIndex,
                                      memo.edgeSize, memo.italic, -1, -1);
    } else {
        // No standard font yet: default face, size 16, thickness 6, other values default.
        s.Handle = CreateFontToHandle("", 16, 6, -1, -1, -1, 0, -1, -1);
    }
    DecreaseLogIndent();
    WriteLog("フォントの初期化は正常に終了しました\n");
    return 0;
}

int EndFontSystem() {
    // InitFontSystem deletes every font and makes a new standard font, which is then deleted, so
    // all fonts end up gone.
    InitFontSystem();
    DeleteFontHandle(Standard().Handle);
    return 0;
}

int RecreateAllFonts() {
    for (int32_t slot = 0; slot < FontTableSize; ++slot) {
        const HandleValue handle = FontHandleAt(slot);
        FontData* f = GetFontData(handle);
        if (f == nullptr) continue;
        // The memo holds the delete-flag pointer before it is cleared on the next line, so it can
        // be reattached.
        const FontMemo m = Note(f);
        // The handle stays valid: its owner is not told the font went away,
        // or it would make another font and leave this one in its slot.
        f->deleteFlagPtr = nullptr;
        DeleteFontHandle(handle);
        // Same slot and check number, so the new handle should match the one the owner holds.
        const HandleValue again = CreateFontToHandle(m.faceName, m.size, m.thickness, m.typeFlags, m.charSetIndex,
                                                     m.edgeSize, m.italic, slot, m.check);
        if (again == -1) {
            // Not remade: now the owner must know.
            if (m.deleteFlag != nullptr) *m.deleteFlag = 1;
            continue;
        }
        // Creation resets the spacing to 0, so the saved spacing is put back.
        SetFontCharSpacing(m.charSpacing, again);
        // Reattaching resets the owner's flag to 0.
        if (m.deleteFlag != nullptr) SetFontDeleteFlagPtr(again, m.deleteFlag);
    }
    return 0;
}

int RefreshStandardFont() {
    StandardFontSettings& s = Standard();
    const FontData* f = GetFontData(s.Handle);
    // StrDiffers returning 0 means the names match. Spacing is not compared, since it is set again
    // after every remake.
    if (f != nullptr && StrDiffers(f->faceName, s.FaceName) == 0 && f->typeFlags == s.TypeFlags && f->size == s.Size &&
        f->thickness == s.Thickness && f->charSetIndex == s.CharSetIndex && f->edgeSize == s.EdgeSize &&
        f->italic == s.Italic) {
        return 0;
    }
    // Deleting an invalid handle just returns -1, so a missing standard font is fine here.
    DeleteFontHandle(s.Handle);
    s.Handle = CreateFontToHandle(s.FaceName, s.Size, s.Thickness, s.TypeFlags, s.CharSetIndex,
                                  (s.TypeFlags & FontTypeEdge) != 0 ? s.EdgeSize : -1, s.Italic, -1, -1);
    SetFontCharSpacing(s.Spacing, s.Handle);
    return 0;
}

int SetStandardFontSizeImpl(int32_t size) {
    Standard().Size = size == -1 ? 16 : size;
    return RefreshStandardFont();
}

int SetStandardFontNameImpl(const char* faceName, int32_t charSetIndex) {
    StandardFontSettings& s = Standard();
    // A name longer than the setting holds is cut, as the font record cuts it.
    StrCopyN(s.FaceName, sizeof s.FaceName, faceName != nullptr ? faceName : "");
    // -1 asks for the system code page's index.
    s.CharSetIndex = charSetIndex == -1 ? DefaultCharSetIndex() : charSetIndex;
    return RefreshStandardFont();
}

int SetStandardFontTypeImpl(int32_t typeFlags) {
    Standard().TypeFlags = typeFlags == -1 ? 0 : typeFlags;
    return RefreshStandardFont();
}

// The face name is ignored. Size and thickness default to 16 and 6.
int SetStandardFontSizeThickness(const char* faceName, int32_t size, int32_t thickness) {
    (void)faceName;
    if (FontOutputRefused()) return -1;
    Standard().Size = size == -1 ? 16 : size;
    Standard().Thickness = thickness == -1 ? 6 : thickness;
    return RefreshStandardFont();
}
