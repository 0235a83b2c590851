/*
 * Decodes one compressed KZA block into a caller's buffer, checking every read and write against
 * the ends of both buffers. ReadKZALzHeader parses the 9-byte header. DecodeArchiveLz then walks
 * the codes: it copies plain runs found with memchr and expands matches from output it has already
 * written. It succeeds only when the output comes to exactly decodedSize bytes.
 */
#include "file/archive_lz.h"

#include <cstddef>
#include <cstring>

int ReadKZALzHeader(const uint8_t* block, uint32_t blockLength, KZALzHeader* header) {
    if (!block || blockLength < KZA_LZ_HEADER_SIZE) return -1;
    header->decodedSize = LoadLE32(block);
    header->encodedSize = LoadLE32(block + 4);
    header->escape = block[8];
    return 0;
}

int32_t DecodeArchiveLz(const uint8_t* block, uint32_t blockLength, uint8_t* out, uint32_t outCapacity) {
    KZALzHeader h;
    if (ReadKZALzHeader(block, blockLength, &h) < 0) return -1;
    if (h.encodedSize < KZA_LZ_HEADER_SIZE || h.encodedSize > blockLength) return -1;
    // The size must fit the int32_t return value.
    if (h.decodedSize > 0x7FFFFFFFu) return -1;
    // A null out asks only for the size, so the caller can allocate and then call again.
    if (!out) return static_cast<int32_t>(h.decodedSize);
    if (h.decodedSize > outCapacity) return -1;

    const uint8_t* in = block + KZA_LZ_HEADER_SIZE;
    const uint8_t* inEnd = block + h.encodedSize;
    const uint8_t escape = h.escape;
    uint8_t* dst = out;
    uint8_t* const dstEnd = out + h.decodedSize;

    while (in < inEnd) {
        if (*in != escape) {
            // A run of plain bytes up to the next escape.
            const void* hit = memchr(in, escape, static_cast<size_t>(inEnd - in));
            const uint8_t* runEnd = hit ? static_cast<const uint8_t*>(hit) : inEnd;
            size_t run = static_cast<size_t>(runEnd - in);
            if (run > static_cast<size_t>(dstEnd - dst)) return -1;
            memcpy(dst, in, run);
            dst += run;
            in = runEnd;
            continue;
        }
        // An escape byte needs a code byte after it.
        if (inEnd - in < 2) return -1;
        uint8_t code = in[1];
        in += 2;
        if (code == escape) {
            if (dst == dstEnd) return -1;
            *dst++ = escape;
            continue;
        }
        // Codes above the escape shift down by one because C equal to the escape means a literal
        // escape byte. Example with escape 0x80 and C 0x8D: c is 0x8C, length bits 17, bit 2 set,
        // width 1; with extra byte 0x01 the length is (17 | 32) + 4 = 53.
        uint32_t c = code > escape ? code - 1u : code;
        uint32_t length = c >> 3;
        if (c & 4) {
            if (in >= inEnd) return -1;
            length |= static_cast<uint32_t>(*in++) << 5;
        }
        length += 4;
        uint32_t width = (c & 3) + 1;
        // A width field of 3 would mean 4 bytes and is refused.
        if (width > 3 || inEnd - in < static_cast<ptrdiff_t>(width)) return -1;
        uint32_t distance = in[0];
        if (width >= 2) distance |= static_cast<uint32_t>(in[1]) << 8;
        if (width >= 3) distance |= static_cast<uint32_t>(in[2]) << 16;
        distance += 1;
        in += width;
        // A match may only reach back into bytes already written.
        if (distance > static_cast<size_t>(dst - out)) return -1;
        if (length > static_cast<size_t>(dstEnd - dst)) return -1;
        const uint8_t* src = dst - distance;
        // When the match does not overlap what it writes, one memcpy is enough.
        if (distance >= length) {
            memcpy(dst, src, length);
        } else if (distance >= 8) {
            // Overlapping, but 8 bytes at a time never read what this step writes.
            uint32_t i = 0;
            for (; i + 8 <= length; i += 8) memcpy(dst + i, src + i, 8);
            for (; i < length; i++) dst[i] = src[i];
        } else {
            // A short distance repeats its bytes: each copied byte may be one
            // written by this match.
            for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
        }
        dst += length;
    }
    // Codes that end before decodedSize bytes are made mark a damaged block.
    if (dst != dstEnd) return -1;
    return static_cast<int32_t>(h.decodedSize);
}
