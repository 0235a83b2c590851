/*
 * Keeps the table in memory and moves it to and from the file as little-endian bytes; GameOver
 * loads, inserts and then saves, in that order.
 */
#include "game/high_score.h"

#include <cstdio>

HiScoreRecord HiScoreTable = {};

namespace {

constexpr const char* HiScoreFileName = "HiScore.sav";

}  // namespace

void EncodeHiScores(const HiScoreRecord& table, uint8_t out[HiScoreFileSize]) {
    for (int i = 0; i < HiScoreCount; ++i) {
        const uint32_t v = static_cast<uint32_t>(table.score[i]);
        // Byte b holds bits 8b to 8b+7, so 258 becomes 02 01 00 00.
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

void DecodeHiScores(const uint8_t* bytes, int count, HiScoreRecord& table) {
    for (int i = 0; i < HiScoreCount; ++i) {
        // Only whole scores count: with count 10, scores 0 and 1 are read (8 <= 10) and the other
        // seven become 0.
        if (4 * i + 4 > count) {
            table.score[i] = 0;
            continue;
        }
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        table.score[i] = static_cast<int32_t>(v);
    }
}

int LoadHiScore() {
    FILE* file = std::fopen(HiScoreFileName, "rb");
    if (!file) return -1;
    uint8_t bytes[HiScoreFileSize];
    // With an item size of 4, a trailing partial score is not counted, so items * 4 spans only
    // complete scores.
    const size_t items = std::fread(bytes, 4, HiScoreCount, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return -1;
    DecodeHiScores(bytes, static_cast<int>(items) * 4, HiScoreTable);
    return items == HiScoreCount ? 0 : -1;
}

int SaveHiScore() {
    uint8_t bytes[HiScoreFileSize];
    EncodeHiScores(HiScoreTable, bytes);
    FILE* file = std::fopen(HiScoreFileName, "wb");
    if (!file) return -1;
    const size_t items = std::fwrite(bytes, 4, HiScoreCount, file);
    const int closed = std::fclose(file);
    return items == HiScoreCount && closed == 0 ? 0 : -1;
}

int InsertHiScore(HiScoreRecord& table, int32_t score) {
    for (int i = 0; i < HiScoreCount; ++i) {
        if (table.score[i] < score) {
            // Shifts from the bottom up so that no entry is overwritten before it moves; inserting
            // 70 into 100, 50, ... lands at index 1 and gives rank 2.
            for (int j = HiScoreCount - 1; j > i; --j) table.score[j] = table.score[j - 1];
            table.score[i] = score;
            return i + 1;
        }
    }
    return -1;
}
