// Every fixture of tests/fixtures/images against the picture its generator
// wrote, through its own reader and through the chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/tracked_memory.h"
#include "image_test_support.h"

namespace {

// One manifest line: the fixture's file name, the reader named for it, the result a decode must
// give and, only when that result is 0, the size, pitch, format masks and per-byte tolerance the
// decoded image must match; a negative tolerance means only size and format are checked.
struct FixtureRow {
    std::string Name;
    std::string Reader;
    int Result = 0;
    int Width = 0, Height = 0, Pitch = 0, Depth = 0, PixelByte = 0;
    uint32_t RM = 0, GM = 0, BM = 0, AM = 0, NM = 0;
    int Tolerance = 0;
};

// Reads manifest.txt line by line, skipping empty lines and lines starting with '#', and splits
// each line on whitespace with the masks read as hex; the geometry fields are parsed only for rows
// whose result is 0, so refused rows may leave them out. A missing manifest gives an empty vector,
// and a row without a result field makes stoi throw.
std::vector<FixtureRow> LoadManifest() {
    std::vector<FixtureRow> rows;
    std::ifstream in(std::string(KZ_IMAGE_FIXTURES) + "/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        FixtureRow r;
        std::string res, w, h, p, d, pb, rm, gm, bm, am, nm, tol;
        f >> r.Name >> r.Reader >> res >> w >> h >> p >> d >> pb >> rm >> gm >> bm >> am >> nm >> tol;
        r.Result = std::stoi(res);
        if (r.Result == 0) {
            r.Width = std::stoi(w);
            r.Height = std::stoi(h);
            r.Pitch = std::stoi(p);
            r.Depth = std::stoi(d);
            r.PixelByte = std::stoi(pb);
            r.RM = std::stoul(rm, nullptr, 16);
            r.GM = std::stoul(gm, nullptr, 16);
            r.BM = std::stoul(bm, nullptr, 16);
            r.AM = std::stoul(am, nullptr, 16);
            r.NM = std::stoul(nm, nullptr, 16);
            r.Tolerance = std::stoi(tol);
        }
        rows.push_back(r);
    }
    return rows;
}

// Parsed once on first use and shared by every test in the file through the function-local static.
const std::vector<FixtureRow>& Manifest() {
    static const std::vector<FixtureRow> rows = LoadManifest();
    return rows;
}

::testing::AssertionResult MatchesExpected(const GraphImage& image, const FixtureRow& row) {
    // Checks run in a fixed order: size and exact pitch, then depth, bytes per pixel and every
    // mask, then that pixels exist, and only then the bytes, so the first failure message names
    // the coarsest difference.
    if (image.Width != row.Width || image.Height != row.Height || image.Pitch != row.Pitch)
        return ::testing::AssertionFailure()
               << "size " << image.Width << "x" << image.Height << " pitch " << image.Pitch;
    const PixelFormatDesc& f = image.Format;
    if (f.ColorBitDepth != row.Depth || f.PixelByte != row.PixelByte || f.RM != row.RM || f.GM != row.GM ||
        f.BM != row.BM || f.AM != row.AM || f.NM != row.NM)
        return ::testing::AssertionFailure() << "format depth " << f.ColorBitDepth << " masks " << std::hex << f.RM
                                             << " " << f.GM << " " << f.BM << " " << f.AM << " NM " << f.NM;
    if (image.Pixels == nullptr) return ::testing::AssertionFailure() << "no pixels";
    if (row.Tolerance < 0) return ::testing::AssertionSuccess();
    const std::vector<uint8_t> expect = ReadFixture(row.Name + ".expect");
    // Only the Width * PixelByte bytes of each row are compared, never the padding up to Pitch; a
    // 5-pixel row of 3 bytes each compares 15 bytes even if the pitch is larger.
    const size_t rowBytes = static_cast<size_t>(row.Width) * row.PixelByte;
    // An 8-bit expect file carries 1024 bytes of palette after the packed pixel rows, so its size
    // must be rowBytes * Height + 1024.
    const size_t palette = row.Depth == 8 ? 1024 : 0;
    if (expect.size() != rowBytes * row.Height + palette)
        return ::testing::AssertionFailure() << "expect file has " << expect.size() << " bytes";
    const uint8_t* pixels = static_cast<const uint8_t*>(image.Pixels);
    for (int y = 0; y < row.Height; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            // The image is indexed by its own pitch and the expect file by the packed row length,
            // so the two layouts may differ in padding.
            const int got = pixels[static_cast<size_t>(y) * image.Pitch + i];
            const int want = expect[y * rowBytes + i];
            // The tolerance is an absolute difference per byte; 0 demands an exact match.
            if (std::abs(got - want) > row.Tolerance)
                return ::testing::AssertionFailure() << "row " << y << " byte " << i << ": " << got << " want " << want;
        }
    }
    if (palette != 0) {
        // Palette bytes are compared exactly; the tolerance applies to pixels only.
        const uint8_t* pal = reinterpret_cast<const uint8_t*>(f.Palette);
        for (size_t i = 0; i < palette; ++i) {
            if (pal[i] != expect[rowBytes * row.Height + i])
                return ::testing::AssertionFailure() << "palette byte " << i << ": " << int(pal[i]) << " want "
                                                     << int(expect[rowBytes * row.Height + i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// True for every row read by the jpeg reader and for any fixture whose name contains "rle".
bool IsPartialByDesign(const FixtureRow& row) {
    // A cut JPEG is finished with an end marker, and run-length bitmaps
    // stop where their codes stop: both still give a picture.
    return row.Reader == "jpeg" || row.Name.find("rle") != std::string::npos;
}

// More than 100 rows are required, which also keeps the loops below from passing with nothing to
// check when the manifest cannot be read.
TEST(ImageFixtures, ManifestIsThere) {
    ASSERT_GT(Manifest().size(), 100u);
}

// Each fixture goes through its named reader alone and then through the chain, and both must give
// the manifest's result; a refused fixture must also be refused by each built-in reader. Every
// accepted image is freed, so the live-block count before and after shows any block a reader kept,
// on success or refusal.
TEST(ImageFixtures, EachFixtureDecodesToItsPictureOrIsRefused) {
    const int32_t before = LiveTrackedBlocks();
    for (const FixtureRow& row : Manifest()) {
        SCOPED_TRACE(row.Name);
        const std::vector<uint8_t> bytes = ReadFixture(row.Name);
        // Rows with the reader "none" have no single reader to try; only the chain and the refusal
        // checks run for them.
        if (row.Reader != "none") {
            GraphImage image{};
            const int result = DecodeBytes(ReaderByName(row.Reader), bytes, &image);
            EXPECT_EQ(row.Result, result);
            if (result == 0) {
                EXPECT_TRUE(MatchesExpected(image, row));
                TrackedFree(image.Pixels);
            }
        }
        GraphImage chained{};
        // A null reader makes DecodeBytes run the whole chain instead of one reader.
        const int chainResult = DecodeBytes(nullptr, bytes, &chained);
        EXPECT_EQ(row.Result, chainResult) << "through the chain";
        if (chainResult == 0) {
            EXPECT_TRUE(MatchesExpected(chained, row)) << "through the chain";
            TrackedFree(chained.Pixels);
        }
        if (row.Result != 0) {
            for (const ReaderName& r : BuiltInReaders()) {
                GraphImage image{};
                const int result = DecodeBytes(r.Reader, bytes, &image);
                EXPECT_NE(0, result) << r.Name << " took a file every reader must refuse";
                if (result == 0) TrackedFree(image.Pixels);
            }
        }
    }
    EXPECT_EQ(before, LiveTrackedBlocks());
}

// Each decodable fixture must be refused by all five other built-in readers, so no reader's check
// of its input takes bytes of another format.
TEST(ImageFixtures, NoReaderTakesAnotherFormatsFile) {
    for (const FixtureRow& row : Manifest()) {
        if (row.Result != 0) continue;
        const std::vector<uint8_t> bytes = ReadFixture(row.Name);
        for (const ReaderName& r : BuiltInReaders()) {
            if (row.Reader == r.Name) continue;
            GraphImage image{};
            const int result = DecodeBytes(r.Reader, bytes, &image);
            EXPECT_NE(0, result) << r.Name << " took " << row.Name;
            if (result == 0) TrackedFree(image.Pixels);
        }
    }
}

// Every prefix shorter than the whole file must either be refused or give the full expected
// picture; for partial-by-design rows an accepted prefix must at least give the full width and
// height.
TEST(ImageFixtures, CutFilesGiveTheWholePictureOrNothing) {
    const int32_t before = LiveTrackedBlocks();
    for (const FixtureRow& row : Manifest()) {
        if (row.Result != 0) continue;
        SCOPED_TRACE(row.Name);
        const std::vector<uint8_t> bytes = ReadFixture(row.Name);
        const ImageReader reader = ReaderByName(row.Reader);
        // Every length of a small file; an even spread over a large one.
        const size_t step = bytes.size() <= 2048 ? 1 : bytes.size() / 256;
        for (size_t len = 0; len < bytes.size(); len += step) {
            // The first cut is empty; DecodeBytes then opens the stream over a null pointer, and
            // if no stream results it returns -2, which is skipped like any refusal.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
            GraphImage image{};
            const int result = DecodeBytes(reader, cut, &image);
            // Refusing a cut file is always allowed; only an accepted one is checked.
            if (result != 0) continue;
            if (IsPartialByDesign(row)) {
                EXPECT_EQ(row.Width, image.Width) << "cut at " << len;
                EXPECT_EQ(row.Height, image.Height) << "cut at " << len;
            } else {
                EXPECT_TRUE(MatchesExpected(image, row)) << "cut at " << len;
            }
            TrackedFree(image.Pixels);
        }
    }
    EXPECT_EQ(before, LiveTrackedBlocks());
}

}  // namespace
