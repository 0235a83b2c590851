// The data-size and duration texts.
#include "network/http/text_formatters.h"

#include <cstdio>
#include <cstring>

int FormatDataSizeText(int32_t bytes, char* text) {
    const double value = bytes;
    // The limits are 0.8 of a GiB and of a MiB: 900000 bytes is 0.858 MiB, printed "0.9" with 'M'.
    if (value > 858993459.2) {
        std::snprintf(text, DataSizeTextSize, "%.1f", value / 1073741824.0);
        return 'G';
    }
    if (value > 838860.8) {
        std::snprintf(text, DataSizeTextSize, "%.1f", value / 1048576.0);
        return 'M';
    }
    std::snprintf(text, DataSizeTextSize, "%.1f", value / 1024.0);
    // A small negative count such as -10 rounds to "-0.0", which is replaced.
    if (std::strcmp(text, "-0.0") == 0) std::memcpy(text, "0.0", 4);
    return 'k';
}

int FormatTimeText(int32_t milliseconds, char* text) {
    constexpr int32_t Day = 86400000, Hour = 3600000, Minute = 60000;
    int32_t rest = milliseconds;
    size_t n = 0;
    text[0] = '\0';
    // n is clamped below the buffer size, so later appends get a size of at least 1 and the text
    // stays terminated.
    auto append = [&](const char* format, int32_t value) {
        const int written = std::snprintf(text + n, TimeTextSize - n, format, value);
        if (written > 0) n += static_cast<size_t>(written);
        if (n >= TimeTextSize) n = TimeTextSize - 1;
    };
    bool dayShown = false, hourShown = false;
    if (rest >= Day) {
        append("%d日 ", rest / Day);
        rest %= Day;
        dayShown = true;
    }
    if (rest >= Hour) {
        append("%d時間 ", rest / Hour);
        rest %= Hour;
        hourShown = true;
    }
    // Minutes show only without days, and seconds only without days or hours: 3725000 ms gives
    // "1時間 2分 ", with the 5 leftover seconds dropped.
    if (rest >= Minute && !dayShown) {
        append("%d分 ", rest / Minute);
        rest %= Minute;
    }
    if (!dayShown && !hourShown) append("%d秒", rest / 1000);
    return 0;
}
