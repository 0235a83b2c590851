// The public functions as a program uses them, through kzlib.h alone: start,
// pictures and cells, lines and text read back from the screen, keys, time,
// sound, refused files and handles, and the records filled without the
// library started.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/kzlib.h"
#include "platform/testing/input_script.h"
#include "public_fixture.h"

namespace {

using kzpublic::Blue;
using kzpublic::Cyan;
using kzpublic::Green;
using kzpublic::PublicLibraryTest;
using kzpublic::Red;
using kzpublic::White;
using kzpublic::Yellow;

// Negative handles name the screens instead of a loaded graphic: SelectDrawTarget accepts both
// values, and the tests draw and read back on BackScreen, using FrontScreen only in the last check
// of the first test.
constexpr int FrontScreen = -4;
constexpr int BackScreen = -2;

// Splits 0xRRGGBB into its three bytes and asks the library for the matching screen colour, so
// expected pixels are compared in the display's own format; Yellow 0xFFFF00, for example, becomes
// MakeScreenColor(255, 255, 0).
int ScreenColorOf(uint32_t rgb) {
    return MakeScreenColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

// The pixels of a rectangle of the draw target, row by row.
std::vector<int> ReadRect(int x0, int y0, int w, int h) {
    // Row-major, so element (y - y0) * w + (x - x0) holds pixel (x, y), and two reads of the same
    // rectangle compare element by element; a pixel off the screen comes back as -1.
    std::vector<int> out;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) out.push_back(ReadScreenPixel(x, y));
    return out;
}

// Counts exact matches only; with ReadRect it turns "this square is all one colour" into a count
// equal to w * h, such as 16 * 16 = 256 for a cell.
int CountOf(const std::vector<int>& pixels, int colour) {
    int n = 0;
    for (int p : pixels) n += p == colour;
    return n;
}

// Adds nothing to the fixture: each test gets the fixture's fresh working directory, and TearDown
// ends the library whenever Start succeeded.
class PublicCallsTest : public PublicLibraryTest {};

TEST_F(PublicCallsTest, PicturesCellsLinesAndTextReachTheScreenAndReadBack) {
    // The files must exist in the fresh Data directory before the loads below, since the working
    // directory starts empty apart from that folder.
    WriteData();
    ASSERT_EQ(Start(), 0);
    // Checked first because the expected colours that follow, such as 0xF800 for pure red, hold
    // only for the 16-bit display with this red mask.
    const DDPIXELFORMAT* display = GetDisplayDDPixelFormat();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->dwRGBBitCount, 16u);
    EXPECT_EQ(display->dwRBitMask, 0xF800u);
    EXPECT_EQ(MakeScreenColor(255, 0, 0), 0xF800);

    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    ASSERT_EQ(ClearTargetScreen(), 0);
    // Read back rather than assumed, so the later checks for pixels outside a drawing compare
    // against whatever the clear produced.
    const int background = ReadScreenPixel(0, 0);
    EXPECT_EQ(background, MakeScreenColor(0, 0, 0));

    // The 32 x 16 picture put at (100, 50) is red on x 100..115 and blue from x 116, and x 132 =
    // 100 + 32 is the first column past its right edge.
    const HandleValue picture = LoadGraphFile("Data/picture.bmp", 0);
    ASSERT_GE(picture, 0);
    ASSERT_EQ(PutGraph(100, 50, picture, 0), 0);
    EXPECT_EQ(ReadScreenPixel(100, 50), ScreenColorOf(Red));
    EXPECT_EQ(ReadScreenPixel(115, 65), ScreenColorOf(Red));
    EXPECT_EQ(ReadScreenPixel(116, 50), ScreenColorOf(Blue));
    EXPECT_EQ(ReadScreenPixel(132, 50), background);  // just right of the picture

    int cells[6];
    // The 48 x 32 sheet splits into 6 cells, 3 across and 2 down, each 16 x 16, with handles
    // stored row by row so cells[k] holds colours[k]; the path with a backslash must load like the
    // one with a slash.
    ASSERT_EQ(LoadDivGraphFile("Data\\sheet.bmp", 6, 3, 2, 16, 16, cells, 0), 0);
    const uint32_t colours[6] = {Red, Green, Blue, White, Yellow, Cyan};
    for (int k = 0; k < 6; ++k) {
        // Cells go 20 pixels apart, so the 16-pixel squares never touch, and all 256 pixels of
        // each must match, so a stray pixel from a neighbour or from blending fails the count.
        ASSERT_EQ(PutGraph(200 + 20 * k, 100, cells[k], 1), 0);
        EXPECT_EQ(CountOf(ReadRect(200 + 20 * k, 100, 16, 16), ScreenColorOf(colours[k])), 256) << "cell " << k;
    }

