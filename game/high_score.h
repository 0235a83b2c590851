#pragma once
// The table of the nine best scores and its file "HiScore.sav" in the current
// directory: nine signed 32-bit little-endian scores, highest first, 36 bytes,
// no header.
//
// The file has no header or checksum, so any 36 bytes read as nine scores, and
// a damaged file cannot be told from a table. What is never lost:
//  - a file that cannot be opened or read (missing, unreadable) leaves the
//    table as the program holds it (all 0 at the start), and the next save
//    writes that table;
//  - a file that ends early gives its complete scores in their places and 0
//    for the rest, so the scores it still holds stay in the table;
//  - any other file is taken as it stands: the nine values, whatever they
//    are, keep their order, and a new score only pushes the ninth one out, as
//    in any table. Bytes after the 36th belong to no table; a save drops them.
// Saving never stops the game: a file that cannot be written is left alone.
#include <cstdint>

constexpr int HiScoreCount = 9;
constexpr int HiScoreFileSize = HiScoreCount * 4;

struct HiScoreRecord {
    int32_t score[HiScoreCount];  // index 0 the best
};
extern HiScoreRecord HiScoreTable;

// Reads "HiScore.sav" into HiScoreTable. 0 when the file held nine scores, -1
// when it did not (see above for what the table then holds).
int LoadHiScore();
// Writes HiScoreTable to "HiScore.sav". 0, or -1 when it could not be written.
int SaveHiScore();

// Enters a score into the table: above the first entry it beats (an equal
// score goes below), the ninth entry dropping out. Gives the rank 1..9, or -1
// when the score does not beat the ninth entry (the table is then unchanged).
int InsertHiScore(HiScoreRecord& table, int32_t score);

// The file's bytes for a table, and the table for the file's bytes (count
// bytes, at most 36; the scores they do not reach become 0).
void EncodeHiScores(const HiScoreRecord& table, uint8_t out[HiScoreFileSize]);
void DecodeHiScores(const uint8_t* bytes, int count, HiScoreRecord& table);
