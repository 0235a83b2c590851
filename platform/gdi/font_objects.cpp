// GDI font objects: creation through the glyph source, selection into memory
// DCs, text metrics, and glyph outlines in the two bitmap forms, with the
// character code converted from the font's code page to Unicode.
#include <iconv.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/glyph_source.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/system_info.h"
#include "platform/testing/testing.h"

namespace plat {

namespace gdi_detail {

// The record behind an HFONT: the handle is this pointer, and it counts as live only while it is
// in FontRegistry::fonts.
struct FontRec {
    const GlyphSourceOps* ops;
    void* face;
    FontFaceMetrics metrics;
    DWORD charSet;
    BYTE italic;
    // DeleteFontObject refuses while this is above zero.
    int32_t selectedCount;  // DCs holding it
    // The last glyph drawn: a size query is followed by the same call with a
    // buffer, which then needs no second drawing.
    bool lastValid;
    UINT lastCode;
    // The cache is keyed by both the character code and the bitmap form.
    bool lastGrey;
    GlyphPicture last;
};

}  // namespace gdi_detail

using namespace gdi_detail;

namespace {

// One mutex guards every field here.
struct FontRegistry {
    std::mutex lock;
    std::unordered_set<const void*> fonts;
    const GlyphSourceOps* source = nullptr;  // null: FreeType
    // This counts successful CreateFontA calls and is never lowered by deletion.
    int64_t created = 0;
    // A code page that iconv cannot open is stored as (iconv_t)-1, so it is not retried on later
    // calls.
    std::map<unsigned, iconv_t> converters;  // code page -> to UTF-32LE
};

FontRegistry& Registry() {
    // Never destroyed: fonts and converters live until the process ends.
    static FontRegistry& r = *new FontRegistry;
    return r;
}

// Only the glyph source is reset; the live fonts, the creation count and the converters stay.
void ResetFontControls() {
    std::lock_guard<std::mutex> hold(Registry().lock);
    Registry().source = nullptr;
}

void EnsureResetHook() {
    // The function-local static runs the registration once per process, even with concurrent first
    // calls.
    static const bool registered = (testing::RegisterResetHook(ResetFontControls), true);
    (void)registered;
}

// The code page of a font's character codes.
unsigned CodePageOf(DWORD charSet) {
    // DEFAULT and any other character set use the ANSI code page when the kernel knows its name,
    // and fall back to 932 otherwise.
    if (charSet == HANGEUL_CHARSET) return 949;
    if (charSet == SHIFTJIS_CHARSET) return 932;
    const unsigned acp = GetACP();
    return kernel::CodePageName(acp) != nullptr ? acp : 932;
}

// The Unicode code point of a character code, or 0 when the code page has no
// character there (0 draws the face's missing-glyph shape).
uint32_t ToCodePoint(unsigned codePage, UINT character) {
    char bytes[2];
    size_t n = 0;
    // A code above 0xFF is split into a lead byte (bits 8..15) and a trail byte; for example
    // 0x82A0 gives 0x82 then 0xA0. Bits above 15 are dropped.
    if (character > 0xFF) bytes[n++] = static_cast<char>((character >> 8) & 0xFF);
    bytes[n++] = static_cast<char>(character & 0xFF);
    // A single byte below 0x80 is its own code point and needs no converter.
    if (n == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) return static_cast<unsigned char>(bytes[0]);
    FontRegistry& r = Registry();
    // The lock is held through the conversion because the shared iconv_t carries shift state.
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.converters.find(codePage);
    if (it == r.converters.end()) {
        const char* name = kernel::CodePageName(codePage);
        iconv_t cd = name != nullptr ? iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1);
        it = r.converters.emplace(codePage, cd).first;
    }
    iconv_t cd = it->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // This resets the converter's shift state, so a previous call cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char out[8] = {};
    char* src = bytes;
    size_t srcLeft = n;
    char* dst = reinterpret_cast<char*>(out);
    size_t dstLeft = sizeof out;
    // Exactly one 4-byte UTF-32LE unit must come out. A lone lead byte leaves input unconsumed and
    // an invalid pair fails, and both give 0.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0 ||
        sizeof out - dstLeft != 4) {
        return 0;
    }
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16 |
           static_cast<uint32_t>(out[3]) << 24;
}

