#pragma once
// Bringing the display back after DirectDraw surfaces were lost: the fixed
// rebuild, the reload of every graphic from the file it came from, and the
// light path that only restores surfaces reporting themselves lost.
#include <cstdint>

#include "graphics/model/graph_data.h"

struct GraphImage;
struct PixelFormatDesc;

// Services of the image loader, fonts and movies the restore calls; each
// installs its entries when it exists, until then the entry is absent
// (AbsentRestoreNeighbours: without a loader no graphic can be reloaded).
struct RestoreNeighbourEntries {
    // -1: the main image could not be read; 0: image and alpha image; 1: image only.
    int (*LoadImageWithAlphaFile)(const char* name, const void* memData, int32_t memSize, int32_t fromMemory,
                                  const void* alphaMemData, int32_t alphaMemSize, int32_t alphaFromMemory,
                                  GraphImage* image, GraphImage* alphaImage, int32_t loadOption);
    int (*TransferImageToGraph)(const PixelFormatDesc* bitmapFormat, void* colourBitmap, void* alphaBitmap,
                                const char* name, int32_t option, const GraphImage* image, const GraphImage* alphaImage,
                                int32_t srcX, int32_t srcY, HandleValue handle, int32_t loadOption);
    int (*RecreateAllFonts)();                      // in their own slots: font handles stay valid
    int (*ReopenAllMovieStreams)();                 // at their kept times
    int (*RestoreMovieSurfaces)(GraphData* graph);  // IsLost / Restore on the movie's surfaces
};
extern const RestoreNeighbourEntries AbsentRestoreNeighbours;
extern RestoreNeighbourEntries RestoreNeighbours;

// The 16-step rebuild; 0.
int RebuildDisplayAfterLoss();
// Marks every graphic, runs the restore function, re-creates the fonts; 0.
int RestoreAllGraphs();
// The default restore function: reloads every marked graphic that remembers
// a file, decoding consecutive cells of one file once. Returns the result of
// putting the file layer's current directory back.
int ReloadGraphsFromFiles();
// The light path; 0.
int RestoreAllGraphSurfaces();
// 0; -1 for an invalid handle; 0 without effect while the screen is locked.
int RestoreGraphSurfaces(HandleValue handle);
// Installs `callback`, or the reload from files for null.
int SetRestoreCallback(void (*callback)());
int InstallRestoreEntries();
