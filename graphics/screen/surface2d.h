/*
 * Declares the interface between graphics and their 2D surface pieces. It has a handle table of
 * pieces, four transfer entry points that copy a Windows bitmap pair or a GraphImage pair into one
 * piece or one graphic, and per-graphic operations that create, derive, delete, restore, fill,
 * lock and unlock a graphic's pieces. The transfers come in pairs: one variant takes only a source
 * origin, the other a source rectangle plus a destination point.
 */
#pragma once
// 2D surface pieces: rectangles of a SurfaceData that make up the graphics
// not drawn through Direct3D, and the per-graphic operations on them.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/surface_records.h"
#include "platform/kernel/win_types.h"

// Piece table.
HandleValue AddSurface2D(int32_t width, int32_t height, int32_t graphX, int32_t graphY, int32_t ownerGraph,
                         Surface2D* sharePiece, int32_t dataX, int32_t dataY, const GraphCreateFlags* flags);
int DeleteSurface2D(HandleValue handle);
int DeleteAllSurface2D();
int DeleteAllSurface2DChecked();
int EndSurface2DAccess();
int SetSurface2DLostFlag(HandleValue handle, int* flag);

// Transfers into pieces. sourceKind 1: Windows bitmaps; otherwise GraphImages.
int TransferImageToSurface2DRect(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                                 plat::HBITMAP alphaBitmap, const plat::RECT* srcRect, int32_t destX, int32_t destY,
                                 HandleValue piece, int32_t sourceKind, const GraphImage* image,
                                 const GraphImage* alphaImage, int32_t singleChannel);
// Addressed by a source origin instead of a rectangle; singleChannel is taken only by the two
// piece-level transfers, not by the graphic-level ones.
int TransferImageToSurface2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                             int32_t srcX, int32_t srcY, HandleValue piece, int32_t sourceKind, const GraphImage* image,
                             const GraphImage* alphaImage, int32_t singleChannel);
int TransferImageToGraph2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                           int32_t srcX, int32_t srcY, GraphData* graph, int32_t sourceKind, const GraphImage* image,
                           const GraphImage* alphaImage);
int TransferImageRectToGraph2D(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap,
                               plat::HBITMAP alphaBitmap, const plat::RECT* srcRect, int32_t destX, int32_t destY,
                               GraphData* graph, int32_t sourceKind, const GraphImage* image,
                               const GraphImage* alphaImage);

// Per graphic.
int CreateGraphSurface2Ds(GraphData* graph);
// Unlike CreateGraphSurface2Ds it also takes a parent graphic and a rectangle given as origin plus
// size, whereas GetDrawScreenGraph2D takes two corners.
int DeriveGraphSurface2Ds(GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height, GraphData* parent);
int DeleteGraphSurface2Ds(GraphData* graph);
int RestoreGraphSurface2Ds(GraphData* graph);
int RestoreAllSurface2D();
int FillGraphSurface2Ds(GraphData* graph, int32_t r, int32_t g, int32_t b, int32_t a);
// target: a graphic handle or FrontScreen/WorkScreen/BackScreen.
int LockGraphSurface2Ds(int32_t target, int32_t* pitch, void** pixels, const PixelFormatDesc** format);
// Takes the same kind of target value as LockGraphSurface2Ds.
int UnlockGraphSurface2Ds(int32_t target);
int GetDrawScreenGraph2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph);
// Takes a writable rectangle plus a raw pixel pointer, pitch and format, the same triple
// LockGraphSurface2Ds hands back.
int OrAlphaBits(plat::RECT* rect, uint8_t* pixels, int32_t pitch, const PixelFormatDesc* format, int32_t value);