    const int green = MakeScreenColor(0, 255, 0);
    // A width-1 horizontal line at y 300: its first pixel and one in the middle are lit, while y
    // 302, two rows below, keeps the background.
    ASSERT_EQ(PutLine(10, 300, 200, 300, green, 1), 0);
    EXPECT_EQ(ReadScreenPixel(10, 300), green);
    EXPECT_EQ(ReadScreenPixel(150, 300), green);
    EXPECT_EQ(ReadScreenPixel(150, 302), background);

    const int white = MakeScreenColor(255, 255, 255);
    // No glyph shapes are fixed here: more than 20 white pixels in the 40 x 20 box is enough to
    // show the text reached the screen.
    ASSERT_EQ(PutString(10, 400, "KZ", white, 0), 0);
    const int lit = CountOf(ReadRect(10, 400, 40, 20), white);
    EXPECT_GT(lit, 20) << "the text drew nothing";

    // One step past each edge reads -1, which also shows the draw target is 640 x 480 with valid
    // coordinates 0..639 and 0..479.
    EXPECT_EQ(ReadScreenPixel(-1, 0), -1);
    EXPECT_EQ(ReadScreenPixel(640, 0), -1);
    EXPECT_EQ(ReadScreenPixel(0, 480), -1);
    EXPECT_EQ(PresentScreen(), 0);

    // The front screen is a draw target of its own.
    ASSERT_EQ(SelectDrawTarget(FrontScreen), 0);
    // cells[1] is the green cell, so green at (3, 3) shows the draw landed on the front screen and
    // is read back from it directly.
    ASSERT_EQ(PutGraph(0, 0, cells[1], 0), 0);
    EXPECT_EQ(ReadScreenPixel(3, 3), green);
}

// Formatting is checked through pixels: the same 160 x 20 strip drawn from the format and from the
// already formatted text must match exactly, and a clear before each draw gives both the same
// starting screen.
TEST_F(PublicCallsTest, FormattedTextDrawsWhatPutStringDrawsAndLongTextIsCut) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    const int colour = MakeScreenColor(255, 255, 0);
    ASSERT_EQ(ClearTargetScreen(), 0);
    ASSERT_EQ(PutFormattedString(20, 20, colour, "SCORE:%d %s", 42, "HI"), 0);
    const std::vector<int> formatted = ReadRect(20, 20, 160, 20);
    ASSERT_EQ(ClearTargetScreen(), 0);
    ASSERT_EQ(PutString(20, 20, "SCORE:42 HI", colour, 0), 0);
    const std::vector<int> plain = ReadRect(20, 20, 160, 20);
    // Guards the comparison below from passing because both draws drew nothing.
    EXPECT_GT(CountOf(plain, colour), 30);
    EXPECT_EQ(formatted, plain);

    // Far more than the buffer holds: cut to 1023 bytes, never written past.
    const std::string longText(3000, 'W');
    ASSERT_EQ(ClearTargetScreen(), 0);
    // "%s|%s" of two 3000-character strings would give 6001 bytes, so the screen must equal
    // PutString of the first 1023 W's; only the 640 x 20 strip on screen is compared.
    EXPECT_EQ(PutFormattedString(0, 40, colour, "%s|%s", longText.c_str(), longText.c_str()), 0);
    const std::vector<int> cut = ReadRect(0, 40, 640, 20);
    ASSERT_EQ(ClearTargetScreen(), 0);
    EXPECT_EQ(PutString(0, 40, longText.substr(0, 1023).c_str(), colour, 0), 0);
    EXPECT_EQ(cut, ReadRect(0, 40, 640, 20));
    // A cut inside a double-byte character leaves its lead byte last: the
    // text is drawn up to the terminator and no further.
    EXPECT_EQ(PutFormattedString(0, 60, colour, "%s", (std::string(1022, 'W') + "\x82\xA0").c_str()), 0);
    // A plain string ending on a lone lead byte must also draw and return 0, so the text routine
    // stops at the terminator rather than pairing that byte with what follows.
    EXPECT_EQ(PutString(0, 80, "WW\x82", colour, 0), 0);
    EXPECT_EQ(PutFormattedString(0, 0, colour, nullptr), 0);  // no text: nothing drawn
}

