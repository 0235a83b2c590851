// Loading image files into decoded images, graphics and cells.
#include "graphics/manager/graph_load.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/system/message_pump.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "file/stream_source.h"
#include "graphics/image/color_convert.h"
#include "graphics/manager/alpha_file_name.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_dib.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/image_reader_chain.h"
#include "graphics/manager/image_reader_io.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/movie_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"

namespace {

// Replaces the image's pixels by their left-right mirror. 0 or -1.
int MirrorDecodedPixels(GraphImage* image) {
    // ImageBlockSize gives -1 for a zero or negative pitch or height, or for a block over
    // ImageReaderMaxBlock. No block is then allocated, and the function fails before it touches
    // the image.
    const int64_t size = ImageBlockSize(image->Pitch, image->Height);
    uint8_t* mirrored = size > 0 ? AllocImageBlock(size) : nullptr;
    if (mirrored == nullptr) return -1;
    const plat::RECT all{0, 0, image->Width, image->Height};
    // The converter reads the whole picture and writes it mirrored into the new block, using the
    // same pitch and format on both sides. The old pixels are freed only after it succeeds, so on
    // failure the image keeps its original block unchanged.
    if (ConvertColorImage({.DestPixels = mirrored,
                           .DestPitch = image->Pitch,
                           .DestFormat = &image->Format,
                           .SrcPixels = image->Pixels,
                           .SrcPitch = image->Pitch,
                           .SrcFormat = &image->Format,
                           .SrcRect = &all,
                           .MirrorFlag = 1}) < 0) {
        TrackedFree(mirrored);
        return -1;
    }
    // The record keeps its size, pitch and format; only Pixels moves to the mirrored block.
    TrackedFree(image->Pixels);
    image->Pixels = mirrored;
    return 0;
}

// Cells a successful division made: allNum, or fewer when the grid is smaller.
int32_t DivisionCellCount(int32_t allNum, int32_t xNum, int32_t yNum) {
    // Negative counts are treated as zero, and the product is taken in 64 bits so that large grids
    // cannot overflow. Example: xNum 4 and yNum 2 give 8 cells; with allNum 6 the result is 6,
    // with allNum 10 it is 8.
    int64_t cells = static_cast<int64_t>(xNum > 0 ? xNum : 0) * (yNum > 0 ? yNum : 0);
    if (cells > allNum) cells = allNum;
    return cells > 0 ? static_cast<int32_t>(cells) : 0;
}

}  // namespace

// Data goes through one StreamSource whatever its origin, then through the reader chain and the
// optional mirror. It ends either as a GraphImage or as a BITMAPINFO with bits. Every failure path
// releases what was made so far and leaves the outputs unwritten.
int LoadImageToGraphImageEx(const char* name, const void* memData, int32_t memSize, int32_t fromMemory,
                            int32_t bitmapForm, int32_t loadOption, GraphImage* image, plat::BITMAPINFO** bitmapInfo,
                            void** bitmapBits) {
    StreamSource source{};
    // fromMemory 0 reads the named file; any other value reads memData and memSize.
    if (fromMemory == 0) {
        if (name == nullptr) return -1;
        const FileHandle file = FileAccessOpen(name, 0, 1);
        if (file == 0) return -1;
        // The stream functions are copied into the source, so the readers and the close below do
        // not depend on where the bytes come from.
        source.Functions = *GetFileStreamSet();
        source.Data = file;
    } else {
        // The stream only reads the block.
        MemoryStream* stream = MemoryStreamOpen(const_cast<void*>(memData), memSize);
        if (stream == nullptr) return -1;
        source.Functions = *GetMemoryStreamSet();
        source.Data = reinterpret_cast<uintptr_t>(stream);
    }

    GraphImage decoded{};
    const int read = RunImageReaders(&source, &decoded);
    // Either kind of stream is finished with here, whether a reader took it
    // or not.
    source.Functions.Close(source.Data);
    // A failed read leaves the decoded image unusable, as the reader contract states, so it is not
    // released here and image is not written.
    if (read != 0) return -1;

    // Only loadOption 1 mirrors the picture; every other value keeps it as stored.
    if (loadOption == 1 && MirrorDecodedPixels(&decoded) != 0) {
        ReleaseGraphImage(&decoded);
        return -1;
    }

    // The decoded record is copied into *image, so the caller now owns its Pixels block.
    if (bitmapForm == 0) {
        *image = decoded;
        return 0;
    }
    auto* info = static_cast<plat::BITMAPINFO*>(TrackedAllocZeroed(BitmapInfoBlockSize, __FILE__, __LINE__));
    if (info == nullptr) {
        ReleaseGraphImage(&decoded);
        return -1;
    }
    void* bits = nullptr;
    const int converted = ConvertGraphImageToBmp(&decoded, info, &bits, 0, 0);
    // On failure both the decoded image and the info block are released, and neither bitmapInfo
    // nor bitmapBits is written.
    if (converted == -1) {
        ReleaseGraphImage(&decoded);
        TrackedFree(info);
        return -1;
    }
    // 1: the bits are a converted copy; 0: the decoded pixels are the bits.
    if (converted == 1) ReleaseGraphImage(&decoded);
    *bitmapInfo = info;
    *bitmapBits = bits;
    return 0;
}

