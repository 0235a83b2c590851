#pragma once
// Names inside KZA archives: the upper-cased search form of one path component
// (words of 4 bytes, at least one zero byte after the name, and a 16-bit byte
// sum for quick rejection), as stored in the archive's name records.
#include <cstdint>

// Buffer of the search form: bounds one component to 1019 bytes.
constexpr int ARCHIVE_SEARCH_NAME_BYTES = 1020;

struct ArchiveSearchName {
    uint16_t words;  // stored length in 4-byte units
    uint16_t sum;    // wrapping sum of the name bytes as stored
    uint8_t name[ARCHIVE_SEARCH_NAME_BYTES];
};

// Builds the search form of the component of text that ends at the first NUL
// or at a backslash that is not the second byte of a double-byte character.
// a-z become A-Z; a Shift-JIS lead byte and its trail byte are copied as they
// are. Writes the component's length in bytes to lengthOut (when not null).
// Returns 0, or -1 when the component does not fit the buffer.
int MakeArchiveSearchName(ArchiveSearchName* out, const char* text, int32_t* lengthOut);

// 1 when the name record at nameOffset of the name table matches the search
// form; 0 when it differs or does not lie wholly inside the table.
int ArchiveNameRecordMatches(const uint8_t* nameTable, uint32_t nameTableSize, uint32_t nameOffset,
                             const ArchiveSearchName* search);
