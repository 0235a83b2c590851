/*
 * Shared fixture and pixel helpers for the graphics manager tests. SetUp gives each test a fresh
 * temporary root, a 64x48 16-bit screen on MEMIMG images or DirectDraw surfaces (as directDraw_
 * selects), a debug capture as the log, and an archive manager started in the root. TearDown
 * undoes this and flags any leftover tracked blocks, surface records, locks or surfaces. In
 * between, tests write files with WriteFile or WriteArchive, move with EnterDir, and read graphics
 * back with GraphPixels to compare against Expected over the same colour function.
 */
#include "tests/graphics/manager/graph_test_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/bytes.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "file/archive_table.h"
#include "file/file_access.h"
#include "file/stream_source.h"
#include "graphics/draw/draw_front_registration.h"
#include "graphics/draw/graphics_reset.h"
#include "graphics/image/mem_img.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/graph_system.h"
#include "graphics/manager/manager_registration.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_registration.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/kernel/com.h"
#include "platform/kernel/files.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/clock.h"
#include "platform/testing/testing.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace graph_test {

namespace {

// nftw callback. remove() deletes files and empty directories alike, and the depth-first walk in
// TearDown reaches each directory only after its contents.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Releases one output surface and nulls the slot. Teardown then passes it over safely in software
// mode, where the slot was never filled.
void ReleaseSurface(plat::IDirectDrawSurface7** s) {
    if (*s != nullptr) (*s)->Release();
    *s = nullptr;
}

}  // namespace

// The colour is unique for x and y in 0..255. Red takes the low 5 bits of x, green the low 6 bits
// of y, and blue the next bits of both. For example, Pattern(33, 2) gives red 8, green 8 and blue
// 32, which is 0x080820.
uint32_t Pattern(int x, int y) {
    const uint32_t r = static_cast<uint32_t>(x & 31) << 3;
    const uint32_t g = static_cast<uint32_t>(y & 63) << 2;
    // The low 3 bits of red and blue and the low 2 bits of green are always zero. Every channel
    // therefore fits a 565 screen exactly and survives conversion to 16 bits unchanged.
    const uint32_t b = static_cast<uint32_t>((x >> 5) & 7) << 5 | static_cast<uint32_t>((y >> 6) & 3) << 3;
    return r << 16 | g << 8 | b;
}

// Fills a blank image from CreateBlankGraphImage, writing three bytes per pixel with the lowest
// colour byte (blue) first. Rows are stepped by the image's own pitch, so any row padding stays as
// allocated.
GraphImage MakeImage24(int w, int h, const PixelFn& rgb) {
    GraphImage image{};
    CreateBlankGraphImage(w, h, &image);
    auto* p = static_cast<uint8_t*>(image.Pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            uint8_t* q = p + static_cast<intptr_t>(y) * image.Pitch + x * 3;
            q[0] = static_cast<uint8_t>(c);
            q[1] = static_cast<uint8_t>(c >> 8);
            q[2] = static_cast<uint8_t>(c >> 16);
        }
    return image;
}

