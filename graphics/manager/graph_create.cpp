// Graphics made from decoded images, cells and derived graphics.
#include "graphics/manager/graph_create.h"

#include "core/absent_entry.h"
#include "core/bytes.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system/message_pump.h"
#include "core/tracked_memory.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"

namespace {

// Until the Direct3D back end installs its own entries, each of these returns -1, so transfer and
// derivation fail for texture graphics.
constexpr GraphCreate3DEntries kAbsentGraphCreate3D = {
    .TransferImageToGraph3D = Absent<-1>{},
    .TransferImageRectToGraph3D = Absent<-1>{},
    .DeriveGraphSurface3Ds = Absent<-1>{},
};

}  // namespace

// GraphCreate3D is the live table. AbsentGraphCreate3D keeps the starting entries for code outside
// this file to copy back.
const GraphCreate3DEntries AbsentGraphCreate3D = kAbsentGraphCreate3D;
GraphCreate3DEntries GraphCreate3D = kAbsentGraphCreate3D;

namespace {

// The name as the caller gave it, in a buffer of our own: the restore passes
// the record's own FileName, which SetGraphSourceName writes over.
struct NameCopy {
    // Starts empty. If the name is null or StrCopyN returns nonzero, Pointer stays on the caller's
    // own name.
    char Text[GraphFileNameSize];
    const char* Pointer;
    explicit NameCopy(const char* name) {
        Text[0] = '\0';
        Pointer = name;
        if (name != nullptr && StrCopyN(Text, sizeof Text, name) == 0) Pointer = Text;
    }
};

bool FitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

// An alpha image must be exactly the size of the colour image, or -1 is returned. The graphic gets
// alpha when the format has an alpha width or an alpha image is given. It gets a palette only for
// 1-byte pixels with no alpha of either kind.
HandleValue CreateGraphForImage(const GraphImage* image, const GraphImage* alphaImage, int32_t wantTexture) {
    ScreenNeighbours.EndSceneCurrent();
    WaitWhileInactive();
    if (alphaImage != nullptr && (alphaImage->Width != image->Width || alphaImage->Height != image->Height)) return -1;
    const int32_t alpha = (image->Format.AW != 0 || alphaImage != nullptr) ? 1 : 0;
    const int32_t palette = (image->Format.PixelByte == 1 && image->Format.AW == 0 && alphaImage == nullptr) ? 1 : 0;
    return CreateBlankGraph(image->Width, image->Height, wantTexture, alpha, palette);
}

HandleValue CreateGraphFromImagePair(GraphImage* image, GraphImage* alphaImage, int32_t wantTexture, int32_t mirror,
                                     int32_t mirrorInside) {
    // The unused-bits masks are computed before any pixel is read or mirrored.
    ComputeUnusedBitsMask(&image->Format);
    if (alphaImage != nullptr) ComputeUnusedBitsMask(&alphaImage->Format);
    ScreenNeighbours.EndSceneCurrent();

    // The transparent colour is replaced only for this call and restored below whether or not the
    // creation worked. It is read before mirroring, so it is the stored top-left pixel.
    const uint32_t savedTransColor = GraphCreateSettings.TransColor;
    if (GraphSystemState.KeyFromPixel00 == 1) {
        GraphCreateSettings.TransColor = ReadGraphImagePixel(image, 0, 0) & 0xFFFFFFu;
    }
    // The images are mirrored in place only when both flags are 1, and mirrored back before
    // returning, so the caller gets them in their original order.
    const bool mirrored = mirrorInside == 1 && mirror == 1;
    if (mirrored) {
        MirrorGraphImage(image);
        if (alphaImage != nullptr) MirrorGraphImage(alphaImage);
    }

    const HandleValue handle = CreateGraphForImage(image, alphaImage, wantTexture);
    if (handle != -1 && GetGraphData(handle) != nullptr) {
        // A graphic whose pixels could not be copied is still a graphic; the
        // reload after a device loss tries again.
        TransferImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, image, alphaImage, 0, 0, handle, 0);
    }

    GraphCreateSettings.TransColor = savedTransColor;
    if (mirrored) {
        MirrorGraphImage(image);
        if (alphaImage != nullptr) MirrorGraphImage(alphaImage);
    }
    return handle;
}