// Type, face and size are set once before both draws, so the formatted and the plain path must
// each draw in the edged style for their pixels to match.
TEST_F(PublicCallsTest, FormattedTextInTheGamesEdgedFontKeepsItsBlackEdge) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    // The font the game's screens set before their texts.
    ASSERT_EQ(SetStandardFontType(1), 0);
    ASSERT_EQ(SetStandardFontName("ＭＳ 明朝", -1), 0);
    ASSERT_EQ(SetStandardFontSize(20), 0);
    const int yellow = ScreenColorOf(Yellow), blue = ScreenColorOf(Blue), black = MakeScreenColor(0, 0, 0);
    // On blue, so that the edge (colour 0, black) shows.
    auto drawn = [&](const std::function<int()>& text) {
        // Fifty one-pixel lines paint rows 10..59 blue instead of a clear, so the background is
        // not black and any black pixel in the 220 x 50 box read back must come from the edge.
        for (int y = 10; y < 60; ++y) EXPECT_EQ(PutLine(0, y, 240, y, blue, 1), 0);
        EXPECT_EQ(text(), 0);
        return ReadRect(10, 10, 220, 50);
    };
    const std::vector<int> formatted =
        drawn([&] { return PutFormattedString(20, 20, yellow, "SCORE:%d %s", 42, "HI"); });
    const std::vector<int> plain = drawn([&] { return PutString(20, 20, "SCORE:42 HI", yellow, 0); });
    // Three counts together: yellow glyph bodies, a black ring around them, and blue left over,
    // which shows the text did not simply cover the box.
    EXPECT_GT(CountOf(plain, yellow), 30);
    EXPECT_GT(CountOf(plain, black), 30) << "the edge ring";
    EXPECT_GT(CountOf(plain, blue), 0);
    EXPECT_EQ(formatted, plain);
}

TEST_F(PublicCallsTest, StandardFontSettingsShapeTheText) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    const int white = MakeScreenColor(255, 255, 255);
    // Each measurement starts from a cleared screen and draws the same "WWW" at the origin, so
    // only the font settings change the count of white pixels in the 120 x 48 box.
    auto litPixels = [&] {
        ClearTargetScreen();
        PutString(0, 0, "WWW", white, 0);
        return CountOf(ReadRect(0, 0, 120, 48), white);
    };
    const int standard = litPixels();
    ASSERT_GT(standard, 0);
    EXPECT_EQ(SetStandardFontSize(32), 0);
    const int large = litPixels();
    // Twice the size in both directions; the test only asks for more than twice the lit pixels, a
    // loose lower bound.
    EXPECT_GT(large, standard * 2);
    EXPECT_EQ(SetStandardFontSize(-1), 0);  // back to 16
    // Equality, not a range: going back to the default size must reproduce the same glyphs pixel
    // for pixel.
    EXPECT_EQ(litPixels(), standard);
    EXPECT_EQ(SetStandardFontType(-1), 0);
    EXPECT_EQ(SetStandardFontName("ＭＳ ゴシック", -1), 0);
    EXPECT_GT(litPixels(), 0);
}

TEST_F(PublicCallsTest, KeysFollowTheInputAndTimePassesInWaits) {
    ASSERT_EQ(Start(), 0);
    // The press is seen by CheckKeyDown without a ProcessMessage in between; the release below is
    // checked after one.
    plat::testing::ScriptKey(0, 0x39, true);  // SPACE
    EXPECT_EQ(CheckKeyDown(0x39), 1);
    EXPECT_EQ(CheckKeyDown(0x01), 0);
    char keys[256];
    // Filled with 7 so any entry GetAllKeyStates leaves unwritten shows up as 7 instead of passing
    // as 0; every one of the 256 entries must be 1 for the held key and 0 for the rest.
    std::memset(keys, 7, sizeof keys);
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    for (int code = 0; code < 256; ++code) ASSERT_EQ(keys[code], code == 0x39 ? 1 : 0) << code;
    plat::testing::ScriptKey(0, 0x39, false);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(CheckKeyDown(0x39), 0);

    // Measured on the virtual clock the fixture selects in SetUp; at least 250 ms must have passed
    // across the wait.
    const int before = GetMilliCount(0);
    EXPECT_EQ(WaitMilliseconds(250), 0);
    EXPECT_GE(GetMilliCount(0) - before, 250);
}

