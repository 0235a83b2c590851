// Strings on the 2D back end and their front ends.
#include "graphics/draw/draw_string.h"

#include <algorithm>
#include <cstring>

#include "core/absent_entry.h"
#include "core/log.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/draw/draw2d_common.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_front_bracket.h"
#include "graphics/draw/soft_draw_bridge.h"
#include "graphics/image/pixel_format.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"

namespace {

// Until the font subsystem fills FontDraws, no font is valid, so PutStringWithFont logs every draw
// as a bad handle. RefreshStandardFont returns 0, and measuring, rendering and the other calls
// return -1.
constexpr FontDrawEntries kAbsentFontDraws = {
    .IsValidFontHandle = Absent<0>{},
    .GetFontSize = Absent<-1>{},
    .GetFontDrawInfo = Absent<-1>{},
    .CreateFontCacheScreen = Absent<-1>{},
    .RenderFontString = Absent<-1>{},
    .RefreshStandardFont = Absent<0>{},
    .GetStandardFontHandle = Absent<-1>{},
};

// Draw flag 0 with no target: only the string's width and height are wanted, written to size.
int Measure(const char* string, int32_t font, int32_t vertical, int32_t size[2]) {
    return FontDraws.RenderFontString(0, 0, 0, 0, 1.0, 1.0, string, 0, nullptr, nullptr, 0, font, 0, -1, vertical,
                                      size);
}

// Draws at scale 1 into target, cut at clip, with the transparency flag set and no size output.
int Render(MEMIMG* target, const plat::RECT* clip, int32_t x, int32_t y, const char* string, uint32_t colour,
           int32_t font, uint32_t edgeColour, int32_t vertical) {
    return FontDraws.RenderFontString(1, x, y, 0, 1.0, 1.0, string, colour, target, clip, 1, font, edgeColour, -1,
                                      vertical, nullptr);
}

// Clears the string surface's rectangle to `value`. Alpha surfaces, cleared
// to 0 before every line of anti-aliased text, take one memset per row.
void ClearStringRect(MEMIMG* image, const plat::RECT& rect, uint32_t value) {
    // The row memset is used only for a 0 fill of a known pixel size; other values and formats go
    // through ClearMemImgRect. Clipping to the image first keeps every memset inside it.
    const int32_t pixelByte = GetMemImgPixelByte(image);
    if (value != 0 || pixelByte <= 0) {
        ClearMemImgRect(image, &rect, value);
        return;
    }
    plat::RECT r = rect;
    const plat::RECT whole{0, 0, image->Width, image->Height};
    ClipRectByRect(&r, &whole);
    if (r.right <= r.left || r.bottom <= r.top) return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        std::memset(image->Pixels + static_cast<intptr_t>(y) * image->Pitch + static_cast<intptr_t>(r.left) * pixelByte,
                    0, static_cast<size_t>(r.right - r.left) * static_cast<size_t>(pixelByte));
    }
}

// Text that blends, or glyphs with alpha, is rendered once into the font's
// string surface and drawn from there with one blit.
int PutStringThroughCache(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                          int32_t vertical, const int32_t size[2]) {
    // The string surface must be a software surface with pixels; else -1 with the draw state
    // untouched.
    FontDraws.CreateFontCacheScreen(font);
    FontDrawInfo info{};
    if (FontDraws.GetFontDrawInfo(font, &info) != 0) return -1;
    const HandleValue pieceHandle = info.CacheScreen;
    Surface2D* piece = GetSurface2DFast(pieceHandle);
    SurfaceData* sd = piece != nullptr ? GetSurfaceData(piece->DataHandle) : nullptr;
    if (sd == nullptr || sd->SoftwareFlag != 1 || !MemImgHasPixels(&sd->Image)) return -1;
    MEMIMG* image = &sd->Image;

    // The colours are the screen's values; the string surface may keep
    // another format (565 beside a 555 display).
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    if (screen != nullptr && image->Format != nullptr && IsSamePixelFormat(image->Format, screen) == 0) {
        colour = ConvertColorValue(image->Format, screen, colour);
        edgeColour = ConvertColorValue(image->Format, screen, edgeColour);
    }
    // DrawArea and DrawBright are both overwritten below; each return after this point puts them
    // back.
    const plat::RECT savedArea = DrawState.DrawArea;
    const uint32_t savedBright = DrawState.DrawBright;
    int32_t sw = 0, sh = 0;
    GetScreenSizeOrDefault(&sw, &sh);
    // The text is rendered at the surface origin over its measured size, cut to the screen size.
    plat::RECT r{0, 0, size[0], size[1]};
    const plat::RECT screenRect{0, 0, sw, sh};
    ClipRectByRect(&r, &screenRect);
    DrawState.DrawArea = r;
    // With alpha, 0 is the transparent value. Otherwise TransColor is stepped until it differs
    // from both text colours, so the blit's transparency cannot drop glyph pixels. Example:
    // TransColor 0 and colour 0 with edge 5 becomes 1.
    if (image->AlphaFlag != 0) {
        image->TransColor = 0;
    } else {
        while (image->TransColor == colour || image->TransColor == edgeColour) ++image->TransColor;
    }
    ClearStringRect(image, r, image->TransColor);
    if (Render(image, &r, 0, 0, string, colour, font, edgeColour, vertical) == -1) {
        DrawState.DrawArea = savedArea;
        DrawState.DrawBright = savedBright;
        return -1;
    }
    // The glyph colours are already in the surface, so the blit runs at full brightness. The blend
    // mode is left as set, so the blit does the blending. The target area is the text box cut to
    // the caller's area.
    DrawState.DrawBright = 0xFFFFFF;
    plat::RECT target{x, y, drawfront::Saturate(static_cast<int64_t>(x) + size[0]),
                      drawfront::Saturate(static_cast<int64_t>(y) + size[1])};
    ClipRectByRect(&target, &savedArea);
    DrawState.DrawArea = target;
    DrawSurface2D(x, y, pieceHandle, 1);
    DrawState.DrawArea = savedArea;
    DrawState.DrawBright = savedBright;
    return 0;
}

}  // namespace