HandleValue CreateGraphFromSingleImage(GraphImage* image, int32_t wantTexture, int32_t mirror, int32_t mirrorInside) {
    return CreateGraphFromImagePair(image, nullptr, wantTexture, mirror, mirrorInside);
}

HandleValue CreateTextureGraphFromImage(GraphImage* image) {
    return CreateGraphFromSingleImage(image, 1, 0, 1);
}

int TransferImageToGraph(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                         const char* name, int32_t option, const GraphImage* image, const GraphImage* alphaImage,
                         int32_t srcX, int32_t srcY, HandleValue handle, int32_t loadOption) {
    // While the screen is locked nothing is recorded and 0 is returned.
    if (DrawState.ScreenLocked == 1) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr) return -1;
    const NameCopy stored(name);
    // The record keeps the name, source offset and load option before the back end copies, so
    // these are stored even if the copy fails.
    SetGraphSourceName(handle, stored.Pointer);
    g->SrcX = srcX;
    g->SrcY = srcY;
    g->LoadOption = loadOption;
    if (g->Flags.TextureFlag) {
        return GraphCreate3D.TransferImageToGraph3D(bitmapFormat, colourBitmap, alphaBitmap, srcX, srcY, g, option,
                                                    image, alphaImage);
    }
    return TransferImageToGraph2D(bitmapFormat, colourBitmap, alphaBitmap, srcX, srcY, g, option, image, alphaImage);
}

// Unlike TransferImageToGraph, this leaves SrcX and SrcY unchanged and returns -1 when rect is
// null.
int TransferImageRectToGraph(const PixelFormatDesc* bitmapFormat, plat::HBITMAP colourBitmap, plat::HBITMAP alphaBitmap,
                             const char* name, int32_t option, const GraphImage* image, const GraphImage* alphaImage,
                             const plat::RECT* rect, int32_t destX, int32_t destY, HandleValue handle,
                             int32_t loadOption) {
    if (DrawState.ScreenLocked == 1) return 0;
    GraphData* g = GetGraphData(handle);
    if (g == nullptr || rect == nullptr) return -1;
    const NameCopy stored(name);
    SetGraphSourceName(handle, stored.Pointer);
    g->LoadOption = loadOption;
    if (g->Flags.TextureFlag) {
        return GraphCreate3D.TransferImageRectToGraph3D(bitmapFormat, colourBitmap, alphaBitmap, rect, destX, destY, g,
                                                        option, image, alphaImage);
    }
    return TransferImageRectToGraph2D(bitmapFormat, colourBitmap, alphaBitmap, rect, destX, destY, g, option, image,
                                      alphaImage);
}

HandleValue DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height, HandleValue parent) {
    // A locked screen returns 0, which callers here treat as a failed handle, as with the check
    // against handle <= 0 below.
    if (DrawState.ScreenLocked == 1) return 0;
    GraphData* p = GetGraphData(parent);
    if (p == nullptr) return -1;
    // A rectangle that starts outside the parent, or has no size, shows
    // nothing of it; the pieces could not be built from it.
    if (x < 0 || y < 0 || x >= p->Width || y >= p->Height || width <= 0 || height <= 0) return -1;
    // Width and height are clipped to the parent: a parent 100 wide, x 90 and width 20 gives width
    // 10.
    if (static_cast<int64_t>(x) + width > p->Width) width = p->Width - x;
    if (static_cast<int64_t>(y) + height > p->Height) height = p->Height - y;

    GraphData* g = nullptr;
    const HandleValue handle =
        AllocGraphData(width, height, p->Flags.TextureFlag, 1, &g, p->Flags.AlphaChFlag, p->Flags.PaletteFlag);
    if (handle <= 0 || g == nullptr) return -1;
    g->MovieHandle = p->MovieHandle;
    CopyBytes(g->FileName, p->FileName, sizeof g->FileName);
    CopyBytes(g->Directory, p->Directory, sizeof g->Directory);
    g->Flags = p->Flags;
    g->LoadOption = p->LoadOption;
    // The offsets are added as unsigned values, so a huge sum wraps instead of overflowing a
    // signed int.
    g->SrcX = static_cast<int32_t>(static_cast<uint32_t>(p->SrcX) + static_cast<uint32_t>(x));
    g->SrcY = static_cast<int32_t>(static_cast<uint32_t>(p->SrcY) + static_cast<uint32_t>(y));

    int result;
    if (g->Flags.TextureFlag) {
        result = GraphCreate3D.DeriveGraphSurface3Ds(g, x, y, width, height, p);
    } else {
        result = DeriveGraphSurface2Ds(g, x, y, width, height, p);
    }
    if (result == -1) {
        WriteLog("グラフィックの派生に失敗しました終了します\n");
        // Nobody learns this handle: give the slot back, without closing the
        // parent's movie that the record names.
        g->MovieHandle = -1;
        ReleaseGraph(handle, 0);
        return -1;
    }
    return handle;
}