bool IsIdentity(const MAT2* m) {
    // In FIXED, 1.0 is value 1 with fract 0; any other entry, even a tiny fraction, fails the
    // test.
    return m->eM11.value == 1 && m->eM11.fract == 0 && m->eM22.value == 1 && m->eM22.fract == 0 && m->eM12.value == 0 &&
           m->eM12.fract == 0 && m->eM21.value == 0 && m->eM21.fract == 0;
}

FontRec* SelectedFont(HDC dc) {
    DcRec* d = FindDc(dc);
    // Only memory DCs carry fonts, so every font query on a surface DC fails.
    return (d != nullptr && d->kind == DcKind::Memory) ? d->font : nullptr;
}

}  // namespace

namespace gdi_detail {

FontRec* FindFont(const void* handle) {
    // The handle is looked up in the set before the cast, so a deleted or foreign pointer gives
    // null instead of being dereferenced.
    if (handle == nullptr) return nullptr;
    FontRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.fonts.count(handle) == 0) return nullptr;
    return static_cast<FontRec*>(const_cast<void*>(handle));
}

HGDIOBJ DefaultFontObject() {
    // The address of a static byte is distinct from every allocated FontRec, so FindFont never
    // accepts it.
    static char systemFont;
    return &systemFont;
}

HGDIOBJ SelectFontIntoDc(DcRec* dc, FontRec* font) {
    // The count moves from the old font to the new one; selecting the same font again leaves its
    // count unchanged.
    HGDIOBJ previous = dc->font != nullptr ? static_cast<HGDIOBJ>(dc->font) : DefaultFontObject();
    if (dc->font != nullptr) --dc->font->selectedCount;
    dc->font = font;
    if (font != nullptr) ++font->selectedCount;
    return previous;
}

BOOL DeleteFontObject(FontRec* font) {
    if (font->selectedCount > 0) return FALSE;
    {
        // The font leaves the set before its face is closed, so FindFont stops returning it first.
        FontRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.fonts.erase(font);
    }
    font->ops->CloseFace(font->face);
    delete font;
    return TRUE;
}