// AbsentFontDraws keeps the empty table for putting back; FontDraws starts as that table.
const FontDrawEntries AbsentFontDraws = kAbsentFontDraws;
FontDrawEntries FontDraws = kAbsentFontDraws;

// Texture fonts go straight to Direct3D. Other text is measured first, then drawn through the
// cache, straight into the software destination, or into DirectDraw surfaces locked over the text
// box.
int PutString2D(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                int32_t vertical) {
    if (!IsDisplayAvailable()) return -1;
    FontDrawInfo info{};
    if (FontDraws.GetFontDrawInfo(font, &info) != 0) return -1;
    if (info.TextureCache != 0) return Direct3DDraws.PutString(x, y, string, colour, font, edgeColour, vertical);
    int32_t size[2] = {0, 0};
    if (Measure(string, font, vertical, size) < 0) return -1;

    const DrawStateBlock& ds = DrawState;
    const bool alpha = (info.TypeFlags & 2) != 0;
    // A colour depth of 0 counts as 16.
    const int32_t depth = ScreenModeState.ColorBitDepth != 0 ? ScreenModeState.ColorBitDepth : 16;
    // The cache is never used at 8 bits. It is needed for alpha glyphs or any blend other than
    // BlendAlpha at 255: BlendAlpha at 128 goes through the cache, BlendAlpha at 255 draws
    // directly.
    if (depth != 8 && (ds.BlendMode != BlendNone || alpha) &&
        (alpha || ds.BlendMode != BlendAlpha || ds.BlendParam != 255)) {
        return PutStringThroughCache(x, y, string, colour, font, edgeColour, vertical, size);
    }
    if (IsSoftwareRenderingOn()) {
        MEMIMG* dst = draw2d::SoftwareDestination();
        if (dst == nullptr) return -1;
        return Render(dst, &DrawState.DrawArea, x, y, string, colour, font, edgeColour, vertical) == -1 ? -1 : 0;
    }
    // Pending Direct3D work is finished before the DirectDraw surfaces are locked.
    draw2d::FinishDirect3DWork();
    const plat::RECT rect{x, y, drawfront::Saturate(static_cast<int64_t>(x) + size[0]),
                          drawfront::Saturate(static_cast<int64_t>(y) + size[1])};
    if (BeginSoftDrawOnSurfaces(nullptr, 0, nullptr, &rect, 1, &colour, &edgeColour) < 0) return -1;
    // Only the locked rectangle may be written: glyphs reaching past the
    // text box (a descender, an overhang) are cut at it.
    const plat::RECT clip = SoftDrawBridge.ClippedDstRect;
    const int result = Render(SoftDrawBridge.DstImage, &clip, x, y, string, colour, font, edgeColour, vertical);
    EndSoftDrawOnSurfaces();
    return result == -1 ? -1 : 0;
}

// option is ignored and vertical is always 0. The order is: empty text or suspension returns 0,
// then the font check, the wait, the bounding rectangle and the bracket. Texture-cache fonts leave
// the mask bracket out.
int PutStringWithFont(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font, uint32_t edgeColour,
                      int32_t option) {
    (void)option;
    if (text == nullptr || text[0] == '\0' || drawfront::DrawingSuspended()) return 0;
    const bool direct3D = GraphCreateSettings.Use3D != 0 && GraphSystemState.Direct3DUsable != 0;
    if (FontDraws.IsValidFontHandle(font) == 0) return WriteLog("フォントハンドル値が異常です\n");
    drawfront::WaitIfInactive();
    plat::RECT rect{};
    if (drawfront::NeedBoundingRect(direct3D)) {
        // Text starting at or right of the draw area's right edge cannot show, so 0 is returned
        // before any bracket. The text width is unknown here, so the rectangle runs to the area's
        // right edge and the font size plus 3 pixels down.
        if (x >= DrawState.DrawArea.right) return 0;
        rect = plat::RECT{x, y, DrawState.DrawArea.right,
                          drawfront::Saturate(static_cast<int64_t>(y) + FontDraws.GetFontSize(font) + 3)};
    }
    FontDrawInfo info{};
    // The font was checked above, so the result is not looked at.
    FontDraws.GetFontDrawInfo(font, &info);
    const bool mask = info.TextureCache == 0;
    drawfront::BeforeDraw(rect, mask);
    int result;
    // The same steps as RunBracketed, with the mask flag passed through and Direct3D chosen apart
    // from the subtract pass.
    if (drawfront::SubtractOnDirect3D(direct3D)) {
        const drawfront::SubtractPass saved = drawfront::BeginSubtractBlendPass(rect);
        result = Direct3DDraws.PutString(x, y, text, colour, font, edgeColour, 0);
        drawfront::EndSubtractBlendPass(rect, saved);
    } else if (direct3D) {
        result = Direct3DDraws.PutString(x, y, text, colour, font, edgeColour, 0);
    } else {
        result = PutString2D(x, y, text, colour, font, edgeColour, 0);
    }
    drawfront::AfterDraw(rect, mask);
    return result;
}

// The standard font is refreshed before its handle is read, so the handle matches its current
// settings.
int PutStringImpl(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour) {
    FontDraws.RefreshStandardFont();
    return PutStringWithFont(x, y, text, colour, FontDraws.GetStandardFontHandle(), edgeColour, 0);
}