// Builds a tightly packed 32-bit image whose format keeps alpha in the top byte, as the colour
// function returns it.
GraphImage MakeImage32(int w, int h, const PixelFn& argb) {
    GraphImage image{};
    BuildPixelFormatFromMasks(&image.Format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    image.Width = w;
    image.Height = h;
    image.Pitch = w * 4;
    image.Pixels = TrackedAlloc(w * h * 4, __FILE__, __LINE__);
    auto* p = static_cast<uint32_t*>(image.Pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = argb(x, y);
    return image;
}

void GraphTest::SetUp() {
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    // The baseline for the leak check in TearDown and for LiveBlocks.
    baseBlocks_ = SystemState.AllocCount;
    // mkdtemp replaces the six X characters in place. The buffer therefore has to be writable,
    // which is why it is a local array rather than a string literal.
    char pattern[] = "/tmp/kzgraphXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Saved so TearDown can return the process to its original directory before the temporary root
    // is removed.
    ASSERT_NE(plat::GetCurrentDirectoryA(sizeof savedDir_, savedDir_), 0u);

    SystemState.ActiveFlag = 1;
    SystemState.WindowModeFlag = 0;
    SystemState.UserWindowFlag = 1;  // the log goes to the debugger output
    plat::testing::StartDebugCapture();

    // Software rendering on 16-bit MEMIMG screens.
    ResetGraphicsState();
    ScreenModeState.Width = 64;
    ScreenModeState.Height = 48;
    ScreenModeState.ColorBitDepth = 16;
    ScreenModeState.SoftImageDepth = 16;
    BuildPixelFormatFromMasks(&ScreenModeState.ScreenFormat, 16, 0xF800, 0x07E0, 0x001F, 0);
    ScreenModeState.ColorType = ColorType565;
    RegisterDrawSubsystem();
    RegisterGraphicsManager();
    RegisterScreenSubsystem();
    // The DirectDraw path creates one video-memory back surface and two system-memory work
    // surfaces, all at the 64x48 screen size. The other path uses two 565 MEMIMG images.
    if (directDraw_) {
        plat::ddraw_testing::SetSixteenBitFormat(0);
        plat::ddraw_testing::SetDesktopMode(1024, 768, 16);
        plat::RegisterDirectDrawClass();
        plat::CoInitialize(nullptr);
        plat::IDirectDraw7* dd = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(plat::CLSID_DirectDraw7, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectDraw7,
                                         reinterpret_cast<void**>(&dd)),
                  plat::S_OK);
        directDrawObject_ = dd;
        ASSERT_EQ(dd->Initialize(nullptr), plat::DD_OK);
        DirectDrawState.DirectDraw = dd;
        OutputSurfaceSet.Back = plat::test::CreateOffscreen(dd, 64, 48, plat::DDSCAPS_VIDEOMEMORY);
        OutputSurfaceSet.Work = plat::test::CreateOffscreen(dd, 64, 48, plat::DDSCAPS_SYSTEMMEMORY);
        OutputSurfaceSet.Work2 = plat::test::CreateOffscreen(dd, 64, 48, plat::DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(OutputSurfaceSet.Back, nullptr);
        ASSERT_NE(OutputSurfaceSet.Work, nullptr);
        ASSERT_NE(OutputSurfaceSet.Work2, nullptr);
    } else {
        ScreenModeState.GdiOutput = 1;
        ScreenModeState.SoftwareDraw = 1;
        ASSERT_EQ(AllocMemImg(&OutputSurfaceSet.BackMemImg, 64, 48, MemImgRGB565), 0);
        ASSERT_EQ(AllocMemImg(&OutputSurfaceSet.FrontMemImg, 64, 48, MemImgRGB565), 0);
    }
    // Runs only after the output surfaces or images exist and the subsystems are registered.
    InitGraphSystem();

    SystemState.PlainFileAccess = 0;
    SelectFileAccessSet(nullptr);
    FillStreamFunctionSets();
    // Moves into the temporary root and starts the archive manager there. Every relative name a
    // test uses is resolved from this directory.
    EnterDir("");
}

void GraphTest::TearDown() {
    // Graphics are ended before DeleteAllSurface2D runs. Both tables must then be empty, or a
    // piece or record outlived its graphic.
    EndGraphSystem();
    DeleteAllSurface2D();
    EXPECT_EQ(Surface2DTable.Count, 0) << "a piece outlived its graphic";
    EXPECT_EQ(SurfaceDataTable.Count, 0) << "a record outlived its pieces";
    FreeMemImg(&OutputSurfaceSet.BackMemImg);
    FreeMemImg(&OutputSurfaceSet.FrontMemImg);
    ReleaseSurface(&OutputSurfaceSet.Back);
    ReleaseSurface(&OutputSurfaceSet.Work);
    ReleaseSurface(&OutputSurfaceSet.Work2);
    if (directDrawObject_ != nullptr) {
        static_cast<plat::IDirectDraw7*>(directDrawObject_)->Release();
        directDrawObject_ = nullptr;
        plat::CoUninitialize();
        const plat::ddraw_testing::Counters c = plat::ddraw_testing::GetCounters();
        EXPECT_EQ(c.locksHeld, 0) << "a lock was not undone";
        EXPECT_EQ(c.liveSurfaces, 0) << "a surface outlived the test";
    }
    DirectDrawState.DirectDraw = nullptr;
    // The archive manager is stopped before the directory is restored and the file access set is
    // reset.
    if (archiveStarted_) StopArchiveManager();
    plat::SetCurrentDirectoryA(savedDir_);
    SelectFileAccessSet(nullptr);
    // Counts must return to the SetUp baseline.
    EXPECT_EQ(SystemState.AllocCount, baseBlocks_) << "tracked blocks left behind";
    plat::testing::StopDebugCapture();
    SystemState.UserWindowFlag = 0;
    ResetGraphicsState();
    // FTW_DEPTH removes entries before the directories that hold them, and FTW_PHYS removes links
    // rather than following them. 16 is the walk's limit on open directory handles.
    nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    plat::testing::ResetTestControls();
}

// An empty relative path gives the root itself, with no trailing slash.
std::string GraphTest::Posix(const std::string& rel) const {
    return rel.empty() ? root_ : root_ + "/" + rel;
}

std::string GraphTest::Windows(const std::string& rel) const {
    char out[1024];
    // When there is no Windows form, the failure is reported and "" is returned. The directory
    // change in EnterDir then fails its assertion.
    if (plat::PosixToWindowsPath(Posix(rel).c_str(), out, sizeof out) != 0) {
        ADD_FAILURE() << "no Windows form for " << Posix(rel);
        return "";
    }
    return out;
}

// Creates each parent directory named in rel, in order. mkdir errors are ignored, so directories
// that already exist are harmless.
void GraphTest::WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    std::string path = root_;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
        path += "/" + rel.substr(start, slash - start);
        mkdir(path.c_str(), 0700);
    }
    FILE* f = fopen(Posix(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr) << Posix(rel);
    // Empty input skips fwrite but still creates a zero-length file, which the empty-file load
    // test relies on.
    if (!bytes.empty()) { ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()); }
    fclose(f);
}

