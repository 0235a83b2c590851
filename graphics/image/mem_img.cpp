// MEMIMG: set-up, views, release, loading and storing, copies and clears.
#include "graphics/image/mem_img.h"

#include <cstring>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/image/color_convert.h"
#include "graphics/image/screen_color.h"

namespace {

// A palette image stores one index byte whatever its kind. A 565 image with alpha widens to 4
// bytes so that the alpha byte follows the 565 pair. Depth16 and any unknown kind fall to the
// default of 2 bytes. SetupMemImg has already cleared the palette and alpha flags for the
// single-channel kinds before calling this.
int BytesPerPixel(int kind, int paletteFlag, int alphaFlag) {
    if (paletteFlag) return 1;
    switch (kind) {
    case MemImgRGB565:
        return alphaFlag ? 4 : 2;
    case MemImgXRGB8888:
        return 4;
    case MemImgChannel8:
        return 1;
    default:
        return 2;
    }
}

// Returns -1 for a zero, negative or non-power-of-two pitch. Otherwise it counts shifts until 1 <<
// shift equals the pitch. For example, 1024 gives 10, while 1040 gives -1 because 1040 & 1039 is
// non-zero.
int PitchShiftOf(int32_t pitch) {
    if (pitch <= 0 || (pitch & (pitch - 1)) != 0) return -1;
    int shift = 0;
    while ((1 << shift) != pitch) ++shift;
    return shift;
}

// Sizes outside 0..INT32_MAX are refused before narrowing to the 32-bit size that TrackedAlloc
// takes, so an oversized 64-bit product yields null instead of wrapping. The caller's line is
// recorded with this file's name.
void* AllocBlock(int64_t size, int line) {
    if (size < 0 || size > INT32_MAX) return nullptr;
    return TrackedAlloc(static_cast<int32_t>(size), __FILE__, line);
}

// True when the rectangle (x, y, width, height) lies inside an image of
// imageWidth x imageHeight.
bool RectInside(int64_t x, int64_t y, int64_t width, int64_t height, int64_t imageWidth, int64_t imageHeight) {
    // The sums are formed in 64 bits, so x + width cannot overflow for int inputs. An empty
    // rectangle sitting exactly on the right or bottom edge counts as inside.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= imageWidth && y + height <= imageHeight;
}

// A record carrying the magic value but no format is still treated as not set up.
bool IsSetUp(const MEMIMG* img) {
    return img->Magic == MemImgMagicValue && img->Format != nullptr;
}

// Clamps each edge of rect into clip, after making an inverted rect empty.
void ClipToRect(plat::RECT* rect, const plat::RECT& clip) {
    // An inverted rectangle collapses to an empty one at its left or top edge; for example, left
    // 10 and right 5 become 10 and 10.
    if (rect->left > rect->right) rect->right = rect->left;
    if (rect->top > rect->bottom) rect->bottom = rect->top;
    auto clamp = [](plat::LONG v, plat::LONG lo, plat::LONG hi) {
        if (v > hi) v = hi;
        if (v < lo) v = lo;
        return v;
    };
    // Each edge is clamped on its own. For example, (-5,-5)-(20,20) clipped to (0,0)-(16,16)
    // becomes (0,0)-(16,16), and a rectangle wholly outside ends up empty on the clip's edge.
    rect->bottom = clamp(rect->bottom, clip.top, clip.bottom);
    rect->top = clamp(rect->top, clip.top, clip.bottom);
    rect->right = clamp(rect->right, clip.left, clip.right);
    rect->left = clamp(rect->left, clip.left, clip.right);
}

// A palette image compares its index byte with TransColor. An alpha image reads its alpha byte,
// which is the fourth byte for 8888 and the third for 565 with alpha: 0 is transparent, 255 is
// opaque and anything else is translucent. Other images compare the whole raw pixel with
// TransColor.
uint8_t RunType(const MEMIMG* img, const uint8_t* p) {
    if (img->PaletteFlag) return p[0] == img->TransColor ? RunTypeTransparent : RunTypeOpaque;
    if (img->AlphaFlag) {
        uint8_t a = img->Kind == MemImgXRGB8888 ? p[3] : p[2];
        if (a == 0) return RunTypeTransparent;
        return a == 255 ? RunTypeOpaque : RunTypeTranslucent;
    }
    if (img->Kind == MemImgXRGB8888) {
        uint32_t v;
        // memcpy reads the pixel without an unaligned or type-punned access.
        memcpy(&v, p, 4);
        return v == img->TransColor ? RunTypeTransparent : RunTypeOpaque;
    }
    uint16_t v;
    memcpy(&v, p, 2);
    return v == img->TransColor ? RunTypeTransparent : RunTypeOpaque;
}

}  // namespace

