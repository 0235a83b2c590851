#pragma once
// Graphics made from decoded images: a blank graphic of an image's size, the
// transfer of the pixels into its pieces, the division of a whole picture into
// cells that share its surfaces, and derived graphics.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "platform/kernel/win_types.h"

// The texture-piece side of creation. The Direct3D back end installs these
// while it exists; texture graphics are only made when it does, and until
// then each entry fails with -1 (AbsentGraphCreate3D).
struct GraphCreate3DEntries {
    int (*TransferImageToGraph3D)(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                                  plat::HBITMAP alphaBitmap, int32_t srcX, int32_t srcY, GraphData* graph,
                                  int32_t option, const GraphImage* image, const GraphImage* alphaImage);
    int (*TransferImageRectToGraph3D)(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                                      plat::HBITMAP alphaBitmap, const plat::RECT* srcRect, int32_t destX,
                                      int32_t destY, GraphData* graph, int32_t option, const GraphImage* image,
                                      const GraphImage* alphaImage);
    int (*DeriveGraphSurface3Ds)(GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height,
                                 GraphData* parent);
};
extern const GraphCreate3DEntries AbsentGraphCreate3D;
extern GraphCreate3DEntries GraphCreate3D;

// A blank graphic of the image's size: alpha when the image has an alpha
// channel or an alpha image is given, palette for an 8-bit image without
// either. -1 when the alpha image's size differs (nothing created).
HandleValue CreateGraphForImage(const GraphImage* image, const GraphImage* alphaImage, int32_t wantTexture);
// A graphic holding the image (and the alpha image's alpha). With mirror and
// mirrorInside both 1 the images are mirrored for the transfer and mirrored
// back, so the caller's images come out unchanged. Handle or -1.
HandleValue CreateGraphFromImagePair(GraphImage* image, GraphImage* alphaImage, int32_t wantTexture, int32_t mirror,
                                     int32_t mirrorInside);
HandleValue CreateGraphFromSingleImage(GraphImage* image, int32_t wantTexture, int32_t mirror, int32_t mirrorInside);
// Texture allowed, not mirrored (the start-up warm-up).
HandleValue CreateTextureGraphFromImage(GraphImage* image);

// Stores the name (null: ""), the current directory, srcX/srcY and the load
// option in the graphic, then copies the image from (srcX, srcY) into every
// piece. The three leading arguments name a bitmap source read instead of the
// images with option 1. 0, the back end's -1, -1 for an invalid handle, 0
// without effect while the screen is locked.
int TransferImageToGraph(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                         const char* name, int32_t option, const GraphImage* image, const GraphImage* alphaImage,
                         int32_t srcX, int32_t srcY, HandleValue handle, int32_t loadOption);
// Stores the name, directory and load option, then copies rect of the image
// to (destX, destY) of the graphic (the font cache).
int TransferImageRectToGraph(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                             const char* name, int32_t option, const GraphImage* image, const GraphImage* alphaImage,
                             const plat::RECT* rect, int32_t destX, int32_t destY, HandleValue handle,
                             int32_t loadOption);

// Cuts the image into cells of cellWidth x cellHeight, row by row, xNum per
// row, at most allNum; mirror takes the columns right to left. The cells are
// written to handles[0 .. allNum-1] only when every one was made: a failure
// deletes what was made, leaves the array alone and gives -1. 0.
int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alphaImage, int32_t allNum, int32_t xNum, int32_t yNum,
                                 int32_t cellWidth, int32_t cellHeight, HandleValue* handles, int32_t wantTexture,
                                 int32_t mirror, int32_t mirrorInside);

// A graphic showing (x, y, width, height) of the parent, clipped to it and
// sharing its surfaces; it keeps the parent's file name, directory, flags
// and load option, and its position in the source picture. -1 for an invalid
// parent or a rectangle that starts outside it; 0 while the screen is locked.
HandleValue DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height, HandleValue parent);