TEST_F(PublicCallsTest, SoundPlaysInTheBackgroundLoopsStopsAndWaitsToItsEnd) {
    WriteData();
    ASSERT_EQ(Start(), 0);
    // tone.wav holds 8000 frames at 8000 Hz, one second of sound.
    const HandleValue tone = LoadSoundFile("Data/tone.wav", 2, -1);
    ASSERT_GE(tone, 0);
    EXPECT_EQ(IsSoundHandlePlaying(tone), 0);
    ASSERT_EQ(PlaySoundHandle(tone, 1, 1), 0);
    EXPECT_EQ(IsSoundHandlePlaying(tone), 1);
    ASSERT_EQ(StopSoundHandle(tone), 0);
    EXPECT_EQ(IsSoundHandlePlaying(tone), 0);

    // A background play ends with the sound; a looped one goes on.
    ASSERT_EQ(PlaySoundHandle(tone, 1, 1), 0);
    // 1500 ms outlasts the one-second tone, so the background play must be over while the play
    // with mode 3 must still run.
    WaitMilliseconds(1500);
    EXPECT_EQ(IsSoundHandlePlaying(tone), 0);
    ASSERT_EQ(PlaySoundHandle(tone, 3, 1), 0);
    WaitMilliseconds(1500);
    EXPECT_EQ(IsSoundHandlePlaying(tone), 1);
    ASSERT_EQ(StopSoundHandle(tone), 0);

    // An MP3 played to its end: the call returns once it has ended.
    const HandleValue mp3 = LoadSoundFile(KZ_SOUND_FIXTURES "/mp3_mpeg2_l3_cbr64_mono_22050.mp3", 1, -1);
    ASSERT_GE(mp3, 0);
    const int before = GetMilliCount(0);
    EXPECT_EQ(PlaySoundHandle(mp3, 0, 1), 0);
    // The bound sits below the file's 0.2 s, so the check needs most of the length to have passed,
    // not all of it.
    EXPECT_GE(GetMilliCount(0) - before, 150);  // the file holds 0.2 s
    EXPECT_EQ(IsSoundHandlePlaying(mp3), 0);

    // After DeleteAllSounds both handles give -1, which tells a deleted handle apart from a
    // stopped one that gives 0.
    EXPECT_EQ(DeleteAllSounds(0), 0);
    EXPECT_EQ(IsSoundHandlePlaying(tone), -1);
    EXPECT_EQ(IsSoundHandlePlaying(mp3), -1);
}

TEST_F(PublicCallsTest, MissingFilesAndInvalidHandlesAreRefused) {
    WriteData();
    ASSERT_EQ(Start(), 0);
    const HandleValue picture = LoadGraphFile("Data/picture.bmp", 1);
    ASSERT_GE(picture, 0);
    const HandleValue tone = LoadSoundFile("Data/tone.wav", 1, -1);
    ASSERT_GE(tone, 0);
    // Sentinel values show whether the failed sheet load wrote into the caller's array.
    int cells[3] = {11, 22, 33};
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"picture file missing", LoadGraphFile("Data/none.bmp", 0)},
        {"sheet file missing", LoadDivGraphFile("Data/none.bmp", 3, 3, 1, 16, 16, cells, 0)},
        {"sound file missing", LoadSoundFile("Data/none.wav", 1, -1)},
        {"not a sound", LoadSoundFile("Data/picture.bmp", 1, -1)},
        {"draw no graphic", PutGraph(0, 0, -1, 0)},
        {"draw a sound as a graphic", PutGraph(0, 0, tone, 0)},
        {"draw target no graphic", SelectDrawTarget(0x12345)},
        {"capture into no graphic", GetDrawScreenGraph(0, 0, 16, 16, -1, 0)},
        {"capture a rectangle of another size", GetDrawScreenGraph(0, 0, 8, 8, picture, 0)},
        {"play no sound", PlaySoundHandle(-1, 1, 1)},
        {"stop no sound", StopSoundHandle(-1)},
        {"ask no sound", IsSoundHandlePlaying(-1)},
        {"ask a graphic as a sound", IsSoundHandlePlaying(picture)},
    };
    // Each call was made, in order, while the array was built; every result must be the refusal
    // -1. The 8 x 8 capture is refused because the picture is 32 x 16.
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    // Entries 0 and 2 keep 11 and 33, so a failed sheet load leaves the caller's array untouched.
    EXPECT_EQ(cells[0], 11);
    EXPECT_EQ(cells[2], 33);

    // Drawn successfully first, so the -1 after DeleteAllGraphs comes from the deletion and not
    // from a handle that never worked.
    ASSERT_EQ(PutGraph(0, 0, picture, 0), 0);
    EXPECT_EQ(DeleteAllGraphs(0), 0);
    EXPECT_EQ(PutGraph(0, 0, picture, 0), -1);
}

