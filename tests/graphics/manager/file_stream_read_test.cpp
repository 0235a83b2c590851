// The readers through the file stream set (loose files) give the same
// pictures as through a memory stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "file/stream_source.h"
#include "image_test_support.h"

namespace {

TEST(FileStreamRead, EveryFormatReadsAsFromMemory) {
    SelectFileAccessSet(GetPlainFileAccessSet());
    // The file stream set copies the active set's operations; a library
    // started earlier in this program may have filled it from another set.
    FillStreamFunctionSets();
    const char* names[] = {"bmp_24_bottomup.bmp",  "bmp_rle8.bmp",           "bmp_16_565.bmp",   "jpeg_444.jpg",
                           "jpeg_truncated.jpg",   "png_rgba8_adam7.png",    "png_pal4.png",     "bgra_16.bgra",
                           "tga_rle24_footer.tga", "tga_cmap24_first10.tga", "dds_fourcc35.dds", "dds_argb_mips.dds"};
    const int32_t before = LiveTrackedBlocks();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The library's own form of the path: drive C: and backslashes.
        std::string path = std::string("C:") + KZ_IMAGE_FIXTURES + "/" + name;
        for (char& c : path) c = c == '/' ? '\\' : c;
        const FileHandle file = FileAccessOpen(path.c_str(), 0, 1);
        ASSERT_NE(0u, file);
        StreamSource src;
        src.Functions = *GetFileStreamSet();
        src.Data = file;
        GraphImage fromFile{};
        ASSERT_EQ(0, RunImageReaders(&src, &fromFile));
        FileAccessClose(file);
        GraphImage fromMemory{};
        ASSERT_EQ(0, DecodeBytes(nullptr, ReadFixture(name), &fromMemory));
        EXPECT_EQ(fromMemory.Width, fromFile.Width);
        EXPECT_EQ(fromMemory.Height, fromFile.Height);
        ASSERT_EQ(fromMemory.Pitch, fromFile.Pitch);
        EXPECT_EQ(0, memcmp(&fromMemory.Format, &fromFile.Format, sizeof(PixelFormatDesc)));
        EXPECT_EQ(0, memcmp(fromMemory.Pixels, fromFile.Pixels, static_cast<size_t>(fromFile.Pitch) * fromFile.Height));
        TrackedFree(fromFile.Pixels);
        TrackedFree(fromMemory.Pixels);
    }
    EXPECT_EQ(before, LiveTrackedBlocks());
}

}  // namespace
