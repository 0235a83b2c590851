// Blend tables and pixel kernels: the worked values, and the packed kernels
// checked against a channel-by-channel reading of what they compute.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "blend_reference_models.h"
#include "graphics/blend/blend_kernels.h"
#include "graphics/blend/blend_tables.h"

namespace {

using namespace blendtest;

class BlendTablesTest : public ::testing::Test {
  protected:
    // Builds the tables once for every test in this suite.
    static void SetUpTestSuite() { BuildBlendTables(); }
};

TEST_F(BlendTablesTest, MulTableIsFloorOfProductOver255) {
    struct Case {
        int i, j, v;
    } cases[] = {{255, 255, 255}, {128, 255, 128}, {255, 1, 1}, {1, 254, 0}, {0, 200, 0}};
    for (const Case& c : cases) EXPECT_EQ(BlendMulTable[c.i][c.j], c.v) << c.i << "," << c.j;
    // Every entry T satisfies 255 T <= i j < 255 (T + 1).
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            const int t = BlendMulTable[i][j];
            // These two bounds are the definition of floor(i j / 255), checked for all 65536
            // entries.
            ASSERT_TRUE(255 * t <= i * j && i * j < 255 * (t + 1)) << i << "," << j;
        }
    }
}

TEST_F(BlendTablesTest, DiffTableTruncatesTowardZero) {
    // The column index is 255 + k, so k from -255 to 255 maps to columns 0 to 510. Row 255 returns
    // k unchanged because 255 k / 255 = k exactly.
    for (int k = -255; k <= 255; ++k) EXPECT_EQ(BlendDiffTable[255][255 + k], k);
    EXPECT_EQ(BlendDiffTable[128][0], -128);
    EXPECT_EQ(BlendDiffTable[100][252], -1);  // floor would give -2
    // BlendDiffRow points at the middle of a row, so a negative k can be used as an index
    // directly. Here 100 * -3 = -300, and -300 / 255 truncates to -1.
    EXPECT_EQ(BlendDiffRow(100)[-3], -1);
    EXPECT_EQ(BlendDiffRow(100)[3], 1);
    for (int p = 0; p < 256; ++p) {
        for (int k = -255; k <= 255; ++k) {
            const int t = BlendDiffTable[p][255 + k];
            const int prod = p * k;
            const int mag = prod < 0 ? -prod : prod, tm = t < 0 ? -t : t;
            // The bound on magnitudes, together with the sign check below, pins the entry to p k /
            // 255 truncated toward zero.
            ASSERT_TRUE(255 * tm <= mag && mag < 255 * (tm + 1)) << p << "," << k;
            ASSERT_TRUE(t == 0 || (t < 0) == (prod < 0)) << p << "," << k;
        }
    }
}

TEST_F(BlendTablesTest, Alpha6TableWeightsSourceByW) {
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y) {
            // Weight 63 returns the source value x, and weight 0 returns the destination value y,
            // at every pair.
            ASSERT_EQ(BlendAlpha6Table[63][x][y], x);
            ASSERT_EQ(BlendAlpha6Table[0][x][y], y);
        }
    }
    // 32 * 31 = 992, and 992 / 63 = 15.7, which floors to 15.
    EXPECT_EQ(BlendAlpha6Table[32][31][0], 15);
    EXPECT_EQ(BlendAlpha6Table[32][0][31], 15);  // 31 * 31 / 63 = 15.25
    // Weight 1 with a full source of 63 over 0 gives 63 / 63 = 1.
    EXPECT_EQ(BlendAlpha6Table[1][63][0], 1);
}

