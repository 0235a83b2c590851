/*
 * Checks DecodeArchiveLz on hand-built blocks and on blocks from the packer's encoder. A block is
 * a 9-byte header (little-endian decoded size, little-endian encoded size counting the header, and
 * an escape byte) followed by codes. A literal is any byte other than the escape, and the escape
 * repeated gives the escape byte itself. After an escape, a code byte holds a length field and a
 * distance width, and is stored one higher when it is at or above the escape. The tests cover
 * well-formed decoding, distances of two and three bytes, damaged blocks, the size-only query, and
 * round trips through EncodeKzaLz.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/archive_lz.h"
#include "tests/file/file_test_support.h"
#include "tools/kzapack/kza_writer.h"

namespace {

// A block of the given escape and codes; decodedSize as given.
std::vector<uint8_t> Block(uint32_t decodedSize, uint8_t escape, const std::vector<uint8_t>& codes) {
    // The encoded size written at offset 4 counts the 9-byte header as well as the codes.
    std::vector<uint8_t> b(9);
    StoreLE32(b.data(), decodedSize);
    StoreLE32(b.data() + 4, static_cast<uint32_t>(9 + codes.size()));
    b[8] = escape;
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

std::vector<uint8_t> Repeat(uint8_t value, size_t n) {
    return std::vector<uint8_t>(n, value);
}

struct DecodeCase {
    const char* name;
    uint8_t escape;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> expected;
};

TEST(ArchiveLz, DecodesLiteralsMatchesAndEscapes) {
    std::vector<uint8_t> abc = {'a', 'b', 'c'};
    std::vector<uint8_t> sixAfterA = Repeat('a', 7);
    std::vector<uint8_t> longRun = Repeat('z', 1 + 8195);
    const DecodeCase cases[] = {
        {"escape FF: 61 FF 00 00 is 61 x5", 0xFF, {0x61, 0xFF, 0x00, 0x00}, Repeat(0x61, 5)},
        {"escape FF: FF FF is one FF", 0xFF, {0xFF, 0xFF}, {0xFF}},
        {"plain bytes", 0x00, abc, abc},
        {"escape 10: 10 11 is code 10, length 6, one distance byte", 0x10, {'a', 0x10, 0x11, 0x00}, sixAfterA},
        {"code below escape is taken as it is",
         0x80,
         {'x', 'y', 0x80, 0x08, 0x01},
         {'x', 'y', 'x', 'y', 'x', 'y', 'x'}},
        {"length extension byte: 8195", 0x00, {'z', 0x00, 0xFD, 0xFF, 0x00}, longRun},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = Block(static_cast<uint32_t>(c.expected.size()), c.escape, c.codes);
        // Sixteen spare bytes of 0xEE show that the decoder writes nothing past the decoded size.
        std::vector<uint8_t> out(c.expected.size() + 16, 0xEE);
        ASSERT_EQ(DecodeArchiveLz(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                  static_cast<uint32_t>(c.expected.size())),
                  static_cast<int32_t>(c.expected.size()));
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin()));
        EXPECT_EQ(out[c.expected.size()], 0xEE);
    }
}

TEST(ArchiveLz, DistanceWidthsOfTwoAndThreeBytes) {
    for (uint32_t distance : {300u, 70000u}) {
        SCOPED_TRACE(distance);
        std::vector<uint8_t> prefix(distance);
        // Escape 0 is used, so the prefix avoids zero bytes and every prefix byte stays a literal.
        for (uint32_t i = 0; i < distance; i++) prefix[i] = static_cast<uint8_t>(1 + i % 200);  // no zero: escape 0
        uint32_t field = distance - 1;
        // Width 1 gives two distance bytes and width 2 gives three, which a distance above 65536
        // needs: 300 stores field 299 in two bytes and 70000 stores 69999 in three.
        uint8_t width = distance > 65536 ? 2 : 1;
        std::vector<uint8_t> codes = prefix;
        codes.push_back(0x00);
        codes.push_back(static_cast<uint8_t>((4 << 3 | width) + 1));  // length 8, stored +1 (above escape 0)
        codes.push_back(static_cast<uint8_t>(field));
        codes.push_back(static_cast<uint8_t>(field >> 8));
        if (width == 2) codes.push_back(static_cast<uint8_t>(field >> 16));
        std::vector<uint8_t> expected = prefix;
        expected.insert(expected.end(), prefix.begin(), prefix.begin() + 8);
        std::vector<uint8_t> block = Block(static_cast<uint32_t>(expected.size()), 0x00, codes);
        std::vector<uint8_t> out(expected.size());
        ASSERT_EQ(DecodeArchiveLz(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                  static_cast<uint32_t>(out.size())),
                  static_cast<int32_t>(expected.size()));
        EXPECT_EQ(out, expected);
    }
}

struct DamageCase {
    const char* name;
    std::vector<uint8_t> block;
    uint32_t capacity;
};

// Every case must return -1; in the last three the header itself is wrong, with an encoded size of
// 11 for a 10-byte block, 8 below the 9-byte header, or only 7 header bytes present.
TEST(ArchiveLz, RefusesDamagedBlocksWithoutTouchingOutsideTheBuffers) {
    std::vector<uint8_t> encodedTooLong = Block(1, 0xFF, {0x41});
    StoreLE32(encodedTooLong.data() + 4, 11);
    std::vector<uint8_t> encodedTooShort = Block(1, 0xFF, {0x41});
    StoreLE32(encodedTooShort.data() + 4, 8);
    const DamageCase cases[] = {
        {"width code 3", Block(8, 0xFF, {'a', 0xFF, 0x03, 0x00, 0x00, 0x00}), 8},
        {"distance before the output start", Block(5, 0xFF, {'a', 0xFF, 0x00, 0x01}), 5},
        {"match at the very start", Block(4, 0xFF, {0xFF, 0x00, 0x00}), 4},
        {"match beyond the decoded size", Block(4, 0xFF, {'a', 0xFF, 0x00, 0x00}), 4},
        {"literal beyond the decoded size", Block(2, 0xFF, {'a', 'b', 'c'}), 2},
        {"escaped escape beyond the decoded size", Block(1, 0xFF, {'a', 0xFF, 0xFF}), 1},
        {"escape as the last code byte", Block(2, 0xFF, {'a', 0xFF}), 2},
        {"extension byte cut off", Block(40, 0xFF, {'a', 0xFF, 0x04}), 40},
        {"distance bytes cut off", Block(8, 0xFF, {'a', 'b', 'c', 0xFF, 0x01, 0x00}), 8},
        {"codes end before the decoded size", Block(5, 0xFF, {'a', 'b'}), 5},
        {"decoded size above the buffer", Block(5, 0xFF, {'a', 0xFF, 0x00, 0x00}), 4},
        {"encoded size past the block", encodedTooLong, 1},
        {"encoded size below the header", encodedTooShort, 1},
        {"header cut off", std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0}, 1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact-size heap copies, so that any stray access is caught by the sanitizer.
        std::vector<uint8_t> in(c.block);
        // A zero capacity still gets a one-byte buffer so that data() points at real memory.
        std::vector<uint8_t> out(c.capacity ? c.capacity : 1);
        EXPECT_EQ(DecodeArchiveLz(in.data(), static_cast<uint32_t>(in.size()), out.data(), c.capacity), -1);
    }
}

TEST(ArchiveLz, HeaderOnlyQueryGivesDecodedSize) {
    std::vector<uint8_t> b = Block(5, 0xFF, {0x61, 0xFF, 0x00, 0x00});
    // A null output with capacity 0 returns the decoded size from the header without decoding.
    EXPECT_EQ(DecodeArchiveLz(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0), 5);
    StoreLE32(b.data(), 0x80000000u);
    // A decoded size of 0x80000000 cannot be returned as a positive int32_t, so the query fails.
    EXPECT_EQ(DecodeArchiveLz(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0), -1);
}

TEST(ArchiveLz, EncoderRoundTripsThroughTheDecoder) {
    struct RoundTrip {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> everyByte;
    for (int r = 0; r < 40; r++)
        for (int b = 0; b < 256; b++) everyByte.push_back(static_cast<uint8_t>(b));
    std::vector<uint8_t> noise(50000);
    uint32_t x = 99;
    // Top bytes of a linear congruential sequence fill 50000 bytes that barely compress; farRepeat
    // then repeats its first 20000 bytes from 50000 back.
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> farRepeat = noise;
    farRepeat.insert(farRepeat.end(), noise.begin(), noise.begin() + 20000);
    const RoundTrip cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"long single run", Repeat(7, 100000)},
        {"every byte value, repeated", everyByte},
        {"noise", noise},
        {"noise repeated from far back", farRepeat},
        {"pattern", PatternBytes(200000, 3)},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block;
        EncodeKzaLz(c.data.data(), c.data.size(), 32, &block);
        std::vector<uint8_t> out(c.data.size());
        ASSERT_EQ(DecodeArchiveLz(block.data(), static_cast<uint32_t>(block.size()), out.data(),
                                  static_cast<uint32_t>(out.size())),
                  static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(out, c.data);
    }
    std::vector<uint8_t> block;
    EncodeKzaLz(Repeat(7, 100000).data(), 100000, 32, &block);
    // A run of 100000 equal bytes must shrink to under 200 bytes, so the encoder is checked to
    // find long matches, not only to decode correctly.
    EXPECT_LT(block.size(), 200u);
}

}  // namespace