int32_t LiveFontCount() {
    FontRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return static_cast<int32_t>(r.fonts.size());
}

}  // namespace gdi_detail

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
    EnsureResetHook();
    // A pending fault is consumed before any argument is checked.
    if (testing::ConsumeFault("CreateFontA")) return nullptr;
    // Far beyond any screen: such a face would only make huge glyphs.
    if (height > 16384 || height < -16384) return nullptr;
    FontRequest request;
    const std::string narrow = faceName != nullptr ? faceName : "";
    // The face name goes from CP932 to UTF-8; if conversion fails, the bytes are passed on
    // unchanged.
    if (!kernel::ConvertText("CP932", "UTF-8", narrow, &request.face)) request.face = narrow;
    request.height = height;
    request.weight = weight <= 0 ? 400 : weight;
    request.italic = italic != 0;
    // Only SHIFTJIS_CHARSET marks the request Japanese; DEFAULT_CHARSET does not, although its
    // codes may be CP932.
    request.japanese = charSet == SHIFTJIS_CHARSET;
    const GlyphSourceOps* ops = nullptr;
    {
        std::lock_guard<std::mutex> hold(Registry().lock);
        ops = Registry().source;
    }
    // The ops are kept in the font, so a later SetGlyphSource does not affect fonts already made.
    if (ops == nullptr) ops = FreeTypeGlyphSource();
    void* face = ops->OpenFace(request);
    if (face == nullptr) return nullptr;
    // Value-initialising the record leaves lastValid false and selectedCount zero.
    auto* f = new (std::nothrow) FontRec{};
    if (f == nullptr) {
        ops->CloseFace(face);
        return nullptr;
    }
    f->ops = ops;
    f->face = face;
    // The metrics are read once here, and GetTextMetricsA and the missing-glyph advance use this
    // copy.
    ops->GetMetrics(face, &f->metrics);
    f->charSet = charSet;
    f->italic = italic != 0 ? 1 : 0;
    FontRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.fonts.insert(f);
    ++r.created;
    return reinterpret_cast<HFONT>(f);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    FontRec* f = SelectedFont(dc);
    if (f == nullptr || metrics == nullptr) return FALSE;
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = f->metrics.height;
    metrics->tmAscent = f->metrics.ascent;
    metrics->tmDescent = f->metrics.descent;
    metrics->tmAveCharWidth = f->metrics.aveCharWidth;
    metrics->tmMaxCharWidth = f->metrics.maxCharWidth;
    metrics->tmWeight = f->metrics.weight;
    metrics->tmItalic = f->italic;
    // The character set is truncated to a byte; the defined sets (1, 128, 129) all fit.
    metrics->tmCharSet = static_cast<BYTE>(f->charSet);
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix) {
    FontRec* f = SelectedFont(dc);
    if (f == nullptr || metrics == nullptr || matrix == nullptr || !IsIdentity(matrix)) return GDI_ERROR;
    if (format != GGO_BITMAP && format != GGO_GRAY4_BITMAP) return GDI_ERROR;
    const bool grey = format == GGO_GRAY4_BITMAP;
    // The glyph is drawn only when the code or form differs from the last call. For example, a
    // size query for 0x82A0 followed by the same call with a buffer reuses the picture.
    if (!f->lastValid || f->lastCode != character || f->lastGrey != grey) {
        const uint32_t codePoint = ToCodePoint(CodePageOf(f->charSet), character);
        if (!f->ops->RenderGlyph(f->face, codePoint, grey, &f->last)) {
            // A glyph the face cannot draw shows as empty space.
            f->last = GlyphPicture{};
            // The failed glyph is empty, so the caller gets a 1 x 1 box and a return of 0 but
            // still moves by the average width.
            f->last.advance = f->metrics.aveCharWidth;
        }
        f->lastValid = true;
        f->lastCode = character;
        f->lastGrey = grey;
    }
    const GlyphPicture& g = f->last;
    // A picture with nonpositive sizes, or with fewer pixels than width times rows, is treated as
    // empty rather than read past its end.
    bool empty = g.width <= 0 || g.rows <= 0 || g.pixels.size() < static_cast<size_t>(g.width) * g.rows;
    // A glyph without ink (a space) has no bitmap, as GDI gives it.
    if (!empty) {
        empty = true;
        for (size_t i = 0; i < static_cast<size_t>(g.width) * g.rows && empty; ++i) empty = g.pixels[i] == 0;
    }
    *metrics = GLYPHMETRICS{};
    metrics->gmBlackBoxX = empty ? 1 : static_cast<UINT>(g.width);
    metrics->gmBlackBoxY = empty ? 1 : static_cast<UINT>(g.rows);
    metrics->gmptGlyphOrigin = POINT{g.left, g.top};
    metrics->gmCellIncX = static_cast<short>(g.advance);
    metrics->gmCellIncY = 0;
    // An empty glyph gives 0 even when a buffer is passed, and nothing is written.
    if (empty) return 0;
    // Grey rows are one byte per pixel rounded up to 4 bytes (width 10 gives 12). Mono rows are
    // one bit per pixel rounded up to 32 bits (width 10 gives 4 bytes, width 33 gives 8).
    const uint32_t pitch =
        grey ? ((static_cast<uint32_t>(g.width) + 3) / 4) * 4 : ((static_cast<uint32_t>(g.width) + 31) / 32) * 4;
    const uint32_t bytes = pitch * static_cast<uint32_t>(g.rows);
    // A null buffer is treated like size 0 and gives the byte count.
    if (size == 0 || buffer == nullptr) return bytes;
    if (size < bytes) return GDI_ERROR;
    auto* out = static_cast<uint8_t*>(buffer);
    // The whole area is cleared first, so row padding is zero and the mono bits are ORed into
    // clean bytes.
    std::memset(out, 0, bytes);
    for (int32_t y = 0; y < g.rows; ++y) {
        const uint8_t* src = g.pixels.data() + static_cast<size_t>(y) * g.width;
        uint8_t* row = out + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < g.width; ++x) {
            if (grey) {
                // Levels above 16 are clamped to the GGO_GRAY4_BITMAP range.
                row[x] = src[x] > 16 ? 16 : src[x];
            } else if (src[x] != 0) {
                // Any nonzero pixel sets a bit, most significant bit first; for example x = 9 sets
                // 0x40 in byte 1.
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
        }
    }
    return bytes;
}

void SetGlyphSource(const GlyphSourceOps* source) {
    EnsureResetHook();
    std::lock_guard<std::mutex> hold(Registry().lock);
    Registry().source = source;
}

std::string GetFontFilePath(HFONT font) {
    FontRec* f = FindFont(font);
    // A glyph source may leave FaceFile null, and then the path is empty.
    if (f == nullptr || f->ops->FaceFile == nullptr) return std::string();
    return f->ops->FaceFile(f->face);
}

int64_t GetFontCreateCount() {
    std::lock_guard<std::mutex> hold(Registry().lock);
    return Registry().created;
}

}  // namespace plat