TEST_F(BlendTablesTest, GraphAlphaTableRamps) {
    // With 0 as the first argument, every entry is 255 whatever the second argument is.
    for (int r : {0, 1, 17, 128, 255}) {
        BuildBlendGraphAlphaTable(nullptr, 0, r);
        for (int v = 0; v < 256; ++v) ASSERT_EQ(BlendGraphAlphaTable[v], 255) << r << " " << v;
    }
    BuildBlendGraphAlphaTable(nullptr, 128, 255);
    // Arguments 128 and 255 give the identity ramp, which the clipping test later uses so the
    // weight equals the graph byte.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(BlendGraphAlphaTable[v], v);
    BuildBlendGraphAlphaTable(nullptr, 128, 0);
    // With the second argument 0, the ramp becomes a hard step: 0 below 128, 128 at 128, and 255
    // above.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(BlendGraphAlphaTable[v], v < 128 ? 0 : (v == 128 ? 128 : 255)) << v;
    BuildBlendGraphAlphaTable(nullptr, 255, 255);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(BlendGraphAlphaTable[v], v == 255 ? 1 : 0) << v;
    // Out-of-range arguments are taken as their clamped values, never a
    // division by zero.
    BuildBlendGraphAlphaTable(nullptr, 300, -1);
    // The table built from 300 and -1 is saved and compared with one built from 255 and 0, which
    // checks that the out-of-range arguments clamp to those values.
    const uint8_t hard[3] = {BlendGraphAlphaTable[0], BlendGraphAlphaTable[254], BlendGraphAlphaTable[255]};
    BuildBlendGraphAlphaTable(nullptr, 255, 0);
    EXPECT_EQ(hard[0], BlendGraphAlphaTable[0]);
    EXPECT_EQ(hard[1], BlendGraphAlphaTable[254]);
    EXPECT_EQ(hard[2], BlendGraphAlphaTable[255]);
}

TEST_F(BlendTablesTest, MmxFlagSetting) {
    // Any nonzero value reads back as 1.
    SetBlendMMXUsable(5);
    EXPECT_EQ(GetBlendMMXUsable(), 1);
    SetBlendMMXUsable(0);
    EXPECT_EQ(GetBlendMMXUsable(), 0);
}

// ---- worked kernel values ----

struct KernelCase {
    // Used in failure messages.
    const char* name;
    // A packed kernel taking the source and destination words.
    uint32_t (*kernel)(uint32_t, uint32_t);
    uint32_t s, d, expected;
};

TEST_F(BlendTablesTest, PackedKernelWorkedValues) {
    // In the plain 32-bit add and subtract, green and red work on their upper seven bits, and the
    // carry or no-borrow from the field below fills the lowest bit. So red 255 + 1 gives 127 + 0 =
    // 127, shifted to 254. The MMX forms work on each byte exactly, byte 3 included.
    const KernelCase cases[] = {
        {"half32 1/1", HalfKernel32, 0x00010101, 0x00010101, 0},
        {"half32 clears byte 3", HalfKernel32, 0xFF808080, 0xFF808080, 0x00808080},
        {"satadd32 red low bit", SatAddKernel32, 0x00FF0101, 0x00010101, 0x00FE0002},
        {"satadd32 mmx exact", SatAddKernel32Mmx, 0x00FF0101, 0x00010101, 0x00FF0202},
        {"satadd32 green carry into red", SatAddKernel32, 0x0000FF00, 0x0000FF00, 0x0001FF00},
        {"satadd32 mmx byte 3 saturates", SatAddKernel32Mmx, 0x90000000, 0x90000000, 0xFF000000},
        {"satsub32", SatSubKernel32, 0x00000001, 0x12345600, 0x00355600},
        {"satsub32 mmx", SatSubKernel32Mmx, 0x00000001, 0x12345600, 0x12345600},
        {"sub32 black on black", SubKernel32, 0, 0, 0x00010100},
        {"sub16 black on black", SubKernel16, 0, 0, 0x0800},
        {"sub16 black from white", SubKernel16, 0, 0xFFFF, 0xFFDF},
        {"add32 (128,128,128)", AddKernel32, 0x00808080, 0x00808080, 0x01FFFFFF},
        {"add32 (1,1,1)+(48,32,16)", AddKernel32, 0x00010101, 0x00102030, 0x00112131},
        {"sub32 (128) from (128)", SubKernel32, 0x00808080, 0x00808080, 0x00010100},
        {"sub32 (32) from (48,32,16)", SubKernel32, 0x00202020, 0x00102030, 0x00000110},
        {"sub32 (1) from (128)", SubKernel32, 0x00010101, 0x00808080, 0x0081817F},
        {"add16 (1,1,1)+(1,1,1)", AddKernel16, 0x0821, 0x0821, Pack565(1, 1, 2)},
        {"sub16 0 from (10,20,10)", SubKernel16, 0, Pack565(10, 20, 10), Pack565(11, 20, 10)},
        {"add32 red overflow carry to byte 3", AddKernel32, 0x00FF0000, 0x00800000, 0x01FF0000},
        {"half16", HalfKernel16, 0xFFFF, 0x0000, 0x7BEF},
    };
    // A worked subtract example: source blue 1 from destination 0x12345600. Blue borrows and
    // becomes 0. Green 43 - 0 becomes 86 with no low bit, and red 26 - 0 becomes 52 plus green's
    // success bit, giving 0x35. Byte 3 is dropped, giving 0x00355600.
    for (const KernelCase& c : cases) EXPECT_EQ(c.kernel(c.s, c.d), c.expected) << c.name;
}