int SetupMemImg(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int kind, int paletteFlag,
                int alphaFlag, int withExtras) {
    // A record that is already set up is refused with none of its fields changed, so it must go
    // through FreeMemImg first.
    if (img->Magic == MemImgMagicValue) return -1;
    if (kind < MemImgRGB565 || kind > MemImgDepth16) {
        WriteLogFormat("MEMIMG の種類 %d は使えません\n", kind);
        return -1;
    }
    // Single-channel kinds drop both flags. The flags are then reduced to 0 or 1, and palette wins
    // over alpha; for example, paletteFlag 5 with alphaFlag 1 becomes 1 and 0.
    if (kind == MemImgChannel8 || kind == MemImgDepth16) paletteFlag = alphaFlag = 0;
    paletteFlag = paletteFlag != 0;
    alphaFlag = paletteFlag ? 0 : (alphaFlag != 0);
    const int bpp = BytesPerPixel(kind, paletteFlag, alphaFlag);
    const int64_t rowBytes = static_cast<int64_t>(width) * bpp;
    // A pitch of -1 rounds the row up to a multiple of 16 bytes; for example, width 100 in 565
    // gives 200 bytes and a pitch of 208. Any other pitch is taken as given and checked below.
    const int64_t usePitch = pitch == -1 ? (rowBytes + 15) & ~static_cast<int64_t>(15) : pitch;
    const int64_t size = usePitch * height;
    // This check comes before any field is written, so a refused size leaves the record as it was.
    if (width < 0 || height < 0 || usePitch < rowBytes || usePitch > INT32_MAX || size > INT32_MAX) {
        WriteLogFormat("MEMIMG のサイズが不正です 幅 %d 高さ %d ピッチ %d\n", width, height, pitch);
        return -1;
    }

    // From here on, the fields are written before allocation. A later failure therefore leaves
    // them changed, but Magic stays unset.
    img->Width = width;
    img->Height = height;
    img->TransColor = transColor;
    img->Kind = kind;
    img->PaletteFlag = paletteFlag;
    img->AlphaFlag = alphaFlag;
    img->PaletteCount = 0;
    img->PremulValid = 0;
    img->RunMapValid = 0;
    // The palette pointers point into the record's own areas; a view instead shares its parent's.
    img->Palette = img->PaletteArea;
    img->Palette2 = img->PaletteArea2;
    img->Pitch = static_cast<int32_t>(usePitch);
    img->PitchShift = PitchShiftOf(img->Pitch);
    img->Format = GetMemImgFormatDesc(kind, alphaFlag, paletteFlag);

    bool ownPixels = false;
    // A non-null Pixels on entry is taken as a caller-supplied block of enough size. It is marked
    // borrowed and FreeMemImg never releases it.
    if (img->Pixels != nullptr) {
        img->PixelsBorrowed = 1;
    } else {
        img->Pixels = static_cast<uint8_t*>(AllocBlock(size, __LINE__));
        if (img->Pixels == nullptr) return -1;
        img->PixelsBorrowed = 0;
        ownPixels = true;
    }
    // The extras are a premultiplied buffer of the pixel size, made for alpha images only, and a
    // run map of (Width + 5) * Height bytes for every kind but Channel8; for example, width 3 and
    // height 2 give 16 bytes. Either one is allocated only if it is not already present.
    if (withExtras) {
        bool failed = false;
        uint8_t* premul = nullptr;
        uint8_t* runMap = nullptr;
        if (alphaFlag && img->PremulPixels == nullptr) {
            premul = static_cast<uint8_t*>(AllocBlock(size, __LINE__));
            failed = premul == nullptr;
        }
        // Testing failed first stops the run map from being tried after the premultiplied buffer
        // has failed.
        if (!failed && kind != MemImgChannel8 && img->RunMap == nullptr) {
            runMap = static_cast<uint8_t*>(AllocBlock((static_cast<int64_t>(width) + 5) * height, __LINE__));
            failed = runMap == nullptr;
        }
        if (failed) {
            // Leave nothing behind that a retry would take for borrowed pixels.
            if (premul) TrackedFree(premul);
            // Only pixels allocated by this call are released; borrowed pixels and any extras
            // present on entry stay where they were.
            if (ownPixels) {
                TrackedFree(img->Pixels);
                img->Pixels = nullptr;
            }
            return -1;
        }
        // The extras are attached only once both have succeeded, so a failed call attaches
        // neither.
        if (premul) img->PremulPixels = premul;
        if (runMap) img->RunMap = runMap;
    }
    // Magic is set last, so only a fully successful set-up counts as set up.
    img->Magic = MemImgMagicValue;
    return 0;
}