// Returns 0 with handles filled only when every requested cell was made. On any failure the cells
// made so far and the whole graphic are released, and handles is left untouched.
int CreateDivGraphFromGraphImage(GraphImage* image, GraphImage* alphaImage, int32_t allNum, int32_t xNum, int32_t yNum,
                                 int32_t cellWidth, int32_t cellHeight, HandleValue* handles, int32_t wantTexture,
                                 int32_t mirror, int32_t mirrorInside) {
    // Cells cannot be made while the screen is locked; saying so keeps the
    // caller from taking its array for filled.
    if (DrawState.ScreenLocked == 1) return -1;
    if (allNum > 0 && handles == nullptr) return -1;

    // The cell count is the grid size limited to allNum and never negative: a 4 by 3 grid with
    // allNum 10 gives 10.
    int64_t total = static_cast<int64_t>(xNum > 0 ? xNum : 0) * (yNum > 0 ? yNum : 0);
    if (total > allNum) total = allNum;
    if (total < 0) total = 0;
    // More cells than the table holds end the program when the table fills.
    const int64_t capacity = total < GraphTableSize ? total : GraphTableSize;
    auto* cells = static_cast<HandleValue*>(
        TrackedAlloc(static_cast<int32_t>((capacity > 0 ? capacity : 1) * sizeof(HandleValue)), __FILE__, __LINE__));
    if (cells == nullptr) {
        WriteLog("メモリの確保に失敗しました in CreateDivGraphFromGraphImage\n");
        return -1;
    }

    // If the whole graphic could not be made, DeriveGraph returns -1 for the first cell, and the
    // failure path below runs.
    const HandleValue whole = CreateGraphFromImagePair(image, alphaImage, wantTexture, mirror, mirrorInside);
    int32_t made = 0;
    bool failed = false;
    for (int32_t row = 0; row < yNum && made < allNum && !failed; ++row) {
        for (int32_t k = 0; k < xNum && made < allNum; ++k) {
            // With mirror 1 the columns are taken from right to left: for xNum 4, k 0 reads column
            // 3.
            const int64_t column = mirror == 1 ? static_cast<int64_t>(xNum) - 1 - k : k;
            const int64_t left = column * cellWidth;
            const int64_t top = static_cast<int64_t>(row) * cellHeight;
            HandleValue cell = -1;
            // A cell beyond the buffer, or an offset that does not fit int32, counts as a failure.
            if (made < capacity && FitsInt32(left) && FitsInt32(top)) {
                cell = DeriveGraph(static_cast<int32_t>(left), static_cast<int32_t>(top), cellWidth, cellHeight, whole);
            }
            if (cell <= 0) {
                failed = true;
                break;
            }
            cells[made++] = cell;
        }
    }

    if (failed) {
        WriteLog("グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        for (int32_t i = 0; i < made; ++i) ReleaseGraph(cells[i], 0);
        ReleaseGraph(whole, 0);
        TrackedFree(cells);
        return -1;
    }
    // The cells hold references on the surfaces; the whole graphic can go.
    ReleaseGraph(whole, 0);
    // The handles are copied out only after the whole graphic is released, so the caller's array
    // is written once, and only on success.
    for (int32_t i = 0; i < made; ++i) handles[i] = cells[i];
    TrackedFree(cells);
    return 0;
}
