#pragma once
// The byte LZ77 code of compressed KZA entries. A block is a 9-byte header
// (decodedSize, encodedSize, escape) and codes: a byte other than the escape is
// itself; escape+escape is one escape byte; escape+C is a match with code
// c = C-1 when C > escape, else C: bits 3-7 the low 5 bits of length-4, bit 2 an
// extra byte with bits 5-12 of length-4, bits 0-1 the width (1-3 bytes) of
// distance-1. A match copies forward byte by byte, so a short distance repeats.
#include <cstdint>

#include "file/archive_format.h"

// Reads the block header; -1 when blockLength cannot hold it.
int ReadKZALzHeader(const uint8_t* block, uint32_t blockLength, KZALzHeader* header);

// Decodes a block of blockLength readable bytes into out (outCapacity bytes).
// Returns decodedSize, or -1 when the block is damaged: encodedSize below 9 or
// beyond blockLength, decodedSize above outCapacity or INT32_MAX, a width code
// of 3, a code cut off by the block's end, a distance reaching before the
// output's start, output beyond decodedSize, or codes that end before
// decodedSize bytes were made. With out null only the header is read and
// decodedSize returned. Nothing outside the two buffers is touched.
int32_t DecodeArchiveLz(const uint8_t* block, uint32_t blockLength, uint8_t* out, uint32_t outCapacity);
