/*
 * Checks the core helper routines against small hand-worked inputs: byte moves, copies,
 * comparisons and fills; string search, case change and bounded copy that step over two-byte
 * characters; truncating number conversions, decimal parsing and integer formatting; and the
 * sentinel-bounded node list. Each test calls the helpers directly and compares their results with
 * literal expectations, with no state shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/bytes.h"
#include "core/node_list.h"
#include "core/numbers.h"
#include "core/strings.h"

TEST(Bytes, MoveIsOverlapSafeAndCopySmearsForward) {
    unsigned char a[11], b[11];
    for (int i = 0; i < 11; ++i) a[i] = b[i] = static_cast<unsigned char>(i + 1);
    // MoveBytes behaves like an overlap-aware move, so a[1..10] ends up holding the original
    // 1..10.
    MoveBytes(a + 1, a, 10);
    // CopyBytes walks forward one byte at a time, so with the destination one byte ahead each byte
    // it writes is read back on the next step: b[1]=b[0]=1, then b[2]=b[1]=1, and so on.
    CopyBytes(b + 1, b, 10);
    for (int i = 1; i < 11; ++i) {
        EXPECT_EQ(a[i], i) << i;  // shifted copy of 1..10
        EXPECT_EQ(b[i], 1) << i;  // the first byte smeared along
    }
    unsigned char c[6] = {1, 2, 3, 4, 5, 6};
    // Moving five bytes down by one leaves the sixth byte untouched, hence the trailing repeated
    // 6.
    MoveBytes(c, c + 1, 5);
    EXPECT_EQ(0, memcmp(c, "\x02\x03\x04\x05\x06\x06", 6));
}

TEST(Bytes, DifferAndFill) {
    unsigned char a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    // Both compare functions give 1 as soon as any of the first n bytes differ and 0 otherwise;
    // the arrays differ only at index 3, so n=3 and n=0 both give 0.
    EXPECT_EQ(1, MemDiffers(a, b, 4));
    EXPECT_EQ(0, MemDiffers(a, b, 3));
    EXPECT_EQ(1, BytesDiffer(a, b, 4));
    EXPECT_EQ(0, BytesDiffer(a, b, 0));
    FillBytes(a, 0xAB, 4);
    for (unsigned char v : a) EXPECT_EQ(v, 0xAB);
}

TEST(Strings, ByteSearchSkipsDoubleByteCharacters) {
    // The lead byte 0x81 takes the 0x5C after it as its trail byte, so the only standalone 0x5C is
    // at index 3, which is both the first and the last match.
    const char text[] = {'\x81', '\x5C', 'a', '\x5C', 0};
    EXPECT_EQ(StrFindByte(text, 0x5C), text + 3);
    EXPECT_EQ(StrFindLastByte(text, 0x5C), text + 3);
    // Here 0x83 swallows the 0x5C at index 4, so the last standalone backslash is the one at index
    // 2.
    const char two[] = {'\\', 'x', '\\', '\x83', '\x5C', 0};
    EXPECT_EQ(StrFindByte(two, '\\'), two);
    EXPECT_EQ(StrFindLastByte(two, '\\'), two + 2);
    // A lead byte followed only by the terminator is not reported, even when it is the byte
    // searched for.
    const char dangling[] = {'a', '\x81', 0};
    EXPECT_EQ(StrFindByte(dangling, 0x81), nullptr);
    EXPECT_EQ(StrFindByte("abc", 'z'), nullptr);
}

TEST(Strings, UpperLeavesTrailBytes) {
    // The 'a' after 0x82 is taken as a trail byte and stays lowercase, while the plain 'a' and 'z'
    // are raised.
    char text[] = {'a', '\x82', 'a', 'z', 'Z', 0};
    StrUpper(text);
    EXPECT_EQ(0, memcmp(text,
                        "A\x82"
                        "aZZ",
                        5));
}

TEST(Strings, FindDiffersCopy) {
    struct Case {
        const char* text;
        const char* pattern;
        int at;
    } cases[] = {{"hello world", "world", 6}, {"hello", "", 0}, {"", "", -1},    {"", "a", -1},
                 {"abc", "abcd", -1},         {"aab", "ab", 1}, {"xyz", "q", -1}};
    // An empty pattern matches at 0 in a non-empty text but not in an empty one, and "aab"/"ab"
    // checks that a partial match at 0 still lets the match at 1 be found.
    for (const auto& c : cases) {
        const char* r = StrFind(c.text, c.pattern);
        EXPECT_EQ(r ? static_cast<int>(r - c.text) : -1, c.at) << c.text << "/" << c.pattern;
    }
    EXPECT_EQ(1, StrDiffers("ab", "abc"));
    EXPECT_EQ(1, StrDiffers("abc", "ab"));
    EXPECT_EQ(0, StrDiffers("", ""));
    EXPECT_EQ(0, StrDiffers("same", "same"));
    char buf[16];
    StrCopy(buf, "ab");
    StrAppend(buf, "cd");
    EXPECT_STREQ(buf, "abcd");
    char small[4];
    // With room for 4 bytes, StrCopyN keeps three characters plus the terminator and reports
    // truncation with -1; StrAppendN likewise adds only "x" after "ok".
    EXPECT_EQ(-1, StrCopyN(small, sizeof small, "toolong"));
    EXPECT_STREQ(small, "too");
    EXPECT_EQ(0, StrCopyN(small, sizeof small, "ok"));
    EXPECT_EQ(-1, StrAppendN(small, sizeof small, "xy"));
    EXPECT_STREQ(small, "okx");
}

TEST(Numbers, TruncatingConversions) {
    // Conversions truncate toward zero; values out of range, NaN and infinity give the minimum
    // integer of the result width, whatever their sign.
    EXPECT_EQ(FloatToInt(-2.7f), -2);
    EXPECT_EQ(FloatToInt(2.7f), 2);
    EXPECT_EQ(DoubleToInt(2.9999), 2);
    EXPECT_EQ(DoubleToInt(-0.5), 0);
    EXPECT_EQ(DoubleToInt(3e9), INT32_MIN);
    EXPECT_EQ(DoubleToInt(-3e9), INT32_MIN);
    EXPECT_EQ(DoubleToInt(std::nan("")), INT32_MIN);
    EXPECT_EQ(FloatToInt(std::numeric_limits<float>::infinity()), INT32_MIN);
    EXPECT_EQ(DoubleToInt64(1e19), INT64_MIN);
    EXPECT_EQ(DoubleToInt64(-12345678901.9), -12345678901LL);
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsFloat(-1.5f), 1.5f);
    EXPECT_EQ(SqrtFloat(16.0f), 4.0f);
    float s = 0, c = 0;
    SinCos(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

TEST(Numbers, ParseDecimal) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"ab: -42xy", -42},
                 {"abc", -1},
                 {"-x", 0},
                 {"", -1},
                 {"007", 7},
                 {"x12y34", 12},
                 {"4294967297", 1} /* wraps in 32 bits */,
                 {"123456789012345678901234567890123456", 0}};
    // A text without digits gives -1 and a minus sign without digits gives 0; only the first digit
    // run counts, and the value wraps modulo 2^32, so 4294967297 = 2^32 + 1 gives 1.
    for (const auto& c : cases) {
        // For texts longer than 32 characters the expected value is rebuilt from the first 32
        // digits with the same 32-bit wrap.
        if (std::string(c.text).size() > 32) {
            // only the first 32 digits count: compute them with the same wrap
            uint32_t v = 0;
            for (int i = 0; i < 32; ++i) v = v * 10u + static_cast<uint32_t>(c.text[i] - '0');
            EXPECT_EQ(ParseDecimal(c.text), static_cast<int32_t>(v));
        } else {
            EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
        }
    }
}