TEST_F(BlendTablesTest, SatAdd16PairCarriesRedIntoNextBlue) {
    // First pixels 0xF800 + 0xF800 (red saturates), second pixels 0 + 0.
    const uint32_t pair = SatAddKernel16Pair(0x0000F800, 0x0000F800);
    // The first pixel's red saturates at 31.
    EXPECT_EQ(pair & 0xFFFF, 0xF800u);
    // Red's overflow lands as the lowest bit of the second pixel's blue, which gives 0x0001
    // although both second pixels are 0.
    EXPECT_EQ(pair >> 16, 0x0001u);
    // The single form keeps the neighbour out of it.
    EXPECT_EQ(SatAddKernel16(0xF800, 0xF800), 0xF800u);
    EXPECT_EQ(SatAddKernel16(0, 0), 0u);
}

TEST_F(BlendTablesTest, ChannelKernelWorkedValues) {
    // White over black at one factor 255: the formula leaves 254.
    EXPECT_EQ(LerpKernel32<8>(0x00FFFFFF, 0xAB000000, 255), 0xABFEFEFEu);
    // 16-bit alpha at 128 rounds the difference toward zero, 32-bit floors it.
    const uint32_t d16 = Pack565(31, 63, 31);
    // Trace: 31 + trunc(128 * -31 / 255) = 31 + trunc(-15.56) = 16.
    EXPECT_EQ(Red565(DiffLerpKernel16(BlendDiffRow(128), Pack565(0, 0, 0), d16)), 31u - 15u);
    // Trace: 31 + floor(-31 * 128 / 256) = 31 + floor(-15.5) = 15.
    EXPECT_EQ(Red32(LerpKernel32<8>(0x00000000, 0x001F0000, 128)), 31u - 16u);
    // Lerp6 at P = 1..3 uses weight 0: the destination stays.
    for (int p = 1; p <= 3; ++p) { EXPECT_EQ(Lerp6Kernel16(BlendAlpha6Table[p >> 2], 0xFFFF, 0x1234), 0x1234u); }
    // 255 >> 2 = 63 is the full weight, which returns the source.
    EXPECT_EQ(Lerp6Kernel16(BlendAlpha6Table[255 >> 2], 0xFFFF, 0x0000), 0xFFFFu);
    // Multiply by white darkens by one step.
    EXPECT_EQ(MulKernel32<0>(0x00FFFFFF, 0x77FFFFFF, 1), 0x77FEFEFEu);
    // Red 31 * 31 >> 5 = 30, and green 63 * 63 >> 6 = 62.
    EXPECT_EQ(MulKernel16<0>(0xFFFF, 0xFFFF, 1), Pack565(30, 62, 30));
    // Alpha 0 as a multiply factor turns the destination black.
    EXPECT_EQ(MulKernel32<8>(0x00FFFFFF, 0x55808080, 0), 0x55000000u);
    // Brightness 128 looks 5-bit values up as they are.
    const BrightRows half = MakeBrightRows(0x808080);
    // Red is 31 * 128 / 255 = 15.56, which floors to 15. Green 63 becomes 31 the same way.
    EXPECT_EQ(Red565(BrightModulation16(half, Pack565(31, 63, 31))), 15u);
    EXPECT_EQ(Green565(BrightModulation16(half, Pack565(31, 63, 31))), 31u);
    // The result has byte 3 cleared and each channel 255 * 128 / 255 = 128.
    EXPECT_EQ(BrightModulation32(half, 0xFFFFFFFF), 0x00808080u);
    // Only the low 24 bits decide whether brightness is on. 0x12FFFFFF is all ones there, so it is
    // off.
    EXPECT_FALSE(BrightIsOn(0x12FFFFFF));
    EXPECT_TRUE(BrightIsOn(0xFFFFFE));
    // ScaleSource 16-bit, brightness and alpha without graph: alpha first.
    const BrightRows b = MakeBrightRows(0x808080);
    // Alpha is applied first: 31 * 128 >> 8 = 15. Brightness 128 then gives BlendMulTable[128][15]
    // = 1920 / 255 = 7.
    EXPECT_EQ(Red565(ScaleSourceAlphaBright16(BlendMulTable[255], b, Pack565(31, 0, 0), 128)),
              static_cast<uint32_t>(BlendMulTable[128][(31 * 128) >> 8]));
    // Three factors reach 255^4: no overflow in the 64-bit form.
    EXPECT_EQ(LerpKernel32<24>(0x00FFFFFF, 0x00000000, 255u * 255u * 255u), 0x00FCFCFCu);
}

