// Runs the memory stream functions over a block made of part of the input,
// driven by the rest as a list of operations, and checks their invariants.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/stream_source.h"

namespace {

// Builds a little-endian value from up to four bytes and moves p past them; near the end it takes
// fewer bytes and leaves the high bytes zero.
uint32_t Take32(const uint8_t*& p, const uint8_t* end) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; i++) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
}

void Check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Picks a block of 0 to size-1 bytes, since the modulus is size. For example, size 10 and
    // data[0] 25 give a block of data[1..5], and the operations start at data[6].
    size_t blockSize = data[0] % (size - 1 + 1);
    if (blockSize > size - 1) blockSize = size - 1;
    std::vector<uint8_t> block(data + 1, data + 1 + blockSize);
    const uint8_t* p = data + 1 + blockSize;
    const uint8_t* end = data + size;
    MemoryStream* s = MemoryStreamOpen(block.empty() ? nullptr : block.data(), static_cast<int32_t>(block.size()));
    if (!s) return 0;
    StreamSource src;
    src.Functions = *GetMemoryStreamSet();
    src.Data = reinterpret_cast<uintptr_t>(s);
    std::vector<uint8_t> out;
    while (p < end) {
        uint8_t op = *p++;
        int32_t before = src.Functions.Tell(src.Data);
        switch (op % 4) {
        case 0: {
            uint32_t elementSize = Take32(p, end) % 70000;
            uint32_t count = Take32(p, end);
            // Fills one byte past the bytes left in the block with 0xA5, so a read that writes
            // beyond what it reports changes that byte.
            uint64_t room = static_cast<uint64_t>(s->size - before);
            out.assign(static_cast<size_t>(room) + 1, 0xA5);
            int32_t n = src.Functions.Read(out.data(), elementSize, count, src.Data);
            int32_t moved = src.Functions.Tell(src.Data) - before;
            Check(n >= 0 && moved >= 0 && static_cast<uint64_t>(moved) <= room);
            if (n > 0) {
                Check(static_cast<uint64_t>(n) <= count);
                // The bytes read must equal the block from the old position.
                Check(memcmp(out.data(), block.data() + before, static_cast<size_t>(moved)) == 0);
                Check(out[static_cast<size_t>(moved)] == 0xA5);
            } else {
                Check(moved == 0);
            }
            break;
        }
        case 1: {
            int32_t offset = static_cast<int32_t>(Take32(p, end));
            int32_t whence = p < end ? *p++ % 4 : 0;
            // Any offset with any whence from 0 to 3 must be accepted, and the seek must clear
            // end-of-file.
            Check(src.Functions.Seek(src.Data, offset, whence) == 0);
            Check(src.Functions.Eof(src.Data) == 0);
            break;
        }
        case 2: {
            uint32_t elementSize = Take32(p, end) % 300;
            // Writes 1 to 8 elements of 0 to 299 bytes each. The result may not exceed the
            // requested count.
            uint32_t writeCount = Take32(p, end) % 8 + 1;
            std::vector<uint8_t> in(static_cast<size_t>(elementSize) * writeCount, 0x3C);
            int32_t n = MemoryStreamWrite(in.data(), elementSize, writeCount, s);
            Check(n >= 0 && static_cast<uint32_t>(n) <= writeCount);
            break;
        }
        default:
            Check(src.Functions.Idle(src.Data) == 1);
            break;
        }
        int32_t pos = src.Functions.Tell(src.Data);
        // After every operation the position must stay inside the block.
        Check(pos >= 0 && pos <= s->size);
        int32_t eof = src.Functions.Eof(src.Data);
        Check(eof == 0 || eof == 1);
    }
    // The block vector stays alive until the stream is closed.
    src.Functions.Close(src.Data);
    return 0;
}