TEST(Numbers, FormatInteger) {
    struct Case {
        int32_t value;
        int base;
        const char* text;
    } cases[] = {{255, 16, "ff"}, {-7, 10, "-7"},
                 {0, 10, "0"},    {1234567, 10, "1234567"},
                 {5, 2, "101"},   {INT32_MIN, 10, "-2147483648"},
                 {35, 36, "z"}};
    for (const auto& c : cases) {
        char buf[40];
        // A 40-byte buffer is enough for the longest case: 32 binary digits, a sign and the
        // terminator.
        EXPECT_STREQ(FormatInteger(c.value, buf, c.base), c.text);
    }
}

TEST(Numbers, BoundedFormatting) {
    char buf[8];
    // The result is cut to size minus one (7 characters) and that count is returned.
    EXPECT_EQ(FormatStringN(buf, sizeof buf, "%s", "0123456789"), 7);
    EXPECT_STREQ(buf, "0123456");
    char big[32];
    FormatString(big, "%d:%s", 12, "x");
    EXPECT_STREQ(big, "12:x");
}

TEST(NodeList, NewestFirstAndUnlink) {
    ListNode head, tail, a, b;
    // After InitNodeList the head and tail sentinels point at each other, and the head carries -1.
    InitNodeList(&head, &tail);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.prev, &head);
    EXPECT_EQ(head.value, -1);
    AppendNode(&head, &a, 1, nullptr);
    AppendNode(&head, &b, 2, nullptr);
    std::string order;
    // AppendNode links each new node just after the head, so the walk lists the newest first and
    // stops before the tail sentinel.
    for (ListNode* n = head.next; n->next; n = n->next) order += std::to_string(n->value);
    EXPECT_EQ(order, "21");
    // UnlinkNode rejoins b's neighbours to each other.
    UnlinkNode(&b);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(a.prev, &head);
    EXPECT_EQ(b.next, &a);  // the unlinked node keeps its links
}