int AllocMemImg(MEMIMG* img, int width, int height, int kind) {
    // Zeroing clears Magic and Pixels, so SetupMemImg accepts the record and allocates fresh
    // pixels with a rounded pitch, TransColor 0, no palette, no alpha and no extras.
    FillBytes(img, 0, sizeof(*img));
    if (kind == -1) kind = GetScreenSoftImageKind();
    return SetupMemImg(img, width, height, -1, 0, kind, 0, 0, 0);
}

int AllocZBufferMemImg(MEMIMG* img, int width, int height) {
    return AllocMemImg(img, width, height, MemImgDepth16);
}

MEMIMG* SetupMemImgView(MEMIMG* view, const MEMIMG* parent, int x, int y, int width, int height) {
    // The format fields are copied whether or not the rectangle fits, so even the empty view
    // carries the parent's Format and pixel size. A parent that is not set up passes on its own
    // Magic.
    const bool inside = IsSetUp(parent) && RectInside(x, y, width, height, parent->Width, parent->Height);
    view->Magic = parent->Magic;
    view->Pitch = parent->Pitch;
    view->PitchShift = parent->PitchShift;
    view->Format = parent->Format;
    view->TransColor = parent->TransColor;
    view->Kind = parent->Kind;
    view->PaletteFlag = parent->PaletteFlag;
    view->PaletteCount = parent->PaletteCount;
    view->AlphaFlag = parent->AlphaFlag;
    // The palette pointers are shared, so a palette change made through either record shows in the
    // other.
    view->Palette = parent->Palette;
    view->Palette2 = parent->Palette2;
    // A view has no extras and borrows its pixels, so FreeMemImg on a view releases nothing.
    view->PremulPixels = nullptr;
    view->RunMap = nullptr;
    view->PremulValid = 0;
    view->RunMapValid = 0;
    view->PixelsBorrowed = 1;
    if (!inside) {
        // An empty view over the parent's first pixel draws nothing.
        WriteLogFormat("MEMIMG のビューが親の範囲外です x %d y %d 幅 %d 高さ %d\n", x, y, width, height);
        view->Width = 0;
        view->Height = 0;
        view->Pixels = parent->Pixels;
        return nullptr;
    }
    view->Width = width;
    view->Height = height;
    // The first pixel is y rows and x pixels into the parent; for example, pitch 208 in 565 at x
    // 10 and y 3 gives 3 * 208 + 10 * 2 = 644 bytes. The parent's pitch is kept, so each row of
    // the view steps through the parent's rows.
    view->Pixels = parent->Pixels + static_cast<ptrdiff_t>(y) * parent->Pitch +
                   static_cast<ptrdiff_t>(x) * parent->Format->PixelByte;
    return view;
}