TEST_F(BlendTablesTest, PackedKernelsMatchChannelReading) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t s = rng(), d = rng();
        // AddKernel32 gets a source with byte 3 cleared and is read with the low-bit OR.
        // SatAddKernel32 takes the full word and is read without the OR.
        const uint32_t s24 = s & 0x00FFFFFF;
        ASSERT_EQ(SatAddKernel32(s, d), ModelAdd32(s, d, false)) << std::hex << s << " " << d;
        ASSERT_EQ(AddKernel32(s24, d), ModelAdd32(s24, d, true)) << std::hex << s << " " << d;
        ASSERT_EQ(SubKernel32(s, d), ModelSub32(s, d)) << std::hex << s << " " << d;
        const uint32_t s16 = s & 0xFFFF, d16 = d & 0xFFFF, s16b = s >> 16, d16b = d >> 16;
        // carry and noBorrow are outputs overwritten by each model call. The pair checks below
        // rely on the value left by the call just before them.
        uint32_t carry = 0;
        ASSERT_EQ(AddKernel16(s16, d16), ModelAdd16(s16, d16, true, -1, &carry)) << std::hex << s16 << " " << d16;
        ASSERT_EQ(SatAddKernel16(s16, d16), ModelAdd16(s16, d16, false, -1, &carry));
        bool noBorrow = false;
        ASSERT_EQ(SubKernel16(s16, d16), ModelSub16(s16, d16, -1, &noBorrow)) << std::hex << s16 << " " << d16;
        // Pairs: the first pixel as the single form, the second with the
        // carry or borrow of the first pixel's red in its blue.
        const uint32_t pairAdd = SatAddKernel16Pair(s, d);
        // This call sets carry from the first pixel's red, which the next call feeds in as the
        // second pixel's blue carry.
        ASSERT_EQ(pairAdd & 0xFFFF, ModelAdd16(s16, d16, false, -1, &carry)) << std::hex << s << " " << d;
        ASSERT_EQ(pairAdd >> 16, ModelAdd16(s16b, d16b, false, static_cast<int>(carry), &carry))
            << std::hex << s << " " << d;
        const uint32_t pairSub = SatSubKernel16Pair(s, d);
        ASSERT_EQ(pairSub & 0xFFFF, ModelSub16(s16, d16, -1, &noBorrow)) << std::hex << s << " " << d;
        // The first pixel's red no-borrow becomes the lowest bit of the second pixel's blue.
        ASSERT_EQ(pairSub >> 16, ModelSub16(s16b, d16b, noBorrow ? 1 : 0, &noBorrow)) << std::hex << s << " " << d;
        // Halving per channel; the pair word gives the two singles.
        ASSERT_EQ(HalfKernel16Pair(s, d), HalfKernel16(s16, d16) | (HalfKernel16(s16b, d16b) << 16));
        // Each field drops its low bit before the halves are added, so no sum crosses into the
        // next field. For example, 31 and 31 give 15 + 15 = 30.
        ASSERT_EQ(HalfKernel16(s16, d16),
                  Pack565((Red565(s16) >> 1) + (Red565(d16) >> 1), (Green565(s16) >> 1) + (Green565(d16) >> 1),
                          (Blue565(s16) >> 1) + (Blue565(d16) >> 1)));
    }
}

}  // namespace
