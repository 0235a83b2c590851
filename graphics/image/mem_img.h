#pragma once
// MEMIMG, the library's software image.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/kernel/win_types.h"

enum MemImgKind : int32_t {
    MemImgRGB565 = 0,    // 2-byte pixels; with alpha 4 bytes: 565 low, alpha in the third byte
    MemImgXRGB8888 = 1,  // 4-byte pixels; alpha in the fourth byte
    MemImgChannel8 = 2,  // one 8-bit channel, never palette or alpha
    MemImgDepth16 = 3,   // 16-bit depth values, never palette or alpha
};

constexpr uint32_t MemImgMagicValue = 0x12345678u;

// Run bytes of a TransparencyRunMap: type << 6 | (n - 1), n = 1..64.
constexpr uint8_t RunTypeTransparent = 0;
constexpr uint8_t RunTypeOpaque = 1;
constexpr uint8_t RunTypeTranslucent = 2;
constexpr uint8_t RunMapRowEnd = 0xC0;

struct MEMIMG {
    uint32_t Magic;  // MemImgMagicValue while set up
    int32_t Width;
    int32_t Height;
    int32_t Pitch;       // bytes from one row to the next
    int32_t PitchShift;  // log2(Pitch) for a power of two, else -1
    const PixelFormatDesc* Format;
    uint32_t TransColor;  // raw pixel value (index byte for a palette image)
    int32_t Kind;         // MemImgKind
    int32_t PaletteFlag;
    int32_t PaletteCount;  // palette entries in use (highest loaded index + 1)
    int32_t AlphaFlag;
    int32_t PremulValid;
    int32_t RunMapValid;
    int32_t PixelsBorrowed;  // 1: Pixels belong to someone else
    void* Palette;           // PaletteArea (a view: its parent's)
    void* Palette2;          // PaletteArea2
    // Kind 0: 256 16-bit 565 colours in the first 512 bytes; kind 1: 256
    // 32-bit 0x00RRGGBB colours. Both areas hold the same palette.
    alignas(4) uint8_t PaletteArea[1024];
    alignas(4) uint8_t PaletteArea2[1024];
    uint8_t* Pixels;        // Height * Pitch bytes
    uint8_t* PremulPixels;  // only with extras and alpha; unused by the library
    uint8_t* RunMap;        // TransparencyRunMap, (Width + 5) * Height bytes, only with extras
};

// Sets up a zeroed (or freed) record. Pixels already present are borrowed.
// pitch -1 gives Width * bytes per pixel rounded up to 16. 0, or -1 (the
// record stays not set up) when it is set up already, the size is unusable
// or an allocation fails.
int SetupMemImg(MEMIMG* img, int width, int height, int pitch, uint32_t transColor, int kind, int paletteFlag,
                int alphaFlag, int withExtras);
// Zeroes the record and sets it up with its own pixels; kind -1 is the
// screen's software image kind.
int AllocMemImg(MEMIMG* img, int width, int height, int kind);
int AllocZBufferMemImg(MEMIMG* img, int width, int height);
// A view of the parent's rectangle (x, y, width, height), borrowing its
// pixels; it owns nothing. Returns view, or null (view is then an empty
// 0 x 0 image) when the rectangle is not inside the parent.
MEMIMG* SetupMemImgView(MEMIMG* view, const MEMIMG* parent, int x, int y, int width, int height);
// Releases what the record owns and returns it to the not-set-up state.
int FreeMemImg(MEMIMG* img);
int MemImgHasPixels(const MEMIMG* img);
// Bytes per pixel of a set-up record.
int GetMemImgPixelByte(const MEMIMG* img);

// Converts the rectangle (x, y, width, height) of image into img at
// (destX, destY). Negative on failure, else non-negative.
int LoadGraphImageIntoMemImg(const GraphImage* image, const GraphImage* alphaImage, MEMIMG* img, int x, int y,
                             int width, int height, int destX, int destY, int keyToAlpha);
// Converts img's rectangle into image at (destX, destY), skipping source
// pixels equal to key when useKey is set. Only kinds 0 and 1 without palette
// or alpha are stored; others are left alone (0).
int StoreMemImgIntoGraphImage(GraphImage* image, const MEMIMG* img, int x, int y, int width, int height, int destX,
                              int destY, uint32_t key, int useKey);
// Converts src's rect (all of src when null) into dest at (destX, destY).
int CopyMemImgRect(MEMIMG* dest, const MEMIMG* src, const plat::RECT* rect, int destX, int destY);
// Fills rect (all of img when null), clipped to the image, with the raw value.
int ClearMemImgRect(MEMIMG* img, const plat::RECT* rect, uint32_t value);

// Builds the transparency run map from the current pixels; 0, or -1 when the
// record has no run map or is of a kind that has none.
int BuildTransparencyRunMap(MEMIMG* img);