int FreeMemImg(MEMIMG* img) {
    // A record that is not set up is left untouched and still returns 0.
    if (img->Magic != MemImgMagicValue) return 0;
    if (img->Pixels != nullptr && !img->PixelsBorrowed) TrackedFree(img->Pixels);
    // The premultiplied buffer and the run map are released whenever they are non-null, including
    // ones that were present before set-up.
    if (img->PremulPixels != nullptr) TrackedFree(img->PremulPixels);
    if (img->RunMap != nullptr) TrackedFree(img->RunMap);
    // Pixels is cleared in every case so that the next set-up allocates
    // afresh instead of borrowing a block that is gone.
    img->Pixels = nullptr;
    img->PixelsBorrowed = 0;
    img->PremulPixels = nullptr;
    img->RunMap = nullptr;
    img->PremulValid = 0;
    img->RunMapValid = 0;
    // Clearing Magic makes a second call do nothing and lets SetupMemImg accept the record again.
    img->Magic = 0;
    return 0;
}

int MemImgHasPixels(const MEMIMG* img) {
    return img->Pixels != nullptr ? 1 : 0;
}

int GetMemImgPixelByte(const MEMIMG* img) {
    // Returns 0 for a record that has no format.
    return img->Format != nullptr ? img->Format->PixelByte : 0;
}

int LoadGraphImageIntoMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* img, int x, int y,
                             int width, int height, int destX, int destY, int keyToAlpha) {
    // The source rectangle is checked against the source image, and against the alpha image when
    // one is given; the destination rectangle is checked against img. Any failure is logged and
    // returns -1 before any pixel is touched.
    if (!IsSetUp(img) || image->Pixels == nullptr || !RectInside(x, y, width, height, image->Width, image->Height) ||
        !RectInside(destX, destY, width, height, img->Width, img->Height) ||
        (alphaImage != nullptr &&
         (alphaImage->Pixels == nullptr || !RectInside(x, y, width, height, alphaImage->Width, alphaImage->Height)))) {
        WriteLogFormat("MEMIMG への画像の転送範囲が不正です x %d y %d 幅 %d 高さ %d\n", x, y, width, height);
        return -1;
    }
    // Right and bottom are exclusive, as ConvertColorImage expects.
    const plat::RECT rect{x, y, x + width, y + height};
    // The Channel8 and Depth16 formats give all four channels the same mask, so writing the alpha
    // from red fills the whole channel with the red value. This call's result is not checked, and
    // the alpha image and keyToAlpha are ignored.
    if (img->Kind == MemImgChannel8 || img->Kind == MemImgDepth16) {
        // The single channel takes the source's red.
        ConvertColorImage({.DestPixels = img->Pixels,
                           .DestPitch = img->Pitch,
                           .DestFormat = img->Format,
                           .SrcPixels = image->Pixels,
                           .SrcPitch = image->Pitch,
                           .SrcFormat = &image->Format,
                           .DestX = destX,
                           .DestY = destY,
                           .SrcRect = &rect,
                           .ZeroColorFlag = 1,
                           .AlphaFromRedFlag = 1});
    } else {
        // The alpha image is read at the source coordinates. Key-to-alpha compares against the
        // image's own TransColor.
        int result = ConvertColorImage({.DestPixels = img->Pixels,
                                        .DestPitch = img->Pitch,
                                        .DestFormat = img->Format,
                                        .SrcPixels = image->Pixels,
                                        .SrcPitch = image->Pitch,
                                        .SrcFormat = &image->Format,
                                        .AlphaPixels = alphaImage ? alphaImage->Pixels : nullptr,
                                        .AlphaPitch = alphaImage ? alphaImage->Pitch : 0,
                                        .AlphaFormat = alphaImage ? &alphaImage->Format : nullptr,
                                        .DestX = destX,
                                        .DestY = destY,
                                        .SrcRect = &rect,
                                        .KeyToAlphaFlag = keyToAlpha,
                                        .KeyColor = img->TransColor});
        // A negative result, such as a direct-colour source into a palette image, is passed back
        // unchanged. With both images indexed, the result is the highest index copied.
        if (result < 0) return result;
        if (img->PaletteFlag) {
            // Loads of several rectangles into one image keep every index in use.
            if (result + 1 > img->PaletteCount) img->PaletteCount = result + 1;
            // Each of the 256 BGR0 source entries is narrowed to the image's layout. For 565 the
            // top 5, 6 and 5 bits are kept, so red 0xFF, green 0x80 and blue 0 become 0xF800 |
            // 0x400 = 0xFC00. For 8888 the entry becomes 0x00RRGGBB.
            uint8_t converted[1024];
            for (int i = 0; i < 256; ++i) {
                const PaletteColorBGR0& e = image->Format.Palette[i];
                if (img->Kind == MemImgRGB565) {
                    uint16_t c = static_cast<uint16_t>((e.Red >> 3) << 11 | (e.Green >> 2) << 5 | (e.Blue >> 3));
                    memcpy(converted + i * 2, &c, 2);
                } else {
                    uint32_t c = static_cast<uint32_t>(e.Red) << 16 | static_cast<uint32_t>(e.Green) << 8 | e.Blue;
                    memcpy(converted + i * 4, &c, 4);
                }
            }
            // 256 entries take 512 bytes at 2 bytes each or 1024 bytes at 4; both palette areas
            // receive the same copy.
            const size_t bytes = img->Kind == MemImgRGB565 ? 512 : 1024;
            CopyBytes(img->Palette, converted, bytes);
            CopyBytes(img->Palette2, converted, bytes);
        }
    }
    // Any load leaves the derived buffers stale.
    img->PremulValid = 0;
    img->RunMapValid = 0;
    // The run map is rebuilt only when the load covered the whole image, which the range check
    // forces to start at (0, 0). After a partial load, RunMapValid stays 0 until
    // BuildTransparencyRunMap is called.
    if (width == img->Width && height == img->Height && (img->Kind == MemImgRGB565 || img->Kind == MemImgXRGB8888) &&
        img->RunMap != nullptr) {
        BuildTransparencyRunMap(img);
    }
    return 0;
}

