// The FreeType glyph source: faces found through fontconfig (the Japanese
// standard faces taken as the IPA fonts), scaled so that the cell height is
// the height asked for, as GDI scales TrueType faces, and glyphs drawn 1-bit
// or in 17 grey levels.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <cmath>
#include <map>
#include <mutex>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi/gdi_controls.h"
#include "platform/gdi/glyph_source.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

// Shared by every face. The lock covers creating the library, the override map, opening and
// closing faces. fontconfigReady is only touched from MatchFace, which runs inside OpenFace while
// the lock is held.
struct FtState {
    std::mutex lock;
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    std::map<std::string, std::string> overrides;  // face -> file (tests)
};

// Each call returns the same object. It is made on the first call, and C++ makes that happen once
// even when threads race.
FtState& State() {
    // Never destroyed: faces may be closed by code running at exit.
    static FtState& s = *new FtState;
    return s;
}

// The handle OpenFace gives out as a void*; CloseFace frees it together with its FT_Face. The
// metrics are computed once at open. embolden and italic are not applied to the face but to each
// outline in RenderGlyph.
struct FtFace {
    FT_Face face;
    std::string file;
    FontFaceMetrics metrics;
    bool embolden;
    bool italic;
};

// The faces a Windows program names for its Japanese text, and what stands
// in for them on Debian. The build turns narrow literals into Shift-JIS, so
// the names are written as UTF-8 literals.
std::string Utf8Of(const char8_t* text) {
    // Only reinterprets the char8_t bytes as char, so the UTF-8 bytes reach the comparison
    // unchanged.
    return std::string(reinterpret_cast<const char*>(text));
}

// Gives the fontconfig family to ask for, or null to ask with the name as given. An empty face
// (the default) becomes IPAGothic. Names must match byte for byte, full-width letters included.
const char* AliasFamily(const std::string& face) {
    static const std::pair<std::string, const char*> aliases[] = {
        {"", "IPAGothic"},
        {Utf8Of(u8"ＭＳ ゴシック"), "IPAGothic"},
        {"MS Gothic", "IPAGothic"},
        {Utf8Of(u8"ＭＳ Ｐゴシック"), "IPAPGothic"},
        {"MS PGothic", "IPAPGothic"},
        {Utf8Of(u8"ＭＳ 明朝"), "IPAMincho"},
        {"MS Mincho", "IPAMincho"},
        {Utf8Of(u8"ＭＳ Ｐ明朝"), "IPAPMincho"},
        {"MS PMincho", "IPAPMincho"},
    };
    for (const auto& a : aliases) {
        if (a.first == face) return a.second;
    }
    return nullptr;
}

// The file and face index fontconfig picks for a family; false when none.
bool MatchFace(const std::string& family, bool japanese, std::string* file, int* index) {
    FtState& s = State();
    // fontconfig is started on first use; if FcInit fails the flag stays false and the next open
    // tries again.
    if (!s.fontconfigReady) {
        if (!FcInit()) return false;
        s.fontconfigReady = true;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    // The pattern asks for the family, for faces covering Japanese when the request is Shift-JIS,
    // and for scalable faces only. The two substitutions fill in the configuration's and the
    // default values, which FcFontMatch needs before matching.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (japanese) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch gives the closest font it knows, so the file found may belong to a family other
    // than the one asked for.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    int faceIndex = 0;
    // path points into match, so it is copied into *file before match is destroyed below.
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        // A match without an index uses the first face in the file.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
        *index = faceIndex;
    }
    FcPatternDestroy(match);
    return found;
}

// Rounds 26.6 fixed point to whole pixels, half up: 96 (1.5 px) gives (96+32)>>6 = 2, and -33
// gives -1.
int32_t Round26_6(FT_Pos v) {
    return static_cast<int32_t>((v + 32) >> 6);
}