// bitmapForm 0 means the two bitmap outputs are never touched, so null is passed for them.
int LoadImageToGraphImage(const char* name, const void* memData, int32_t memSize, int32_t fromMemory, GraphImage* image,
                          int32_t loadOption) {
    return LoadImageToGraphImageEx(name, memData, memSize, fromMemory, 0, loadOption, image, nullptr, nullptr);
}

int LoadImageWithAlphaFile(const char* name, const void* memData, int32_t memSize, int32_t fromMemory,
                           const void* alphaMemData, int32_t alphaMemSize, int32_t alphaFromMemory, GraphImage* image,
                           GraphImage* alphaImage, int32_t loadOption) {
    // Both records are cleared first, so every return leaves them defined. A failed main load
    // never writes image, so the -1 result comes with both images empty.
    FillBytes(image, 0, sizeof(*image));
    FillBytes(alphaImage, 0, sizeof(*alphaImage));
    if (LoadImageToGraphImage(name, memData, memSize, fromMemory, image, loadOption) != 0) return -1;

    // alphaRead stays -1 when no alpha source applies. This happens when alphaFromMemory is
    // neither 0 nor 1, when alphaMemData is null, or when alphaFromMemory is 0 with a null name (a
    // main image read from memory); each of these cases returns 1.
    int alphaRead = -1;
    if (alphaFromMemory != 0) {
        if (alphaFromMemory == 1 && alphaMemData != nullptr) {
            alphaRead = LoadImageToGraphImage(nullptr, alphaMemData, alphaMemSize, 1, alphaImage, loadOption);
        }
    } else if (name != nullptr) {
        // A name too long for the companion buffer has no companion.
        char alphaName[AlphaFileNameSize];
        // The companion name is derived from the main name and loaded with the same loadOption, so
        // a mirrored load mirrors both images alike.
        if (MakeAlphaFileName(name, alphaName, sizeof alphaName) == 0) {
            alphaRead = LoadImageToGraphImage(alphaName, nullptr, 0, 0, alphaImage, loadOption);
        }
    }
    // A missing or unreadable alpha image is not an error: the result is 1, and the caller still
    // owns and must release the main image.
    if (alphaRead != 0) {
        FillBytes(alphaImage, 0, sizeof(*alphaImage));
        return 1;
    }
    return 0;
}

