#pragma once
// GDI fonts: CreateFontA, the text metrics and glyph outlines of the font
// selected into a memory DC. Faces are found through fontconfig and drawn by
// FreeType (glyph_source.h); the Japanese standard faces map to the IPA
// fonts. Character codes are single bytes or lead byte * 256 + trail byte in
// the font's character set (CP932 for SHIFTJIS and DEFAULT, CP949 for
// HANGEUL), converted to Unicode with iconv.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD HANGEUL_CHARSET = 129;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;  // does not change the glyph outlines
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD FF_DONTCARE = 0;

constexpr UINT GGO_BITMAP = 1;        // 1 bit per pixel, most significant bit first
constexpr UINT GGO_GRAY4_BITMAP = 5;  // one byte per pixel, levels 0..16
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

struct TEXTMETRICA {
    LONG tmHeight;  // ascent + descent: the cell height asked for
    LONG tmAscent;  // baseline from the top of the cell
    LONG tmDescent;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;  // the widest advance (bold faces one pixel wider)
    LONG tmWeight;
    BYTE tmItalic;
    BYTE tmCharSet;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;  // 1 x 1 for a glyph without pixels
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;  // y upwards from the baseline
    short gmCellIncX;
    short gmCellIncY;
};

struct FIXED {
    WORD fract;
    short value;
};
struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};

// height > 0: the cell height (ascent + descent); < 0: the character height;
// 0: 16. weight: 100..900, 600 and above embolden a regular face. The face
// name is Shift-JIS; null or empty is the default face. Null when no face can
// be opened (fault name "CreateFontA").
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);
// The metrics of the font selected into dc; FALSE without one.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// GGO_BITMAP or GGO_GRAY4_BITMAP of the character in the font selected into
// dc, rows padded to 4 bytes, with the identity matrix only. With size 0 the
// bytes needed; else fills buffer and gives the bytes written. A character
// the face lacks is drawn as the face's missing-glyph shape. GDI_ERROR for a
// DC without a font, another format or matrix, or a buffer too small.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix);

}  // namespace plat
