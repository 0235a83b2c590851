// The loader's and creation's entries in the core's and the restore's tables.
#include "graphics/manager/graph_load_entries.h"

#include "core/bytes.h"
#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_dib.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/restore.h"
#include "platform/user/user.h"

namespace {

// The core keeps images as tracked records; the record goes with its pixels.
GraphImage* NewImageRecord() {
    // The record is zero-filled, so a record that has not been loaded holds no stray pointers.
    auto* image = static_cast<GraphImage*>(TrackedAllocZeroed(sizeof(GraphImage), __FILE__, __LINE__));
    return image;
}

GraphImage* CreateBlankImageForCore(int32_t width, int32_t height) {
    GraphImage* image = NewImageRecord();
    if (image == nullptr) return nullptr;
    CreateBlankGraphImage(width, height, image);
    return image;
}

// A null image is accepted and returns 0. The pixels are released before the record itself, which
// must come from NewImageRecord.
int ReleaseImageForCore(GraphImage* image) {
    if (image == nullptr) return 0;
    ReleaseGraphImage(image);
    TrackedFree(image);
    return 0;
}

int FillImageForCore(GraphImage* image, int32_t r, int32_t g, int32_t b, int32_t a) {
    return image != nullptr ? FillGraphImageColor(image, r, g, b, a) : -1;
}

int TextureGraphForCore(GraphImage* image) {
    return image != nullptr ? CreateTextureGraphFromImage(image) : -1;
}

// The picture alone: the core draws it without an alpha image.
GraphImage* LoadImageForCore(const char* fileName, const void* data, int32_t size) {
    GraphImage* image = NewImageRecord();
    if (image == nullptr) return nullptr;
    // A file name selects the file; with a null name, data and size are read as a memory block.
    // Neither route loads an alpha image or mirrors.
    const int r = fileName != nullptr ? LoadImageToGraphImage(fileName, nullptr, 0, 0, image, 0)
                                      : LoadImageToGraphImage(nullptr, data, size, 1, image, 0);
    if (r != 0) {
        // A failed load leaves no pixels in the record, so only the record itself is freed.
        TrackedFree(image);
        return nullptr;
    }
    return image;
}

int GraphFromImagesForCore(GraphImage* image, GraphImage* alpha, int32_t textureAllowed, int32_t mirror) {
    if (image == nullptr) return -1;
    // Mirrored inside, so the core's kept image stays as loaded.
    return CreateGraphFromImagePair(image, alpha, textureAllowed, mirror, 1);
}

// A DIB section is made from the file and then queried with GetObjectA. Each output pointer is
// optional, and the caller deletes the section through DeleteDibForCore.
plat::HBITMAP DibForCore(const char* fileName, int32_t* width, int32_t* height, int32_t* bits, const uint8_t** pixels) {
    plat::HBITMAP section = CreateDIBGraphFromFile(fileName, 0, nullptr);
    if (section == nullptr) return nullptr;
    plat::BITMAP bm{};
    // A section that cannot be queried or has no bits is deleted here, so a failure leaves no
    // handle behind.
    if (plat::GetObjectA(section, sizeof bm, &bm) == 0 || bm.bmBits == nullptr) {
        plat::DeleteObject(section);
        return nullptr;
    }
    if (width != nullptr) *width = bm.bmWidth;
    // A top-down DIB reports a negative height, which is made positive; for example, -480 becomes
    // 480.
    if (height != nullptr) *height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    if (bits != nullptr) *bits = bm.bmBitsPixel;
    if (pixels != nullptr) *pixels = static_cast<const uint8_t*>(bm.bmBits);
    return section;
}

int DeleteDibForCore(plat::HBITMAP bitmap) {
    if (bitmap == nullptr) return 0;
    // DeleteObject returns non-zero on success, which maps to 0 here, and to -1 otherwise.
    return plat::DeleteObject(bitmap) ? 0 : -1;
}

int TransferForRestore(const PixelFormatDesc* bitmapFormat, void* colourBitmap, void* alphaBitmap, const char* name,
                       int32_t option, const GraphImage* image, const GraphImage* alphaImage, int32_t srcX,
                       int32_t srcY, HandleValue handle, int32_t loadOption) {
    // The untyped bitmaps are cast to HBITMAP, and every other argument passes through unchanged.
    return TransferImageToGraph(bitmapFormat, static_cast<plat::HBITMAP>(colourBitmap),
                                static_cast<plat::HBITMAP>(alphaBitmap), name, option, image, alphaImage, srcX, srcY,
                                handle, loadOption);
}

}  // namespace

// This must run before the core or the restore calls through their tables. The core's
// LoadImageWithAlphaFile slot receives LoadImageForCore, which loads the picture only. The restore
// receives the full LoadImageWithAlphaFile.
int RegisterGraphLoadSubsystem() {
    SubsystemEntries& e = Subsystems;
    e.CreateBlankGraphImage = CreateBlankImageForCore;
    e.FillGraphImageColor = FillImageForCore;
    e.CreateTextureGraphFromImage = TextureGraphForCore;
    e.ReleaseGraphImage = ReleaseImageForCore;
    e.LoadImageWithAlphaFile = LoadImageForCore;
    e.CreateGraphFromImagePair = GraphFromImagesForCore;
    e.CreateDIBGraphFromFile = DibForCore;
    e.DeleteDIBGraph = DeleteDibForCore;
    RestoreNeighbours.LoadImageWithAlphaFile = LoadImageWithAlphaFile;
    RestoreNeighbours.TransferImageToGraph = TransferForRestore;
    return 0;
}
