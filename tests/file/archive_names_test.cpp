/*
 * Checks MakeArchiveSearchName, which turns one path component into the form archive name records
 * use. It upper-cases single-byte characters, keeps Shift-JIS lead and trail byte pairs intact,
 * stops at the first backslash that is not a trail byte, and zero-pads to whole 4-byte words. It
 * also records the word count and a 16-bit byte sum. ArchiveNameRecordMatches compares such a name
 * against a record in a name table, checking bounds first, then the word count and sum, then the
 * bytes.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "file/archive_names.h"

namespace {

// length is the component's byte length reported by MakeArchiveSearchName, and words and sum are
// the expected header fields.
struct NameCase {
    const char* name;
    const char* text;
    int32_t length;
    uint16_t words, sum;
    std::string stored;  // the name bytes as stored, padding included
};

TEST(ArchiveSearchName, UpperCasesSumsAndPads) {
    const NameCase cases[] = {
        {"lower case", "a.png", 5, 2, 340, std::string("A.PNG\0\0\0", 8)},
        {"upper case", "A.PNG", 5, 2, 340, std::string("A.PNG\0\0\0", 8)},
        {"four letters take eight bytes", "ABCD", 4, 2, 'A' + 'B' + 'C' + 'D', std::string("ABCD\0\0\0\0", 8)},
        {"three letters", "abc", 3, 1, 'A' + 'B' + 'C', std::string("ABC\0", 4)},
        {"ends at a backslash", "sub\\a.png", 3, 1, 'S' + 'U' + 'B', std::string("SUB\0", 4)},
        {"empty", "", 0, 1, 0, std::string("\0\0\0\0", 4)},
        {"double-byte pair kept and both bytes summed", "\x82\x61z", 3, 1, 0x82 + 0x61 + 'Z',
         std::string("\x82\x61Z\0", 4)},
        {"trail byte 0x5C does not end the name", "\x83\x5C\x83\x67.x\\y", 6, 2, 0x83 + 0x5C + 0x83 + 0x67 + '.' + 'X',
         std::string("\x83\x5C\x83\x67.X\0\0", 8)},
        {"lone lead byte at the end", "a\x82", 2, 1, 'A' + 0x82, std::string("A\x82\0\0", 4)},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveSearchName s;
        // The 0x55 fill shows that the padding bytes are written, not left from before.
        memset(&s, 0x55, sizeof(s));
        int32_t length = -1;
        ASSERT_EQ(MakeArchiveSearchName(&s, c.text, &length), 0);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(s.words, c.words);
        EXPECT_EQ(s.sum, c.sum);
        ASSERT_EQ(c.stored.size(), s.words * 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.name), s.words * 4u), c.stored);
    }
}

TEST(ArchiveSearchName, SumWrapsAtSixteenBits) {
    std::string text(300, '\xFC');  // lead bytes pair with each other
    ArchiveSearchName s;
    ASSERT_EQ(MakeArchiveSearchName(&s, text.c_str(), nullptr), 0);
    // 300 * 0xFC = 75600, which wraps to 10064 in 16 bits.
    EXPECT_EQ(s.sum, static_cast<uint16_t>(300 * 0xFC));
}

TEST(ArchiveSearchName, ComponentLongerThanTheBufferIsRefused) {
    ArchiveSearchName s;
    std::string fits(1019, 'a');
    int32_t length = 0;
    // 1019 bytes plus the terminating zero fill 255 words (1020 bytes), the most the name holds.
    EXPECT_EQ(MakeArchiveSearchName(&s, fits.c_str(), &length), 0);
    EXPECT_EQ(s.words, 255);
    std::string tooLong(1020, 'a');
    EXPECT_EQ(MakeArchiveSearchName(&s, (tooLong + "\\b").c_str(), &length), -1);
    // A 1020-byte component needs a 256th word and is refused, though length still reports how
    // long it was.
    EXPECT_EQ(length, 1020);
}

TEST(ArchiveSearchName, RecordMatchChecksBoundsWordsSumAndBytes) {
    // Name table: "A.PNG" at 0, then a record claiming more words than remain.
    uint8_t table[16] = {2, 0, 340 & 0xFF, 340 >> 8, 'A', '.', 'P', 'N', 'G', 0, 0, 0, 9, 0, 0, 0};
    ArchiveSearchName s;
    MakeArchiveSearchName(&s, "a.png", nullptr);
    EXPECT_EQ(ArchiveNameRecordMatches(table, 12, 0, &s), 1);
    EXPECT_EQ(ArchiveNameRecordMatches(table, 11, 0, &s), 0);  // record runs past the table
    EXPECT_EQ(ArchiveNameRecordMatches(table, 16, 12, &s), 0);
    EXPECT_EQ(ArchiveNameRecordMatches(table, 16, 14, &s), 0);  // header past the table
    // An offset near the 32-bit limit must be rejected rather than wrap round to the start of the
    // table.
    EXPECT_EQ(ArchiveNameRecordMatches(table, 16, 0xFFFFFFFFu, &s), 0);
    ArchiveSearchName other;
    MakeArchiveSearchName(&other, "a.pnh", nullptr);
    EXPECT_EQ(ArchiveNameRecordMatches(table, 12, 0, &other), 0);
    // Same words and sum, different bytes.
    MakeArchiveSearchName(&other, "b.pmg", nullptr);
    EXPECT_EQ(other.sum, s.sum);
    EXPECT_EQ(ArchiveNameRecordMatches(table, 12, 0, &other), 0);
}

}  // namespace