// Packs files into an in-memory archive with default options, reporting the builder's error text
// on failure, and then writes it like any other file.
void GraphTest::WriteArchive(const std::string& rel, const std::vector<KzaPackFile>& files) const {
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildKzaArchive(files, {}, KzaPackOptions(), &archive, &error), 0) << error;
    WriteFile(rel, archive);
}

void GraphTest::EnterDir(const std::string& rel) {
    // The manager is stopped before the directory changes and started again afterwards. An archive
    // standing in for a directory is then looked up from the new location.
    if (archiveStarted_) StopArchiveManager();
    ASSERT_NE(plat::SetCurrentDirectoryA(Windows(rel).c_str()), 0) << rel;
    StartArchiveManager();
    archiveStarted_ = true;
}

std::string GraphTest::TakeLog() {
    return plat::testing::TakeDebugCapture();
}

// Tracked blocks alive now, relative to the count at SetUp.
int32_t GraphTest::LiveBlocks() const {
    return SystemState.AllocCount - baseBlocks_;
}

// Returns an empty vector for an unknown handle or a failed lock. Otherwise it returns rows top to
// bottom as ReadGraphImagePixel decodes them through the graphic's own format and pitch, and then
// unlocks.
std::vector<uint32_t> GraphTest::GraphPixels(HandleValue graph) {
    std::vector<uint32_t> out;
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return out;
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* format = nullptr;
    if (LockGraphPixels(graph, &pitch, &pixels, &format) < 0 || pixels == nullptr || format == nullptr) return out;
    GraphImage view{};
    view.Format = *format;
    view.Width = g->Width;
    view.Height = g->Height;
    view.Pitch = pitch;
    view.Pixels = pixels;
    for (int y = 0; y < g->Height; ++y)
        for (int x = 0; x < g->Width; ++x) out.push_back(ReadGraphImagePixel(&view, x, y));
    UnlockGraphPixels(graph);
    return out;
}

// With mirrored set, column x reads rgb at x0 + w - 1 - x. For example, with x0 = 16 and w = 16,
// column 0 reads column 31.
std::vector<uint32_t> GraphTest::Expected(const PixelFn& rgb, int x0, int y0, int w, int h, bool mirrored) const {
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(rgb(mirrored ? x0 + w - 1 - x : x0 + x, y0 + y));
    return out;
}

// Zeroes only the Width * PixelByte bytes that hold pixels in each row. Padding past the pixels is
// left alone.
void GraphTest::WipeGraph(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    ASSERT_NE(g, nullptr);
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* format = nullptr;
    ASSERT_GE(LockGraphPixels(graph, &pitch, &pixels, &format), 0);
    for (int y = 0; y < g->Height; ++y)
        FillBytes(static_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * pitch, 0,
                  static_cast<size_t>(g->Width) * format->PixelByte);
    UnlockGraphPixels(graph);
}

}  // namespace graph_test
