/*
 * Builds the search form of one path component and compares it with a name record in an archive's
 * name table. A record holds a 16-bit word count, a 16-bit byte sum, and then the name padded with
 * zeros to whole 4-byte words. MakeArchiveSearchName builds the same form, uppercasing single-byte
 * letters and leaving two-byte Shift JIS characters as they are. A match is then checked on count
 * and sum before any bytes are compared.
 */
#include "file/archive_names.h"

#include <cstring>

#include "core/strings.h"
#include "file/archive_format.h"

int MakeArchiveSearchName(ArchiveSearchName* out, const char* text, int32_t* lengthOut) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t n = 0;
    uint16_t sum = 0;
    int result = 0;
    // Stops at a backslash, so the caller can step past the component using lengthOut.
    while (p[n] != '\0' && p[n] != '\\') {
        // Room for this character and the terminating zero byte.
        uint32_t width = (IsSjisLeadByte(p[n]) && p[n + 1] != '\0') ? 2 : 1;
        if (n + width + 1 > ARCHIVE_SEARCH_NAME_BYTES) {
            result = -1;
            break;
        }
        if (width == 2) {
            out->name[n] = p[n];
            out->name[n + 1] = p[n + 1];
            sum = static_cast<uint16_t>(sum + p[n] + p[n + 1]);
            n += 2;
            continue;
        }
        uint8_t c = p[n];
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        out->name[n] = c;
        sum = static_cast<uint16_t>(sum + c);
        n++;
    }
    if (result < 0) {
        // Report the component's full length even though it was refused.
        while (p[n] != '\0' && p[n] != '\\') n += (IsSjisLeadByte(p[n]) && p[n + 1] != '\0') ? 2 : 1;
        out->words = 0;
        out->sum = 0;
        if (lengthOut) *lengthOut = static_cast<int32_t>(n);
        return -1;
    }
    // At least one zero byte always follows the name: n = 3 gives 1 word, and n = 4 gives 2 words
    // holding 4 zeros.
    uint32_t words = (n + 4) / 4;
    memset(out->name + n, 0, words * 4 - n);
    out->words = static_cast<uint16_t>(words);
    out->sum = sum;
    if (lengthOut) *lengthOut = static_cast<int32_t>(n);
    return 0;
}

int ArchiveNameRecordMatches(const uint8_t* nameTable, uint32_t nameTableSize, uint32_t nameOffset,
                             const ArchiveSearchName* search) {
    uint64_t start = nameOffset;
    // The sums are 64-bit so that offsets near 2^32 cannot wrap; a record that runs past the
    // table's end is simply a non-match.
    if (start + 4 > nameTableSize) return 0;
    const uint8_t* record = nameTable + nameOffset;
    if (LoadLE16(record) != search->words || LoadLE16(record + 2) != search->sum) return 0;
    uint64_t bytes = static_cast<uint64_t>(search->words) * 4;
    if (start + 4 + bytes > nameTableSize) return 0;
    return memcmp(record + 4, search->name, bytes) == 0 ? 1 : 0;
}
