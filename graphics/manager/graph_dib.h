#pragma once
// Decoded images as device-independent bitmaps: the BITMAPINFO and pixel
// block of an image, and DIB sections made from files or from such blocks
// (the window shape, the toolbar, transfers for palette screens).
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/gdi/gdi.h"

// Room for the 40-byte header and a colour table of 256 entries.
constexpr int32_t BitmapInfoBlockSize = 1068;

// Fills info (BitmapInfoBlockSize bytes) for a top-down DIB of the image and
// gives its pixel block: an 8-bit image (unless force24) as 8 bits with its
// palette, anything else as 24-bit R8G8B8. 1 when a new tracked block was
// made (the caller frees it), 0 when the bits are the image's own pixels
// (only with forceCopy 0), -1 when memory runs out or the image is unusable.
int ConvertGraphImageToBmp(const GraphImage* image, plat::BITMAPINFO* info, void** bits, int32_t forceCopy,
                           int32_t force24);

// A DIB section holding the picture of info/bits (left-right mirrored with
// mirror 1), in the layout format asks for (null: 24-bit). Where the section
// ends up 24-bit R8G8B8 a given format is overwritten with that format, so
// the caller learns what it got. The header and bits stay with the caller.
// Null on failure.
plat::HBITMAP CreateBitmapFromBmpData(const plat::BITMAPINFO* info, const void* bits, int32_t mirror,
                                      PixelFormatDesc* format);
// The same from an image file or a memory block; an 8-bit picture stays
// 8-bit with its colour table when no format is given. Null on failure.
plat::HBITMAP CreateDIBGraph(const char* name, const void* memData, int32_t memSize, int32_t fromMemory, int32_t mirror,
                             PixelFormatDesc* format);
plat::HBITMAP CreateDIBGraphFromFile(const char* name, int32_t mirror, PixelFormatDesc* format);