int StoreMemImgIntoGraphImage(GraphImage* image, const MEMIMG* img, int x, int y, int width, int height, int destX,
                              int destY, uint32_t key, int useKey) {
    // Images that are palette, alpha, Channel8, Depth16 or not set up return 0 without logging,
    // before any range is checked.
    if (!IsSetUp(img) || img->PaletteFlag || img->AlphaFlag ||
        (img->Kind != MemImgRGB565 && img->Kind != MemImgXRGB8888)) {
        return 0;
    }
    if (image->Pixels == nullptr || !RectInside(x, y, width, height, img->Width, img->Height) ||
        !RectInside(destX, destY, width, height, image->Width, image->Height)) {
        WriteLogFormat("MEMIMG から画像への転送範囲が不正です x %d y %d 幅 %d 高さ %d\n", x, y, width, height);
        return -1;
    }
    const plat::RECT rect{x, y, x + width, y + height};
    // The converter's result is returned as is. With useKey set, destination pixels stay wherever
    // the source pixel equals key.
    return ConvertColorImage({.DestPixels = image->Pixels,
                              .DestPitch = image->Pitch,
                              .DestFormat = &image->Format,
                              .SrcPixels = img->Pixels,
                              .SrcPitch = img->Pitch,
                              .SrcFormat = img->Format,
                              .DestX = destX,
                              .DestY = destY,
                              .SrcRect = &rect,
                              .KeyColor = key,
                              .SkipKeyFlag = useKey});
}

