#pragma once
// Image files (or memory blocks) to decoded images, with the "_a" companion
// that holds the alpha channel, and from there to graphics and cells that
// remember their file for the reload after a device loss.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "platform/gdi/gdi.h"

// Bodies of the public loaders (notUse3D inverted into wantTexture).
HandleValue LoadGraphFileImpl(const char* name, int32_t notUse3D);
int LoadDivGraphFileImpl(const char* name, int32_t allNum, int32_t xNum, int32_t yNum, int32_t cellWidth,
                         int32_t cellHeight, HandleValue* handles, int32_t notUse3D);

// A graphic holding the picture of the file, named after it. A file that
// no reader accepts is opened as a movie of the kind asked for (a graphic of
// the movie's size that shows its frames, without a file name: the movie
// layer reopens it after a display loss). -1 on failure or while the screen
// is locked.
HandleValue LoadGraphOrMovieFile(const char* name, int32_t wantTexture, int32_t mirror, int32_t movieKind);
// The picture cut into cells (see CreateDivGraphFromGraphImage), each named
// after the file. -1 when the file cannot be read, a cell cannot be made or
// the screen is locked; the handles array is then left as it was.
int LoadDivGraphFromFile(const char* name, int32_t allNum, int32_t xNum, int32_t yNum, int32_t cellWidth,
                         int32_t cellHeight, HandleValue* handles, int32_t wantTexture, int32_t mirror);

// The main image from the file (fromMemory 0) or the block, then the alpha
// image: from alphaMemData when alphaFromMemory is 1, else, with
// alphaFromMemory 0 and a name, from the "_a" companion file. -1 when the
// main image cannot be read (both images empty), 0 with both images, 1 with
// the main image only (alphaImage empty). The caller releases the images.
int LoadImageWithAlphaFile(const char* name, const void* memData, int32_t memSize, int32_t fromMemory,
                           const void* alphaMemData, int32_t alphaMemSize, int32_t alphaFromMemory, GraphImage* image,
                           GraphImage* alphaImage, int32_t loadOption);
// Load option 0 reads the picture as stored, 1 mirrored left-right. 0 or -1.
int LoadImageToGraphImage(const char* name, const void* memData, int32_t memSize, int32_t fromMemory, GraphImage* image,
                          int32_t loadOption);
// With bitmapForm 0 the decoded image goes to image; otherwise a tracked
// BITMAPINFO (BitmapInfoBlockSize bytes, top-down) and a tracked pixel block
// go to bitmapInfo and bitmapBits, both freed by the caller. 0 or -1.
int LoadImageToGraphImageEx(const char* name, const void* memData, int32_t memSize, int32_t fromMemory,
                            int32_t bitmapForm, int32_t loadOption, GraphImage* image, plat::BITMAPINFO** bitmapInfo,
                            void** bitmapBits);
