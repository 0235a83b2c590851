// The character ring and the character counting helpers, as pure logic
// (Shift-JIS lead bytes).
#include <gtest/gtest.h>

#include <string>

#include "core/system/subsystems.h"
#include "input/char_code_buffer.h"
#include "input/char_ring.h"

namespace {

class CharRingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Subsystems = AbsentSubsystems;
        CharCodeBuffer = CharCodeBufferBlock{};
    }
    // Pops every whole character, as the field editing does.
    std::string Drain() {
        std::string out;
        uint8_t ch[2];
        for (int n; (n = PopInputChar(ch, 1)) > 0;) out.append(reinterpret_cast<char*>(ch), static_cast<size_t>(n));
        return out;
    }
};

TEST_F(CharRingTest, HoldsAtMost1024BytesAndDropsTheNext) {
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushInputChar('a' + i % 26), 0) << i;
    EXPECT_EQ(IsInputRingFull(), 1);
    EXPECT_EQ(PushInputChar('!'), -1);
    const std::string all = Drain();
    ASSERT_EQ(all.size(), 1024u);
    EXPECT_EQ(all[1023], 'a' + 1023 % 26) << "the dropped byte must not replace the last";
    EXPECT_EQ(IsInputRingFull(), 0);
}

// The indices run round the 1025 slots: a long stream goes through whole.
TEST_F(CharRingTest, WrapsAroundTheSlots) {
    std::string sent;
    for (int round = 0; round < 5; ++round) {
        std::string batch;
        for (int i = 0; i < 700; ++i) batch += static_cast<char>('0' + (round * 7 + i) % 10);
        for (char c : batch) ASSERT_EQ(PushInputChar(static_cast<unsigned char>(c)), 0);
        EXPECT_EQ(Drain(), batch) << "round " << round;
        sent += batch;
    }
    EXPECT_EQ(CharCodeBuffer.readIndex, CharCodeBuffer.writeIndex);
    EXPECT_EQ(CharCodeBuffer.readIndex, static_cast<int32_t>(sent.size() % 1025));
}

// A lead byte waits for its trail byte; then the pair comes whole.
TEST_F(CharRingTest, LeadByteWaitsForItsTrail) {
    PushInputChar(0x82);
    uint8_t ch[2] = {0xEE, 0xEE};
    EXPECT_EQ(PopInputChar(ch, 1), 0);
    EXPECT_EQ(ch[0], 0);
    EXPECT_EQ(CharCodeBuffer.readIndex, 0) << "the lead byte stays";
    PushInputChar(0xA0);
    ASSERT_EQ(PopInputChar(ch, 1), 2);
    EXPECT_EQ(ch[0], 0x82);
    EXPECT_EQ(ch[1], 0xA0);
    // Control codes are never lead bytes, whatever their value.
    PushInputChar(0x1D);
    EXPECT_EQ(PopInputChar(ch, 1), 1);
}

TEST_F(CharRingTest, PeekLeavesTheRingAsItWas) {
    for (int c : {0x82, 0xA0, int{'x'}}) PushInputChar(c);
    uint8_t ch[2];
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(PopInputChar(ch, 0), 2);
        EXPECT_EQ(CharCodeBuffer.readIndex, 0);
        EXPECT_EQ(CharCodeBuffer.writeIndex, 3);
    }
    EXPECT_EQ(Drain(), "\x82\xA0x");
    // A peek over the wrap point steps back across it too.
    CharCodeBuffer.readIndex = CharCodeBuffer.writeIndex = 1024;
    PushInputChar('y');
    EXPECT_EQ(PopInputChar(ch, 0), 1);
    EXPECT_EQ(CharCodeBuffer.readIndex, 1024);
    EXPECT_EQ(PopInputChar(ch, 1), 1);
    EXPECT_EQ(CharCodeBuffer.readIndex, 0);
}

TEST_F(CharRingTest, ControlCodesAreTheMappedOnes) {
    for (int code = 0; code < 256; ++code) {
        const bool mapped = code == 0x10 || code == 0x1C || code == 0x1D || code == 0x1E || code == 0x1F;
        EXPECT_EQ(IsInputControlCode(static_cast<uint8_t>(code)), mapped ? 1 : 0) << code;
    }
}

TEST(CharCounting, CountsCharactersThatBeginWithinTheBytes) {
    struct Case {
        const char* text;
        int32_t bytes;
        int32_t chars;
    };
    const Case cases[] = {
        {"abc", 2, 2},   {"あいa", 1, 1},                     // a character that begins inside counts
        {"あいa", 2, 1}, {"あいa", 3, 2}, {"あいa", 100, 3},  // stops at the terminator
        {"", 5, 0},      {"ab", -1, 0},   {"a\x82", 10, 2},   // a lead byte before the terminator counts alone
    };
    for (const Case& c : cases) EXPECT_EQ(CountCharsInBytes(c.text, c.bytes), c.chars) << c.text << " " << c.bytes;
}

TEST(CharCounting, CommonPrefixComparesWholeCharacters) {
    struct Case {
        const char* a;
        const char* b;
        int32_t chars;
    };
    const Case cases[] = {
        {"abc", "abd", 2},     {"あいう", "あいえ", 2},
        {"あ", "\x82\xA1", 0},  // same lead byte, other trail
        {"abc", "ab", 2},      {"", "a", 0},
        {"a\x82", "a\x82", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CountCommonPrefixChars(c.a, c.b), c.chars) << c.a << " / " << c.b;
}

}  // namespace