int CopyMemImgRect(MEMIMG* dest, const MEMIMG* src, const plat::RECT* rect, int destX, int destY) {
    // The width and height are formed in 64 bits, so an inverted rectangle gives a negative size,
    // which RectInside rejects.
    plat::RECT r = rect ? *rect : plat::RECT{0, 0, src->Width, src->Height};
    const int64_t width = static_cast<int64_t>(r.right) - r.left;
    const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
    if (!IsSetUp(dest) || !IsSetUp(src) || !RectInside(r.left, r.top, width, height, src->Width, src->Height) ||
        !RectInside(destX, destY, width, height, dest->Width, dest->Height)) {
        WriteLogFormat("MEMIMG 間の転送範囲が不正です (%d,%d)-(%d,%d) -> (%d,%d)\n", r.left, r.top, r.right, r.bottom,
                       destX, destY);
        return -1;
    }
    return ConvertColorImage({.DestPixels = dest->Pixels,
                              .DestPitch = dest->Pitch,
                              .DestFormat = dest->Format,
                              .SrcPixels = src->Pixels,
                              .SrcPitch = src->Pitch,
                              .SrcFormat = src->Format,
                              .DestX = destX,
                              .DestY = destY,
                              .SrcRect = &r});
}

int ClearMemImgRect(MEMIMG* img, const plat::RECT* rect, uint32_t value) {
    // An image that is not set up or has no pixels returns 0 without filling anything.
    if (!IsSetUp(img) || img->Pixels == nullptr) return 0;
    plat::RECT r{0, 0, img->Width, img->Height};
    if (rect != nullptr) {
        r = *rect;
        // The rectangle is clipped rather than refused; for example, (-4,-4)-(8,8) on a 16 x 16
        // image fills (0,0)-(8,8), and an inverted rectangle fills nothing.
        ClipToRect(&r, plat::RECT{0, 0, img->Width, img->Height});
    }
    // The value is cut to the pixel's width: 0x12345678 fills a 2-byte image with 0x5678. A
    // palette image has a PixelByte of 1, so only the low byte is written.
    const int pb = img->Format->PixelByte;
    auto fill = [&](auto unit) {
        using Unit = decltype(unit);
        for (plat::LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* p = img->Pixels + static_cast<ptrdiff_t>(y) * img->Pitch + static_cast<ptrdiff_t>(r.left) * pb;
            // Writing through memcpy allows any pitch, including pitches that are not aligned.
            for (plat::LONG x = r.left; x < r.right; ++x, p += sizeof(Unit)) memcpy(p, &unit, sizeof(Unit));
        }
    };
    // The pixel size is chosen once, outside the rows.
    if (pb == 1) {
        fill(static_cast<uint8_t>(value));
    } else if (pb == 2) {
        fill(static_cast<uint16_t>(value));
    } else {
        fill(value);
    }
    return 0;
}

int BuildTransparencyRunMap(MEMIMG* img) {
    // Only the 565 and 8888 kinds with an allocated run map are encoded.
    if (!IsSetUp(img) || img->RunMap == nullptr || img->Pixels == nullptr ||
        (img->Kind != MemImgRGB565 && img->Kind != MemImgXRGB8888)) {
        return -1;
    }
    const int pb = img->Format->PixelByte;
    uint8_t* out = img->RunMap;
    for (int y = 0; y < img->Height; ++y) {
        const uint8_t* p = img->Pixels + static_cast<ptrdiff_t>(y) * img->Pitch;
        int x = 0;
        while (x < img->Width) {
            // Each run covers at most 64 pixels of one type and is stored as type << 6 | (n - 1).
            // For example, a row of 100 opaque pixels gives 0x7F, then 0x63 (64 + 36 pixels), then
            // the row end 0xC0. RunType never yields type 3, so 0xC0 cannot be a run.
            uint8_t type = RunType(img, p + x * pb);
            int n = 1;
            while (n < 64 && x + n < img->Width && RunType(img, p + (x + n) * pb) == type) ++n;
            *out++ = static_cast<uint8_t>(type << 6 | (n - 1));
            x += n;
        }
        *out++ = RunMapRowEnd;
    }
    // The map counts as valid only after every row has been rebuilt.
    img->RunMapValid = 1;
    return 0;
}