TEST_F(PublicCallsTest, MissingPointersAreRefusedWithoutACrash) {
    WriteData();
    ASSERT_EQ(Start(), 0);
    struct Case {
        const char* what;
        int result, expected;
    } cases[] = {
        {"picture without a name", LoadGraphFile(nullptr, 0), -1},
        {"sheet without a name", LoadDivGraphFile(nullptr, 1, 1, 1, 16, 16, nullptr, 0), -1},
        {"sheet without a handle array", LoadDivGraphFile("Data/sheet.bmp", 6, 3, 2, 16, 16, nullptr, 0), -1},
        {"sound without a name", LoadSoundFile(nullptr, 1, -1), -1},
        {"key states without a buffer", GetAllKeyStates(nullptr), -1},
        {"text without a string: nothing drawn", PutString(0, 0, nullptr, 0, 0), 0},
        {"standard font without a name: the default face", SetStandardFontName(nullptr, -1), 0},
    };
    // The expected value differs by case: a load or key read with a missing pointer is refused
    // with -1, while missing text or a missing font name is accepted with 0.
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(PublicCallsTest, RandomNumbersCoverTheRangeAndNothingBeyond) {
    ASSERT_EQ(Start(), 0);
    // A bound of 0 or below gives 0, the only value in an empty or one-value range.
    EXPECT_EQ(GetRandomUpTo(0), 0);
    EXPECT_EQ(GetRandomUpTo(-1), 0);
    int seen[6] = {};
    // 600 draws over six values average 100 each, so a value never seen points to a range cut
    // short, not to chance.
    for (int i = 0; i < 600; ++i) {
        const int v = GetRandomUpTo(5);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 5);
        ++seen[v];
    }
    for (int v = 0; v <= 5; ++v) EXPECT_GT(seen[v], 0) << v;
}

TEST_F(PublicCallsTest, StartsAndEndsTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Start(), 0) << round;
        EXPECT_EQ(ProcessMessage(), 0);
        // End clears started_, so after the second round TearDown's End does nothing.
        End();
    }
}

