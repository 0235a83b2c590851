// The reader chain's order and rewinding, and the readers' refusals that
// need data made on the spot (CMYK JPEG, oversized headers).
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "core/tracked_memory.h"
#include "graphics/manager/bmp_reader.h"
#include "graphics/manager/image_reader_chain.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"
#include "image_test_support.h"

namespace {

// The stream position each test reader saw on entry, in call order; cleared in the fixture's
// SetUp.
std::vector<int32_t> g_positions;

// Records where the stream stood, then reads up to 10 bytes to move it and declines with -1, so a
// later reader that still sees 0 proves the chain rewound the stream between readers.
int RecordingReader(StreamSource* src, GraphImage*) {
    g_positions.push_back(src->Functions.Tell(src->Data));
    uint8_t skip[10];
    src->Functions.Read(skip, 1, sizeof(skip), src->Data);
    return -1;
}

// Records the position and accepts with Width 77 and no pixels allocated, so a test whose chain
// stops here has nothing to free.
int AcceptingReader(StreamSource* src, GraphImage* image) {
    g_positions.push_back(src->Functions.Tell(src->Data));
    image->Width = 77;
    return 0;
}

class ChainTest : public ::testing::Test {
  protected:
    void SetUp() override { g_positions.clear(); }
    // The user reader count and slots are globals; clearing every slot and the count keeps these
    // readers out of later tests in the same process.
    void TearDown() override {
        UserImageReaderCount = 0;
        for (ImageReader& r : UserImageReaders) r = nullptr;
    }
};

TEST_F(ChainTest, UserReadersComeFirstAndEachStartsAtTheBeginning) {
    UserImageReaders[0] = RecordingReader;
    UserImageReaders[1] = RecordingReader;
    UserImageReaderCount = 2;
    GraphImage image{};
    const std::vector<uint8_t> bmp = ReadFixture("bmp_24_bottomup.bmp");
    ASSERT_EQ(0, DecodeBytes(nullptr, bmp, &image));
    // Both user readers saw position 0 even though the first had read 10 bytes before declining.
    EXPECT_EQ((std::vector<int32_t>{0, 0}), g_positions);
    EXPECT_EQ(5, image.Width);  // then the built-in BMP reader took it
    TrackedFree(image.Pixels);
}

TEST_F(ChainTest, AUserReaderThatAcceptsEndsTheChain) {
    UserImageReaders[0] = RecordingReader;
    UserImageReaders[1] = AcceptingReader;
    UserImageReaders[2] = RecordingReader;
    UserImageReaderCount = 3;
    GraphImage image{};
    ASSERT_EQ(0, DecodeBytes(nullptr, ReadFixture("png_rgb8.png"), &image));
    // Two positions, not three: the reader after the accepting one was never called, and the image
    // is the accepting reader's.
    EXPECT_EQ((std::vector<int32_t>{0, 0}), g_positions);
    EXPECT_EQ(77, image.Width);
}

// A filled slot beyond UserImageReaderCount is ignored; the built-in PNG reader decodes the
// 5-pixel-wide fixture instead.
TEST_F(ChainTest, SlotsPastTheCountAreNotAsked) {
    UserImageReaders[0] = AcceptingReader;
    UserImageReaderCount = 0;
    GraphImage image{};
    ASSERT_EQ(0, DecodeBytes(nullptr, ReadFixture("png_rgb8.png"), &image));
    EXPECT_TRUE(g_positions.empty());
    EXPECT_EQ(5, image.Width);
    TrackedFree(image.Pixels);
}

// A JPEG made here with libjpeg's encoder, in the colour space given.
std::vector<uint8_t> EncodeJpeg(J_COLOR_SPACE space, int components, int width, int height) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    // Every sample is 0x80: the picture's content does not matter here, only the colour space,
    // component count and size.
    std::vector<uint8_t> row(static_cast<size_t>(width) * components, 0x80);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocates its output buffer with malloc, so it is copied out and released with
    // free.
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

TEST(JpegReader, FourComponentFilesAreRefused) {
    const int32_t before = LiveTrackedBlocks();
    GraphImage image{};
    // The four-component file is refused with -1 and the live-block count is unchanged, so the
    // refusal leaves no tracked block behind.
    EXPECT_EQ(-1, DecodeBytes(DecodeJpegToGraphImage, EncodeJpeg(JCS_CMYK, 4, 8, 8), &image));
    EXPECT_EQ(before, LiveTrackedBlocks());
    // The same encoder's three-component output is taken.
    ASSERT_EQ(0, DecodeBytes(DecodeJpegToGraphImage, EncodeJpeg(JCS_RGB, 3, 9, 5), &image));
    EXPECT_EQ(9, image.Width);
    // 9 pixels of 3 bytes give a pitch of 27: rows are packed with no padding.
    EXPECT_EQ(27, image.Pitch);
    TrackedFree(image.Pixels);
}

TEST(JpegReader, SidesPastTheLimitAreRefusedBeforeDecoding) {
    std::vector<uint8_t> bytes = EncodeJpeg(JCS_GRAYSCALE, 1, 16, 16);
    // Rewrite the frame header's height and width (SOF0: FF C0, length,
    // precision, height, width).
    size_t sof = 0;
    while (sof + 1 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) ++sof;
    // The SOF0 segment is marker (2 bytes), length (2), precision (1), then height at sof+5..6 and
    // width at sof+7..8, each big-endian, so sof+8 must lie inside the file.
    ASSERT_LT(sof + 9, bytes.size());
    const int32_t before = LiveTrackedBlocks();
    // A height of 16384 is accepted and 16385 refused; a width of 65000 is refused. Each case
    // overwrites the same header bytes of one 16 x 16 grayscale file.
    const struct { int Height, Width, Result; } cases[] = {{16384, 16, 0}, {16385, 16, -1}, {16, 65000, -1}};
    for (const auto& c : cases) {
        bytes[sof + 5] = static_cast<uint8_t>(c.Height >> 8);
        bytes[sof + 6] = static_cast<uint8_t>(c.Height);
        bytes[sof + 7] = static_cast<uint8_t>(c.Width >> 8);
        bytes[sof + 8] = static_cast<uint8_t>(c.Width);
        GraphImage image{};
        EXPECT_EQ(c.Result, DecodeBytes(DecodeJpegToGraphImage, bytes, &image)) << c.Height << "x" << c.Width;
        // Only an accepted case has pixels to free; the refused ones must leave the live-block
        // count unchanged, checked after the loop.
        if (image.Pixels != nullptr && c.Result == 0) {
            EXPECT_EQ(c.Height, image.Height);
            TrackedFree(image.Pixels);
        }
    }
    EXPECT_EQ(before, LiveTrackedBlocks());
}

TEST(JpegReader, ShortRefillsStillReadTheWholeFile) {
    // Several 4096-byte refills: a noisy picture of 96 x 96.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 96;
    c.image_height = 96;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(96 * 3);
    uint32_t seed = 1;
    while (c.next_scanline < c.image_height) {
        // A linear congruential step whose top byte fills each sample, giving noise that
        // compresses poorly at quality 100 and so keeps the file large.
        for (auto& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    // More than three input buffers' worth of bytes, so the reader must refill its buffer several
    // times during one decode.
    ASSERT_GT(bytes.size(), 3u * JpegInputBufferSize);
    GraphImage image{};
    ASSERT_EQ(0, DecodeBytes(DecodeJpegToGraphImage, bytes, &image));
    // Decoded with libjpeg straight from memory, as red, green, blue.
    jpeg_decompress_struct d;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<uint8_t> ref(96 * 3);
    const uint8_t* pixels = static_cast<const uint8_t*>(image.Pixels);
    int differences = 0;
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = ref.data();
        // The row index is taken before jpeg_read_scanlines, which advances output_scanline.
        const int y = d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < 96; ++x) {
            // libjpeg's reference row is red, green, blue, while the reader's pixels hold the
            // three bytes in reverse order, so image byte k is compared with reference byte 2 - k;
            // both come from the same libjpeg decode, so no difference is allowed.
            for (int k = 0; k < 3; ++k) differences += pixels[y * image.Pitch + x * 3 + k] != ref[x * 3 + 2 - k];
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    EXPECT_EQ(0, differences);
    TrackedFree(image.Pixels);
}

}  // namespace
