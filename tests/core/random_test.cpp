/*
 * Pins the Mersenne Twister generator to reference outputs and checks the range picker. A fixture
 * puts the shared RandomTwister state back to its load-time form before each test. Draw collects
 * consecutive words, so tests can compare whole sequences across reseeding, the MMX override and
 * seeds taken from the virtual clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/clocks.h"
#include "core/random.h"
#include "platform/testing/testing.h"

namespace {

// MT19937 outputs for the 1998 seeding with 4357, made by an independent
// implementation of the generator (draws 1-10, 624-627 and 1248-1249).
const uint32_t kFirstTen[] = {2867219139u, 1585203162u, 3113124129u, 2953900839u, 2463794868u,
                              3482265796u, 1164297043u, 3598195569u, 589972756u,  4112233867u};
// Draws 623 to 626 straddle the first refill of the 624-word table.
const uint32_t kAroundFirstRefill[] = {589403970u, 1044672925u, 1965277612u, 1713774522u};
// Draws 1247 and 1248 straddle the second refill, at 1248.
const uint32_t kAroundSecondRefill[] = {330565676u, 4125320456u};

std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(NextRandomWord());
    return out;
}

class RandomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        RandomTwister = RandomTwisterState{};
        // Position 624 marks the table as used up, so the first draw has to refill; the first test
        // shows that an unseeded first draw seeds with 4357 and sets seeded.
        RandomTwister.position = 624;  // as at program load
    }
    void TearDown() override { plat::testing::ResetTestControls(); }
};

TEST_F(RandomTest, UnseededDrawsAreTheReferenceForSeed4357) {
    std::vector<uint32_t> all = Draw(1249);
    EXPECT_EQ(RandomTwister.seeded, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(all[i], kFirstTen[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all[623 + i], kAroundFirstRefill[i]) << 623 + i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(all[1247 + i], kAroundSecondRefill[i]) << 1247 + i;
}

TEST_F(RandomTest, SeedingRestartsTheSequence) {
    SeedRandomTwister(4357);
    EXPECT_EQ(RandomTwister.position, 0);
    std::vector<uint32_t> a = Draw(700);
    SeedRandomTwister(4357);
    EXPECT_EQ(Draw(700), a);
    EXPECT_EQ(a[0], kFirstTen[0]);
    SeedRandomTwister(4358);
    EXPECT_NE(Draw(10), std::vector<uint32_t>(a.begin(), a.begin() + 10));
}

TEST_F(RandomTest, MmxFlagDoesNotChangeTheNumbers) {
    plat::testing::SetMmxOverride(1);
    SeedRandomTwister(12345);
    EXPECT_EQ(RandomTwister.useMmx, 1);
    std::vector<uint32_t> withMmx = Draw(1300);
    plat::testing::SetMmxOverride(0);
    SeedRandomTwister(12345);
    EXPECT_EQ(RandomTwister.useMmx, 0);
    EXPECT_EQ(Draw(1300), withMmx);
}

TEST_F(RandomTest, SeedFromTheVirtualClockRepeats) {
    plat::testing::UseVirtualClock(777, 0);
    SeedRandomTwister(static_cast<uint32_t>(GetMilliCountImpl(0)));
    std::vector<uint32_t> a = Draw(20);
    plat::testing::UseVirtualClock(777, 0);
    SeedRandomTwister(static_cast<uint32_t>(GetMilliCountImpl(0)));
    EXPECT_EQ(Draw(20), a);
}

// For n > 0 the pick is the high 32 bits of word × (n + 1); for example 0x80000000 × 10 = 5 × 2^32
// gives 5, and 0xFFFFFFFF × 2^31 for INT32_MAX gives 2^31 - 1. Any n ≤ 0 gives 0.
TEST_F(RandomTest, RangeTakesTheHighWordOfTheProduct) {
    struct Case {
        int32_t n;
        uint32_t word;
        int32_t expected;
    } cases[] = {
        {9, 0u, 0},
        {9, 0xFFFFFFFFu, 9},
        {9, 0x80000000u, 5},
        {1, 0x7FFFFFFFu, 0},
        {1, 0x80000000u, 1},
        {0, 0xFFFFFFFFu, 0},
        {-1, 0xFFFFFFFFu, 0},
        {-5, 0xFFFFFFFFu, 0},
        {INT32_MIN, 0xFFFFFFFFu, 0},
        {INT32_MAX, 0xFFFFFFFFu, INT32_MAX},  // n + 1 does not overflow
        {INT32_MAX, 0u, 0},
    };
    SeedRandomTwister(1);
    for (const Case& c : cases) {
        // Resetting the position to 0 and planting output[0] makes the next draw return exactly
        // that word.
        RandomTwister.position = 0;
        RandomTwister.output[0] = c.word;
        EXPECT_EQ(PickRandomInRange(c.n), c.expected) << c.n << " " << c.word;
        EXPECT_EQ(RandomTwister.position, 1);  // a word is used up in every case
    }
}

TEST_F(RandomTest, RangeStaysInsideOverManyDraws) {
    SeedRandomTwister(99);
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        int32_t v = PickRandomInRange(6);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 6);
        ++seen[v];
    }
    // Seven thousand draws over 7 values average 1000 each, so requiring more than 800 of every
    // value catches a value that is missing or badly underweighted.
    for (int v = 0; v < 7; ++v) EXPECT_GT(seen[v], 800) << v;
}

}  // namespace