// The record functions work on the caller's memory alone, so they work
// before the library starts.
TEST(PublicRecords, ColorFormatFromMasks) {
    // Masks in; out come the widths and lowest bit positions of R, G, B and A, and the unused mask
    // NM. With 0x7C00 red is 5 bits from bit 10; bit 15 belongs to no mask, so NM is 0x8000. For
    // 32 bits without alpha the top byte 0xFF000000 is unused; with an alpha mask nothing is.
    struct Case {
        int depth;
        uint32_t r, g, b, a;
        uint8_t widths[4], shifts[4];
        uint32_t unused;
    } cases[] = {
        {16, 0xF800, 0x07E0, 0x001F, 0, {5, 6, 5, 0}, {11, 5, 0, 0}, 0},
        {16, 0x7C00, 0x03E0, 0x001F, 0, {5, 5, 5, 0}, {10, 5, 0, 0}, 0x8000},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0xFF000000},
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {8, 8, 8, 8}, {16, 8, 0, 24}, 0},
    };
    for (const Case& c : cases) {
        PixelFormatDesc d;
        // Filled with 0xAB so every checked field must have been written by FillColorFormat rather
        // than left at zero.
        std::memset(&d, 0xAB, sizeof d);
        ASSERT_EQ(FillColorFormat(&d, c.depth, static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b),
                                  static_cast<int>(c.a)),
                  0);
        EXPECT_EQ(d.ColorBitDepth, c.depth);
        // 16 bits give 2 bytes per pixel and 32 bits give 4.
        EXPECT_EQ(d.PixelByte, c.depth / 8);
        EXPECT_EQ(d.RM, c.r);
        EXPECT_EQ(d.AM, c.a);
        const uint8_t widths[4] = {d.RW, d.GW, d.BW, d.AW}, shifts[4] = {d.RL, d.GL, d.BL, d.AL};
        EXPECT_EQ(std::memcmp(widths, c.widths, 4), 0) << c.depth << " " << std::hex << c.r;
        EXPECT_EQ(std::memcmp(shifts, c.shifts, 4), 0) << c.depth << " " << std::hex << c.r;
        EXPECT_EQ(d.NM, c.unused) << std::hex << c.r;
    }
    // A null record is refused with -1.
    EXPECT_EQ(FillColorFormat(nullptr, 16, 0xF800, 0x07E0, 0x001F, 0), -1);
}

TEST(PublicRecords, DDPixelFormatIsRgbWithEveryMask) {
    DDPIXELFORMAT f;
    std::memset(&f, 0xAB, sizeof f);
    // The record must be 32 bytes, the same value FillDDPixelFormat writes into dwSize.
    ASSERT_EQ(sizeof f, 32u);
    // The alpha mask needs the cast because 0xFF000000 does not fit a positive int.
    ASSERT_EQ(FillDDPixelFormat(&f, 32, 0xFF0000, 0xFF00, 0xFF, static_cast<int>(0xFF000000u)), 0);
    EXPECT_EQ(f.dwSize, 32u);
    EXPECT_EQ(f.dwFlags, 0x40u);  // RGB only: the alpha mask travels without its flag
    EXPECT_EQ(f.dwFourCC, 0u);
    EXPECT_EQ(f.dwRGBBitCount, 32u);
    EXPECT_EQ(f.dwRBitMask, 0xFF0000u);
    EXPECT_EQ(f.dwGBitMask, 0xFF00u);
    EXPECT_EQ(f.dwBBitMask, 0xFFu);
    EXPECT_EQ(f.dwRGBAlphaBitMask, 0xFF000000u);
    EXPECT_EQ(FillDDPixelFormat(nullptr, 16, 0xF800, 0x07E0, 0x001F, 0), -1);
}

// Each edge is clamped into the clip, and a right or bottom below its left or top collapses onto
// it: {30, 40, 10, 20} gives right 30 and bottom 40, and {10, 500, 20, 600} clamps both top and
// bottom to 480.
TEST(PublicRecords, ClipRectClampsIntoTheClipAndCollapsesInvertedEdges) {
    const RECT clip = {0, 0, 640, 480};
    struct Case {
        const char* what;
        RECT in, out;
    } cases[] = {
        {"inside", {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"over the right and bottom", {600, 450, 700, 500}, {600, 450, 640, 480}},
        {"over the left and top", {-5, -6, 10, 12}, {0, 0, 10, 12}},
        {"inverted: empty at its left and top", {30, 40, 10, 20}, {30, 40, 30, 40}},
        {"left of the clip: no width", {-50, 10, -20, 30}, {0, 10, 0, 30}},
        {"below the clip: no height", {10, 500, 20, 600}, {10, 480, 20, 480}},
    };
    // A copy of the input is clipped in place, as ClipRect writes through its first pointer.
    for (const Case& c : cases) {
        RECT r = c.in;
        ASSERT_EQ(ClipRect(&r, &clip), 0) << c.what;
        EXPECT_EQ(r.left, c.out.left) << c.what;
        EXPECT_EQ(r.top, c.out.top) << c.what;
        EXPECT_EQ(r.right, c.out.right) << c.what;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.what;
    }
    // r is a valid rectangle, so in the second call the null clip alone is refused.
    RECT r = {0, 0, 1, 1};
    EXPECT_EQ(ClipRect(nullptr, &clip), -1);
    EXPECT_EQ(ClipRect(&r, nullptr), -1);
}

}  // namespace