void* OpenFace(const FontRequest& request) {
    FtState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // The library is made on the first open; a failed init is reset to null so a later open
    // retries.
    if (s.library == nullptr && FT_Init_FreeType(&s.library) != 0) {
        s.library = nullptr;
        return nullptr;
    }
    std::string file;
    int index = 0;
    // A test override is matched on the exact face name and opens face index 0 of its file without
    // asking fontconfig.
    auto o = s.overrides.find(request.face);
    if (o != s.overrides.end()) {
        file = o->second;
    } else {
        const char* alias = AliasFamily(request.face);
        if (!MatchFace(alias != nullptr ? alias : request.face, request.japanese, &file, &index)) return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(s.library, file.c_str(), index, &face) != 0) return nullptr;
    // Outline faces with a non-zero em are needed, as the sizing below divides by units_per_EM.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // GDI's cell: the OS/2 Windows ascent and descent when the face has them.
    int32_t unitsUp = face->ascender, unitsDown = -face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        unitsUp = os2->usWinAscent;
        unitsDown = os2->usWinDescent;
    }
    // The cell's units are a divisor below, so a face whose ascent plus descent is not positive is
    // refused.
    if (unitsUp + unitsDown <= 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // A height of 0 is taken as a 16-pixel cell.
    int32_t height = request.height == 0 ? 16 : request.height;
    double ppem = 0;
    if (height > 0) {
        // A positive height is the cell: with 16, units_per_EM 1000, win ascent 880 and descent
        // 120, ppem is 16*1000/1000 = 16. With ascent plus descent of 1200, ppem is 13.33.
        ppem = static_cast<double>(height) * face->units_per_EM / (unitsUp + unitsDown);
    } else {
        // A negative height is the em itself, and the cell is derived from it: -12 with em 1000
        // and a total of 1200 gives lround(14.4) = 14.
        ppem = -static_cast<double>(height);
        height = static_cast<int32_t>(std::lround(ppem * (unitsUp + unitsDown) / face->units_per_EM));
    }
    // ppem 13.33 becomes 853 in 26.6. Anything under one pixel (64) is refused. At 72 dpi the
    // point size equals the pixel size.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
    if (size < 64 || FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* f = new FtFace{};
    f->face = face;
    f->file = file;
    // Synthetic bold is added only for weight 600 and up, and only when the face is not already
    // bold.
    f->embolden = request.weight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    f->italic = request.italic;
    FontFaceMetrics& m = f->metrics;
    m.height = height;
    // Ascent is rounded and descent takes the rest, so the two always add up to height: height 14
    // with 1000 up and 200 down gives ascent 12 and descent 2.
    m.ascent = static_cast<int32_t>(std::lround(static_cast<double>(unitsUp) * height / (unitsUp + unitsDown)));
    m.descent = height - m.ascent;
    const double scale = ppem / face->units_per_EM;
    // The +1 matches the extra pixel RenderGlyph adds to every advance when emboldening.
    m.maxCharWidth = static_cast<int32_t>(std::ceil(face->max_advance_width * scale)) + (f->embolden ? 1 : 0);
    m.aveCharWidth = os2 != nullptr && os2->xAvgCharWidth > 0
                         ? static_cast<int32_t>(std::lround(os2->xAvgCharWidth * scale))
                         : (m.maxCharWidth + 1) / 2;
    m.weight = request.weight;
    return f;
}

// Null is accepted. The lock is taken because FT_Done_Face works on the library that OpenFace also
// uses.
void CloseFace(void* face) {
    auto* f = static_cast<FtFace*>(face);
    if (f == nullptr) return;
    std::lock_guard<std::mutex> hold(State().lock);
    FT_Done_Face(f->face);
    delete f;
}

void GetMetrics(void* face, FontFaceMetrics* out) {
    *out = static_cast<FtFace*>(face)->metrics;
}

bool RenderGlyph(void* face, uint32_t codePoint, bool grey, GlyphPicture* out) {
    auto* f = static_cast<FtFace*>(face);
    *out = GlyphPicture{};
    FT_Face ft = f->face;
    const FT_UInt index = FT_Get_Char_Index(ft, codePoint);
    // Embedded bitmaps are skipped so that there is always an outline for the shear and bolding
    // below. The target picks the hinting that suits the render mode used later.
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(ft, index, load) != 0) return false;
    FT_GlyphSlot slot = ft->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (f->italic) {
            // In 16.16, 0x366A/0x10000 is about 0.2126, so each point moves right by 0.21 times
            // its height above the baseline.
            const FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (f->embolden) {
            // One pixel wider, as GDI thickens a regular face it is asked to make bold.
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
            advance += 64;
        }
    }
    if (FT_Render_Glyph(slot, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& b = slot->bitmap;
    // An advance of 608 (9.5 px) is reported as 10.
    out->advance = Round26_6(advance);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // A glyph without pixels, such as a space, still succeeds, with its advance and position set.
    if (b.width == 0 || b.rows == 0 || b.buffer == nullptr) return true;
    out->width = static_cast<int32_t>(b.width);
    out->rows = static_cast<int32_t>(b.rows);
    out->pixels.assign(static_cast<size_t>(out->width) * out->rows, 0);
    for (int32_t y = 0; y < out->rows; ++y) {
        // Rows are stepped by the bitmap's pitch, which may be larger than the bytes a row needs.
        const uint8_t* row = b.buffer + static_cast<intptr_t>(y) * b.pitch;
        uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * out->width;
        for (int32_t x = 0; x < out->width; ++x) {
            if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Eight pixels per byte, most significant bit first: x = 10 reads byte 1, bit 5.
                dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            } else {
                const uint32_t v = row[x];
                // 256 coverage values onto GDI's 17 levels.
                dst[x] = grey ? static_cast<uint8_t>((v * 16 + 127) / 255) : static_cast<uint8_t>(v >= 128);
            }
        }
    }
    return true;
}

std::string FaceFile(void* face) {
    return static_cast<FtFace*>(face)->file;
}

// The order must follow the fields of GlyphSourceOps.
constexpr GlyphSourceOps FreeTypeOps = {OpenFace, CloseFace, GetMetrics, RenderGlyph, FaceFile};

void ResetOverrides() {
    std::lock_guard<std::mutex> hold(State().lock);
    State().overrides.clear();
}

}  // namespace

const GlyphSourceOps* FreeTypeGlyphSource() {
    // Runs once, on the first request for the source; the comma expression only registers the hook
    // that clears test overrides.
    static const bool registered = (testing::RegisterResetHook(ResetOverrides), true);
    (void)registered;
    return &FreeTypeOps;
}

void SetFontFileForFace(const char* face, const char* path) {
    // Called first so the reset hook is in place before any override exists.
    FreeTypeGlyphSource();
    std::lock_guard<std::mutex> hold(State().lock);
    // A null path removes the override. A null face stands for the default face, keyed as the
    // empty string.
    if (path == nullptr) {
        State().overrides.erase(face != nullptr ? face : "");
    } else {
        State().overrides[face != nullptr ? face : ""] = path;
    }
}

}  // namespace plat
