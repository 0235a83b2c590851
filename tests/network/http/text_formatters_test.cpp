// The data-size and duration texts (the duration texts are Shift-JIS bytes).
#include <gtest/gtest.h>

#include "network/http/text_formatters.h"

namespace {

TEST(FormatDataSizeText, PicksTheUnitFromEightTenthsOfIt) {
    struct Case {
        int32_t bytes;
        char unit;
        const char* text;
    };
    const Case cases[] = {
        {0, 'k', "0.0"},           {-1, 'k', "0.0"},
        {-103, 'k', "-0.1"},       {1024, 'k', "1.0"},
        {838860, 'k', "819.2"},    {838861, 'M', "0.8"},
        {858993459, 'M', "819.2"}, {858993460, 'G', "0.8"},
        {0x7FFFFFFF, 'G', "2.0"},  {INT32_MIN, 'k', "-2097152.0"},
    };
    for (const Case& c : cases) {
        char text[DataSizeTextSize];
        EXPECT_EQ(FormatDataSizeText(c.bytes, text), c.unit) << c.bytes;
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
}

TEST(FormatTimeText, ShowsTheTwoLargestParts) {
    struct Case {
        int32_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "0秒"},
        {999, "0秒"},
        {125000, "2分 5秒"},
        {3600000, "1時間 "},
        {3661000, "1時間 1分 "},
        {86400000, "1日 "},
        {90061000, "1日 1時間 "},
        {0x7FFFFFFF, "24日 20時間 "},
        {-5000, "-5秒"},
    };
    for (const Case& c : cases) {
        char text[TimeTextSize];
        EXPECT_EQ(FormatTimeText(c.ms, text), 0);
        EXPECT_STREQ(text, c.text) << c.ms;
    }
}

}  // namespace