// The function refuses to run while the screen is locked. Otherwise it ends the current scene and
// waits while the window is inactive. It then tries the picture with its alpha companion, checks
// that the file exists, and as a last resort opens the file as a movie.
HandleValue LoadGraphOrMovieFile(const char* name, int32_t wantTexture, int32_t mirror, int32_t movieKind) {
    if (DrawState.ScreenLocked == 1) return -1;
    ScreenNeighbours.EndSceneCurrent();
    WaitWhileInactive();

    GraphImage image{};
    GraphImage alpha{};
    // The images are loaded with option 0; when mirror is 1, both images are mirrored just below
    // instead.
    const int read = LoadImageWithAlphaFile(name, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0);
    if (read >= 0) {
        if (mirror == 1) {
            MirrorGraphImage(&image);
            // The alpha image is mirrored only when it was read (read 0), so it stays aligned with
            // the mirrored picture.
            if (read == 0) MirrorGraphImage(&alpha);
        }
        GraphImage* alphaImage = read == 0 ? &alpha : nullptr;
        // The source name is set only on a created graphic. Both images are released whether
        // creation succeeded or not; the alpha record is simply empty when read was 1.
        const HandleValue handle = CreateGraphFromImagePair(&image, alphaImage, wantTexture, mirror, 0);
        if (handle != -1) SetGraphSourceName(handle, name);
        ReleaseGraphImageAlt(&image);
        ReleaseGraphImageAlt(&alpha);
        return handle;
    }

    // The file is opened only to tell a missing file apart from one that no reader accepts, and it
    // is closed again at once.
    const FileHandle file = name != nullptr ? FileAccessOpen(name, 0, 1) : 0;
    if (file == 0) {
        WriteLogFormat("グラフィックファイル %s がありません", name != nullptr ? name : "");
        return -1;
    }
    FileAccessClose(file);

    // No reader takes the file: it may be a movie.
    const int32_t savedDepth = GraphCreateSettings.ColorBitDepth;
    const int32_t savedSystemMem = GraphCreateSettings.SystemMem;
    // This is read before SetUse3DForNewGraphs(0) can change it, so the switch can be put back
    // afterwards.
    const int32_t textureUsable = CanCreateTextureGraphs();
    int32_t width = 0, height = 0;
    const HandleValue movieHandle = MovieNeighbours.OpenMovieToGraph(name, &width, &height, movieKind);
    // Movie data is asked for only when a valid handle came back; null means no movie could be
    // opened.
    const MovieData* movie = movieHandle >= 0 ? MovieNeighbours.GetMovieData(movieHandle) : nullptr;
    if (movie == nullptr) {
        WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", name);
        return -1;
    }
    // Overlay and 24-bit movies are copied by the 2D transfer only.
    if (movie->Kind != MovieSurfaceScreen) SetUse3DForNewGraphs(0);
    GraphCreateSettings.ColorBitDepth = GetSoftImageBitDepth();
    GraphCreateSettings.SystemMem = 1;
    // The width and height come from OpenMovieToGraph, and the movie's HalfWidthAlpha setting is
    // passed on to the blank graphic.
    const HandleValue handle = CreateBlankGraph(width, height, wantTexture, movie->HalfWidthAlpha, 0);
    if (handle == -1)
        WriteLogFormat("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", name);
    GraphCreateSettings.ColorBitDepth = savedDepth;
    GraphCreateSettings.SystemMem = savedSystemMem;
    SetUse3DForNewGraphs(textureUsable);
    if (handle == -1) {
        // No graphic will ever close the movie: it goes now, with its
        // streams and any temporary copy.
        MovieNeighbours.CloseMovieHandle(movieHandle);
        return -1;
    }
    // Unlike the picture path, no source name is set here; the graphic holds the movie handle
    // instead.
    GetGraphData(handle)->MovieHandle = movieHandle;
    return handle;
}

int LoadDivGraphFromFile(const char* name, int32_t allNum, int32_t xNum, int32_t yNum, int32_t cellWidth,
                         int32_t cellHeight, HandleValue* handles, int32_t wantTexture, int32_t mirror) {
    // No cells can be made while the screen is locked: a failure, so the
    // caller does not take its array for filled.
    if (DrawState.ScreenLocked == 1) return -1;
    // Unlike LoadGraphOrMovieFile, this path does not end the current scene.
    WaitWhileInactive();

    GraphImage image{};
    GraphImage alpha{};
    // There is no movie fallback here: any failure to read the main image ends the call with -1.
    const int read = LoadImageWithAlphaFile(name, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0);
    if (read < 0) {
        WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s", name != nullptr ? name : "");
        return -1;
    }
    if (mirror == 1) {
        MirrorGraphImage(&image);
        if (read == 0) MirrorGraphImage(&alpha);
    }
    // The alpha image is passed only when it was read, and mirror is handed on together with the
    // already mirrored images.
    const int result = CreateDivGraphFromGraphImage(&image, read == 0 ? &alpha : nullptr, allNum, xNum, yNum, cellWidth,
                                                    cellHeight, handles, wantTexture, mirror, 0);
    // Only cells this call made are named: after a failure the array holds
    // whatever the caller had there, possibly live graphics of other files.
    if (result == 0) {
        // Example: allNum 12, xNum 4 and yNum 2 name the first 8 handles.
        const int32_t made = DivisionCellCount(allNum, xNum, yNum);
        for (int32_t i = 0; i < made; ++i) SetGraphSourceName(handles[i], name);
    }
    // The images are released on both outcomes; the cells do not keep them.
    ReleaseGraphImageAlt(&image);
    ReleaseGraphImageAlt(&alpha);
    return result;
}

// notUse3D 0 becomes wantTexture 1, and any other value becomes 0. Loads through this entry are
// never mirrored and use movie kind 0.
HandleValue LoadGraphFileImpl(const char* name, int32_t notUse3D) {
    return LoadGraphOrMovieFile(name, notUse3D == 0 ? 1 : 0, 0, 0);
}

int LoadDivGraphFileImpl(const char* name, int32_t allNum, int32_t xNum, int32_t yNum, int32_t cellWidth,
                         int32_t cellHeight, HandleValue* handles, int32_t notUse3D) {
    // This uses the same inversion of notUse3D as LoadGraphFileImpl, and the cells are never
    // mirrored.
    return LoadDivGraphFromFile(name, allNum, xNum, yNum, cellWidth, cellHeight, handles, notUse3D == 0 ? 1 : 0, 0);
}
